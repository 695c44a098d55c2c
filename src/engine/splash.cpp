// The splash shown while the engine starts. The window system offers no
// painting on the desktop, so the splash has a small borderless window of its
// own, on top, at the centre of the desktop, over black.
#include "engine/splash.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/config_store.h"
#include "core/data_files.h"
#include "core/log.h"
#include "core/memory.h"
#include "engine/program_entry.h"
#include "engine/window_events.h"
#include "draw/gui_fonts.h"
#include "picture/picture.h"
#include "platform/platform.h"

std::atomic<uint8_t> splash_running{0};
std::atomic<uint8_t> splash_stop_request{0};
std::atomic<uint8_t> splash_stop_ack{0};
std::atomic<uint8_t> splash_clear_request{0};
uint8_t fold_back_table[512];

namespace {

constexpr int ROW_BYTES = SPLASH_W * 3;
constexpr int IMAGE_BYTES = ROW_BYTES * SPLASH_H;  // 294,912

struct splash_state_t {
  uint32_t window = 0;
  int32_t left = 0, top = 0;
  uint8_t* work = nullptr;        // bottom-up B, G, R
  uint8_t* background = nullptr;  // same layout
  uint32_t* shown = nullptr;      // top-down 32-bit copy handed to the window
  picture splash{};
  picture mask{};
  picture text{};
  int pause_ms = 26;
  std::thread thread;
};
splash_state_t st;
// The engine thread's stop and the keyboard hook's abort may meet; whichever
// claims the release first does it, the other leaves everything alone.
std::atomic<bool> release_claimed{false};
// The loader's pause between pictures, which a stop cuts short.
std::mutex pause_lock;
std::condition_variable pause_wake;

bool picture_fits(const picture& p, uint8_t type) {
  return p.pixels && p.type == type && p.width == SPLASH_W && p.height == SPLASH_H;
}

void present_frame() {
  for (int y = 0; y < SPLASH_H; y++) {
    const uint8_t* src = st.work + static_cast<size_t>(SPLASH_H - 1 - y) * ROW_BYTES;
    uint32_t* dst = st.shown + static_cast<size_t>(y) * SPLASH_W;
    for (int x = 0; x < SPLASH_W; x++) {
      dst[x] = 0xFF000000u | (uint32_t(src[x * 3 + 2]) << 16) | (uint32_t(src[x * 3 + 1]) << 8) | src[x * 3];
    }
  }
  platform_window_update(st.window, reinterpret_cast<const uint8_t*>(st.shown), SPLASH_W, SPLASH_H, SPLASH_W * 4,
                         nullptr, 0);
}

void release_window_and_images() {
  if (st.window) platform_window_destroy(st.window);
  st.window = 0;
  free(st.work);
  st.work = nullptr;
  free(st.shown);
  st.shown = nullptr;
}

}  // namespace

void splash_build_fold_back() {
  for (int s = 0; s < 512; s++) fold_back_table[s] = static_cast<uint8_t>(s < 256 ? s : 511 - s);
}

void splash_darken(uint8_t* background, const picture* mask) {
  for (int i = 0; i < SPLASH_W * SPLASH_H; i++) {
    for (int c = 0; c < 3; c++) {
      uint8_t& b = background[i * 3 + c];
      b = static_cast<uint8_t>((mask->pixels[i] * b) >> 8);
    }
  }
}

int splash_pause_ms() {
  if (ini_has("loader_priority")) return 25 * ini_get_int_clamped("loader_priority", 0, 20) + 1;
  return 26;
}

void splash_compose(uint8_t* work, const uint8_t* background, const picture* splash, const picture* mask,
                    const picture* text) {
  const uint8_t* t = fold_back_table;
  memcpy(work, background, IMAGE_BYTES);
  const uint8_t* sp = splash->pixels;
  const uint8_t* mk = mask->pixels;
  for (int i = 0; i < SPLASH_W * SPLASH_H; i++) {
    uint8_t* w = work + i * 3;
    const uint8_t* s = sp + i * 4;
    w[0] = t[w[0] + s[0]];
    w[1] = t[w[1] + s[1]];
    w[2] = t[w[2] + s[2]];
  }
  // The bottom 64 lines receive the picture once more, weighted by the mask.
  for (int i = 0; i < SPLASH_W * 64; i++) {
    uint8_t* w = work + i * 3;
    const uint8_t* s = sp + i * 4;
    const int m = mk[i];
    w[0] = t[w[0] + ((s[0] * m) >> 8)];
    w[1] = t[w[1] + ((s[1] * m) >> 8)];
    w[2] = t[w[2] + ((s[2] * m) >> 8)];
  }
  for (int r = 0; r < SPLASH_H; r++) {
    const uint8_t* tx = text->pixels + static_cast<size_t>(SPLASH_H - 1 - r) * SPLASH_W;
    uint8_t* w = work + static_cast<size_t>(r) * ROW_BYTES;
    for (int x = 0; x < SPLASH_W; x++) {
      w[x * 3 + 0] = t[w[x * 3 + 0] + tx[x]];
      w[x * 3 + 1] = t[w[x * 3 + 1] + tx[x]];
      w[x * 3 + 2] = t[w[x * 3 + 2] + tx[x]];
    }
  }
}

