#include "engine/splash.h"

#include <gtest/gtest.h>

#include <thread>

#include <cstring>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "core/data_test_folder.h"
#include "core/log.h"
#include "picture/picture.h"
#include "platform/platform.h"

namespace {

constexpr int PIXELS = SPLASH_W * SPLASH_H;

picture make_picture(uint8_t type, uint8_t fill) {
  picture p{};
  p.type = type;
  p.width = SPLASH_W;
  p.height = SPLASH_H;
  p.pixels = new uint8_t[PIXELS * (type == 2 ? 4 : 1)];
  memset(p.pixels, fill, PIXELS * (type == 2 ? 4 : 1));
  return p;
}

TEST(SplashComposition, FoldBackBlendsInsteadOfClipping) {
  splash_build_fold_back();
  EXPECT_EQ(fold_back_table[300], 211);
  EXPECT_EQ(fold_back_table[255 + 0], 255);
  EXPECT_EQ(fold_back_table[255 + 100], 156);
  EXPECT_EQ(fold_back_table[255 + 255], 1);
}

TEST(SplashComposition, PictureLowerBandAndTextLandOnTheirRows) {
  splash_build_fold_back();
  picture splash = make_picture(2, 200);
  picture mask = make_picture(1, 128);
  picture text = make_picture(1, 0);
  text.pixels[75 * SPLASH_W + 10] = 255;  // text row 75, the newest log line
  std::vector<uint8_t> background(PIXELS * 3, 0), work(PIXELS * 3, 7);
  background[(255 - 75) * SPLASH_W * 3 + 10 * 3] = 100;
  splash_compose(work.data(), background.data(), &splash, &mask, &text);
  // Rows stored first are the bottom lines: they get the picture twice.
  EXPECT_EQ(work[0], 211);                          // 200, then 200 + (200 x 128 >> 8) folds back
  EXPECT_EQ(work[63 * SPLASH_W * 3], 211);
  EXPECT_EQ(work[64 * SPLASH_W * 3], 200);
  const size_t text_at = (255 - 75) * SPLASH_W * 3 + 10 * 3;
  EXPECT_EQ(work[text_at], fold_back_table[fold_back_table[100 + 200] + 255]);
  EXPECT_EQ(work[text_at + 3], fold_back_table[200 + 0]);
  delete[] splash.pixels;
  delete[] mask.pixels;
  delete[] text.pixels;
}

TEST(SplashComposition, TextAreaShowsTheNewestLogLines) {
  log_line("splash text check");
  picture text = make_picture(1, 7);
  splash_text_draw(&text);
  int newest = 0, other = 0;
  for (int y = 0; y < SPLASH_H; y++)
    for (int x = 0; x < SPLASH_W; x++) {
      const uint8_t v = text.pixels[y * SPLASH_W + x];
      EXPECT_TRUE(v == 0 || v == 255);
      if (v && y >= 75 && y < 81 && x >= 10) newest++;
      if (v && (y >= 81 || x < 10)) other++;
    }
  EXPECT_GT(newest, 0) << "the newest line stands on row 75";
  EXPECT_EQ(other, 0);
  delete[] text.pixels;
}

TEST(SplashComposition, MaskDarkensTheBackground) {
  picture mask = make_picture(1, 255);
  mask.pixels[1] = 0;
  std::vector<uint8_t> background(PIXELS * 3, 200);
  splash_darken(background.data(), &mask);
  EXPECT_EQ(background[0], 199);
  EXPECT_EQ(background[3], 0);
  delete[] mask.pixels;
}

TEST(SplashTiming, PauseFollowsLoaderPriority) {
  struct row {
    const char* line;
    int ms;
  };
  const row rows[] = {{nullptr, 26}, {"loader_priority=0", 1}, {"loader_priority=-4", 1},
                      {"loader_priority=", 1},  {"loader_priority=3", 76}, {"loader_priority=20", 501},
                      {"loader_priority=99", 501}};
  for (const row& r : rows) {
    ini_clear();
    if (r.line) ini_add_line(r.line);
    EXPECT_EQ(splash_pause_ms(), r.ms) << (r.line ? r.line : "absent");
  }
  ini_clear();
}

// A 384 x 256 TGA, uncompressed: 32-bit colour or 8-bit grey.
std::string tga(bool colour, uint8_t fill) {
  std::string s(18, '\0');
  s[2] = colour ? 2 : 3;
  s[12] = char(SPLASH_W & 255);
  s[13] = char(SPLASH_W >> 8);
  s[14] = char(SPLASH_H & 255);
  s[15] = char(SPLASH_H >> 8);
  s[16] = colour ? 32 : 8;
  s[17] = colour ? 8 : 0;
  s += std::string(static_cast<size_t>(PIXELS) * (colour ? 4 : 1), char(fill));
  return s;
}

class SplashRun : public DataFolderTest {
 protected:
  // Both pictures in place and the shortest pause between frames.
  void fast_splash_pictures() {
    write_file("dat/vexaline/splash.tga", tga(true, 90));
    write_file("dat/vexaline/splash_mask.tga", tga(false, 255));
    ini_clear();
    ini_add_line("loader_priority=0");
  }
};

TEST_F(SplashRun, MissingPicturesMeanNoSplash) {
  splash_start();
  EXPECT_EQ(splash_running, 0);
  splash_stop();  // nothing to stop
  EXPECT_EQ(splash_running, 0);
}

TEST_F(SplashRun, ShowsUntilStoppedAndReleasesOnce) {
  ASSERT_EQ(platform_init(PLATFORM_VIDEO), 0);
  fast_splash_pictures();
  splash_start();
  ASSERT_EQ(splash_running, 1);
  platform_main_wait(30);
  splash_stop();
  EXPECT_EQ(splash_running, 0);
  EXPECT_EQ(splash_stop_ack, 1);
  splash_abort();  // after the stop there is nothing left to release
  EXPECT_EQ(splash_running, 0);
  ini_clear();
  platform_shutdown();
}

TEST_F(SplashRun, AStopAndAnAbortMeetingReleaseOnce) {
  // Escape during start-up (main thread) can meet the engine thread's stop;
  // only one of them may end the loader and free what it draws with.
  ASSERT_EQ(platform_init(PLATFORM_VIDEO), 0);
  fast_splash_pictures();
  for (int round = 0; round < 10; round++) {
    splash_start();
    ASSERT_EQ(splash_running, 1);
    std::thread engine([] { splash_stop(); });
    splash_abort();
    engine.join();
    EXPECT_EQ(splash_running, 0);
    EXPECT_EQ(splash_stop_ack, 1);
    platform_main_wait(50);  // a loader left to the process end has finished by now
  }
  ini_clear();
  platform_shutdown();
}

// Escape during the start-up aborts the splash: the loader has ended and
// everything it drew with is freed before the abort returns, so a later start
// begins afresh (the sanitizer run checks that nothing is left over).
TEST_F(SplashRun, AnAbortEndsTheLoaderAndFreesItsBuffers) {
  ASSERT_EQ(platform_init(PLATFORM_VIDEO), 0);
  fast_splash_pictures();
  for (int round = 0; round < 3; round++) {
    splash_start();
    ASSERT_EQ(splash_running, 1);
    platform_main_wait(30);
    splash_abort();
    EXPECT_EQ(splash_running, 0);
    EXPECT_EQ(splash_stop_ack, 1);
  }
  splash_start();
  ASSERT_EQ(splash_running, 1);
  splash_stop();
  EXPECT_EQ(splash_running, 0);
  ini_clear();
  platform_shutdown();
}

}  // namespace
