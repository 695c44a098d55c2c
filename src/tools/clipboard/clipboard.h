// The layer clipboard tool: a snapshot of the mixer state, the four layers'
// sources with their parameter buffers and the four post-effect chains,
// pasted back later (each part into a chosen slot) by the control tick.
#pragma once
#include <cstdint>

struct source_ctx;

struct clipboard_params {
  uint8_t source_map[4];    // target slot t takes stored entry source_map[t]
  uint8_t pfx_map[4];       // chain t takes stored chain record pfx_map[t]
  uint8_t paste_mixer;
  uint8_t paste_source[4];
  uint8_t paste_pfx[4];
};

struct clipboard_store_record {
  uint8_t has_content;
  int32_t stored_source[4];
  uint8_t* stored_buffer[4];  // params_size_max bytes each
  uint8_t* stored_pfx[4];     // one pfx_params each
  uint8_t* stored_mixer;      // one mixer_state_record
};

extern clipboard_params clipboard_static;
extern clipboard_store_record clipboard_store;

void clipboard_dispatch(uint8_t command, source_ctx* ctx);
// Panel button row: 0 copy, 1 paste request.
void clipboard_buttons(int32_t index);
void clipboard_copy();
// Serves a paste request (engine thread, control tick, workers stopped).
void clipboard_paste();
// Frees the store (tests; the program keeps it to the end).
void clipboard_store_free();
