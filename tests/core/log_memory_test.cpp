#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/crand.h"
#include "core/log.h"
#include "core/memory.h"
#include "huge_page_marks.h"

namespace {
std::vector<std::string>* captured = nullptr;
void capture(const char* text, void*) {
  if (captured) captured->push_back(text);
}
}  // namespace

TEST(Log, EntriesCycleThroughTheFiveTokensAndKeepTheRealText) {
  std::vector<std::string> seen;
  captured = &seen;
  log_set_capture(capture, nullptr);
  const char* before[1];
  int had = log_newest(before, 1);
  std::string first_expected;
  // Find where the token cycle currently stands from the newest entry.
  static const char* order[] = {"ORV", "TLS", "KRM", "VLT", "7QE"};
  int start = 0;
  if (had) {
    for (int i = 0; i < 5; i++)
      if (std::string(before[0]) == order[i]) start = (i + 1) % 5;
  }
  for (int i = 0; i < 6; i++) log_line("entry %d", i);
  const char* newest[6];
  ASSERT_EQ(log_newest(newest, 6), 6);
  for (int i = 0; i < 6; i++) EXPECT_STREQ(newest[5 - i], order[(start + i) % 5]);
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[3], "entry 3");
  log_set_capture(nullptr, nullptr);
  captured = nullptr;
}

TEST(Log, BannerAddsSevenEntries) {
  std::vector<std::string> seen;
  captured = &seen;
  log_set_capture(capture, nullptr);
  console_banner();
  log_set_capture(nullptr, nullptr);
  captured = nullptr;
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[0], std::string(48, '*'));
  for (const auto& s : seen) EXPECT_EQ(s.size(), 48u) << s;
}

TEST(Log, PrintfCutsAt127Characters) {
  std::vector<std::string> seen;
  captured = &seen;
  log_set_capture(capture, nullptr);
  log_printf("%s", std::string(300, 'x').c_str());
  log_set_capture(nullptr, nullptr);
  captured = nullptr;
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].size(), 127u);
}

// Once the log has stopped (a failed allocation), entries are neither kept
// nor echoed: the list and its end node stay as they are.
TEST(Log, StoppedLogTakesNoEntries) {
  std::vector<std::string> seen;
  captured = &seen;
  log_set_capture(capture, nullptr);
  log_line("before the stop");
  log_entry* tail = log_tail;
  const char* newest[1];
  ASSERT_EQ(log_newest(newest, 1), 1);
  const char* last = newest[0];
  log_stopped = 1;
  log_line("dropped %d", 1);
  log_printf("dropped %s", "too");
  log_stopped = 0;
  log_set_capture(nullptr, nullptr);
  captured = nullptr;
  EXPECT_EQ(log_tail, tail);
  EXPECT_EQ(tail->text, nullptr);
  ASSERT_EQ(log_newest(newest, 1), 1);
  EXPECT_EQ(newest[0], last);
  EXPECT_EQ(seen, std::vector<std::string>{"before the stop"});
}

// The token list stays for the splash; every entry also keeps its own
// formatted message, cut to 127 characters, for the views that show text.
TEST(Log, EntriesKeepTheirMessagesCutTo127Characters) {
  const std::string long_text(300, 'y');
  log_line("kept %s %d", "message", 42);
  log_printf("%s", long_text.c_str());
  log_line("%s", long_text.c_str());
  const log_entry* e = log_tail->prev;
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e->message, nullptr);
  EXPECT_EQ(std::string(e->message), long_text.substr(0, 127));
  ASSERT_NE(e->prev, nullptr);
  EXPECT_EQ(std::string(e->prev->message), long_text.substr(0, 127));
  const log_entry* first = e->prev->prev;
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->message, "kept message 42");
  EXPECT_EQ(strlen(first->text), 3u);  // still a token
  EXPECT_EQ(log_tail->message, nullptr);
}

namespace {
std::vector<std::string>* titles = nullptr;
void title_seen(const char* text) {
  if (titles) titles->push_back(text);
}
}  // namespace

// The title hook receives each message while the title is not locked.
TEST(Log, TitleHookGetsMessagesWhileTheTitleIsUnlocked) {
  std::vector<std::string> seen;
  titles = &seen;
  log_set_title_hook(title_seen);
  const uint8_t was = title_locked;
  title_locked = 0;
  log_line("starting %s", "up");
  title_locked = 1;
  log_line("running");
  title_locked = was;
  log_set_title_hook(nullptr);
  titles = nullptr;
  EXPECT_EQ(seen, std::vector<std::string>{"starting up"});
}

TEST(Memory, AllocZeroedCountsAndZeroes) {
  int64_t before = alloc_total;
  uint8_t* p = nullptr;
  ASSERT_EQ(alloc_zeroed(&p, 1000), 1);
  for (int i = 0; i < 1000; i++) ASSERT_EQ(p[i], 0);
  EXPECT_EQ(alloc_total - before, 1000);
  free(p);
  ASSERT_EQ(alloc_zeroed(&p, 0), 1);
  EXPECT_EQ(alloc_total - before, 1000);
  free(p);
}

