#include "mixer/master_blur.h"

#include <algorithm>

#include "core/cpu_ident.h"
#include "core/records.h"
#include "picture/colour_tables.h"
#include "posteffects/kernels/kernels.h"
#include "master_stages_fixture.h"

namespace {

class MasterBlur : public MasterStageTest {
 protected:
  void SetUp() override {
    start(40, 30);
    blur_active = 0;
    saved_coltab = coltab;
    table.resize(384 * 256);
    coltab_default_rows(table.data());
    coltab_mirror_rows(table.data());
    coltab = table.data();
  }
  void TearDown() override {
    coltab = saved_coltab;
    MasterStageTest::TearDown();
  }
  // One frame of the stage as the composer runs it; returns what colour
  // correction would read.
  std::vector<uint32_t> frame(const char* name, int32_t level) {
    mixer_state.blur = level;
    blur_stage(name);
    std::vector<uint32_t> seen = copy(frame_work);
    blur_stage_end();
    return seen;
  }
  static uint8_t byte(uint32_t p, int c) { return static_cast<uint8_t>(p >> (8 * c)); }
  uint8_t* saved_coltab = nullptr;
  std::vector<uint8_t> table;
};

TEST_F(MasterBlur, LevelZeroTouchesNothing) {
  pattern(frame_work, 1);
  pattern(blur_history, 2);
  std::vector<uint32_t> work = copy(frame_work), hist = copy(blur_history);
  uint32_t* w = frame_work;
  blur_active = 1;
  frame("motion", 0);
  EXPECT_EQ(blur_active, 0);
  EXPECT_EQ(frame_work, w);
  EXPECT_EQ(copy(frame_work), work);
  EXPECT_EQ(copy(blur_history), hist);
  mixer_state.blur = -1;
  blur_stage("motion");
  EXPECT_EQ(blur_active, 0) << "a negative level is 0";
}

TEST_F(MasterBlur, MotionTrailsByLevel) {
  // First active frame: the trail starts from the current picture.
  pattern(frame_work, 1);
  std::vector<uint32_t> first = copy(frame_work);
  EXPECT_EQ(frame("motion", 64), first);
  // Next frame at 64 (f 127): each byte moves 127/256 of the way.
  pattern(frame_work, 9);
  std::vector<uint32_t> second = copy(frame_work);
  std::vector<uint32_t> seen = frame("motion", 64);
  for (size_t i = 0; i < seen.size(); ++i)
    for (int c = 0; c < 4; ++c) {
      int h = byte(first[i], c), w = byte(second[i], c);
      ASSERT_EQ(byte(seen[i], c), h + ((w - h) * 127 >> 8)) << i << "/" << c;
    }
  EXPECT_EQ(copy(frame_work), second) << "frame_work points again at the unblurred mix";
  // Level 127 (f 0) freezes on the last blend; 200 behaves as 127.
  for (int level : {127, 200}) {
    pattern(frame_work, 40 + level);
    EXPECT_EQ(frame("motion", level), seen) << level;
  }
}

TEST_F(MasterBlur, BrightnessModesUseTheHistoryRow) {
  // lumasatur over a black history adds coltab[0][0]; over white at 127 it
  // adds coltab[127][255]; the fourth byte is the history's.
  struct {
    const char* name;
    uint32_t history;
    int32_t level;
  } const cases[] = {{"lumasatur", 0x11000000u, 90}, {"lumasatur", 0x22FFFFFFu, 127}, {"luma", 0x33FFFFFFu, 127},
                     {"luma", 0x44404040u, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fill(frame_work, 0xAA102030u);
    fill(blur_history, c.history);
    blur_active = 1;  // no priming copy: blend against the history as set
    std::vector<uint32_t> seen = frame(c.name, c.level);
    int s = byte(c.history, 0) + byte(c.history, 1) + byte(c.history, 2);
    int k = (s / 3) * c.level / 255;
    for (int ch = 0; ch < 3; ++ch) {
      int w = byte(0xAA102030u, ch), h = byte(c.history, ch);
      int want = strcmp(c.name, "luma") == 0 ? (coltab[(127 - k) * 256 + w] + coltab[k * 256 + h]) & 255
                                             : std::min(w + coltab[k * 256 + h], 255);
      EXPECT_EQ(byte(seen[5], ch), want) << ch;
    }
    EXPECT_EQ(byte(seen[5], 3), byte(c.history, 3));
  }
}

// Every B + G + R a history pixel can have, at every level, in each lane
// width and on frame sizes that leave tails for the narrower steps, against
// the row lookups pixel by pixel.
TEST_F(MasterBlur, BrightnessModesMatchTheRowLookupsForEverySumAndLevel) {
  struct size {
    int w, h;
  } const sizes[] = {{28, 28}, {37, 23}, {1, 1}, {2, 1}, {3, 5}};
  for (const size& sz : sizes) {
    start(sz.w, sz.h);
    const int64_t n = pixels();
    std::vector<uint32_t> history(static_cast<size_t>(n)), work(static_cast<size_t>(n));
    csrand(uint32_t(n));
    for (int64_t i = 0; i < n; ++i) {
      // Sums 0..765 in order where the frame has room, spread over B, G, R.
      const int s = static_cast<int>(i % 766), b = std::min(s, 255), g = std::min(s - b, 255), r = s - b - g;
      const uint32_t a = static_cast<uint32_t>(crand() & 255);
      history[size_t(i)] = n >= 766 ? a << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b)
                                    : static_cast<uint32_t>(crand()) << 17 ^ static_cast<uint32_t>(crand());
      work[size_t(i)] = static_cast<uint32_t>(crand()) << 17 ^ static_cast<uint32_t>(crand());
    }
    for (int lanes : {16, 32, 64})
      for (const char* name : {"luma", "lumasatur"})
        for (int32_t level = 1; level <= 127; ++level) {
          cpu_limit_lanes(lanes);
          memcpy(frame_work, work.data(), size_t(n) * 4);
          memcpy(blur_history, history.data(), size_t(n) * 4);
          blur_active = 1;
          const std::vector<uint32_t> seen = frame(name, level);
          cpu_limit_lanes(0);
          for (int64_t i = 0; i < n; ++i) {
            const uint32_t hp = history[size_t(i)], wp = work[size_t(i)];
            const int k = ((byte(hp, 0) + byte(hp, 1) + byte(hp, 2)) / 3) * level / 255;
            uint32_t want = hp & 0xFF000000u;
            for (int ch = 0; ch < 3; ++ch) {
              const int old_share = coltab[k * 256 + byte(hp, ch)];
              const int v = strcmp(name, "luma") == 0 ? (coltab[(127 - k) * 256 + byte(wp, ch)] + old_share) & 255
                                                      : std::min(byte(wp, ch) + old_share, 255);
              want |= uint32_t(v) << (8 * ch);
            }
            ASSERT_EQ(seen[size_t(i)], want) << sz.w << "x" << sz.h << " " << name << " lanes " << lanes << " level "
                                             << level << " pixel " << i;
          }
        }
  }
}

TEST_F(MasterBlur, GausianIsHorizontalThenVertical) {
  pattern(frame_work, 3);
  std::vector<uint32_t> src = copy(frame_work);
  std::vector<uint32_t> gaus = frame("gausian", 5);
  memcpy(frame_work, src.data(), src.size() * 4);
  blur_active = 1;
  blur_stage("horizontal");
  blur_stage("vertical");
  // The box mean writes B, G and R; the fourth byte is the scratch frame's.
  for (size_t i = 0; i < gaus.size(); ++i) ASSERT_EQ(frame_work[i] & 0xFFFFFF, gaus[i] & 0xFFFFFF) << i;
}

TEST_F(MasterBlur, ModeChangeWhileActiveStartsFromTheHistory) {
  pattern(frame_work, 3);
  std::vector<uint32_t> boxed = frame("horizontal", 9);  // becomes the history
  pattern(frame_work, 4);
  std::vector<uint32_t> now = copy(frame_work);
  std::vector<uint32_t> seen = frame("motion", 64);
  for (int c = 0; c < 4; ++c) {
    int h = byte(boxed[17], c), w = byte(now[17], c);
    EXPECT_EQ(byte(seen[17], c), h + ((w - h) * 127 >> 8)) << "no priming copy on a mode change";
  }
}

TEST_F(MasterBlur, UnknownNameCountsAsActiveAndSwapsTheFrames) {
  pattern(frame_work, 5);
  std::vector<uint32_t> mix = copy(frame_work);
  EXPECT_EQ(frame("nonesuch", 30), mix);
  EXPECT_EQ(blur_active, 1);
  EXPECT_EQ(copy(blur_history), mix) << "the unblurred mix becomes the history";
}

TEST_F(MasterBlur, SelectionRingAndSequence) {
  records_clear();
  blur_mode_select("luma", 1);
  blur_mode_select("horizontal", 0);
  EXPECT_STREQ(mixer_state.blur_mode_name, "horizontal");
  EXPECT_EQ(records_count(), 1) << "only the recorded selection";
  EXPECT_STREQ(records_get(0)->command, "blur");
  EXPECT_STREQ(records_get(0)->value, "luma");
  mixer_state.blur_seq_play = 1;
  const char* want[] = {"luma", "horizontal", "motion", "motion", "motion", "motion", "motion", "motion", "luma"};
  for (const char* w : want) EXPECT_STREQ(blur_seq_step(), w);
  // Nine selections: the ninth overwrites row 0; a write index of 7 wraps.
  for (int i = 0; i < 7; ++i) blur_mode_select("vertical", 0);
  EXPECT_EQ(mixer_state.blur_seq_write, 1);
  EXPECT_STREQ(mixer_state.blur_seq_rows[0], "vertical");
  blur_seq_set(12, "a name much longer than the twenty-nine characters");
  EXPECT_EQ(strlen(mixer_state.blur_seq_rows[7]), 29u) << "clamped row, cut name";
  EXPECT_STREQ(mixer_state.blur_mode_name, "vertical");
}

// The blur trades its history with frame_work, so after a few frames
// blur_history names a pool frame. A second set-up (a new render size) must
// free each frame once and start the blur afresh (run under ASan too).
TEST_F(MasterBlur, SecondSetUpAfterTheExchangesFreesEachFrameOnce) {
  pattern(frame_work, 7);
  frame("horizontal", 9);
  frame("motion", 40);
  ASSERT_EQ(blur_active, 1);
  ASSERT_NE(blur_history, frame_pool[FRAME_POOL_BLUR_HISTORY]) << "the history has traded places";
  start(64, 48);
  EXPECT_EQ(blur_history, frame_pool[FRAME_POOL_BLUR_HISTORY]);
  EXPECT_EQ(blur_active, 0) << "a new history is primed again";
  pattern(frame_work, 8);
  std::vector<uint32_t> mix = copy(frame_work);
  EXPECT_EQ(frame("motion", 64), mix) << "first frame after the set-up is the input";
  frame("luma", 64);
  start(40, 30);
  EXPECT_EQ(blur_history, frame_pool[FRAME_POOL_BLUR_HISTORY]);
}

TEST_F(MasterBlur, MissingHistoryKeepsTheStageOff) {
  uint32_t* saved = blur_history;
  blur_history = nullptr;
  pattern(frame_work, 6);
  std::vector<uint32_t> mix = copy(frame_work);
  EXPECT_EQ(frame("motion", 50), mix);
  EXPECT_EQ(blur_active, 0);
  blur_history = saved;
}

}  // namespace
