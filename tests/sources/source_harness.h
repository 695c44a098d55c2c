// Drives one source module the way the host does, without the sources table:
// start-up and picture list, defaults copied into a buffer per slot, ticks,
// input, renders into a frame with a guard after its spare row, and the
// parameter lines a save writes. Each test runs in a fresh data folder.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/crand.h"
#include "core/data_test_folder.h"
#include "engine/engine_clock.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/source_host.h"

class SourceHarness : public DataFolderTest {
 protected:
  static constexpr uint32_t SENTINEL = 0x00123456u;
  static constexpr uint32_t GUARD = 0xDEADBEEFu;
  static constexpr int GUARD_WORDS = 16;

  void SetUp() override {
    DataFolderTest::SetUp();
    saved_width_ = frame_width;
    saved_height_ = frame_height;
    saved_now_ = engine_now;
    for (int s = 0; s < SLOT_COUNT; ++s) {
      saved_spare_[s] = slot_spare_frame[s];
      saved_spare2_[s] = slot_spare_frame2[s];
    }
    frame_size(320, 240);
    engine_now = 0;
    csrand(1);
  }
  void TearDown() override {
    if (fn_ && started_) {
      source_ctx ctx{};
      ctx.input = &input[0];
      fn_(cmd_shutdown, &ctx);
    }
    frame_width = saved_width_;
    frame_height = saved_height_;
    engine_now = saved_now_;
    for (int s = 0; s < SLOT_COUNT; ++s) {
      slot_spare_frame[s] = saved_spare_[s];
      slot_spare_frame2[s] = saved_spare2_[s];
    }
    slot_lazy_frames_free();
    DataFolderTest::TearDown();
  }

  void use(source_dispatch_fn fn) { fn_ = fn; }

  // Sets the render size and gives every slot zeroed spare frames of it.
  void frame_size(int w, int h) {
    frame_width = w;
    frame_height = h;
    size_t n = pixels();
    for (int s = 0; s < SLOT_COUNT; ++s) {
      spare_[s].assign(n, 0);
      spare2_[s].assign(n, 0);
      slot_spare_frame[s] = spare_[s].data();
      slot_spare_frame2[s] = s < 4 ? spare2_[s].data() : nullptr;
    }
    slot_lazy_frames_free();
  }
  static size_t pixels() { return static_cast<size_t>(frame_width) * (frame_height + 1); }

  // cmd_startup then cmd_piclist; false when the module reports failure.
  bool start(const char* name = "") {
    source_ctx ctx = bare();
    ctx.name = name;
    fn_(cmd_startup, &ctx);
    started_ = true;
    static_block_ = ctx.param_block;
    param_size_ = ctx.param_size;
    if (ctx.failed) return false;
    source_ctx list = bare();
    list.name = name;
    fn_(cmd_piclist, &list);
    return true;
  }

  // cmd_defaults for the slot; the static block is copied into its buffer.
  source_ctx defaults(int slot) {
    source_ctx ctx = for_slot(slot);
    fn_(cmd_defaults, &ctx);
    if (ctx.param_block) static_block_ = ctx.param_block;
    if (ctx.param_size > 0) param_size_ = ctx.param_size;
    size_t n = static_cast<size_t>(param_size_ > 0 ? param_size_ : 0);
    buffer_[slot].assign(n + 64, 0);
    if (static_block_ && n) memcpy(buffer_[slot].data(), static_block_, n);
    return ctx;
  }

  source_ctx tick(int slot, uint8_t elapsed) {
    source_ctx ctx = for_slot(slot);
    ctx.elapsed = elapsed;
    ctx.event = &input[slot];
    fn_(cmd_tick, &ctx);
    return ctx;
  }

  source_ctx send_input(int slot) {
    source_ctx ctx = for_slot(slot);
    ctx.event = &input[slot];
    fn_(cmd_input, &ctx);
    return ctx;
  }

