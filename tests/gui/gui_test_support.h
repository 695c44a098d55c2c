// A GUI on a small test surface with guard words around it, and golden
// picture files for the drawn results.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/gui_surface.h"
#include "engine/window_events.h"
#include "gui/cells.h"
#include "gui/gui_state.h"
#include "gui/gui_windows.h"

constexpr uint32_t GUARD_WORD = 0xDEADBEEF;

// A window of the test's own: when it goes it leaves the window list and its
// item records and title are freed. Nothing is dispatched to the items, whose
// data are the test's locals and may be gone already.
struct test_window : gui_window {
  test_window() : gui_window{} {}
  test_window(const test_window&) = delete;
  test_window& operator=(const test_window&) = delete;
  ~test_window() {
    for (gui_window** at = &window_list; *at; at = &(*at)->next_registered)
      if (*at == this) {
        *at = next_registered;
        break;
      }
    for (gui_item* it = first; it;) {
      gui_item* next = it->next;
      free(it);
      it = next;
    }
    free(title);
  }
};

class GuiSurfaceTest : public ::testing::Test {
 protected:
  std::vector<uint32_t> mem;
  int width = 0, height = 0;
  static constexpr int GUARD = 256;

  void open_surface(int w, int h, bool windowed = true) {
    width = w;
    height = h;
    gui_state.surface_width = w;
    gui_state.surface_height = h;
    gui_setup(1);
    windows_forget_all();
    gui_state.windowed = windowed ? 1 : 0;
    mem.assign(static_cast<size_t>(w) * h + 2 * GUARD, GUARD_WORD);
    for (int i = 0; i < w * h; i++) mem[GUARD + i] = 0;
    gui_state.surface = mem.data() + GUARD;
    gui_state.pitch = w * 4;
    gui_surface.dirty_count = 0;
    gui_full_repaint = 0;
  }
  void SetUp() override { open_surface(64, 48); }
  void TearDown() override {
    windows_forget_all();
    gui_state.surface = nullptr;
    gui_state.capture = 0;
    gui_state.captured = 0;
    gui_keyboard_grab_set(0);
  }
  uint32_t px(int x, int y) const { return mem[GUARD + y * width + x]; }
  bool guards_intact() const {
    for (int i = 0; i < GUARD; i++)
      if (mem[i] != GUARD_WORD || mem[mem.size() - 1 - i] != GUARD_WORD) return false;
    return true;
  }
  int count_set() const {
    int n = 0;
    for (int i = 0; i < width * height; i++) n += mem[GUARD + i] != 0;
    return n;
  }
  void present() { gui_present(gui_state.surface, 0, gui_state.pitch); }
};

// Compares 32-bit pixels with tests/gui/golden/<name>.ppm; with
// VEXALINE_UPDATE_GOLDEN set the file is written instead.
inline void expect_golden(const std::string& name, int w, int h, const uint32_t* pixels, int pitch_px) {
  const std::string path = std::string(VEXALINE_SOURCE_DIR) + "/tests/gui/golden/" + name + ".ppm";
  std::vector<uint8_t> body;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint32_t p = pixels[y * pitch_px + x];
      body.push_back(static_cast<uint8_t>(p >> 16));
      body.push_back(static_cast<uint8_t>(p >> 8));
      body.push_back(static_cast<uint8_t>(p));
    }
  char header[64];
  snprintf(header, sizeof header, "P6\n%d %d\n255\n", w, h);
  std::string file = header;
  file.append(reinterpret_cast<const char*>(body.data()), body.size());
  if (getenv("VEXALINE_UPDATE_GOLDEN")) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f) << path;
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    return;
  }
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_TRUE(f) << "missing golden picture " << path;
  std::string want;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) want.append(buf, n);
  fclose(f);
  EXPECT_TRUE(want == file) << "picture differs from " << path;
}
