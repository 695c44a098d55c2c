// A real window on a virtual X server: what the window shows is taken from
// the screen with a screenshot, the way a person would see it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wait_until.h"

#include "core/picture_fit.h"
#include "platform/platform.h"
#include "xvfb_server.h"

namespace {

class XvfbWindow : public ::testing::Test {
 protected:
  virtual const char* screen() const { return "640x480x24"; }
  void SetUp() override {
    if (!server_.start(screen())) GTEST_SKIP() << "Xvfb or import missing, or the virtual X server did not start";
    setenv("DISPLAY", server_.display().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_EQ(platform_init(PLATFORM_VIDEO), 0);
    started_ = true;
  }
  void TearDown() override {
    if (started_) platform_shutdown();
  }

  // The screen pixel at (x, y), from a screenshot of the whole screen.
  xvfb_rgb screen_at(int x, int y, const std::string& name) { return server_.screenshot(name).at(x, y); }

  XvfbServer server_;
  bool started_ = false;
};

// A shown test window titled as the program's output, of the given size.
uint32_t test_window(int32_t width, int32_t height, bool borderless, window_kind kind = WINDOW_OUTPUT) {
  platform_window_desc d{};
  d.title = "Orvex Talimus - Velmor";
  d.width = width;
  d.height = height;
  d.visible = 1;
  d.borderless = borderless ? 1 : 0;
  d.kind = kind;
  return platform_window_create(&d);
}

// One colour over a width x height picture, as the window's paint callback.
struct solid {
  uint32_t colour;
  int width, height;
};

void paint(uint8_t* pixels, int32_t pitch, void* what) {
  const solid& s = *static_cast<solid*>(what);
  for (int y = 0; y < s.height; y++) {
    uint32_t* row = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * pitch);
    for (int x = 0; x < s.width; x++) row[x] = s.colour;
  }
}

TEST_F(XvfbWindow, TwoScreenshotsASecondApartShowWhatWasPresented) {
  EXPECT_FALSE(platform_headless());
  const uint32_t window = test_window(160, 120, true);
  ASSERT_NE(window, 0u);
  solid red{0xFFFF0000, 160, 120}, blue{0xFF0000FF, 160, 120};
  ASSERT_EQ(platform_window_present(window, 160, 120, paint, &red), 0);
  platform_main_wait(300);
  const xvfb_rgb first = screen_at(80, 60, "first");
  platform_main_wait(1000);
  ASSERT_EQ(platform_window_present(window, 160, 120, paint, &blue), 0);
  platform_main_wait(300);
  const xvfb_rgb second = screen_at(80, 60, "second");
  EXPECT_GT(first.r, 200);
  EXPECT_LT(first.b, 60);
  EXPECT_GT(second.b, 200);
  EXPECT_LT(second.r, 60);
  platform_window_destroy(window);
}

// A finished picture handed to the window (the presenter's way) reaches the
// screen through whichever renderer the machine's GL made the cheapest, and
// reads back as it was given.
TEST_F(XvfbWindow, AHandedOverPictureShowsAndReadsBack) {
  const uint32_t window = test_window(161, 121, true);
  ASSERT_NE(window, 0u);
  std::vector<uint32_t> picture(161 * 121, 0xFF00FF00);
  for (int x = 0; x < 161; x++) picture[120 * 161 + x] = 0xFFFF0000;  // the last row red
  ASSERT_EQ(platform_window_show_picture(window, reinterpret_cast<const uint8_t*>(picture.data()), 161, 121, 161 * 4),
            0);
  platform_main_wait(300);
  std::vector<uint32_t> back(161 * 121, 0);
  ASSERT_EQ(platform_window_read(window, reinterpret_cast<uint8_t*>(back.data()), 161, 121), 0);
  EXPECT_EQ(back[60 * 161 + 80] & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(back[120 * 161 + 160] & 0xFFFFFF, 0xFF0000u);
  const xvfb_rgb middle = screen_at(80, 60, "handed");
  EXPECT_GT(middle.g, 200);
  EXPECT_LT(middle.r, 60);
  platform_window_destroy(window);
}

// A window made smaller than the screen and then put full screen covers the
// whole screen, on an X server without a window manager too (a bare show
// machine): its far corner shows the picture, not the desktop.
TEST_F(XvfbWindow, AFullScreenWindowCoversTheWholeScreen) {
  const uint32_t window = test_window(160, 120, false);
  ASSERT_NE(window, 0u);
  ASSERT_EQ(platform_window_fullscreen(window, 0, 640, 480), 0);
  solid green{0xFF00FF00, 640, 480};
  xvfb_rgb corner{};
  for (int i = 0; i < 20 && corner.g < 200; i++) {
    ASSERT_EQ(platform_window_present(window, 640, 480, paint, &green), 0);
    platform_main_wait(200);
    corner = screen_at(630, 470, "corner");
  }
  EXPECT_GT(corner.g, 200) << "the bottom-right corner of the screen";
  EXPECT_LT(corner.r, 60);
  platform_window_destroy(window);
}

// A screen of a size no show asks for, as a performer's laptop has: the
// virtual X server offers no mode but its own.
class XvfbLaptopScreen : public XvfbWindow {
 protected:
  const char* screen() const override { return "1366x768x24"; }
};

// Red, with blue over the picture's right and bottom quarters: a corner of
// the picture shows red only, the whole picture both.
struct quarters {
  int width, height;
};

void paint_quarters(uint8_t* pixels, int32_t pitch, void* what) {
  const quarters& q = *static_cast<quarters*>(what);
  for (int y = 0; y < q.height; y++) {
    uint32_t* row = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * pitch);
    for (int x = 0; x < q.width; x++) row[x] = 4 * x >= 3 * q.width || 4 * y >= 3 * q.height ? 0xFF0000FF : 0xFFFF0000;
  }
}

// Full screen at a mode the monitor does not have (a 1920x1080 output on a
// 1366x768 screen, a 4:3 one on a wide screen): the window covers the
// screen and shows the whole picture scaled into it with its aspect kept,
// black bars where the shapes differ, never the picture's top-left corner
// at its own size, on an X server without a window manager too.
TEST_F(XvfbLaptopScreen, AModeTheScreenLacksShowsTheWholePictureScaledWithItsAspectKept) {
  const struct {
    int width, height;
  } cases[] = {{1920, 1080}, {1024, 768}, {800, 600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const uint32_t window = test_window(160, 120, true);
    ASSERT_NE(window, 0u);
    ASSERT_EQ(platform_window_fullscreen(window, 0, c.width, c.height), 0);
    const fit_rect r = picture_fit(c.width, c.height, 1366, 768);
    quarters q{c.width, c.height};
    // Points of the screen: the picture's red part, its blue corner just
    // inside the fitted picture's far corner, and a bar's middle if any.
    const int red_x = r.x + r.width / 4, red_y = r.y + r.height / 4;
    const int blue_x = r.x + r.width - 4, blue_y = r.y + r.height - 4;
    xvfb_shot shot;
    for (int i = 0; i < 20; i++) {
      ASSERT_EQ(platform_window_present(window, c.width, c.height, paint_quarters, &q), 0);
      platform_main_wait(200);
      shot = server_.screenshot("laptop");
      if (shot.at(blue_x, blue_y).b > 200) break;
    }
    EXPECT_GT(shot.at(red_x, red_y).r, 200);
    EXPECT_LT(shot.at(red_x, red_y).b, 60);
    EXPECT_GT(shot.at(blue_x, blue_y).b, 200) << "the picture's bottom-right corner on the screen";
    EXPECT_LT(shot.at(blue_x, blue_y).r, 60);
    // The blue quarters start three quarters of the way across the fitted
    // picture, as they do in the picture: scaled, not cut.
    EXPECT_GT(shot.at(r.x + r.width * 3 / 4 - 6, red_y).r, 200);
    EXPECT_GT(shot.at(r.x + r.width * 3 / 4 + 6, red_y).b, 200);
    if (r.x > 0) {
      const xvfb_rgb bar = shot.at(r.x / 2, 384), far_bar = shot.at(1366 - r.x / 2, 384);
      EXPECT_EQ(bar.r + bar.g + bar.b, 0) << "the bar left of the picture";
      EXPECT_EQ(far_bar.r + far_bar.g + far_bar.b, 0) << "the bar right of the picture";
    }
    platform_window_destroy(window);
  }
}

// What the window system told the receivers while a test window lived.
struct told {
  int activations = 0;
  std::vector<kbd_hook_record> keys;
};
told heard;
// The left Alt key as the key records name it.
constexpr uint32_t LEFT_ALT = 0xA4;
int32_t count_activations(uint32_t, uint32_t message, uint32_t wparam, uint32_t) {
  if (message == WM_ACTIVATE && wparam != WA_INACTIVE) heard.activations++;
  return 1;
}
int32_t record_key(int32_t, uint32_t, const kbd_hook_record* rec) {
  heard.keys.push_back(*rec);
  return 0;
}

// A window that takes a GL renderer is made for it from the start. Made
// first for no GL and then again for the renderer, it would be a second
// window of the window system: the keys sent to the first one as it showed
// are lost with it, a modifier's release among them, so Alt or Ctrl would
// read as held from then on. One window takes the focus once, and a key
// pressed and released as soon as it shows arrives both ways.
TEST_F(XvfbWindow, AWindowIsMadeOnceSoTheKeysSentAsItShowsArrive) {
  heard = {};
  const platform_receivers mine{nullptr, count_activations, record_key, nullptr, nullptr};
  const platform_receivers before = platform_set_receivers(&mine);
  const uint32_t window = test_window(160, 120, false, WINDOW_SETUP);
  ASSERT_NE(window, 0u);
  server_.run("xdotool search --sync --name 'Orvex Talimus - Velmor' windowfocus --sync key alt+F1");
  const auto released = [] {
    for (const kbd_hook_record& k : heard.keys)
      if (k.vk_code == LEFT_ALT && (k.flags & KEYF_UP)) return true;
    return false;
  };
  EXPECT_TRUE(wait_until(
      [&] {
        platform_pump_events();
        return released();
      },
      5000, 10))
      << "the Alt key's release";
  for (int i = 0; i < 30; i++) {
    platform_pump_events();
    platform_main_wait(10);
  }
  EXPECT_EQ(heard.activations, 1) << "the window took the focus as one window";
  platform_set_receivers(&before);
  platform_window_destroy(window);
}

}  // namespace
