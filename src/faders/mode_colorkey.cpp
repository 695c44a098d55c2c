// The colour-key mode: B over A except where B shows a picked key colour.
// The key table, the pending pick and the pick mode are shared by all faders.
#include <cstdlib>

#include "core/frames.h"
#include "core/memory.h"
#include "faders/fader_maps.h"
#include "faders/luma_ops.h"
#include "faders/mode_handlers.h"

namespace {

int32_t pick_x = -1, pick_y = -1;
uint8_t pick_mode = 0;

inline uint32_t key_index(uint32_t px) {
  return ((px & 255) >> 2) + ((((px >> 8) & 255) >> 2) << 6) + ((((px >> 16) & 255) >> 2) << 12);
}

void colorkey_input(const mix_ctx* ctx) {
  const input_record* e = ctx->event;
  if (!e) return;
  if (mix_ctrl_key(ctx)) {
    if (e->key == 'C' && colorkey_table) {
      for (int32_t i = 0; i < COLORKEY_ENTRIES; i++) colorkey_table[i] = 0;
    } else if (e->key == 'X') {
      pick_mode = 1;
    } else if (e->key == 'Z') {
      pick_mode = 0;
    }
    return;
  }
  if (pick_mode && e->kind == INPUT_POINTER && e->left) {
    pick_x = e->x;
    pick_y = e->y;
  }
}

}  // namespace

void mode_colorkey(uint8_t message, mix_ctx* ctx) {
  switch (message) {
    case MIX_DEFAULT:
      ctx->param[0] = 0;
      return;
    case MIX_LEAVE:
      pick_mode = 0;
      return;
    case MIX_INPUT:
      colorkey_input(ctx);
      return;
    default:
      break;
  }
  uint32_t *a, *b;
  if (!mix_inputs(&a, &b)) return;
  uint8_t* table = colorkey_table;
  if (!table) return;  // the set-up could not make the table: A stays
  const int32_t w = frame_width, h = frame_height;
  if (pick_x >= 0 && pick_y >= 0 && pick_x < w && pick_y < h)
    table[key_index(b[static_cast<int64_t>(pick_y) * w + pick_x])] = 1;
  pick_x = pick_y = -1;
  if (fader_outline_on())
    outline_run(a, w, h, fader_outline_word(), [&](int64_t q) { return table[key_index(b[q])] == 0; });
  const int64_t n = static_cast<int64_t>(w) * h;
  for (int64_t i = 0; i < n; i++) {
    const uint32_t shown = 0u - static_cast<uint32_t>(table[key_index(b[i])] == 0);
    a[i] = (b[i] & shown) | (a[i] & ~shown);
  }
}
