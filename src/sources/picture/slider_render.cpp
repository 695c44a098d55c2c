/*
 * Turns a slot's time into one frame of its bank's slide show. The render works out the ordinal,
 * phase and transition level, maps the ordinals to table indexes, brings the matching fitted
 * pictures into the current and next records, then copies or blends their visible windows into the
 * frame. Both records stay in the slot's block between renders, and index -1 marks an empty one. A
 * failed load ends the render before anything is drawn.
 */
#include "sources/picture/slider_render.h"

#include <cstdlib>

#include "core/crand.h"
#include "core/data_files.h"
#include "draw/blitters.h"
#include "draw/frame_blends.h"
#include "draw/pixels.h"
#include "faders/level_tables.h"
#include "picture/colour_tables.h"
#include "picture/scaling.h"
#include "sources/picture/slider_panel.h"

namespace {

// Reads, converts and fits a picture into an empty record; false leaves the
// record empty (index -1), so the next render tries again.
bool load_record(picture* pic, int32_t* index, int32_t entry) {
  slider_record_release(pic, index);
  picture fresh = {};
  if (data_read_picture(slider_pictures[entry].path, &fresh, -1, -1) != 0) {
    picture_free(&fresh);
    return false;
  }
  if (fresh.type == 1) picture_to32(&fresh);
  if (fresh.pixels && fresh.type == 2) picture_fit_frame(&fresh);
  // The render steps through rows with a stride of frame_width, so the width must match exactly.
  // Extra height is allowed, since window_row scrolls through it or centres it.
  if (!fresh.pixels || fresh.type != 2 || fresh.width != frame_width || fresh.height < frame_height) {
    picture_free(&fresh);
    return false;
  }
  *pic = fresh;
  *index = entry;
  return true;
}

// First visible row of a picture taller than the frame. Scrolling moves it in proportion to the
// phase: 200 spare rows and a 4000 ms step put phase 1000 at row 50.
int32_t window_row(const picture& pic, int64_t phase, int64_t step, bool scrolls) {
  const int32_t spare = pic.height - frame_height;
  if (spare <= 0) return 0;
  if (!scrolls) return spare / 2;
  return static_cast<int32_t>(spare * phase / step);
}

}  // namespace

int32_t slider_picture_at(int row, int32_t n, int slot) {
  const bool random = slider_banks[row].random.load(std::memory_order_relaxed);
  int32_t ordinal = 0;
  for (int32_t i = 0; i < slider_picture_count; ++i) {
    if (slider_pictures[i].bank != row) continue;
    if (ordinal++ == n) {
      if (!random || slot < 0 || slot >= SLOT_COUNT) return i;
      // An order entry outside the table falls back to the picture at its plain place.
      const int32_t o = slider_pictures[i].order[slot];
      return o >= 0 && o < slider_picture_count ? o : i;
    }
  }
  return 0;
}

void slider_reshuffle(int row, int32_t c, int slot) {
  if (slot < 0 || slot >= SLOT_COUNT) return;
  // The bank's table indexes by ordinal, so each draw is one lookup.
  int32_t members[SLIDER_PICTURE_MAX];
  int32_t n = 0;
  for (int32_t i = 0; i < slider_picture_count; ++i)
    if (slider_pictures[i].bank == row) members[n++] = i;
  if (n < 2) return;
  // Places are drawn independently, so one picture may fill several of them and another none.
  // Place c keeps its entry because the render has already looked up the picture standing there.
  for (int32_t k = 0; k < n; ++k) {
    if (k == c) continue;
    slider_pictures[members[k]].order[slot] = members[crand() % n];
  }
}

