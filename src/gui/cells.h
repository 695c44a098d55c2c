// The cell screen: a grid of 8x8 character cells laid over the GUI surface,
// its markup printer, the blinking text cursor, the two 16-colour palettes and
// the outlined glyph masks. Every operation clips to the grid.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

struct picture;

struct cell_screen_t {
  int32_t cols, rows;
  uint8_t* chars;        // 255: transparent
  uint8_t* colours;      // high nibble paper, low nibble ink
  uint8_t* prev_chars;
  uint8_t* prev_colours;
  uint8_t* attrs;        // bits 0-6 pending redraws, bit 7 ink only, bit 6 (with 7) see-through
  uint8_t font[2048];    // 256 glyphs, 8 rows, bit 7 left
};
extern cell_screen_t cell_screen;

struct cell_cursor_t {
  int32_t x, y;
  uint8_t enabled;
  uint8_t state;  // 0 not drawn, 1 underline drawn, 2 erase pending
  int32_t prev_x, prev_y;
};
extern cell_cursor_t cell_cursor;

extern uint32_t ink_palette[16];
extern uint32_t paper_palette[16];
extern picture glyph_masks[256];

void cells_init(int32_t width, int32_t height);
// Takes the first 2048 bytes as the cell font; false (font unchanged) when
// fewer are given.
bool cells_font_set(const uint8_t* bytes, int32_t size);
void cells_fill(int x, int y, int w, int h, uint8_t character, uint8_t colour);
void cells_clear(int x, int y, int w, int h);
// The characters of a row of cells become spaces; each cell keeps its colours.
void cells_blank(int x, int y, int w);
void cells_invalidate(int x, int y, int w, int h);
void cells_see_through(int x, int y, int w, int h);
// Formatted markup at an absolute cell. Outside text goes in as an argument,
// escaped with markup_escape.
void cells_printf(int x, int y, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// The same with the arguments already taken.
void cells_vprintf(int x, int y, const char* fmt, va_list ap) __attribute__((format(printf, 3, 0)));
// Prints an already formatted markup text (no printf pass).
void cells_print(int x, int y, const char* text);
int markup_visible_length(const char* text);
// The cells the printer fills for a text (its codes take none), unclipped.
int markup_columns(const char* text);
void markup_digit_glyphs(char* text);
// Copies outside text with '#', '~' and '^' doubled so it prints as itself.
void markup_escape(char* out, size_t cap, const char* text);
void cells_render(uint32_t* pixels, int pitch);
void cells_ink_set(int index, uint32_t colour);
void cells_paper_set(int index, uint32_t colour);
void cells_cursor_set(int column, int row);
void cells_cursor_on();
void cells_cursor_off();
