/*
 * Keeps a small preview per slot, filled by the render or, failing that, by the panel's refresh
 * from the slot's layer buffer. The fresh flag passes between the two: the render sets it after
 * writing the pixels, and the refresh reads it, then clears it.
 */
#include "sources/picture/slot_previews.h"

#include "draw/pixels.h"
#include "faders/layer_buffers.h"
#include "gui/gui_state.h"
#include "picture/colour_tables.h"

int slot_previews_slot() { return gui_slot >= 0 && gui_slot < 4 ? gui_slot : 0; }

void slot_previews_alloc(slot_previews* p) {
  for (int s = 0; s < SLOT_COUNT; ++s) {
    if (!p->pics[s].pixels) picture_alloc32(&p->pics[s], 80, 60);
    p->fresh[s].store(0, std::memory_order_relaxed);
  }
}

void slot_previews_sample(slot_previews* p, int slot, const uint32_t* frame) {
  if (!gfxlib_gui_shown || slot < 0 || slot >= 4 || slot != gui_slot) return;
  picture& pv = p->pics[slot];
  if (!pv.pixels) return;  // the panel was never built
  frame_sample80x60(reinterpret_cast<uint32_t*>(pv.pixels), frame);
  // Release order pairs with the acquire load in the refresh, so a set flag means the sampled
  // pixels are visible too.
  p->fresh[slot].store(1, std::memory_order_release);
}

picture* slot_previews_refresh(slot_previews* p) {
  const int s = slot_previews_slot();
  picture& pv = p->pics[s];
  if (!p->fresh[s].load(std::memory_order_acquire) && pv.pixels && layer_buffers[4 + s])
    frame_sample80x60(reinterpret_cast<uint32_t*>(pv.pixels), layer_buffers[4 + s]);
  p->fresh[s].store(0, std::memory_order_relaxed);
  return &pv;
}
