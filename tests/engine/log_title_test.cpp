// Log messages become the main window's title while the engine starts: the
// hook keeps the newest message and the main thread takes it.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