void splash_text_draw(picture* text) {
  if (!text || !text->pixels) return;
  memset(text->pixels, 0, static_cast<size_t>(text->width) * text->height);
  const char* lines[10];
  const int n = log_newest(lines, 10);
  for (int k = 0; k < n; k++) {
    if (lines[k]) font_printf(text, 255, 10, 75 - 7 * k, 1, "%s", lines[k]);
  }
}

int loader_thread(void*) {
  const int pause = st.pause_ms;
  // The window is made here, not on the engine thread: the main thread may
  // still be starting the graphics driver, and the engine reads its data
  // meanwhile instead of waiting for the splash.
  if (!splash_stop_request) {
    platform_window_desc desc{};
    desc.title = long_window_title;
    desc.x = st.left < 0 ? 0 : st.left;
    desc.y = st.top < 0 ? 0 : st.top;
    desc.width = SPLASH_W;
    desc.height = SPLASH_H;
    desc.kind = WINDOW_SPLASH;
    desc.visible = 1;
    desc.borderless = 1;
    desc.topmost = 1;
    st.window = platform_window_create(&desc);
  }
  while (!splash_stop_request) {
    if (splash_clear_request) {
      memset(st.background, 0, IMAGE_BYTES);
      splash_clear_request = 0;
    }
    splash_text_draw(&st.text);
    splash_build_fold_back();
    splash_compose(st.work, st.background, &st.splash, &st.mask, &st.text);
    present_frame();
    // A stop ends the pause at once: the engine waits for the loader's end
    // before its first frame.
    std::unique_lock<std::mutex> hold(pause_lock);
    pause_wake.wait_for(hold, std::chrono::milliseconds(pause), [] { return splash_stop_request != 0; });
  }
  splash_stop_ack = 1;
  return 0;
}

void splash_start() {
  if (splash_running) return;
  // What an earlier start left behind when it gave up half way.
  release_window_and_images();
  picture_free(&st.splash);
  picture_free(&st.mask);
  data_read_picture("vexaline\\splash.tga", &st.splash, -1, -1);
  data_read_picture("vexaline\\splash_mask.tga", &st.mask, -1, -1);
  splash_stop_request = 0;
  splash_stop_ack = 0;
  // The composition reads both pictures whole: without them there is no splash.
  if (!picture_fits(st.splash, 2) || !picture_fits(st.mask, 1)) {
    log_line("WARNING (splash) >> splash pictures missing or not 384x256");
    return;
  }
  st.pause_ms = splash_pause_ms();
  st.left = (desktop_width - SPLASH_W) / 2;
  st.top = (desktop_height - SPLASH_H) / 2;
  if (!alloc_zeroed(&st.work, IMAGE_BYTES)) return;
  if (!st.background && !alloc_zeroed(&st.background, IMAGE_BYTES)) return;
  st.shown = static_cast<uint32_t*>(calloc(static_cast<size_t>(SPLASH_W) * SPLASH_H, 4));
  if (!st.shown) return;
  // What lies beneath is black here; it is darkened by the mask all the same.
  splash_darken(st.background, &st.mask);
  if (!st.text.pixels && !picture_alloc8(&st.text, SPLASH_W, SPLASH_H)) return;
  release_claimed = false;
  st.thread = std::thread([] { loader_thread(nullptr); });
  splash_running = 1;
}

void splash_request_clear() { splash_clear_request = 1; }

namespace {
// Ends the loader and frees what it draws with. The wait serves the loader's
// window requests when it runs on the main thread (as the keyboard hook
// does), so the loader always comes to its end; nothing it reads is touched
// before it has.
void splash_release() {
  {
    std::lock_guard<std::mutex> hold(pause_lock);
    splash_stop_request = 1;
  }
  pause_wake.notify_all();
  // On the main thread the wait serves the loader's window requests; on any
  // other the main thread serves them, and the loader's end is awaited.
  if (platform_is_main_thread())
    while (!splash_stop_ack) platform_main_wait(20);
  if (st.thread.joinable()) st.thread.join();
  release_window_and_images();
  splash_running = 0;
}
}  // namespace

void splash_stop() {
  if (!splash_running || release_claimed.exchange(true)) return;
  splash_release();
}

// Escape during the start-up: the same release, claimed here, so the engine
// thread's stop that may meet it leaves everything alone.
void splash_abort() {
  if (!splash_running || release_claimed.exchange(true)) return;
  splash_release();
}

void pump_window_messages() {
  std::lock_guard<std::recursive_mutex> g(event_lock);
  platform_pump_events();
}