bool slider_position_of(const slider_params* p, slider_position* out) {
  if (!slider_bank_playable(p->bank)) return false;
  const slider_bank& b = slider_banks[p->bank];
  const int64_t still = b.still_ms.load(std::memory_order_relaxed);
  int64_t cross = b.cross_ms.load(std::memory_order_relaxed);
  const int64_t step = still + cross;
  const int32_t n = b.count;
  const int64_t time = slider_floor_mod(p->time, slider_bank_cycle(p->bank));
  // With still 3000, cross 1000, five pictures and offset 0, time 7500 gives phase 3500, ordinal 1
  // and level 500 * 255 / 1000 = 127.
  out->phase = time % step;
  out->ordinal = static_cast<int32_t>(slider_floor_mod(time / step + p->offset, n));
  out->next_ordinal = (out->ordinal + 1) % n;
  if (out->phase < still) {
    out->level = -1;
  } else {
    if (cross == 0) cross = 1;
    const int64_t level = (out->phase - still) * 255 / cross;
    out->level = static_cast<int32_t>(level < 0 ? 0 : level > 254 ? 254 : level);
  }
  return true;
}

void slider_render(slider_params* p, int slot, uint32_t* frame) {
  slider_position pos;
  if (p->bank == -1 || !slider_position_of(p, &pos)) {
    // No bank, or values loaded into the slot that no bank can play.
    gfx_clear_frame(frame);
    return;
  }
  const int64_t cycle = slider_bank_cycle(p->bank);
  // Wrapped here as well as in the tick, because a loaded time or a shortened cycle can leave the
  // stored value out of range.
  p->time = static_cast<int32_t>(slider_floor_mod(p->time, cycle));
  const slider_bank& b = slider_banks[p->bank];
  const int64_t cross = b.cross_ms.load(std::memory_order_relaxed);
  const int64_t step = b.still_ms.load(std::memory_order_relaxed) + cross;
  const int32_t a = slider_picture_at(p->bank, pos.ordinal, slot);
  if (b.random.load(std::memory_order_relaxed) && a != p->cur_index && pos.phase < cross) {
    slider_reshuffle(p->bank, pos.ordinal, slot);
    // The held next picture was chosen from the old order, so it goes; the lookup below reads the
    // new one.
    slider_record_release(&p->next_pic, &p->next_index);
  }
  const int32_t next = slider_picture_at(p->bank, pos.next_ordinal, slot);
  if (p->next_index != -1 && p->next_index == a) {
    slider_record_release(&p->cur_pic, &p->cur_index);
    p->cur_pic = p->next_pic;
    p->cur_index = p->next_index;
    // The current record now owns these buffers. Without clearing the pointers here, both records
    // would refer to the same memory.
    p->next_pic.pixels = nullptr;
    p->next_pic.palette_planes = p->next_pic.palette_rgb = nullptr;
    p->next_index = -1;
  } else if (a != p->cur_index) {
    if (!load_record(&p->cur_pic, &p->cur_index, a)) return;
  }
  if (p->next_index != next && !load_record(&p->next_pic, &p->next_index, next)) return;

  const bool scrolls = p->scroll != 0;
  const int32_t ya = window_row(p->cur_pic, pos.phase, step, scrolls);
  // A scrolling picture enters at its top row, which is also where phase 0 puts it once it becomes
  // the current one, so the picture does not jump at the change.
  const int32_t yb = scrolls ? 0 : window_row(p->next_pic, pos.phase, step, false);
  const uint32_t* cur = reinterpret_cast<const uint32_t*>(p->cur_pic.pixels);
  const uint32_t* win = reinterpret_cast<const uint32_t*>(p->next_pic.pixels) +
                        static_cast<int64_t>(yb) * frame_width;
  if (pos.level < 0) {
    blit_copy(frame, 0, 0, -1, -1, &p->cur_pic, 0, ya);
  } else {
    // One pass: the current picture's window blended with the next straight
    // into the frame.
    const uint32_t* shown = cur + static_cast<int64_t>(ya) * frame_width;
    switch (b.blend.load(std::memory_order_relaxed)) {
      case SLIDER_BLEND_ADS: mmx_crossfade_add_into(frame, shown, win, pos.level, -1); break;
      case SLIDER_BLEND_LUM:
        level_tables_build(slot, 0);
        mmx_blend_lut_into(level_mul_of(slot), frame, shown, win, pos.level, -1);
        break;
      default: mmx_lerp_into(frame, shown, win, pos.level, -1); break;
    }
  }
  slot_previews_sample(&slider_previews, slot, frame);
}
