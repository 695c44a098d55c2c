#include "platform/platform.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <thread>

namespace {

TEST(Platform, RunsWithoutAScreen) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  ASSERT_EQ(platform_init(PLATFORM_VIDEO), 0);
  EXPECT_TRUE(platform_headless());
  EXPECT_GE(platform_display_count(), 1);
  int32_t w = 0, h = 0;
  platform_desktop_size(&w, &h);
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  platform_shutdown();
}

TEST(Platform, OtherThreadsWindowWorkRunsOnTheMainThread) {
  ASSERT_EQ(platform_init(PLATFORM_VIDEO), 0);
  std::atomic<bool> done{false};
  std::atomic<bool> ran_on_main{false};
  uint32_t window = 0;
  std::thread engine([&] {
    platform_call([](void* p) { static_cast<std::atomic<bool>*>(p)->store(platform_is_main_thread()); }, &ran_on_main);
    platform_window_desc d{};
    d.title = "asked for";
    d.width = 32;
    d.height = 32;
    window = platform_window_create(&d);
    done = true;
  });
  while (!done) platform_main_wait(5);
  engine.join();
  EXPECT_TRUE(ran_on_main);
  EXPECT_NE(window, 0u);
  EXPECT_TRUE(platform_window_exists(window));
  platform_window_destroy(window);
  EXPECT_FALSE(platform_window_exists(window));
  platform_shutdown();
}

// A request that keeps the main thread busy a long while (a window and its
// renderer on a loaded machine) is not joined by another thread doing its own
// request itself: SDL and the GL driver behind it crashed when entered from
// two threads at once.
TEST(Platform, ALongRequestOnTheMainThreadRunsAlone) {
  ASSERT_EQ(platform_init(PLATFORM_VIDEO), 0);
  static std::atomic<int> inside{0}, most{0};
  static std::atomic<bool> long_started{false}, second_asked{false}, second_done{false};
  inside = most = 0;
  long_started = second_asked = second_done = false;
  auto enter = [] {
    int n = ++inside;
    for (int m = most; n > m && !most.compare_exchange_weak(m, n);) {
    }
  };
  std::atomic<int> finished{0};
  std::thread first([&] {
    platform_call(
        [](void* e) {
          (*static_cast<decltype(enter)*>(e))();
          long_started = true;
          // Busy until the other thread has asked, and then a whole second:
          // ten times the wait after which a caller gives up on the main thread.
          while (!second_asked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          for (int i = 0; i < 1000 && !second_done; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          --inside;
        },
        &enter);
    ++finished;
  });
  std::thread second([&] {
    while (!long_started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    second_asked = true;
    platform_call(
        [](void* e) {
          (*static_cast<decltype(enter)*>(e))();
          --inside;
        },
        &enter);
    second_done = true;
    ++finished;
  });
  while (finished < 2) platform_main_wait(5);
  first.join();
  second.join();
  EXPECT_EQ(most, 1) << "two requests ran at once";
  platform_shutdown();
}

// A hidden window has nothing to read until it is drawn; once drawn (its
// renderer made then) and again once shown, it holds exactly the drawn
// pixels, their fourth bytes ignored rather than blended over black.
TEST(Platform, HiddenWindowDrawsOnFirstPresentWithoutBlending) {
  ASSERT_EQ(platform_init(PLATFORM_VIDEO), 0);
  platform_window_desc d{};
  d.title = "hidden";
  d.width = 4;
  d.height = 2;
  uint32_t window = platform_window_create(&d);
  ASSERT_NE(window, 0u);
  uint32_t read[8] = {};
  EXPECT_EQ(platform_window_read(window, reinterpret_cast<uint8_t*>(read), 4, 2), -1);
  static const uint32_t drawn[8] = {0x00FF0000u, 0x0000FF00u, 0x800000FFu, 0xFF123456u,
                                    0x01ABCDEFu, 0x00000000u, 0x7F7F7F7Fu, 0x00FFFFFFu};
  auto draw = [](uint8_t* pixels, int32_t pitch, void*) {
    for (int y = 0; y < 2; y++) memcpy(pixels + y * pitch, drawn + y * 4, 16);
  };
  for (bool shown : {false, true}) {
    if (shown) platform_window_show(window, true);
    ASSERT_EQ(platform_window_present(window, 4, 2, draw, nullptr), 0) << shown;
    ASSERT_EQ(platform_window_read(window, reinterpret_cast<uint8_t*>(read), 4, 2), 0) << shown;
    for (int i = 0; i < 8; i++) EXPECT_EQ(read[i] & 0xFFFFFF, drawn[i] & 0xFFFFFF) << shown << " pixel " << i;
  }
  platform_window_destroy(window);
  platform_shutdown();
}

TEST(Platform, OnlyOneCopyHoldsTheInstanceLock) {
  char tmpl[] = "/tmp/vexaline-lock-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  setenv("XDG_RUNTIME_DIR", tmpl, 1);
  ASSERT_TRUE(platform_instance_lock());
  // A second copy opens the same lock file on its own.
  const std::string path = std::string(tmpl) + "/vexaline.lock";
  int other = open(path.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
  platform_instance_unlock();
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "free again once the first copy lets go";
  close(other);
  std::filesystem::remove_all(tmpl);
}

}  // namespace
