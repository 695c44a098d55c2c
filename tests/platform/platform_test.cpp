#include "platform/platform.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace {

TEST(Platform, RunsWithoutAScreen) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  ASSERT_EQ(platform_init(PLATFORM_VIDEO), 0);
  EXPECT_TRUE(platform_headless());
  EXPECT_TRUE(platform_screen_missing()) << "no display was there to open";
  EXPECT_GE(platform_display_count(), 1);
  int32_t w = 0, h = 0;
  platform_desktop_size(&w, &h);
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  platform_shutdown();
  // A driver asked for by name runs without a screen on purpose.
  for (const char* driver : {"offscreen", "dummy"}) {
    SCOPED_TRACE(driver);
    setenv("SDL_VIDEODRIVER", driver, 1);
    ASSERT_EQ(platform_init(PLATFORM_VIDEO), 0);
    EXPECT_TRUE(platform_headless());
    EXPECT_FALSE(platform_screen_missing());
    platform_shutdown();
  }
  unsetenv("SDL_VIDEODRIVER");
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

// The sound is opened on the engine thread; when the audio did not start
// with the video, that thread starts it, and must not take the main thread's
// place: window work would then run on it, beside the main thread's.
TEST(Platform, AServiceStartedOnAnotherThreadLeavesTheMainThreadAsItWas) {
  // The silent sound driver: a sound server's client would leave its folder
  // among the test's files.
  const scoped_env driver("SDL_AUDIODRIVER", "dummy");
  ASSERT_EQ(platform_init(PLATFORM_VIDEO), 0);
  bool other_is_main = true;
  std::thread other([&] {
    platform_init(PLATFORM_AUDIO);
    other_is_main = platform_is_main_thread();
  });
  other.join();
  EXPECT_FALSE(other_is_main);
  EXPECT_TRUE(platform_is_main_thread());
  platform_shutdown();
}

