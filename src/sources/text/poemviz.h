// The poem source: poems listed in poemviz\list.txt, cut into words, each
// word rendered once into a grey picture; a slot shows one poem as a cloud of
// words turning in three dimensions, with lines, circles and colour
// gradients. Words are shared by every slot; per-word render values live in
// each render call.
#pragma once
#include <cstdint>

#include "core/frames.h"
#include "picture/picture.h"

struct source_ctx;

constexpr int POEM_LIST_MAX = 128;
constexpr int POEM_WORD_UNITS = 1024;

struct poem_word {
  uint16_t* text;  // UTF-16 units and a zero unit
  picture pic;     // 8-bit grey, margins of 8 pixels
  int32_t length;  // bytes of the units
  float x, y, z;   // base position, -512..512 on each axis
  poem_word* next;
  uint8_t sentence_end;
};

struct poem_entry {
  uint8_t loaded;
  uint8_t* text;
  int32_t text_size;
  poem_word* words;
  char path[128];
  char name[32];
  char key;
  char font[131];
  int32_t size;
  float spacing;
  float shift;
  uint8_t unicode;
};

struct poemviz_params {
  int32_t banner, layout, show_time, time_show, x, y;
  uint8_t show;
  float rot_angle_x, rot_angle_y, rot_angle_z;
  float offset_x, offset_y, offset_z;
  float scale_now;
  int32_t alfa_max, alfa_freq, alfa_fmul, alfa_amp;
  int32_t scale, scale_time, scale_fmul, scale_amp;
  int32_t hor_s, hor_e;
  int32_t pos_x, pos_xs, pos_xa, pos_y, pos_ys, pos_ya, pos_z, pos_zs, pos_za;
  int32_t rot_x, rot_xs, rot_xa, rot_xadd, rot_y, rot_ys, rot_ya, rot_yadd, rot_z, rot_zs, rot_za, rot_zadd;
  int32_t shift_x, shift_y, shift_z;
  float z_min, z_max, x_min, x_max, y_min, y_max;
  uint8_t global_z, line, circ, circ_full, alfa_inv, alfa_mid, line_alfa_glob, circ_alfa_glob;
  int32_t line_alfa, circ_alfa, line_n, line_scale, circ_scale;
  int32_t mid_x, mid_y, mid_x_freq, mid_x_fmul, mid_x_amp, mid_y_freq, mid_y_fmul, mid_y_amp;
  int32_t font_scale, font_scale_freq, font_scale_fmul, font_scale_amp;
  uint8_t col1[3], col2[3], col3[3], col4[3];
  uint8_t col_grad, grad_type, grad_swap;
  int32_t param1, param2;
};

extern poem_entry poem_list[POEM_LIST_MAX];
extern int32_t poem_count;
extern picture poem_scratch[SLOT_COUNT];
extern poemviz_params poemviz_static;

void poemviz_dispatch(uint8_t command, source_ctx* ctx);

// List and words.
void poemviz_list_entry(const char* line);
void poemviz_read_list(source_ctx* ctx);
// Appends the words of units[0..count) to the entry (cutting, rendering, placing).
void poem_cut_words(poem_entry* e, const uint8_t* bytes, int32_t text_size);

// Parameters, lines, input.
void poemviz_defaults(poemviz_params* p);
void poemviz_load_param(poemviz_params* p, const char* line);
void poemviz_save_params(const poemviz_params* p, void (*write_line)(const char*));
void poemviz_input(poemviz_params* p, const source_ctx* ctx);
void poemviz_tick(poemviz_params* p, uint8_t elapsed);
void poem_layout(poemviz_params* p, int32_t layout);

// Drawing.
void poemviz_render(poemviz_params* p, uint32_t* frame, int slot);
// Size factor of a word at relative depth zr in a depth range d, glyph scale g.
float poem_size_factor(float zr, float d, int32_t g);
// The wave angle a(u, T); periods below 1 count as 1.
double poem_wave(int64_t u, int64_t period);

// Panel.
void poemviz_panel(source_ctx* ctx);
void poemviz_clear_motion();
void poemviz_clear_spin();
void poemviz_clear_shift();
void poemviz_clear_scales();
void poemviz_take_colours();
void poemviz_layout_menu(int32_t index);
const char* poemviz_name_text();

// Frees the list and the scratch pictures (tests).
void poemviz_reset();
