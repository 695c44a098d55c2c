// The GUI's six small 1-bit bitmap fonts (compiled-in constant data) and the
// printers, measurer and single-glyph drawers that use them.
#pragma once
#include <cstdint>

struct picture;

constexpr int GUI_FONT_COUNT = 6;
constexpr int GUI_FONT_DATA = 8448;

struct gui_font {
  uint8_t fixed_width;     // advance of every glyph of a fixed font; at most 16
  uint8_t height;          // pixel rows of every glyph, and the line height
  uint8_t bytes_per_row;   // 1, or 2 for glyphs wider than 8 pixels
  uint8_t proportional;    // non-zero: widths come from the width table
  uint8_t first;           // code of the first stored glyph
  uint8_t last;            // code of the last stored glyph
  uint16_t width_offset;   // where the width table starts inside data
  uint8_t data[GUI_FONT_DATA];
};

extern const gui_font gui_fonts[GUI_FONT_COUNT];

// The cell screen's 8x8 font (256 glyphs of 8 rows, bit 7 leftmost), the
// same the data's font file holds: used when that file cannot be read.
constexpr int GUI_CELL_FONT_BYTES = 2048;
extern const uint8_t gui_cell_font[GUI_CELL_FONT_BYTES];

// Colour of font_draw_glyph_b, 0x00RRGGBB; white at start.
extern uint32_t font_colour;

// Formatted text into an 8-bit or 32-bit picture (a glyph whose whole cell does
// not fit is skipped). Outside text goes in as an argument, never as format.
void font_printf(picture* pic, uint32_t colour, int x, int y, uint8_t font, const char* fmt, ...)
    __attribute__((format(printf, 6, 7)));
// Formatted text into a frame of the render size, in font_colour, clipped per pixel.
void font_draw_glyph_b(uint32_t* frame, int x, int y, uint8_t font, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));
// Size in pixels of the formatted text as font_printf lays it out.
void font_text_size(int* width, int* height, uint8_t font, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
// One glyph at double size into a frame (the emulated PC's text screen).
void font_draw_glyph(uint32_t* frame, uint16_t x, uint16_t y, uint8_t font, uint8_t code, uint32_t colour);
// One glyph at single size into a frame.
// Nothing calls this yet; the show keeps it.
void font_draw_glyph_a(uint32_t* frame, uint16_t x, uint16_t y, uint8_t font, uint8_t code, uint32_t colour);
// One glyph into a picture, only when it fits whole.
// Nothing calls this yet; the show keeps it.
void font_draw_glyph_c(picture* pic, uint32_t colour, uint16_t x, uint16_t y, uint8_t code, uint8_t font);

// Advance of a code in a font: 0 for a font index outside 0..5 and, in the
// proportional font, for codes outside its range; a fixed font advances by
// its width whatever the code.
int font_glyph_advance(uint8_t font, uint8_t code);
