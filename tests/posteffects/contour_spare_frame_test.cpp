// COUNTOUR leaves its contour picture in the slot's spare frame in every
// mode: later effects of the chain read that frame's bytes (a border, a
// fourth byte) and must find this frame's contours there, not an older
// picture. The spare frame starts each case holding such an older picture;
// after the call it must hold the contour picture on black, and the frame
// what the mode makes of it. The expected pictures come from a slow form
// that runs the ladder of levels one after another, as the effect is
// described: no bands, no chunks.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/cpu_ident.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernels/kernels.h"

namespace {

using contour_fn = void (*)(uint32_t**, uint8_t, uint8_t, uint8_t);

int sum3(uint32_t p) { return int((p & 255) + (p >> 8 & 255) + (p >> 16 & 255)); }

// The contour picture of `in`: per level, the pixels (edges) or channel
// bytes (levels) whose neighbours are not all on one side of it, copied
// onto black. The scanned run is p = W + 1 .. W x H - W - 2 with the
// neighbours taken in the frame's pixel order.
std::vector<uint32_t> slow_picture(bool levels, const std::vector<uint32_t>& in, int64_t w, int64_t h, int step) {
  const int64_t n = w * h;
  std::vector<uint32_t> out(size_t(n), 0);
  if (!levels) {
    for (int L = 3 * step; L < 768; L += 3 * step)
      for (int64_t p = w + 1; p <= n - w - 2; p++) {
        const bool r = sum3(in[size_t(p + 1)]) <= L, u = sum3(in[size_t(p - w)]) <= L, d = sum3(in[size_t(p + w)]) <= L;
        if (!(r == u && r == d)) out[size_t(p)] = in[size_t(p)];
      }
    return out;
  }
  for (int L = step; L < 256; L += step)
    for (int c = 0; c < 24; c += 8)
      for (int64_t p = w + 1; p <= n - w - 2; p++) {
        auto at = [&](int64_t q) { return int(in[size_t(q)] >> c & 255) <= L; };
        const bool l = at(p - 1), r = at(p + 1), u = at(p - w), d = at(p + w);
        if (!(l == r && l == u && l == d)) out[size_t(p)] = (out[size_t(p)] & ~(0xFFu << c)) | (in[size_t(p)] & 0xFFu << c);
      }
  return out;
}

// Byte by byte with saturation: mode 1 adds, mode 2 takes away.
uint32_t combined(uint32_t a, uint32_t b, int mode) {
  uint32_t r = 0;
  for (int c = 0; c < 32; c += 8) {
    const int x = int(a >> c & 255), y = int(b >> c & 255);
    const int v = mode == 1 ? std::min(x + y, 255) : std::max(x - y, 0);
    r |= uint32_t(v) << c;
  }
  return r;
}

class ContourSpareFrame : public KernelTest {
 protected:
  void TearDown() override {
    cpu_limit_lanes(0);
    KernelTest::TearDown();
  }
};

TEST_F(ContourSpareFrame, HoldsTheContourPictureAfterEveryMode) {
  struct kernel {
    const char* name;
    contour_fn fn;
    bool levels;
  };
  const kernel kernels[] = {{"edges", contour_edges, false}, {"levels", contour_levels, true}};
  struct size {
    int w, h;
  };
  // A frame of one chunk, one of several chunks, one with too few pixels
  // for a wide step, one with an empty scanned run.
  const size sizes[] = {{45, 9}, {300, 40}, {7, 4}, {2, 2}};
  cpu_limit_lanes(0);
  const int widest = cpu_lane_bytes();
  for (int lanes : {16, 32, 64}) {
    if (lanes > widest) continue;
    cpu_limit_lanes(lanes);
    for (const kernel& k : kernels)
      for (const size& sz : sizes)
        for (int step : {16, 37, 255})
          for (int mode : {0, 1, 2, 3}) {
            const std::string where = std::string(k.name) + " " + std::to_string(lanes) + "-byte lanes " +
                                      std::to_string(sz.w) + "x" + std::to_string(sz.h) + " step " +
                                      std::to_string(step) + " mode " + std::to_string(mode);
            SCOPED_TRACE(where);
            set_size(sz.w, sz.h);
            const size_t n = size_t(sz.w) * size_t(sz.h);
            std::mt19937 gen(uint32_t(sz.w * 131 + step * 7 + mode));
            // Ramps with noise, some of it in whole pixels, so that both
            // kernels find contours at every level.
            std::vector<uint32_t> in(n);
            for (size_t i = 0; i < n; i++)
              in[i] = (i % 5 == 0) ? gen() : uint32_t(i % size_t(sz.w) * 9 + i / size_t(sz.w) * 5) * 0x010203u + (gen() & 0xFF070707u);
            const std::vector<uint32_t> picture = slow_picture(k.levels, in, sz.w, sz.h, step);

            auto& f = make_frame();
            std::copy(in.begin(), in.end(), f.words.begin());
            guarded_frame* spare = owner(slot_spare_frame[2]);
            ASSERT_NE(spare, nullptr);
            // An older picture the call must not leave behind.
            spare->fill(0x7F3F1F0Fu);
            uint32_t* p = f.data();
            k.fn(&p, 2, uint8_t(step), uint8_t(mode));

            if (mode == 0) {
              // The picture is shown, and the old frame became the spare.
              ASSERT_EQ(p, spare->data());
              ASSERT_EQ(slot_spare_frame[2], f.data());
              EXPECT_TRUE(std::equal(picture.begin(), picture.end(), p));
              EXPECT_TRUE(std::equal(in.begin(), in.end(), slot_spare_frame[2]));
            } else {
              ASSERT_EQ(p, f.data());
              ASSERT_EQ(slot_spare_frame[2], spare->data());
              size_t bad = 0;
              while (bad < n && slot_spare_frame[2][bad] == picture[bad]) bad++;
              EXPECT_EQ(bad, n) << "the spare frame's first pixel off the contour picture";
              bad = 0;
              while (bad < n && p[bad] == (mode == 3 ? in[bad] : combined(in[bad], picture[bad], mode))) bad++;
              EXPECT_EQ(bad, n) << "the frame's first pixel off";
            }
            expect_guards();
          }
  }
}

}  // namespace
