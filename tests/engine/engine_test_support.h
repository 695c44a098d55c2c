// Shared set-up of the engine runtime tests: a small render size, an empty
// store, empty slots and a log capture.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/control_hooks.h"
#include "core/records.h"
#include "core/config_store.h"
#include "engine/engine_clock.h"
#include "engine/engine_setup.h"
#include "core/frame_pool.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/log.h"
#include "engine/program_entry.h"
#include "core/source_host.h"
#include "faders/layer_buffers.h"
#include "gui/gui_state.h"
#include "core/mixer_state.h"
#include "platform/platform.h"
#include "render3d/log_lines.h"
#include "engine/module_startup.h"

inline void engine_test_reset(int width = 64, int height = 32) {
  engine_hooks_install();
  log_set_stderr(false);
  ini_clear();
  source_host_reset();
  records_clear();
  engine_clock_reset();
  engine_clock_set_timer(nullptr);
  frame_width = width;
  frame_height = height;
  cmdline_size_word = 0;
  memset(&engine_settings, 0, sizeof engine_settings);
  memset(&input_event, 0, sizeof input_event);
  memset(&gui_state, 0, sizeof gui_state);
  control_target = 0;
  mixer_state.cross_fade = 0;
  mixer_state.cross_fade2 = 0;
  for (mixer_var* row = mixer_var_table; row->name; ++row) row->last = 0;
  control_hooks_install();  // as the engine's start-up does
}

inline void ini_lines(std::initializer_list<const char*> lines) {
  for (const char* l : lines) ini_add_line(l);
}

// The effects exchange layer buffers with pool frames, so after a run each
// kind of frame may sit in the other's variables: free every frame once and
// leave no layer buffer pointing into the freed pool.
inline void engine_frames_release() {
  std::vector<uint32_t*> live(std::begin(layer_buffers), std::end(layer_buffers));
  live.push_back(frame_work);
  live.push_back(frame_out);
  for (uint32_t* s : slot_spare_frame) live.push_back(s);
  std::vector<uint32_t*> pool(std::begin(frame_pool), std::end(frame_pool));
  frames_free();
  for (uint32_t* p : live)
    if (p && std::find(pool.begin(), pool.end(), p) == pool.end()) free(p);
  for (auto& b : layer_buffers) b = nullptr;
}

// The windowed show's main window at the render size, as the program opens
// it, with the run's flags cleared; 0 when the window system refuses it.
inline uint32_t test_show_window() {
  cmdline_windowed = 1;
  setup_mode = 0;
  quit_state = 0;
  platform_window_desc d{};
  d.title = "Orvex Talimus - Velmor";
  d.width = frame_width;
  d.height = frame_height;
  d.kind = WINDOW_OUTPUT;
  main_window = platform_window_create(&d);
  return main_window;
}
