// A fresh clip table in a fresh data folder for the clip player's back-end
// tests; clips are made on demand under dat/aviplay/.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/data_test_folder.h"
#include "engine/engine_clock.h"
#include "core/frames.h"
#include "core/source_host.h"
#include "sources/media/aviplay/avi_file.h"
#include "sources/media/aviplay/aviplay_clips.h"
#include "sources/media/aviplay/clip_maker.h"

// Gives a test four slots of its own over the global clip table. Frame size and clock are globals
// too, so they are saved in SetUp and put back in TearDown, or one test's values would reach the
// next.
class ClipTableTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    reset_table();
    saved_w_ = frame_width;
    saved_h_ = frame_height;
    saved_now_ = engine_now;
    frame_width = 640;
    frame_height = 480;
    engine_now = 0;
    for (auto& s : slots_) slot_defaults(&s);
  }
  // Slots let go of their clips while the records still exist. The reader is closed separately
  // because releasing a preload clip keeps it open.
  void TearDown() override {
    for (auto& s : slots_) {
      aviplay_clip_release(&s);
      avi_close(&s.reader);
    }
    reset_table();
    frame_width = saved_w_;
    frame_height = saved_h_;
    engine_now = saved_now_;
    DataFolderTest::TearDown();
  }
  // Buffers and thumbnails are freed before memset wipes the pointers to them. Slots are not
  // touched, so a test must release its clips first.
  static void reset_table() {
    for (auto& c : clips) {
      aviplay_clip_buffers_free(&c);
      picture_free(&c.thumb);
    }
    memset(clips, 0, sizeof clips);
    clip_count = 0;
    list_hash = 0;
    into_bank = -1;
    bank_free = 0;
    memset(bank_counts, 0, sizeof bank_counts);
  }
  // The defaults the dispatcher gives a fresh slot.
  static void slot_defaults(aviplay_params* p) {
    source_ctx c{};
    // The command fills the global block, which is then copied into the slot.
    aviplay_dispatch(cmd_defaults, &c);
    *p = aviplay_static;
  }
  // The context points at the fixture's own slot, so what a call changes through it can be read in
  // slots_.
  source_ctx ctx(int slot) {
    source_ctx c{};
    c.slot = static_cast<uint8_t>(slot);
    c.slot_buffer = &slots_[slot];
    return c;
  }
  // A clip file under dat/aviplay/ (made once per name).
  static void clip_file(const std::string& name, int32_t w = 320, int32_t h = 240, int32_t frames = 100,
                        const char* codec = "mjpeg", uint32_t rate = 25) {
    // A file that exists is left as it is, even when other sizes are asked for.
    std::string path = "dat/aviplay/" + name;
    if (!std::filesystem::exists(path)) {
      ASSERT_TRUE(make_clip(path, codec, w, h, frames, rate, 1, 12));
    }
  }
  // A placeholder clip file (exists, not a clip).
  static void dummy_file(const std::string& name) { write_file("dat/aviplay/" + name, "x"); }
  void add(const std::string& line) { aviplay_list_line(line.c_str(), nullptr, bank_keys); }
  void select(int slot, int32_t i) {
    source_ctx c = ctx(slot);
    aviplay_select(&c, i);
  }
  void tick(int slot, uint8_t elapsed = 20) {
    source_ctx c = ctx(slot);
    aviplay_tick(&c, &slots_[slot]);
    (void)elapsed;
  }
  void load(int slot, const std::string& line) {
    source_ctx c = ctx(slot);
    aviplay_load_line(&c, &slots_[slot], line.c_str());
  }

  aviplay_params slots_[4]{};
  int32_t saved_w_ = 0, saved_h_ = 0, saved_now_ = 0;
};
