#include "core/parallel_load.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/program_state.h"

namespace {

class ParallelLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    log_set_stderr(false);
    log_set_capture(&ParallelLoad::capture, this);
    quit_state = 0;
  }
  void TearDown() override {
    log_set_capture(nullptr, nullptr);
    log_set_stderr(true);
    quit_state = 0;
  }
  static void capture(const char* text, void* self) { static_cast<ParallelLoad*>(self)->lines.push_back(text); }
  // The lines items 0 .. n-1 log, in item order: two each.
  static std::vector<std::string> item_lines(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; i++) {
      out.push_back("item " + std::to_string(i) + " begins");
      out.push_back("item " + std::to_string(i) + " ends");
    }
    return out;
  }
  std::vector<std::string> lines;
};

// The early items take longest, so on several threads the later ones end
// first: the log still reads in item order, each item once.
TEST_F(ParallelLoad, EveryItemRunsOnceAndLogsInItemOrder) {
  for (int workers : {1, 2, 4, 9}) {
    SCOPED_TRACE(workers);
    lines.clear();
    constexpr int N = 12;
    std::vector<std::atomic<int>> runs(N);
    const int run = parallel_load(N, workers, [&](int i) {
      log_line("item %d begins", i);
      usleep(static_cast<useconds_t>((N - i) * 300));
      runs[i]++;
      log_printf("item %d ends", i);
    });
    EXPECT_EQ(run, N);
    for (int i = 0; i < N; i++) EXPECT_EQ(runs[i].load(), 1) << i;
    EXPECT_EQ(lines, item_lines(N));
  }
}

TEST_F(ParallelLoad, ACallerThatHoldsKeepsTheItemsLines) {
  std::vector<std::string> held;
  std::vector<std::string>* before = log_hold(&held);
  EXPECT_EQ(before, nullptr);
  parallel_load(3, 3, [](int i) {
    log_line("item %d begins", i);
    log_line("item %d ends", i);
  });
  EXPECT_EQ(log_hold(nullptr), &held);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(held, item_lines(3));
  log_held_add(held);
  EXPECT_EQ(lines, item_lines(3));
}

// A stop asked during the load: no item begins after it, the items run are
// the first ones and only their lines are logged. A table build ignores it.
TEST_F(ParallelLoad, AStopEndsALoadButNotATableBuild) {
  constexpr int N = 40, STOP_AT = 5;
  for (int workers : {1, 3}) {
    SCOPED_TRACE(workers);
    lines.clear();
    quit_state = 0;
    std::vector<std::atomic<int>> runs(N);
    const int run = parallel_load_until_stop(N, workers, [&](int i) {
      log_line("item %d begins", i);
      runs[i]++;
      if (i == STOP_AT) quit_state = 2;
      usleep(1000);
      log_line("item %d ends", i);
    });
    EXPECT_GT(run, STOP_AT);
    EXPECT_LE(run, STOP_AT + workers);
    for (int i = 0; i < N; i++) EXPECT_EQ(runs[i].load(), i < run ? 1 : 0) << i;
    EXPECT_EQ(lines, item_lines(run));
  }
  lines.clear();
  std::atomic<int> built{0};
  EXPECT_EQ(parallel_load(N, 3, [&](int) { built++; }), N);
  EXPECT_EQ(built.load(), N);
}

TEST_F(ParallelLoad, WorkerCountKeepsToItemsAndCap) {
  EXPECT_EQ(parallel_load_workers(0), 1);
  EXPECT_EQ(parallel_load_workers(1), 1);
  EXPECT_LE(parallel_load_workers(2), 2);
  EXPECT_GE(parallel_load_workers(100), 1);
  EXPECT_LE(parallel_load_workers(100), PARALLEL_LOAD_MAX);
  EXPECT_EQ(parallel_load(0, 4, [](int) { FAIL() << "no item to run"; }), 0);
}

}  // namespace
