// EMBOSS in each of its lane widths against the plain per-pixel form, on a
// light map of random bytes (so a wrong index shows as a wrong byte): the
// light values it leaves in the spare frame and the combined frame. The
// 64-byte form works sixteen pixels a step, the 32-byte form eight from where
// it stopped, and the 16-byte one the rest of a row, so widths around
// multiples of eight and sixteen matter, as do frames too small for any step
// and slopes that reach the map's first and last rows.
#include <algorithm>

#include <random>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "core/cpu_ident.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernels/kernels.h"

namespace {

// Light values of the original frame (border and A 0), each byte combined
// into the frame as the effect's type says, then the one-pixel border
// mirror.
void plain_emboss(std::vector<uint32_t>& f, std::vector<uint32_t>& light, int w, int h, const uint8_t* map, int type,
                  int level) {
  light.assign(size_t(w) * h, 0);
  for (int y = 1; y < h - 1; y++)
    for (int x = 1; x < w - 1; x++) {
      const uint32_t* c = f.data() + size_t(y) * w + x;
      uint32_t v = 0;
      for (int k = 0; k < 24; k += 8) {
        const int l = c[-1] >> k & 255, r = c[1] >> k & 255, u = c[-w] >> k & 255, d = c[w] >> k & 255;
        v |= uint32_t(map[(255 + u - d) * 512 + 255 + l - r]) << k;
      }
      light[size_t(y) * w + x] = v;
    }
  level = level < 0 ? 0 : level > 127 ? 127 : level;
  const int weight = level * 255 / 127;
  for (size_t i = 0; i < f.size(); i++) {
    uint32_t v = 0;
    for (int k = 0; k < 32; k += 8) {
      const int b = f[i] >> k & 255, s = light[i] >> k & 255;
      const int o = type == 1   ? std::min(b + s, 255)
                    : type == 2 ? std::max(b - s, 0)
                                : (b * (256 - weight) + s * weight) >> 8;
      v |= uint32_t(o) << k;
    }
    f[i] = v;
  }
  frame_border_mirror(f.data(), 1);
}

class EmbossLanes : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    picture light = {};
    picture_alloc8(&light, 256, 256);
    ASSERT_TRUE(emboss_light_adopt(&light));
    std::mt19937 gen(99);
    map_.resize(512 * 512);
    for (auto& b : map_) b = uint8_t(gen());
  }
  void TearDown() override {
    cpu_limit_lanes(0);
    emboss_light_adopt(nullptr);
    KernelTest::TearDown();
  }

  // input 0: noise; 1: columns and rows alternating black and white, so the
  // slopes reach -255 and 255 both ways.
  void compare(int w, int h, int lanes, int input, int type, int level) {
    set_size(w, h);
    cpu_limit_lanes(lanes);
    auto& f = make_frame();
    if (input == 0)
      f.fill_random(uint32_t(w * 7 + h * 3 + type));
    else
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) f.at(x, y) = (x + y / 2) % 2 ? 0xFFFFFFFFu : 0x00FF00FFu * uint32_t(y % 2);
    spare_[2]->fill(0x12345678u);
    std::vector<uint32_t> want(f.words.begin(), f.words.begin() + size_t(w) * h), light;
    plain_emboss(want, light, w, h, map_.data(), type, level);
    uint32_t* p = f.data();
    emboss_kernel(&p, 2, map_.data(), uint8_t(type), level);
    ASSERT_EQ(p, f.data()) << "the frame is combined in place";
    const std::string name = std::to_string(lanes) + "-byte lanes, input " + std::to_string(input) + " type " +
                             std::to_string(type) + " level " + std::to_string(level) + " at " + std::to_string(w) +
                             "x" + std::to_string(h);
    auto first_difference = [&](const std::vector<uint32_t>& a, const uint32_t* b, const char* what) {
      for (size_t i = 0; i < a.size(); i++)
        if (a[i] != b[i]) {
          ADD_FAILURE() << name << ", " << what << ": first difference at (" << i % size_t(w) << "," << i / size_t(w)
                        << ") " << std::hex << b[i] << " want " << a[i];
          return;
        }
    };
    first_difference(want, f.data(), "frame");
    first_difference(light, spare_[2]->data(), "light values in the spare");
    expect_guards();
  }

  std::vector<uint8_t> map_;
};

TEST_F(EmbossLanes, BothFormsGiveThePlainFormsBytes) {
  std::vector<std::pair<int, int>> sizes = {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {3, 3}, {33, 17}};
  for (int w = 8; w <= 20; w++) sizes.push_back({w, 3 + w % 3});
  for (int w : {25, 26, 34, 41}) sizes.push_back({w, 4});
  struct setting {
    int type, level;
  };
  const setting settings[] = {{0, 127}, {0, 64}, {0, 0}, {0, 200}, {0, -5}, {1, 127}, {2, 127}};
  cpu_limit_lanes(0);
  const int widest = cpu_lane_bytes();
  for (int lanes : {16, 32, 64}) {
    if (lanes > widest) continue;
    for (auto [w, h] : sizes)
      for (const auto& s : settings)
        for (int input : {0, 1}) compare(w, h, lanes, input, s.type, s.level);
    compare(1920, 1080, lanes, 0, 0, 100);
  }
}

}  // namespace
