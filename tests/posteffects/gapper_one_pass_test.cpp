// GAPPER with the widest lanes fades the frame into the window it gathers and
// shows the other window in one pass. It is held, frame by frame and at every
// lane width, to the two-pass form (clear, fade, then copy) over pictures of
// noise in every byte (the fade saturates), with windows that start on
// leftover pictures (a fresh window must not keep them), odd pixel counts
// (the fade leaves the last pixel to the window) and frames too small for one
// step; the row past the frame stays untouched in the layer and both windows.
#include <random>
#include <string>
#include <vector>

#include "core/cpu_ident.h"
#include "draw/frame_blends.h"
#include "posteffects/layer_fixture.h"
#include "posteffects/pfx_effects.h"

namespace {

constexpr uint32_t MARK = 0x5A5A5A5Au;

// The two-pass form: each window's first frame clears it (fade) or is copied
// into it; once both windows were gathered, the other one is shown.
struct two_pass_gapper {
  std::vector<uint32_t> pair[2];
  int32_t f = 1, phase = 0;
  bool ready = false, xfd = false;

  void frame(std::vector<uint32_t>& frame) {
    const size_t bytes = frame.size() * 4;
    const int k = phase / f, rest = phase % f;
    if (xfd) {
      if (rest == 0) memset(pair[k].data(), 0, bytes);
      mmx_crossfade_add(pair[k].data(), frame.data(), 128 / f, int32_t(frame.size()));
    } else if (rest == 0) {
      memcpy(pair[k].data(), frame.data(), bytes);
    }
    phase = (phase + 1) % (2 * f);
    if (ready)
      memcpy(frame.data(), pair[1 - k].data(), bytes);
    else if (phase == 0)
      ready = true;
  }
};

class GapperOnePass : public LayerTest {
 protected:
  void TearDown() override {
    cpu_limit_lanes(0);
    LayerTest::TearDown();
  }

  void compare(int w, int h, int32_t f, bool xfd, int lanes) {
    use_size(w, h);
    const size_t n = size_t(w) * size_t(h);
    std::mt19937 gen(uint32_t(w * 131 + h * 7 + f * 3 + xfd));
    rec.gapper = 1, rec.gapper_xfd = uint8_t(xfd), rec.gapper_frames = rec.gapper_frames_next = f;
    rec.gapper_phase = 0, rec.gapper_ready = 0;
    two_pass_gapper want;
    want.f = f, want.xfd = xfd;
    uint32_t** pair = pfx_buffers[0].gapper_frames_pair;
    for (int k = 0; k < 2; k++) {
      for (size_t i = 0; i < n; i++) pair[k][i] = gen();
      for (size_t i = n; i < n + size_t(w); i++) pair[k][i] = MARK;
      want.pair[k].assign(pair[k], pair[k] + n);
    }
    const std::string where = std::to_string(w) + "x" + std::to_string(h) + " frames " + std::to_string(f) +
                              (xfd ? " fading" : " copying") + " lanes " + std::to_string(lanes);
    for (int frame = 0; frame < 2 * f + 3; frame++) {
      layer_reset();
      std::vector<uint32_t> in(n);
      for (uint32_t& p : in) p = gen();
      std::copy(in.begin(), in.end(), layer_ptr);
      for (size_t i = n; i < n + size_t(w); i++) layer_ptr[i] = MARK;
      run(pfx_gapper_apply);
      want.frame(in);
      const std::string at = where + " frame " + std::to_string(frame);
      ASSERT_EQ(std::vector<uint32_t>(layer_ptr, layer_ptr + n), in) << at << ": the frame shown";
      for (int k = 0; k < 2; k++)
        ASSERT_EQ(std::vector<uint32_t>(pair[k], pair[k] + n), want.pair[k]) << at << ": window " << k;
      for (uint32_t* p : {layer_ptr, pair[0], pair[1]})
        for (size_t i = n; i < n + size_t(w); i++) ASSERT_EQ(p[i], MARK) << at << ": written past the frame at " << i;
    }
    expect_guards();
  }
};

TEST_F(GapperOnePass, EveryLaneWidthGivesTheTwoPassBytes) {
  cpu_limit_lanes(0);
  const int widest = cpu_lane_bytes();
  struct size {
    int w, h;
  };
  // One pixel, one pair, an odd count below one step, tails after whole
  // steps (odd and even), and a frame of many steps.
  const std::vector<size> sizes = {{1, 1}, {2, 1}, {3, 5}, {17, 5}, {18, 5}, {33, 7}, {1283, 9}};
  // 128 / f gives the fade's level: 128 (the high side), 64, 42, 16 and 2.
  const int32_t windows[] = {1, 2, 3, 8, 64};
  for (int lanes : {16, 32, 64}) {
    if (lanes > widest) continue;
    cpu_limit_lanes(lanes);
    for (auto [w, h] : sizes)
      for (int32_t f : windows)
        for (bool xfd : {true, false}) compare(w, h, f, xfd, lanes);
  }
}

}  // namespace
