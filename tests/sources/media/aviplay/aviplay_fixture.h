// The clip player under the source harness, with a clean clip table per test
// and clip records made directly (no files needed for what only reads them).
#pragma once
#include <cstdlib>
#include <cstring>

#include "gui/gui_state.h"
#include "sources/media/aviplay/aviplay.h"
#include "sources/source_harness.h"

class AviplayTest : public SourceHarness {
 protected:
  void SetUp() override {
    SourceHarness::SetUp();
    clear_table();
    use(aviplay_dispatch);
    saved_gui_shown_ = gui_shown;
    saved_gui_slot_ = gui_slot;
    gui_shown = 0;
    gui_slot = 0;
  }
  void TearDown() override {
    for (int s = 0; s < SLOT_COUNT; ++s)
      if (slot_buffer(s)) command(s, cmd_release);
    clear_table();
    gui_shown = saved_gui_shown_;
    gui_slot = saved_gui_slot_;
    SourceHarness::TearDown();
  }
  static void clear_table() {
    for (int32_t i = 0; i < AVI_CLIPS_MAX; ++i) {
      avi_clip& c = clips[i];
      free(c.scale_map);
      free(c.field_buffer);
      if (!aviplay_thumb_shared(&c.thumb)) picture_free(&c.thumb);
      memset(&c, 0, sizeof c);
    }
    clip_count = 0;
    memset(bank_counts, 0, sizeof bank_counts);
    into_bank = -1;
    bank_free = 0;
    memset(&aviplay_static, 0, sizeof aviplay_static);
    aviplay_static.clip = -1;
  }
  // A playable clip record as a selection leaves it.
  static int32_t add_clip(int bank, char key, const char* name, int32_t frames = 100) {
    avi_clip& c = clips[clip_count];
    memset(&c, 0, sizeof c);
    snprintf(c.file, sizeof c.file, "dat\\aviplay\\%s.avi", name);
    snprintf(c.name, sizeof c.name, "%s", name);
    c.bank = static_cast<uint8_t>(bank);
    c.key = static_cast<uint8_t>(key);
    c.loop = 1;
    c.midi_note = -1;
    c.start_frame = c.end_frame = c.start_time = c.end_time = -1;
    c.width = 64;
    c.height = 48;
    c.fps = 25.0;
    c.frames = frames;
    c.open = 1;
    return clip_count++;
  }
  // Puts clip i on the slot's block the way a selection does (no file opened).
  void hold(int slot, int32_t i) {
    aviplay_params& p = block<aviplay_params>(slot);
    p.clip = i;
    p.frame_total = clips[i].frames;
    p.range_start = 0;
    p.range_end = clips[i].frames - 1;
    p.anchor_time = engine_now;
    clip_users_add(&clips[i], 1);
  }
  aviplay_params& P(int slot) { return block<aviplay_params>(slot); }
  static void ctx_check(const source_ctx& ctx) {
    EXPECT_EQ(ctx.param_block, &aviplay_static);
    EXPECT_EQ(ctx.param_size, static_cast<int32_t>(sizeof(aviplay_params)));
  }

 private:
  uint8_t saved_gui_shown_ = 0;
  int32_t saved_gui_slot_ = 0;
};
