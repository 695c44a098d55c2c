#include "platform/platform.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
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
