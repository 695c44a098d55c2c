// The file browser tool: the drives and the names of a folder in a list the
// performer walks with keys, buttons and the mouse; a picture file opened
// from it is previewed in the tool's output and can be added to the image
// cache for every source and post-effect.
#pragma once
#include <cstdint>

#include "picture/picture.h"

struct source_ctx;

constexpr int BROWSER_PATH_SIZE = 2048;
constexpr int BROWSER_SHOWN = 38;  // two columns of 19
constexpr int BROWSER_ROWS = 19;

struct browser_params {
  char path[BROWSER_PATH_SIZE];  // always ends with '\', e.g. "C:\"
  char picture_file[BROWSER_PATH_SIZE];
  uint8_t has_picture;
  picture preview;  // 32-bit, pixels from the decoder, frame byte order
  int32_t pan_x, pan_y;
};

enum : uint8_t {
  entry_folder = 0x01,
  entry_drive = 0x02,
  entry_parent = 0x04,
  entry_marked = 0x10,
  entry_cursor = 0x20,
};

struct browser_entry {
  char* name;
  int32_t length;
  uint8_t flags;
};

struct browser_list_record {
  browser_entry* entries;  // null while the list waits to be rebuilt
  int32_t count;
  int32_t top;
};

extern browser_params browser_static;
extern browser_list_record browser_list;
extern uint8_t browser_list_changed;

void browser_dispatch(uint8_t command, source_ctx* ctx);
void browser_list_build();
void browser_cursor_move(int32_t step);
void browser_mark_toggle();
void browser_list_free();
void browser_open_entry(browser_params* p);
void browser_list_draw(int32_t x, int32_t y);
void browser_list_mouse();
void browser_buttons(int32_t index);
// The text an entry shows in the list (cut, upper-cased for folders).
void browser_entry_text(const browser_entry& e, char* out, int capacity);

// Preview (browser_preview.cpp).
// Decodes the file into p's preview; 0 on success, -1 (logged) otherwise.
int browser_decode_file(browser_params* p, const char* full_name);
void browser_render(browser_params* p, uint32_t* frame);
void browser_pan(browser_params* p, const source_ctx* ctx);
void browser_add_to_cache(browser_params* p);
// Frees the preview pixels the block still owns (tests).
void browser_preview_free(browser_params* p);