  // Renders the slot into a fresh frame (filled with SENTINEL, guard words
  // after the spare row) and returns it; `frame` keeps it for guard_intact.
  const std::vector<uint32_t>& render(int slot, int32_t role = -1, int32_t speed = 100, bool selected = true) {
    size_t n = pixels();
    frame_.assign(n + GUARD_WORDS, SENTINEL);
    for (int i = 0; i < GUARD_WORDS; ++i) frame_[n + i] = GUARD;
    uint32_t* target = frame_.data();
    role_ = role < 0 ? (slot == 4 ? 8 : slot) : role;
    source_ctx ctx = for_slot(slot);
    ctx.event = &role_;
    ctx.speed = speed;
    ctx.selected = selected;
    ctx.frame = &target;
    fn_(cmd_render, &ctx);
    last_ = ctx;
    // A module may hand back another frame by reference.
    if (target != frame_.data()) {
      rendered_ = target;
    } else {
      rendered_ = frame_.data();
    }
    return frame_;
  }
  // The pixels the last render produced (the frame it handed back).
  const uint32_t* output() const { return rendered_; }
  bool guard_intact() const {
    size_t n = pixels();
    if (frame_.size() < n + GUARD_WORDS) return false;
    for (int i = 0; i < GUARD_WORDS; ++i)
      if (frame_[n + i] != GUARD) return false;
    return true;
  }

  // The lines cmd_save writes for the slot.
  std::vector<std::string> save(int slot) {
    saved_lines_.clear();
    source_ctx ctx = for_slot(slot);
    ctx.line_writer = &SourceHarness::collect;
    fn_(cmd_save, &ctx);
    return saved_lines_;
  }
  source_ctx load(int slot, const std::string& line) {
    source_ctx ctx = for_slot(slot);
    ctx.line = line.c_str();
    fn_(cmd_load, &ctx);
    return ctx;
  }
  source_ctx command(int slot, uint8_t cmd) {
    source_ctx ctx = for_slot(slot);
    fn_(cmd, &ctx);
    return ctx;
  }

  // 64-bit FNV-1a of the last frame's visible pixels (the spare row excluded).
  uint64_t hash() const {
    uint64_t h = 1469598103934665603ull;
    size_t n = static_cast<size_t>(frame_width) * frame_height;
    for (size_t i = 0; i < n; ++i) {
      uint32_t v = rendered_[i];
      for (int b = 0; b < 4; ++b) {
        h ^= (v >> (8 * b)) & 0xFF;
        h *= 1099511628211ull;
      }
    }
    return h;
  }
  // Pixels of the last frame that differ from `value` (alpha byte ignored).
  size_t count_not(uint32_t value) const {
    size_t n = static_cast<size_t>(frame_width) * frame_height, c = 0;
    for (size_t i = 0; i < n; ++i)
      if ((rendered_[i] & 0xFFFFFF) != (value & 0xFFFFFF)) ++c;
    return c;
  }

  void* slot_buffer(int slot) { return buffer_[slot].empty() ? nullptr : buffer_[slot].data(); }
  template <typename T>
  T& block(int slot) { return *static_cast<T*>(slot_buffer(slot)); }

  source_ctx for_slot(int slot) {
    source_ctx ctx = bare();
    ctx.slot = static_cast<uint8_t>(slot);
    ctx.slot_buffer = slot_buffer(slot);
    ctx.input = &input[slot];
    return ctx;
  }

  input_record input[SLOT_COUNT] = {};
  source_ctx last_{};
  std::vector<std::string> saved_lines_;

 private:
  source_ctx bare() {
    source_ctx ctx{};
    ctx.input = &input[0];
    ctx.plus_slot = -1;
    return ctx;
  }
  static SourceHarness*& current() {
    static SourceHarness* h = nullptr;
    return h;
  }
  static void collect(const char* line) {
    if (current()) current()->saved_lines_.emplace_back(line ? line : "");
  }

 public:
  SourceHarness() { current() = this; }
  ~SourceHarness() override {
    if (current() == this) current() = nullptr;
  }

 private:
  source_dispatch_fn fn_ = nullptr;
  bool started_ = false;
  void* static_block_ = nullptr;
  int32_t param_size_ = 0;
  int32_t role_ = 0;
  std::vector<uint8_t> buffer_[SLOT_COUNT];
  std::vector<uint32_t> spare_[SLOT_COUNT], spare2_[SLOT_COUNT];
  std::vector<uint32_t> frame_;
  const uint32_t* rendered_ = nullptr;
  int32_t saved_width_ = 0, saved_height_ = 0;
  int32_t saved_now_ = 0;
  uint32_t* saved_spare_[SLOT_COUNT] = {};
  uint32_t* saved_spare2_[SLOT_COUNT] = {};
};
