// Log messages become the main window's title while the engine starts: the
// hook keeps the newest message and the main thread takes it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/log.h"
#include "engine/log_title.h"
#include "engine/program_entry.h"

namespace {

class LogTitle : public ::testing::Test {
 protected:
  uint32_t saved_window_ = 0;
  uint8_t saved_lock_ = 0;
  void SetUp() override {
    saved_window_ = main_window;
    saved_lock_ = title_locked;
    char drop[8];
    log_title_take(drop, sizeof drop);
    log_title_install();
  }
  void TearDown() override {
    log_set_title_hook(nullptr);
    main_window = saved_window_;
    title_locked = saved_lock_;
  }
  std::string take() {
    char out[256];
    return log_title_take(out, sizeof out) ? std::string(out) : std::string("<none>");
  }
};

TEST_F(LogTitle, NewestMessageWaitsWhileTheTitleIsUnlocked) {
  main_window = 7;
  title_locked = 0;
  log_line("loading %d pictures", 12);
  log_line("> display(s) init <");
  EXPECT_EQ(take(), "> display(s) init <");
  EXPECT_EQ(take(), "<none>");  // taken once
}

TEST_F(LogTitle, NothingWaitsWhenLockedOrWithoutAWindow) {
  main_window = 7;
  title_locked = 1;
  log_line("frame loop message");
  EXPECT_EQ(take(), "<none>");
  main_window = 0;
  title_locked = 0;
  log_line("before the window");
  EXPECT_EQ(take(), "<none>");
}

TEST_F(LogTitle, LongMessagesAreCutLikeTheLog) {
  main_window = 7;
  title_locked = 0;
  log_line("%s", std::string(400, 'z').c_str());
  EXPECT_EQ(take(), std::string(127, 'z'));
}

// The engine thread logs its start-up while the main thread makes the main
// window: the window appears to the logging thread without a torn or stale
// read (the thread checker's run sees the two threads meet here), and the
// first message after it waits for the window.
TEST_F(LogTitle, TheMainWindowArrivesWhileAnotherThreadLogs) {
  main_window = 0;
  title_locked = 0;
  log_set_stderr(false);
  std::atomic<bool> logging{false}, window_made{false};
  std::thread engine([&] {
    for (int i = 0; !window_made; i++) {
      log_line("loading %d", i);
      logging = true;
    }
    log_line("after the window");
  });
  while (!logging) std::this_thread::yield();
  main_window = 9;
  window_made = true;
  engine.join();
  log_set_stderr(true);
  EXPECT_EQ(take(), "after the window");
}

}  // namespace
