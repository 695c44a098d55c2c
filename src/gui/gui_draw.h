// Drawing primitives of the control GUI on the current GUI surface
// (gui_state.surface, gui_state.pitch). While gui_state.windowed is set each
// primitive adds what it drew to the dirty list. Every primitive clips to the
// surface; pixels inside are exactly those the primitive's rule gives.
#pragma once
#include <cstdint>

struct picture;

// A colour is three bytes R, G, B.
void gui_line(int x0, int y0, int x1, int y1, const uint8_t* colour);
void gui_line_dotted(int x0, int y0, int x1, int y1, int step, const uint8_t* colour);
void gui_rect(int x, int y, int w, int h, const uint8_t* colour);
void gui_rect_dotted(int x, int y, int w, int h, int step, const uint8_t* colour);
void gui_box(int x, int y, int w, int h, const uint8_t* colour);
void gui_blit(int x, int y, int w, int h, const picture* pic, int sx, int sy);
void gui_blit_b(int x, int y, int w, int h, const picture* pic, int sx, int sy, uint32_t key);
void gui_blit_grey(int x, int y, int w, int h, const picture* pic, int sx, int sy);
void gui_blit_tint(int x, int y, int w, int h, const picture* pic, int sx, int sy, const uint8_t* colour);
void gui_blit_recolour(int x, int y, int w, int h, const picture* pic, int sx, int sy, uint8_t key, uint8_t index,
                       const uint8_t* colour);
void gui_blit_grey_key(int x, int y, int w, int h, const picture* pic, int sx, int sy, uint8_t key);
void gui_blit_cells(int cx, int cy, const picture* pic);
void gui_pattern_fill(int x, int y, int w, int h, int tile);
void gui_pattern_frame(int x, int y, int w, int h, int tile);
// Formatted markup at cell (origin + cx, origin + cy).
void gui_printf(int cx, int cy, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void picture8_cross(picture* pic, int n);

// Picture cells: pictures kept at cell positions and copied on request.
struct gui_piccell {
  int32_t x, y;      // cells
  picture* pic;      // width and height in cells, 32-bit rows of width x 8 pixels
  int32_t count;
  gui_piccell* next;
};
// Nothing calls this yet; the show keeps it.
void gui_piccell_mark(const picture* pic);
// Nothing calls this yet; the show keeps it.
void gui_piccells_render();

// The pattern sheet: 512 x 16, 32-bit, tile t at columns 16t..16t+15.
extern picture pattern_sheet;
// Loads vexaline\gui\patterns.tga once; a missing sheet makes fills grey.
void gui_patterns_load();
