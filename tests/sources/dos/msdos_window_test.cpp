// The emulated PC in the running program: `vexaline win` with a replay
// script that puts the ms-dos source on the first slot. Keys typed into the
// window reach the guest, whose prompt (row 10, after "> ") echoes them.
#include "../../platform/show_window.h"

namespace {

using namespace show_window;

using MsdosWindow = ShowWindow;

TEST_F(MsdosWindow, TypedKeysShowAfterThePrompt) {
  if (access((BUILD + "/bios").c_str(), R_OK) != 0) GTEST_SKIP() << "the BIOS image is not built";
  int ox = 0, oy = 0, width = 0;
  auto booted = [](const xvfb_shot& shot) { return lit_pixels(shot) >= 640u * 360u / 2; };
  // Text cells are 16 x 28 pixels of the 640 x 360 output; the window may
  // show it scaled.
  auto cell = [&](const xvfb_shot& shot, int col) {
    const double k = width / 640.0;
    return colours_in(shot, ox + int(16 * col * k) + 1, oy + int(28 * 10 * k) + 1, int(14 * k), int(24 * k));
  };
  auto type = [&] {
    window_origin(server_, &ox, &oy);
    const std::string info = server_.run(std::string("xwininfo -name '") + TITLE + "'");
    const size_t w = info.find("Width:");
    if (w != std::string::npos) width = atoi(info.c_str() + w + 6);
    // The machine takes one key at a time (a one-key mailbox, and one key
    // a frame from the poll), so a key typed while the last is still
    // unread is lost on a slow (sanitizer, loaded) run. Each key is typed
    // once the one before it shows, for up to a minute each.
    const char* keys[] = {"a", "b", "c"};
    for (int k = 0; k < 3 && width > 0; ++k) {
      server_.run(std::string("xdotool search --onlyvisible --name '") + TITLE + "' windowfocus --sync type " +
                  keys[k]);
      for (int i = 0; i < 60; ++i) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (cell(server_.screenshot("typing"), 2 + k) >= 2u) break;
      }
    }
  };
  shown s = run_show(server_, {"source_ms-dos"}, script("ms-dos", {}), booted, "msdos", type, {"bios"});
  ASSERT_TRUE(s.ran) << "the program ended by itself:\n" << s.log;
  ASSERT_GT(width, 0) << "no window";
  for (int col : {3, 4}) EXPECT_LE(cell(s.first, col), 1u) << "cell " << col << " before typing\n" << s.log;
  for (int col : {2, 3, 4}) EXPECT_GE(cell(s.second, col), 2u) << "cell " << col << " after typing";
}

}  // namespace
