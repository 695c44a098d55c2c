#include "core/frames.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/log.h"
#include "core/memory.h"

int32_t frame_width = 640;
int32_t frame_height = 480;
uint32_t* frame_work = nullptr;
uint32_t* frame_out = nullptr;
uint32_t* slot_spare_frame[SLOT_COUNT] = {};
uint32_t* slot_spare_frame2[SLOT_COUNT] = {};

int32_t frame_buffer_bytes() {
  if (frame_width < 1 || frame_height < 1 || frame_width > FRAME_SIDE_MAX || frame_height > FRAME_SIDE_MAX) return -1;
  return static_cast<int32_t>(static_cast<int64_t>(frame_width) * (frame_height + 1) * 4);
}

namespace {

// A frame of the render size for each slot, made zeroed when first asked for.
// The render size may only change while nothing renders (set-up, tests); a
// frame made at another size is made again.
struct lazy_frames {
  const char* what;
  std::atomic<uint32_t*> frame[SLOT_COUNT] = {};
  std::atomic<int32_t> bytes[SLOT_COUNT] = {};
};

std::mutex lazy_lock;
lazy_frames keep_frames{"keep frame"};
lazy_frames spare3_frames{"spare frame 3"};

uint32_t* lazy_get(lazy_frames& set, int slot) {
  if (slot < 0 || slot >= SLOT_COUNT) return nullptr;
  int32_t bytes = frame_buffer_bytes();
  uint32_t* f = set.frame[slot].load(std::memory_order_acquire);
  if (f && set.bytes[slot] == bytes) return f;
  std::lock_guard<std::mutex> hold(lazy_lock);
  f = set.frame[slot].load(std::memory_order_relaxed);
  if (f && set.bytes[slot] == bytes) return f;
  free(f);
  set.frame[slot].store(nullptr, std::memory_order_release);
  set.bytes[slot] = 0;
  if (bytes <= 0) return nullptr;
  f = static_cast<uint32_t*>(frame_block(static_cast<size_t>(bytes)));
  if (!f) {
    log_line("ALLOC_MEM ERROR [size:%d] (%s of slot %d)", bytes, set.what, slot);
    return nullptr;
  }
  set.bytes[slot] = bytes;
  set.frame[slot].store(f, std::memory_order_release);
  return f;
}

void lazy_free(lazy_frames& set) {
  for (int s = 0; s < SLOT_COUNT; ++s) {
    free(set.frame[s].exchange(nullptr));
    set.bytes[s] = 0;
  }
}

}  // namespace

uint32_t* slot_keep_frame(int slot) { return lazy_get(keep_frames, slot); }
uint32_t* slot_spare_frame3(int slot) { return lazy_get(spare3_frames, slot); }

void slot_lazy_frames_free() {
  std::lock_guard<std::mutex> hold(lazy_lock);
  lazy_free(keep_frames);
  lazy_free(spare3_frames);
}

void frame_clear(uint32_t* target) {
  if (!target) target = frame_work;
  if (!target || frame_width <= 0 || frame_height <= 0) return;
  // The rows lie one after another, so one clear covers them all.
  memset(target, 0, size_t(frame_width) * size_t(frame_height) * 4);
}
