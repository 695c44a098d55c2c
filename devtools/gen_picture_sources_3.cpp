// Build-time program: writes the pictures and lists of the picture distortion
// and feedback sources into the output folder given as the first argument:
// rotozoom/ (four tileable textures and a grey one), picliner/ (a comment line
// and three pictures, one as wide as a 1920 frame so that it pans
// vertically), shifter/ (the two swirl fields and the shift gradient, 8-bit)
// and twister/ (three 1024 x 1024 textures and the seeded 1536 x 1536 noise).
// All procedural: summed sines, bricks, rings and stripes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "picture/tga.h"

namespace {

namespace fs = std::filesystem;
using pixel_fn = std::function<uint32_t(int x, int y)>;  // 0x00RRGGBB
constexpr double TAU = 6.283185307179586;

uint8_t byte_of(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v)); }
uint32_t rgb(double r, double g, double b) {
  return 0xFF000000u | (uint32_t(byte_of(r)) << 16) | (uint32_t(byte_of(g)) << 8) | byte_of(b);
}

// A 24-bit true-colour TGA (read back as a 32-bit picture).
bool colour_tga(const fs::path& path, int w, int h, const pixel_fn& fn) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) px[static_cast<size_t>(y) * w + x] = fn(x, y);
  return tga_write(path.c_str(), px.data(), w, h, 2, 0) == 0;
}

bool grey_tga(const fs::path& path, int w, int h, const std::function<uint8_t(int x, int y)>& fn) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) px[static_cast<size_t>(y) * w + x] = fn(x, y);
  return tga_write(path.c_str(), px.data(), w, h, 1, 0) == 0;
}

bool text_file(const fs::path& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
  return static_cast<bool>(f);
}

// A texture that tiles without a seam: every term repeats a whole number of
// times across the width and the height.
pixel_fn tileable(int w, int h, int kx, int ky, double hue) {
  return [=](int x, int y) {
    const double u = TAU * x / w, v = TAU * y / h;
    const double s = std::sin(kx * u) + std::sin(ky * v) + std::sin(kx * u + ky * v) + 0.5 * std::cos(2 * kx * u - ky * v);
    return rgb(128 + 127 * std::sin(s * 1.6 + hue), 128 + 127 * std::sin(s * 1.6 + hue + 2.1),
               128 + 127 * std::sin(s * 1.6 + hue + 4.2));
  };
}

// Bricks in a running bond; tileable when the sizes divide the picture.
pixel_fn bricks(int w, int bw, int bh) {
  return [=](int x, int y) {
    const int row = y / bh, xs = (x + (row & 1) * bw / 2) % w;
    const bool mortar = y % bh < 3 || xs % bw < 3;
    const double shade = 0.75 + 0.25 * std::sin((xs / bw) * 1.7 + row * 2.3);
    return mortar ? rgb(210, 205, 190) : rgb(170 * shade, 70 * shade, 50 * shade);
  };
}

// Concentric rings in shifting hues around the centre.
pixel_fn rings(int w, int h, double period) {
  return [=](int x, int y) {
    const double d = std::hypot(x - w / 2.0, y - h / 2.0), s = 0.5 + 0.5 * std::sin(d / period);
    return rgb(255 * s, 128 + 127 * std::sin(d / (period * 1.7)), 255 * (1 - s));
  };
}

// Bending vertical stripes.
pixel_fn stripes() {
  return [](int x, int y) {
    const double s = 0.5 + 0.5 * std::sin((x + 40 * std::sin(y * 0.02)) * 0.05);
    return rgb(255 * s, 255 * (1 - s), 128 + 100 * std::sin(y * 0.01));
  };
}

// The C library's generator rule, seeded, for the noise picture.
struct seeded {
  uint32_t state;
  int next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
};

bool write_rotozoom(const fs::path& out) {
  const fs::path dir = out / "rotozoom";
  fs::create_directories(dir);
  return colour_tga(dir / "waves_512.tga", 512, 512, tileable(512, 512, 3, 2, 0.0)) &&
         colour_tga(dir / "bricks_512.tga", 512, 512, bricks(512, 64, 32)) &&
         colour_tga(dir / "swirl_1024x768.tga", 1024, 768, tileable(1024, 768, 5, 4, 1.3)) &&
         colour_tga(dir / "tiles_1024x768.tga", 1024, 768, bricks(1024, 128, 96)) &&
         grey_tga(dir / "grey_256.tga", 256, 256,
                  [](int x, int y) { return byte_of(127.5 + 127.5 * std::sin(x * TAU / 32) * std::cos(y * TAU / 64)); }) &&
         text_file(dir / "list.txt", "waves_512.tga\nbricks_512.tga\nswirl_1024x768.tga\ntiles_1024x768.tga\ngrey_256.tga\n");
}

bool write_picliner(const fs::path& out) {
  const fs::path dir = out / "picliner";
  fs::create_directories(dir);
  return colour_tga(dir / "tall_1920x1600.tga", 1920, 1600, tileable(1920, 1600, 3, 5, 0.8)) &&
         colour_tga(dir / "wide_2400x1080.tga", 2400, 1080, stripes()) &&
         colour_tga(dir / "rings_1280x720.tga", 1280, 720, rings(1280, 720, 20)) &&
         text_file(dir / "list.txt",
                   "# picliner: one picture as wide as the 1920 frame (it pans vertically), one wider, one smaller\n"
                   "tall_1920x1600.tga\n"
                   "wide_2400x1080.tga\n"
                   "rings_1280x720.tga\n");
}

bool write_shifter(const fs::path& out) {
  const fs::path dir = out / "shifter";
  fs::create_directories(dir);
  constexpr int W = 640, H = 360;
  // A swirl about the centre: the field's direction turns with the radius.
  auto turn = [](int x, int y) {
    const double dx = x - W / 2.0, dy = y - H / 2.0;
    return std::atan2(dy, dx) + std::hypot(dx, dy) * 0.02 + 1.5707963;
  };
  return grey_tga(dir / "twirl_x.tga", W, H, [&](int x, int y) { return byte_of(128 + 127 * std::cos(turn(x, y))); }) &&
         grey_tga(dir / "twirl_y.tga", W, H, [&](int x, int y) { return byte_of(128 + 127 * std::sin(turn(x, y))); }) &&
         grey_tga(dir / "shift.tga", W, H,
                  [](int x, int y) { return byte_of(255.0 * x / (W - 1) * (0.5 + 0.5 * std::sin(y * 0.05))); });
}

bool write_twister(const fs::path& out) {
  const fs::path dir = out / "twister";
  fs::create_directories(dir);
  seeded noise{1536};
  return colour_tga(dir / "tunnel_a.tga", 1024, 1024, tileable(1024, 1024, 4, 6, 0.4)) &&
         colour_tga(dir / "tunnel_b.tga", 1024, 1024, bricks(1024, 128, 64)) &&
         colour_tga(dir / "tunnel_c.tga", 1024, 1024, tileable(1024, 1024, 8, 3, 2.7)) &&
         grey_tga(dir / "d.tga", 1536, 1536, [&](int, int) { return static_cast<uint8_t>(noise.next() & 15); }) &&
         text_file(dir / "list.txt", "tunnel_a.tga\ntunnel_b.tga\ntunnel_c.tga\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  if (!write_rotozoom(out) || !write_picliner(out) || !write_shifter(out) || !write_twister(out)) {
    fprintf(stderr, "gen_picture_sources_3: writing into %s failed\n", argv[1]);
    return 1;
  }
  return 0;
}
