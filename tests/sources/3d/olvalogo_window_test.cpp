// The logo scene in the running program: `vexaline win` with the figure and
// logo sources enabled and a replay script that puts the logo on the first
// slot. One picture while its discs fly in, one five seconds later: the discs
// have swelled over the layer.
#include "../../platform/show_window.h"

namespace {

using namespace show_window;

using OlvalogoWindow = ShowWindow;

constexpr size_t WINDOW_PIXELS = 640 * 360;

TEST_F(OlvalogoWindow, TheWordmarksDiscsGrowIn) {
  // The logo comes on 6 s in and again every 30 s (the slot emptied for a
  // second before), so however long the window takes to show on a loaded
  // machine, a picture can be caught while the discs fly in (under half the
  // layer lit: it fills at about 3 s).
  std::string text = script("<none>", {}), cycles;
  for (int t = 6; t < 900; t += 30) {
    char at[64];
    snprintf(at, sizeof at, "00:%02d:%02d.000,source,down,olvalogo\n", t / 60, t % 60);
    cycles += at;
    snprintf(at, sizeof at, "00:%02d:%02d.000,source,down,<none>\n", (t + 29) / 60, (t + 29) % 60);
    cycles += at;
  }
  text.insert(text.rfind("EOF"), cycles);
  auto flying_in = [](const xvfb_shot& shot) {
    const size_t lit = lit_pixels(shot);
    return lit >= WINDOW_PIXELS / 500 && lit < WINDOW_PIXELS / 2;
  };
  // Four seconds here and the helper's one.
  auto five_seconds = [] { std::this_thread::sleep_for(std::chrono::seconds(4)); };
  shown s = run_show(server_, {"source_extra3d", "source_olvalogo"}, text, flying_in, "olvalogo", five_seconds);
  ASSERT_TRUE(s.ran) << "the program ended by itself:\n" << s.log;
  ASSERT_FALSE(s.second.rgb.empty());
  ASSERT_TRUE(flying_in(s.first)) << "the discs were never seen flying in: " << lit_pixels(s.first) << " lit\n"
                                  << s.log;
  EXPECT_GE(lit_pixels(s.second), WINDOW_PIXELS * 9 / 10) << "the discs did not swell over the layer\n" << s.log;
}

}  // namespace
