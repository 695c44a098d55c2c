// The engine in a 1280x720 window on a virtual X server with two solid
// sources: slot 0 shows (200, 40, 0), slot 1 (0, 40, 200). A director source
// runs the test's step on the engine thread at every tick; a watcher thread
// runs the test's checks once the engine runs, then stops it. The test
// process plays the main thread as the program does.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "control/timeline.h"
#include "engine/engine_test_support.h"
#include "engine/engine_thread.h"
#include "core/frame_pool.h"
#include "engine/program_entry.h"
#include "faders/layer_buffers.h"
#include "core/mixer_state.h"
#include "platform/platform.h"
#include "../platform/xvfb_server.h"

constexpr xvfb_rgb MIXER_WINDOW_A{200, 40, 0}, MIXER_WINDOW_B{0, 40, 200};

// The step the director runs at every tick on the engine thread (after the
// first tick has put the two solid sources on slots 0 and 1).
inline void (*mixer_window_step)() = nullptr;
inline std::atomic<int> mixer_window_ticks{0};

inline void mixer_window_solid(uint8_t command, source_ctx* ctx) {
  static int32_t block;
  if (command == cmd_render) {
    uint32_t c = ctx->slot == 0 ? 0xFFC82800u : 0xFF0028C8u;
    uint32_t* f = *ctx->frame;
    for (int64_t i = 0, n = static_cast<int64_t>(frame_width) * frame_height; i < n; ++i) f[i] = c;
  }
  ctx->param_block = &block;
  ctx->param_size = sizeof block;
}

inline void mixer_window_director(uint8_t command, source_ctx* ctx) {
  static int32_t block;
  ctx->param_block = &block;
  ctx->param_size = sizeof block;
  if (command != cmd_tick) return;
  if (++mixer_window_ticks == 1) {
    // The built pack's timeline would play the show's sections over the
    // test's phases (a slow machine reaches the second one at 15 s, which
    // changes the fader modes): the test's steps alone steer the faders.
    timeline_stop();
    slot_set_source(0, source_row_find("plasma"));
    slot_set_source(1, source_row_find("copper"));
  }
  if (mixer_window_step) mixer_window_step();
}

class MixerWindow {
 public:
  // False (the test skips) when the virtual X server does not start.
  bool start(int render_threads = 4) {
    if (!server_.start("1600x900x24")) return false;
    setenv("DISPLAY", server_.display().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    if (platform_init(PLATFORM_VIDEO) != 0) return false;
    started_ = true;
    platform_desktop_size(&desktop_width, &desktop_height);
    engine_test_reset(1280, 720);
    frames_free();
    for (auto& b : layer_buffers) {
      free(b);
      b = nullptr;
    }
    mixer_window_ticks = 0;
    const std::string threads = "render_mth=" + std::to_string(render_threads);
    ini_lines({"noloader", "nosound", "gui_windowed", threads.c_str(), "source_genetron",
               "source_genetron_overcontrol", "source_plasma", "source_copper"});
    sources_table[source_row_find("genetron")].dispatch = mixer_window_director;
    sources_table[source_row_find("plasma")].dispatch = mixer_window_solid;
    sources_table[source_row_find("copper")].dispatch = mixer_window_solid;
    return test_show_window() != 0;
  }

  ~MixerWindow() {
    mixer_window_step = nullptr;
    if (!started_) return;
    if (main_window) platform_window_destroy(main_window);
    main_window = 0;
    for (auto& row : sources_table) row.dispatch = nullptr;
    source_host_reset();
    frames_free();
    engine_clock_set_timer(nullptr);
    quit_state = 0;
    pump_running = 0;
    platform_shutdown();
  }

  // Runs the engine; watch runs on its own thread once the engine runs, then
  // the show is stopped whatever happened. False when the engine never ran
  // or the window was not found.
  bool run(const std::function<void()>& watch) {
    bool ran = false, found = false;
    std::thread watcher([&] {
      for (int i = 0; i < 1200 && !engine_running; ++i) platform_sleep_ms(50);
      if (engine_running) {
        ran = true;
        watch();
        found = locate();
      }
      quit_state = 2;
    });
    run_engine();
    watcher.join();
    return ran && found;
  }

  // Finds the window on the screen (at the end of run, or while it runs);
  // false when it is not there.
  bool locate() {
    const std::string where = server_.run("xwininfo -name 'Orvex Talimus - Velmor'");
    std::smatch mx, my;
    if (!std::regex_search(where, mx, std::regex("Absolute upper-left X:\\s+(-?\\d+)")) ||
        !std::regex_search(where, my, std::regex("Absolute upper-left Y:\\s+(-?\\d+)")))
      return false;
    x0_ = std::stoi(mx[1]);
    y0_ = std::stoi(my[1]);
    return true;
  }

  // Waits (at most 20 s) until done() holds on the engine thread, then takes
  // screenshots until one shows what shows() looks for (at most 20 s: the
  // frame after the change reaches the screen late on a loaded machine) and
  // returns it, or the last one taken when none did. An empty shot when done()
  // never held.
  xvfb_shot shot_when(const std::function<bool()>& done, const std::string& name,
                      const std::function<bool(const xvfb_shot&)>& shows) {
    int i = 0;
    for (; i < 1000 && !done(); ++i) platform_sleep_ms(20);
    if (i == 1000) return {};
    xvfb_shot shot;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool found = false;
    do {
      platform_sleep_ms(50);
      found = found || locate();
      shot = server_.screenshot(name);
    } while (!(found && shot.width && shows(shot)) && std::chrono::steady_clock::now() < end);
    return shot;
  }

  // A pixel of the window (where locate found it) in a screenshot.
  xvfb_rgb at(const xvfb_shot& s, int x, int y) const { return s.at(x0_ + x, y0_ + y); }

 private:
  XvfbServer server_;
  bool started_ = false;
  int x0_ = 0, y0_ = 0;
};

inline bool operator==(const xvfb_rgb& p, const xvfb_rgb& q) { return p.r == q.r && p.g == q.g && p.b == q.b; }
inline std::ostream& operator<<(std::ostream& o, const xvfb_rgb& p) {
  return o << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}
