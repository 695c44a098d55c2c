// The picture sources' test fixture: the source harness with the computed
// colour table, every picture list and the image cache emptied, frame-size
// last outputs for the four slots, and pictures made by a rule and registered
// as another module's.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "faders/layer_buffers.h"
#include "core/mixer_state.h"
#include "picture/image_cache.h"
#include "picture/picture_fixtures.h"
#include "sources/picture/alfapic.h"
#include "sources/picture/genetron.h"
#include "sources/picture/lumatron.h"
#include "sources/picture/mtadist.h"
#include "sources/picture/noise.h"
#include "sources/picture/picblock.h"
#include "sources/picture/scheme.h"
#include "sources/source_harness.h"

class PictureSourceTest : public SourceHarness {
 protected:
  void SetUp() override {
    SourceHarness::SetUp();
    ensure_gfxlib();  // the scalers' weight table among the shared tables
    // Lists and the cache only grow in the program; each test starts empty.
    img_cache.count = 0;
    for (picture_list* l : {&alfapic_pictures, &genetron_picture_list, &lumatron_picture_list, &mtadist_picture_list,
                            &noise_picture_list, &picblock_pictures, &scheme_pictures})
      l->count.store(0);
    // Static blocks keep what earlier tests left (zt-schm keeps its edges
    // across defaults).
    scheme_params = {};
    memset(&mixer_state.slot_input_use, 0, sizeof mixer_state.slot_input_use);
    for (int i = 0; i < LAYER_BUFFER_COUNT; ++i) saved_layers_[i] = layer_buffers[i];
    outputs_();
  }
  void TearDown() override {
    for (int i = 0; i < LAYER_BUFFER_COUNT; ++i) layer_buffers[i] = saved_layers_[i];
    img_cache.count = 0;
    for (picture& p : pictures_) release(p);
    SourceHarness::TearDown();
  }

  // The render size, the slots' spare frames and their last outputs.
  void size(int w, int h) {
    frame_size(w, h);
    outputs_();
  }

  // Empties the image cache and frees its entries (not their pictures).
  static void clear_image_cache() {
    for (int i = 0; i < img_cache.count; ++i) {
      img_cache_entry* e = img_cache.entries[i];
      img_cache.entries[i] = nullptr;
      if (!e) continue;
      free(e->name);
      free(e->owner);
      picture_free(&e->thumb);
      free(e);
    }
    img_cache.count = 0;
  }

  // A 32-bit picture of another module (owner "fixture"), registered under name.
  picture* add32(const std::string& name, int w, int h, const std::function<uint32_t(int, int)>& fn,
                 const char* owner = "fixture") {
    pictures_.push_back(make_picture32(w, h, fn));
    img_cache_add(&pictures_.back(), name.c_str(), owner);
    return &pictures_.back();
  }
  picture* add8(const std::string& name, int w, int h, const std::function<uint8_t(int, int)>& fn) {
    pictures_.push_back(make_picture8(w, h, fn));
    img_cache_add(&pictures_.back(), name.c_str(), "fixture");
    return &pictures_.back();
  }
  // A busy deterministic pattern of the frame's size.
  picture* add_pattern(const std::string& name, int seed = 0) {
    return add32(name, frame_width, frame_height, [seed](int x, int y) {
      uint32_t v = static_cast<uint32_t>(x * 7 + y * 13 + seed * 31);
      return 0xFF000000u | ((v * 2654435761u) >> 8 & 0xFFFFFFu) | (((x ^ y) & 255) << 8);
    });
  }

  // Renders a slot into a frame of the caller's, as a render worker does.
  static void render_into(source_dispatch_fn fn, int slot, void* buffer, input_record* in, std::vector<uint32_t>* out) {
    out->assign(static_cast<size_t>(frame_width) * (frame_height + 1), 0x00123456u);
    uint32_t* target = out->data();
    int32_t role = slot;
    source_ctx ctx{};
    ctx.slot = static_cast<uint8_t>(slot);
    ctx.slot_buffer = buffer;
    ctx.input = in;
    ctx.event = &role;
    ctx.frame = &target;
    ctx.plus_slot = -1;
    fn(cmd_render, &ctx);
    if (target != out->data())
      out->assign(target, target + static_cast<size_t>(frame_width) * frame_height);
    else
      out->resize(static_cast<size_t>(frame_width) * frame_height);
  }

  // A key-down event of the slot.
  void key(int slot, char k, bool ctrl = false) {
    input[slot] = {};
    input[slot].kind = INPUT_KEY_DOWN;
    input[slot].key = static_cast<uint8_t>(k);
    input[slot].ctrl = ctrl ? 1 : 0;
    send_input(slot);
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

// 64-bit FNV-1a over a run of pixels.
inline uint64_t fnv_pixels(const uint32_t* px, size_t n, uint64_t h = 1469598103934665603ull) {
  for (size_t i = 0; i < n; ++i)
    for (int b = 0; b < 4; ++b) {
      h ^= (px[i] >> (8 * b)) & 0xFF;
      h *= 1099511628211ull;
    }
  return h;
}