// Frame blocks from a byte to a 1080p frame come zeroed, also when they reuse
// memory a block written all over just gave back, and every byte up to the
// last is ours to write. Each size runs a few rounds so later rounds reuse
// freed memory.
TEST(Memory, FrameBlocksOfEverySizeComeZeroedAgainAfterReuse) {
  const size_t huge = HUGE_PAGE_BYTES;
  const size_t sizes[] = {0, 1, 4095, 4097, huge - 1, huge, huge + 1, huge + 4095, 3 * huge + 12345,
                          size_t(1920) * 1081 * 4};
  for (auto block : {frame_block, frame_block_reserved}) {
    for (size_t bytes : sizes) {
      for (int round = 0; round < 3; ++round) {
        auto* p = static_cast<uint8_t*>(block(bytes));
        ASSERT_NE(p, nullptr) << bytes;
        size_t nonzero = 0;
        for (size_t i = 0; i < bytes; ++i) nonzero += p[i] != 0;
        EXPECT_EQ(nonzero, 0u) << bytes << " round " << round << (block == frame_block ? " taken" : " reserved");
        memset(p, 0xA5, bytes > 0 ? bytes : 1);
        free(p);
      }
    }
  }
}

// A frame is counted at its size and lies in memory marked for huge pages; a
// frame the show draws at once is in memory before anything draws into it,
// one it may never draw is taken only once something does. A failed one is
// refused like any allocation.
TEST(Memory, FramesAreCountedMarkedForHugePagesAndTakenAtOnceOrWhenDrawn) {
  const struct {
    const char* name;
    int (*alloc)(uint32_t**, int32_t);
    bool at_once;
  } cases[] = {{"taken", &alloc_frame_zeroed<uint32_t>, true}, {"reserved", &alloc_frame_reserved<uint32_t>, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t bytes = 1920 * 1081 * 4;
    int64_t before = alloc_total;
    uint32_t* p = nullptr;
    ASSERT_EQ(c.alloc(&p, bytes), 1);
    EXPECT_EQ(alloc_total - before, bytes);
    if (kernel_has_huge_pages()) {
      EXPECT_TRUE(block_marked_for_huge_pages(p));
    }
    if (!c.at_once) {
      EXPECT_FALSE(block_resident(p, size_t(bytes)));
    } else if (kernel_takes_pages_at_once()) {
      EXPECT_TRUE(block_resident(p, size_t(bytes)));
    }
    EXPECT_EQ(p[0] | p[bytes / 4 - 1], 0u);
    if (!c.at_once) {
      memset(p, 0x11, size_t(bytes));
      EXPECT_TRUE(block_resident(p, size_t(bytes)));
    }
    free(p);
    error_flag = 0;
    EXPECT_EQ(c.alloc(&p, -1), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(error_flag, 1);
    error_flag = 0;
  }
}

TEST(Memory, FailedAllocationSetsTheErrorFlag) {
  error_flag = 0;
  uint8_t* p = reinterpret_cast<uint8_t*>(1);
  EXPECT_EQ(alloc_zeroed(&p, -5), 0);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(error_flag, 1);
  error_flag = 0;
}

TEST(Memory, SwapTwiceRestores) {
  uint32_t a = 1, b = 2;
  uint32_t *pa = &a, *pb = &b;
  swap_buffer_ptrs(&pa, &pb);
  EXPECT_EQ(pa, &b);
  swap_buffer_ptrs(&pa, &pb);
  EXPECT_EQ(pa, &a);
  EXPECT_EQ(pb, &b);
}

TEST(Memory, TimestampIsDayMonthYearHyphenTime) {
  char buf[14];
  timestamp_text(buf);
  ASSERT_EQ(strlen(buf), 13u);
  EXPECT_EQ(buf[6], '-');
  int day = (buf[0] - '0') * 10 + buf[1] - '0';
  int month = (buf[2] - '0') * 10 + buf[3] - '0';
  EXPECT_GE(day, 1);
  EXPECT_LE(day, 31);
  EXPECT_GE(month, 1);
  EXPECT_LE(month, 12);
}

TEST(Crand, FollowsTheCLibraryRuleFromStateOne) {
  std::thread t([] {
    // A fresh thread starts at state 1: the classic sequence 41, 18467, 6334.
    EXPECT_EQ(crand(), 41);
    EXPECT_EQ(crand(), 18467);
    EXPECT_EQ(crand(), 6334);
  });
  t.join();
}

TEST(Crand, SeedingAffectsOnlyTheCallingThread) {
  csrand(12345);
  int mine = crand();
  std::thread t([] { EXPECT_EQ(crand(), 41); });
  t.join();
  csrand(12345);
  EXPECT_EQ(crand(), mine);
}