// A request that keeps the main thread busy a long while (a window and its
// renderer on a loaded machine) is not joined by another thread doing its own
// request itself: SDL and the GL driver behind it crashed when entered from
// two threads at once. The long work is another thread's request, or the
// main thread's own (its first window, made while the engine thread starts).
TEST(Platform, ALongRequestOnTheMainThreadRunsAlone) {
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own ? "the main thread's own call" : "another thread's request");
    ASSERT_EQ(platform_init(PLATFORM_VIDEO), 0);
    static std::atomic<int> inside{0}, most{0};
    static std::atomic<bool> long_started{false}, second_asked{false}, second_done{false};
    static std::atomic<bool> second_on_main{false};
    inside = most = 0;
    long_started = second_asked = second_done = second_on_main = false;
    auto enter = [] {
      int n = ++inside;
      for (int m = most; n > m && !most.compare_exchange_weak(m, n);) {
      }
    };
    auto long_work = [](void* e) {
      (*static_cast<decltype(enter)*>(e))();
      long_started = true;
      // Busy until the other thread has asked, and then a whole second: ten
      // times the wait after which a caller gives up on the main thread.
      while (!second_asked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      for (int i = 0; i < 1000 && !second_done; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      --inside;
    };
    std::atomic<int> finished{0};
    std::thread first;
    if (!own) {
      first = std::thread([&] {
        platform_call(long_work, &enter);
        ++finished;
      });
    }
    std::thread second([&] {
      while (!long_started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      second_asked = true;
      platform_call(
          [](void* e) {
            (*static_cast<decltype(enter)*>(e))();
            second_on_main = platform_is_main_thread();
            --inside;
          },
          &enter);
      second_done = true;
      ++finished;
    });
    if (own) {
      platform_call(long_work, &enter);
      ++finished;
    }
    while (finished < 2) platform_main_wait(5);
    if (first.joinable()) first.join();
    second.join();
    EXPECT_EQ(most, 1) << "two requests ran at once";
    EXPECT_TRUE(second_on_main) << "the waiting request ran off the main thread";
    platform_shutdown();
  }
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

// Past a file-size limit a write fails with EFBIG instead of ending the
// process (as the limit's signal does by default).
TEST(Platform, AFileSizeLimitFailsTheWriteInsteadOfEndingTheProgram) {
  const std::string path = temp_folder() + "/vexaline-fsize-" + std::to_string(getpid());
  for (bool ignored : {false, true}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(SIGXFSZ, SIG_DFL);
      if (ignored) platform_file_size_signal_ignore();
      struct rlimit lim{};
      getrlimit(RLIMIT_FSIZE, &lim);
      lim.rlim_cur = 4;
      if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(2);
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const ssize_t n = fd < 0 ? -1 : write(fd, "0123456789", 10);
      const ssize_t m = fd < 0 ? -1 : write(fd, "x", 1);
      _exit(n == 4 && m < 0 && errno == EFBIG ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (ignored)
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    else
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the limit's default, for contrast";
    unlink(path.c_str());
  }
}

TEST(Platform, OnlyOneCopyHoldsTheInstanceLock) {
  const std::string tmpl = temp_folder_make("vexaline-lock-");
  ASSERT_FALSE(tmpl.empty());
  setenv("XDG_RUNTIME_DIR", tmpl.c_str(), 1);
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

// What the pump handed to the receivers of the test below.
struct delivered {
  std::vector<uint32_t> output_moves, setup_moves;  // windows of WM_MOUSEMOVE
  std::vector<uint32_t> keys;                       // virtual-key codes
  bool full = false;
};
delivered got;

// Each kind of window has its own receiver and the splash none; a receiver
// that is full leaves the events waiting in the window system for a later pump.
TEST(Platform, PumpHandsEachWindowKindToItsReceiverAndWaitsWhileFull) {
  ASSERT_EQ(platform_init(PLATFORM_VIDEO), 0);
  platform_receivers mine{};
  mine.output_proc = [](uint32_t window, uint32_t message, uint32_t, uint32_t) -> int32_t {
    if (message == WM_MOUSEMOVE) got.output_moves.push_back(window);
    return 0;
  };
  mine.setup_proc = [](uint32_t window, uint32_t message, uint32_t, uint32_t) -> int32_t {
    if (message == WM_MOUSEMOVE) got.setup_moves.push_back(window);
    return 0;
  };
  mine.key_hook = [](int32_t, uint32_t, const kbd_hook_record* rec) -> int32_t {
    got.keys.push_back(rec->vk_code);
    return 0;
  };
  mine.full = [] { return got.full; };
  const platform_receivers before = platform_set_receivers(&mine);
  auto make = [](window_kind kind) {
    platform_window_desc d{};
    d.title = "kind";
    d.width = 32;
    d.height = 32;
    d.kind = kind;
    return platform_window_create(&d);
  };
  const uint32_t output = make(WINDOW_OUTPUT), setup = make(WINDOW_SETUP), splash = make(WINDOW_SPLASH);
  ASSERT_NE(output, 0u);
  ASSERT_NE(setup, 0u);
  ASSERT_NE(splash, 0u);
  platform_pump_events();  // what the window system sent on its own
  got = {};
  for (uint32_t window : {output, setup, splash}) platform_inject_mouse_motion(window, 5, 6, 0);
  platform_inject_key(4, true, false);  // A
  got.full = true;
  platform_pump_events();
  EXPECT_TRUE(got.output_moves.empty() && got.setup_moves.empty() && got.keys.empty());
  got.full = false;
  platform_pump_events();
  EXPECT_EQ(got.output_moves, std::vector<uint32_t>{output});
  EXPECT_EQ(got.setup_moves, std::vector<uint32_t>{setup});
  EXPECT_EQ(got.keys, std::vector<uint32_t>{0x41});
  platform_set_receivers(&before);
  for (uint32_t window : {output, setup, splash}) platform_window_destroy(window);
  platform_shutdown();
}

}  // namespace
