// The engine's layers in the post-effect tests: rendering them for a number
// of frames on one thread or through the render split, their hashes, and the
// release of every frame once the effects have exchanged them.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "engine/engine_test_support.h"
#include "../core/test_sources.h"
#include "engine/engine_thread.h"
#include "core/frame_pool.h"
#include "core/frames.h"
#include "engine/render_workers.h"
#include "core/source_host.h"
#include "faders/layer_buffers.h"
#include "core/mixer_state.h"

inline uint64_t layer_hash(const uint32_t* f) {
  uint64_t h = 1469598103934665603ull;
  size_t n = static_cast<size_t>(frame_width) * frame_height;
  for (size_t i = 0; i < n; ++i) h = (h ^ f[i]) * 1099511628211ull;
  return h;
}

// Renders slots 0 .. slots - 1 for a number of frames (render mode 0: one
// thread, slot by slot; otherwise the split with its workers); the hash of
// every layer after every frame.
inline std::vector<uint64_t> render_layers(uint8_t mode, int frames, int slots) {
  render_mode = mode;
  render_workers_start(mode);
  std::vector<uint64_t> hashes;
  for (int f = 0; f < frames; ++f) {
    memset(mixer_state.slot_rendered, 0, sizeof mixer_state.slot_rendered);
    if (mode == 0) {
      for (int s = 0; s < slots; ++s) slot_render(s, &layer_buffers[s]);
    } else {
      engine_render_split();
    }
    for (int s = 0; s < slots; ++s) hashes.push_back(layer_hash(layer_buffers[s]));
  }
  render_workers_end();
  return hashes;
}

// The effects exchange layer buffers with pool frames, so after a run each
// kind of frame may sit in the other's variables: free every frame once and
// leave no layer buffer pointing into the freed pool.
inline void release_frames() {
  std::vector<uint32_t*> live(std::begin(layer_buffers), std::end(layer_buffers));
  live.push_back(frame_work);
  live.push_back(frame_out);
  for (uint32_t* s : slot_spare_frame) live.push_back(s);
  for (uint32_t* s : slot_aux_frame) live.push_back(s);
  std::sort(live.begin(), live.end());
  live.erase(std::unique(live.begin(), live.end()), live.end());
  std::vector<uint32_t*> pool(std::begin(frame_pool), std::end(frame_pool));
  frames_free();
  for (uint32_t* p : live)
    if (p && std::find(pool.begin(), pool.end(), p) == pool.end()) free(p);
  for (auto& b : layer_buffers) b = nullptr;
}

// An engine of w x h with fresh frames and layer buffers, the faders, and the
// moving test source on slots 0..3 with their chains.
inline void stamp_engine_start(int w, int h) {
  engine_test_reset(w, h);
  stamp_reset();
  stamp_fill = true;
  // Fresh layer buffers: whatever an earlier test left is not ours to free.
  frames_free();
  for (auto& b : layer_buffers) b = nullptr;
  frames_alloc();
  faders_init();
  stamp_slots_start();
}

inline void stamp_engine_stop() {
  for (auto& row : sources_table) row.dispatch = nullptr;
  source_host_reset();
  release_frames();
}
