// Test sources for the engine runtime: a module that stamps (slot, render
// count) into the first two pixels of every layer it draws and can fill the
// whole layer with a moving pattern. Header-only so that the benchmarks can
// use it too.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "core/config_store.h"
#include "core/frames.h"
#include "core/source_host.h"
#include "engine/module_startup.h"

struct stamp_params {
  uint32_t renders;  // per slot: kept in the slot buffer
  uint32_t phase;
};

inline stamp_params stamp_static;
inline std::atomic<uint32_t> stamp_counts[SLOT_COUNT];
// Slot whose renders are held up now and then (-1 none).
inline std::atomic<int> stamp_delay_slot{-1};
// Fill the whole layer, not only the stamp.
inline std::atomic<bool> stamp_fill{false};

inline void stamp_reset() {
  stamp_static = {};
  for (auto& c : stamp_counts) c = 0;
  stamp_delay_slot = -1;
  stamp_fill = false;
}

inline void stamp_dispatch(uint8_t command, source_ctx* ctx) {
  switch (command) {
    case cmd_defaults:
      stamp_static = {};
      break;
    case cmd_render: {
      auto* p = static_cast<stamp_params*>(ctx->slot_buffer);
      uint32_t n = ++p->renders;
      stamp_counts[ctx->slot].fetch_add(1);
      if (ctx->slot == stamp_delay_slot.load()) {
        if (n % 61 == 0)
          std::this_thread::sleep_for(std::chrono::microseconds(300));
        else if (n % 7 == 0)
          std::this_thread::yield();
      }
      uint32_t* f = *ctx->frame;
      if (stamp_fill.load()) {
        size_t count = static_cast<size_t>(frame_width) * frame_height;
        uint32_t base = n * 4u + ctx->slot * 64u;
        for (size_t i = 0; i < count; ++i) f[i] = ((static_cast<uint32_t>(i) + base) & 0xFF) * 0x010101u;
      }
      f[0] = ctx->slot;
      f[1] = n;
      break;
    }
    default:
      break;
  }
  ctx->param_block = &stamp_static;
  ctx->param_size = sizeof stamp_static;
}

// Puts the stamp source on the rows and slots 0..3, then starts the sources
// and the post-effects as the engine's start-up does (frames and layer
// buffers ready before).
inline void stamp_slots_start() {
  const char* rows[] = {"plasma", "copper", "curves", "noise"};
  for (const char* name : rows) {
    sources_table[source_row_find(name)].dispatch = stamp_dispatch;
    ini_add_line((std::string("source_") + name).c_str());
  }
  sources_init();
  posteffects_init();
  for (int s = 0; s < 4; ++s) slot_set_source(s, source_row_find(rows[s]));
}
