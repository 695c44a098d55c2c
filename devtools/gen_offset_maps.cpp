// Build-time program: writes the OFFSET post-effect's displacement maps into
// the output folder given as the first argument, vexaline/posteffects/offset/:
// list.txt and pairs of 8-bit grey 1920 x 1080 pictures, an X picture and a
// Y picture per map (at the show's size, so its start-up scales nothing). A pixel's grey value is where its source pixel lies: 0 the
// left or top edge, 255 the right or bottom edge, so an identity map is two
// plain ramps. The start-up scales them to the render size. Each loaded map
// costs memory at the render size, so the list stays short.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "picture/tga.h"

namespace {

constexpr int W = 1920;
constexpr int H = 1080;

struct point {
  double x, y;  // -1..1 across the frame
};
using warp = point (*)(point p);

double radius(point p) { return std::sqrt(p.x * p.x + p.y * p.y); }

// Magnified centre: points inside the unit circle sample nearer the middle.
point bulge(point p) {
  const double r = radius(p);
  if (r >= 1.0) return p;
  const double s = 0.45 + 0.55 * r * r * (3.0 - 2.0 * r);
  return {p.x * s, p.y * s};
}

// Concentric waves that fade towards the rim.
point ripple(point p) {
  const double r = radius(p);
  if (r < 1e-6) return p;
  const double d = 0.035 * std::sin(r * 24.0) * (1.0 - std::min(r, 1.0) * 0.5);
  return {p.x + d * p.x / r, p.y + d * p.y / r};
}

// A turn that grows towards the centre.
point swirl(point p) {
  const double r = radius(p);
  if (r >= 1.0) return p;
  const double a = 2.2 * (1.0 - r) * (1.0 - r);
  return {p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a)};
}

// The left half mirrored onto the right.
point fold(point p) { return {-std::fabs(p.x), p.y}; }

// The picture four times, each copy mirrored so the seams match.
point tile(point p) { return {1.0 - 2.0 * std::fabs(p.x), 1.0 - 2.0 * std::fabs(p.y)}; }

struct map_row {
  const char* name;
  warp f;
};

const map_row MAPS[] = {{"bulge", bulge}, {"ripple", ripple}, {"swirl", swirl}, {"fold", fold}, {"tile", tile}};

uint8_t grey(double unit) {
  const double v = (unit + 1.0) * 0.5 * 255.0;
  return uint8_t(std::lround(v < 0 ? 0 : v > 255 ? 255 : v));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "vexaline" / "posteffects" / "offset";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  FILE* list = fopen((dir / "list.txt").c_str(), "wb");
  if (!list) {
    fprintf(stderr, "gen_offset_maps: cannot write list.txt\n");
    return 1;
  }
  std::vector<uint8_t> xs(size_t(W) * H), ys(size_t(W) * H);
  for (const map_row& m : MAPS) {
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        const point s = m.f({2.0 * x / (W - 1) - 1.0, 2.0 * y / (H - 1) - 1.0});
        xs[size_t(y) * W + x] = grey(s.x);
        ys[size_t(y) * W + x] = grey(s.y);
      }
    const std::string fx = std::string(m.name) + "x.tga", fy = std::string(m.name) + "y.tga";
    if (tga_write((dir / fx).c_str(), xs.data(), W, H, 1, 0) != 0 ||
        tga_write((dir / fy).c_str(), ys.data(), W, H, 1, 0) != 0) {
      fprintf(stderr, "gen_offset_maps: cannot write into %s\n", argv[1]);
      return 1;
    }
    fprintf(list, "%s %s\n", fx.c_str(), fy.c_str());
  }
  fprintf(list, "; X picture, then Y picture, in this folder\n");
  fclose(list);
  return 0;
}
