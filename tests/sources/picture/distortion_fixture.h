// Test fixture of the picture distortion and feedback sources: the source
// harness with the computed colour table, their picture lists and the image
// cache emptied, frame-size last outputs of the four slots, pictures made by
// a rule and registered as another module's, TGA files in the data folder,
// and a render on a caller's frame as a render worker does it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "faders/layer_buffers.h"
#include "core/mixer_state.h"
#include "picture/image_cache.h"
#include "picture/picture_fixtures.h"
#include "picture/tga.h"
#include "sources/picture/picliner.h"
#include "sources/picture/picmaze.h"
#include "sources/picture/picplasma.h"
#include "sources/picture/picslicer.h"
#include "sources/picture/picwave.h"
#include "sources/picture/rotozoom.h"
#include "sources/picture/shifter.h"
#include "sources/picture/twister.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "sources/source_harness.h"

class DistortionTest : public SourceHarness {
 protected:
  void SetUp() override {
    SourceHarness::SetUp();
    img_cache.count = 0;
    for (picture_list* l : {&rotozoom_pictures, &picplasma_pictures, &picslicer_pictures, &picwave_pictures,
                            &picliner_pictures, &picmaze_pictures, &twister_pictures})
      l->count.store(0);
    memset(&mixer_state.slot_input_use, 0, sizeof mixer_state.slot_input_use);
    mixer_state.cross_fade = 0;
    for (int i = 0; i < LAYER_BUFFER_COUNT; ++i) saved_layers_[i] = layer_buffers[i];
    outputs_();
  }
  void TearDown() override {
    for (int i = 0; i < LAYER_BUFFER_COUNT; ++i) layer_buffers[i] = saved_layers_[i];
    img_cache.count = 0;
    for (picture& p : pictures_) release(p);
    SourceHarness::TearDown();
  }

  void size(int w, int h) {
    frame_size(w, h);
    outputs_();
  }

  picture* add32(const std::string& name, int w, int h, const std::function<uint32_t(int, int)>& fn,
                 const char* owner = "fixture") {
    pictures_.push_back(make_picture32(w, h, fn));
    img_cache_add(&pictures_.back(), name.c_str(), owner);
    return &pictures_.back();
  }
  // A busy deterministic pattern with varied alpha.
  static uint32_t pattern(int x, int y, int seed) {
    uint32_t v = static_cast<uint32_t>(x * 7 + y * 13 + seed * 31) * 2654435761u;
    return ((v >> 8) & 0xFFFFFFu) | (static_cast<uint32_t>((x * 3 + y + seed) & 255) << 24);
  }
  picture* add_pattern(const std::string& name, int w, int h, int seed = 0) {
    return add32(name, w, h, [seed](int x, int y) { return pattern(x, y, seed); });
  }

  // A TGA file under dat/ (data name with '/').
  static void tga32(const std::string& name, int w, int h, int seed = 0) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = pattern(x, y, seed);
    std::filesystem::create_directories(std::filesystem::path("dat/" + name).parent_path());
    ASSERT_EQ(tga_write(name.c_str(), px.data(), w, h, 2, 1), 0);
  }
  static void tga8(const std::string& name, int w, int h, const std::function<uint8_t(int, int)>& fn) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = fn(x, y);
    std::filesystem::create_directories(std::filesystem::path("dat/" + name).parent_path());
    ASSERT_EQ(tga_write(name.c_str(), px.data(), w, h, 1, 1), 0);
  }

  // A render through the harness; a frame exchange is noted and the slot's
  // spare pointer put back, as the host's pool keeps both frames.
  const std::vector<uint32_t>& render(int slot) {
    uint32_t* spare = slot_spare_frame[slot];
    const std::vector<uint32_t>& f = SourceHarness::render(slot);
    exchanged = slot_spare_frame[slot] != spare;
    slot_spare_frame[slot] = spare;
    return f;
  }
  bool exchanged = false;

  // A key-down event of the slot.
  void key(int slot, char k, bool ctrl = false, bool left_ctrl = false) {
    input[slot] = {};
    input[slot].kind = INPUT_KEY_DOWN;
    input[slot].key = static_cast<uint8_t>(k);
    input[slot].ctrl = ctrl || left_ctrl ? 1 : 0;
    input[slot].left_ctrl = left_ctrl ? 1 : 0;
    send_input(slot);
  }

  // Renders a slot into the caller's frame (its spare frame given too), as a
  // render worker does; the output is the frame the module hands back.
  static void render_into(source_dispatch_fn fn, int slot, void* buffer, std::vector<uint32_t>* out) {
    const size_t n = static_cast<size_t>(frame_width) * (frame_height + 1);
    out->assign(n, 0x00123456u);
    uint32_t* target = out->data();
    input_record in{};
    source_ctx ctx{};
    ctx.slot = static_cast<uint8_t>(slot);
    ctx.slot_buffer = buffer;
    ctx.input = &in;
    ctx.frame = &target;
    ctx.plus_slot = -1;
    fn(cmd_render, &ctx);
    std::vector<uint32_t> shown(target, target + static_cast<size_t>(frame_width) * frame_height);
    *out = std::move(shown);
  }

  // Two slots holding equal blocks rendered at once on two threads.
  void expect_parallel_equal(source_dispatch_fn fn) {
    std::vector<uint32_t> a, b;
    std::thread t0([&] { render_into(fn, 0, slot_buffer(0), &a); });
    std::thread t1([&] { render_into(fn, 1, slot_buffer(1), &b); });
    t0.join();
    t1.join();
    EXPECT_EQ(a, b);
  }

  // 64-bit FNV-1a of eight frames at 20 ms steps (frames 1..8), each a fresh
  // render of the slot with its tick before it.
  uint64_t eight_frames(int slot) {
    uint64_t h = 1469598103934665603ull;
    for (int f = 1; f <= 8; ++f) {
      engine_now = 20 * f;
      tick(slot, 20);
      render(slot);
      const uint32_t* px = output();
      for (size_t i = 0; i < static_cast<size_t>(frame_width) * frame_height; ++i)
        for (int k = 0; k < 4; ++k) {
          h ^= (px[i] >> (8 * k)) & 0xFF;
          h *= 1099511628211ull;
        }
    }
    return h;
  }

  std::vector<uint32_t> outputs[4];
  computed_coltab coltab_;

 private:
  void outputs_() {
    for (int s = 0; s < 4; ++s) {
      outputs[s].assign(static_cast<size_t>(frame_width) * (frame_height + 1), 0xFF000000u | (0x203040u * (s + 1)));
      layer_buffers[4 + s] = outputs[s].data();
    }
  }
  std::deque<picture> pictures_;
  uint32_t* saved_layers_[LAYER_BUFFER_COUNT] = {};
};
