/*
 * Checks two stages that work on whole frames: row_shift_step, which moves and slants the picture
 * in frame_work, and render_store_at, which keeps past frames in a ring of slots. The row shift is
 * compared with a slow pixel-by-pixel model, fed with the same random draws by seeding the
 * generator twice. The render store tests follow the ring index and the first pixel of each slot.
 * Both groups set their state in globals after the fixture's start has prepared the frames.
 */
#include "mixer/row_shift.h"

#include "mixer/render_store.h"
#include "master_stages_fixture.h"

namespace {

struct shift_case {
  const char* what;
  int w, h;
  int32_t start, start_add, start_rand, pos, pos_add, pos_rand, size, size_rand;
  int32_t t;
};

// The stage's rule written pixel by pixel as one run of N single copies.
std::vector<uint32_t> shifted(const std::vector<uint32_t>& src, int w, int h, int32_t start, int32_t pos, int32_t z) {
  // The target is written before its wrap is tested, so start must be below h and pos below w. It
  // then visits all n places once, and a leftover 0xDEADBEEF would mean a gap. For 16x8 with start
  // 3 and pos 6 the first pixel lands at 3 * 16 + 6 = 54.
  const int64_t n = static_cast<int64_t>(w) * h;
  std::vector<uint32_t> dst(n, 0xDEADBEEF);
  int64_t d = static_cast<int64_t>(start) * w + pos, s = 0, c = 0;
  for (int64_t k = 0; k < n; ++k) {
    dst[d] = src[s];
    if (++d == n) d = 0;
    if (++c == w) {
      // The source skips z extra pixels after every w copies, which slants the picture.
      s += 1 + z;
      c = 0;
    } else {
      s += 1;
    }
    // Past the end the source restarts at 0 and drops any overshoot; it is not a remainder.
    if (s >= n) s = 0;
  }
  return dst;
}

class RowShift : public MasterStageTest {};

TEST_F(RowShift, MatchesTheRuleAndTakesItsDrawsInOrder) {
  const shift_case cases[] = {
      {"down and right", 16, 8, 3, 0, 0, 5, 1, 0, 0, 0, 1},
      {"T 0 still draws and shifts", 16, 8, 2, 0, 5, 3, 0, 7, 0, 3, 0},
      {"slant with wrap of the source", 16, 8, 0, 1, 0, 0, 0, 0, 3, 0, 2},
      {"odd N, every pixel written once", 7, 5, 4, 1, 0, 6, 2, 0, 1, 0, 1},
      {"random parts times T", 20, 9, 1, 1, 4, 2, 3, 9, 0, 4, 3},
      {"start past the height reduces", 10, 6, 5, 4, 0, 9, 3, 0, 0, 0, 2},
  };
  for (const shift_case& c : cases) {
    SCOPED_TRACE(c.what);
    start(c.w, c.h);
    mixer_state_record& m = mixer_state;
    m.effect_row_start = c.start, m.effect_row_start_add = c.start_add, m.effect_row_start_add_rand = c.start_rand;
    m.effect_row_pos = c.pos, m.effect_row_pos_add = c.pos_add, m.effect_row_pos_add_rand = c.pos_rand;
    m.effect_row_size = c.size, m.effect_row_size_rand = c.size_rand;
    pattern(frame_work);
    std::vector<uint32_t> before = copy(frame_work);
    uint32_t* work = frame_work;
    // The expected place from the same draws.
    csrand(11);
    // The draws must come in the order start, pos, size, or the values would be swapped between
    // the parts.
    int64_t s = c.start + static_cast<int64_t>(c.t) * c.start_add;
    if (c.start_rand) s += (crand() % c.start_rand) * c.t;
    int64_t p = c.pos + static_cast<int64_t>(c.t) * c.pos_add;
    if (c.pos_rand) p += (crand() % c.pos_rand) * c.t;
    // A random size replaces the fixed one instead of adding to it, and T does not scale it.
    int32_t z = c.size_rand ? crand() % c.size_rand : c.size;
    // One more draw marks how far the sequence got; the step must leave the generator at the same
    // point.
    int after = crand();
    // In the last case start is 5 + 2 * 4 = 13, which 6 rows reduce to 1, and pos is 9 + 2 * 3 =
    // 15, which 10 columns reduce to 5.
    s %= c.h, p %= c.w;
    if (c.start_add + c.start_rand == 0 && c.pos_add + c.pos_rand == 0) s = p = 0;
    csrand(11);
    row_shift_step(c.t);
    EXPECT_EQ(crand(), after) << "one draw per random part, also at T 0";
    EXPECT_EQ(m.effect_row_start, s);
    EXPECT_EQ(m.effect_row_pos, p);
    EXPECT_EQ(m.effect_row_size, z);
    EXPECT_EQ(frame_work, work) << "frame_work keeps its buffer";
    EXPECT_EQ(copy(frame_work), shifted(before, c.w, c.h, static_cast<int32_t>(s), static_cast<int32_t>(p), z));
  }
}

TEST_F(RowShift, StartWithoutMovementReturnsToZeroAndLeavesTheFrame) {
  start(16, 8);
  // With no add or random part, 100 is not reduced to 100 % 8 = 4 but dropped to 0. Size is 0 too,
  // so the copy changes nothing.
  mixer_state.effect_row_start = 100;
  mixer_state.effect_row_pos = 7;
  pattern(frame_work);
  std::vector<uint32_t> before = copy(frame_work);
  row_shift_step(1);
  EXPECT_EQ(mixer_state.effect_row_start, 0);
  EXPECT_EQ(mixer_state.effect_row_pos, 0);
  EXPECT_EQ(copy(frame_work), before);
}

TEST_F(RowShift, SizeOneLeansOnePixelPerRow) {
  const int w = 12, h = 6;
  start(w, h);
  mixer_state.effect_row_size = 1;
  pattern(frame_work);
  std::vector<uint32_t> src = copy(frame_work);
  row_shift_step(1);
  // Row j starts at source pixel j * (w + 1), so row 2 begins at 26, column 2 of its own row. Row
  // 5 begins at 65 and finds only 7 of the 72 pixels left.
  for (int j = 0; j < h - 1; ++j)
    for (int x = 0; x < w; ++x) ASSERT_EQ(frame_work[j * w + x], src[j * (w + 1) + x]) << j << "," << x;
  // The last row runs out of source: its last h - 1 pixels start it over.
  for (int x = 0; x < h - 1; ++x) EXPECT_EQ(frame_work[(h - 1) * w + w - (h - 1) + x], src[x]);
}

TEST_F(RowShift, OneRowAFrameComesBackAfterHFrames) {
  const int w = 9, h = 7;
  start(w, h);
  mixer_state.effect_row_start_add = 1;
  pattern(frame_work);
  std::vector<uint32_t> src = copy(frame_work);
  for (int f = 1; f <= h; ++f) {
    // The step rewrites frame_work, so the pattern is drawn afresh each time; otherwise the shifts
    // would add up.
    pattern(frame_work);
    row_shift_step(1);
    EXPECT_EQ(mixer_state.effect_row_start, f % h);
    if (f < h) {
      EXPECT_EQ(frame_work[f * w], src[0]) << "moved down " << f << " rows";
    } else {
      EXPECT_EQ(copy(frame_work), src) << "back in place";
    }
  }
}

class RenderStore : public MasterStageTest {
 protected:
  // Also called directly by a test to start each of its cases from index 0 with nobody watching.
  void SetUp() override {
    start(8, 4);
    render_store_index = 0;
    render_store_users = 0;
    render_store_users_last = 0;
    render_store_point = 0;
  }
  uint32_t slot_first(int k) const { return render_store_frames[k][0]; }
};

TEST_F(RenderStore, FirstUserFillsEverySlotThenOneAFrame) {
  fill(frame_work, 5);
  render_store_users = 1;
  // One user now against none last time counts as a new start, so no slot is left holding an older
  // picture.
  render_store_at(0, frame_work);
  for (int k = 0; k < RENDER_STORE_SLOTS; ++k) EXPECT_EQ(slot_first(k), 5u) << k;
  EXPECT_EQ(render_store_index, 1);
  // With equal counts the next call only advances the index from 1 to 2 and writes that slot.
  render_store_users_last = render_store_users;
  fill(frame_work, 6);
  render_store_at(0, frame_work);
  EXPECT_EQ(render_store_index, 2);
  for (int k = 0; k < RENDER_STORE_SLOTS; ++k) EXPECT_EQ(slot_first(k), k == 2 ? 6u : 5u) << k;
}

TEST_F(RenderStore, StoresOnlyAtTheChosenPointAndWhileWatched) {
  struct {
    uint8_t users, point, at;
    bool stored;
  } const cases[] = {{1, 0, 0, true}, {1, 0, 1, false}, {1, 1, 1, true}, {1, 1, 0, false}, {0, 0, 0, false}};
  for (const auto& c : cases) {
    SetUp();
    // Equal counts keep the fill of all slots out of these cases. The index moves before the
    // write, so a stored frame lands in slot 1.
    render_store_users = render_store_users_last = c.users;
    render_store_point = c.point;
    fill(frame_out, 9);
    render_store_at(c.at, frame_out);
    EXPECT_EQ(render_store_index, c.stored ? 1 : 0);
    EXPECT_EQ(slot_first(1), c.stored ? 9u : 0u);
  }
}

}  // namespace
