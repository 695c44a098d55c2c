// Build-time program: writes the picture sources' own pictures and lists into
// the output folder given as the first argument: alfapic/ (pictures with real
// alpha at the common render sizes, a wide panorama and a grey mask),
// noise/ (pictures at least as wide as the frame, one scaled up)
// picblock/round.tga (the soft disc of round blocks), slider/ (three slide
// show banks) and pictures/ (picblur's list: pictures, two banks, a browse
// folder and an animated GIF made with our own GIF encoder). All procedural:
// gradients, checkers, rings and soft alpha shapes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "picture/gif_codec.h"
#include "picture/jpeg.h"

namespace {

namespace fs = std::filesystem;
using pixel_fn = std::function<uint32_t(int x, int y)>;  // 0xAARRGGBB

uint8_t clamp_byte(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : std::lround(v)); }

uint32_t rgba(double r, double g, double b, double a) {
  return (uint32_t(clamp_byte(a)) << 24) | (uint32_t(clamp_byte(r)) << 16) | (uint32_t(clamp_byte(g)) << 8) |
         clamp_byte(b);
}

std::vector<uint32_t> fill(int w, int h, const pixel_fn& fn) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) px[static_cast<size_t>(y) * w + x] = fn(x, y);
  return px;
}

// An uncompressed TGA, rows bottom first: 32-bit B, G, R, A (8 alpha bits)
// or 8-bit grey.
bool write_tga(const fs::path& path, int w, int h, int bytes_per_pixel, const uint8_t* pixels) {
  uint8_t header[18] = {};
  header[2] = bytes_per_pixel == 4 ? 2 : 3;
  header[12] = static_cast<uint8_t>(w), header[13] = static_cast<uint8_t>(w >> 8);
  header[14] = static_cast<uint8_t>(h), header[15] = static_cast<uint8_t>(h >> 8);
  header[16] = static_cast<uint8_t>(bytes_per_pixel * 8);
  header[17] = bytes_per_pixel == 4 ? 8 : 0;
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(header), sizeof header);
  const size_t row = static_cast<size_t>(w) * bytes_per_pixel;
  for (int y = h - 1; y >= 0; y--) f.write(reinterpret_cast<const char*>(pixels + row * y), static_cast<std::streamsize>(row));
  return static_cast<bool>(f);
}

bool write_tga32(const fs::path& path, int w, int h, const pixel_fn& fn) {
  std::vector<uint32_t> px = fill(w, h, fn);
  return write_tga(path, w, h, 4, reinterpret_cast<const uint8_t*>(px.data()));
}

bool write_jpeg(const fs::path& path, int w, int h, const pixel_fn& fn) {
  return jpeg_encode_file(path.string().c_str(), fill(w, h, fn).data(), w, h, 85) == 1;
}

bool write_text(const fs::path& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
  return static_cast<bool>(f);
}

// Concentric rings in shifting hues, fading out towards the corners.
pixel_fn rings(int w, int h, double period) {
  return [=](int x, int y) {
    const double dx = x - w / 2.0, dy = y - h / 2.0, d = std::sqrt(dx * dx + dy * dy);
    const double s = 0.5 + 0.5 * std::sin(d / period);
    const double fade = 1.0 - std::min(1.0, d / (0.55 * std::hypot(w, h)));
    return rgba(255 * s, 128 + 127 * std::sin(d / (period * 1.7)), 255 * (1 - s), 255 * fade);
  };
}

// A diagonal gradient under a checker of soft squares.
pixel_fn gradient_checker(int w, int h, int cell) {
  return [=](int x, int y) {
    const bool on = ((x / cell) + (y / cell)) & 1;
    const double t = double(x + y) / (w + h);
    return rgba(40 + 200 * t, on ? 200 : 60, 220 - 180 * t, 255);
  };
}

// Soft round blobs on a transparent ground: the alpha is the shape.
pixel_fn blobs(int w, int h) {
  return [=](int x, int y) {
    double a = 0;
    for (int k = 0; k < 7; k++) {
      const double cx = w * (0.15 + 0.12 * k), cy = h * (0.5 + 0.3 * std::sin(k * 1.3));
      const double r = h * (0.12 + 0.03 * (k % 3));
      const double d = std::hypot(x - cx, y - cy);
      a = std::max(a, d < r ? 1.0 - (d / r) * (d / r) : 0.0);
    }
    return rgba(255 * a, 120 + 100 * std::sin(x * 0.01), 255 * (1 - a), 255 * a);
  };
}

// Vertical stripes that bend with the row, for a scrolling window.
pixel_fn stripes(int, int) {
  return [](int x, int y) {
    const double s = 0.5 + 0.5 * std::sin((x + 40 * std::sin(y * 0.02)) * 0.05);
    return rgba(255 * s, 255 * (1 - s), 128 + 100 * std::sin(y * 0.01), 255);
  };
}

// A plasma of summed sines.
pixel_fn plasma(int, int) {
  return [](int x, int y) {
    const double v = std::sin(x * 0.013) + std::sin(y * 0.021) + std::sin((x + y) * 0.009) + std::sin(std::hypot(x, y) * 0.015);
    return rgba(128 + 127 * std::sin(v * 3.14), 128 + 127 * std::sin(v * 3.14 + 2.1), 128 + 127 * std::sin(v * 3.14 + 4.2),
                255);
  };
}

bool write_alfapic(const fs::path& out) {
  const fs::path dir = out / "alfapic";
  fs::create_directories(dir);
  std::vector<uint8_t> grey(512 * 512);
  for (int y = 0; y < 512; y++)
    for (int x = 0; x < 512; x++)
      grey[y * 512 + x] = clamp_byte(127.5 + 127.5 * std::sin(std::hypot(x - 256, y - 256) * 0.08));
  return write_tga32(dir / "rings_1920.tga", 1920, 1080, rings(1920, 1080, 24)) &&
         write_jpeg(dir / "checker_1920.jpg", 1920, 1080, gradient_checker(1920, 1080, 120)) &&
         write_tga32(dir / "blobs_1280.tga", 1280, 720, blobs(1280, 720)) &&
         write_jpeg(dir / "checker_1280.jpg", 1280, 720, gradient_checker(1280, 720, 80)) &&
         write_jpeg(dir / "panorama_2560.jpg", 2560, 1440, plasma(2560, 1440)) &&
         write_tga(dir / "grey_rings.tga", 512, 512, 1, grey.data()) &&
         write_text(dir / "list.txt",
                    "rings_1920.tga\nchecker_1920.jpg\nblobs_1280.tga\nchecker_1280.jpg\npanorama_2560.jpg\n"
                    "grey_rings.tga\n");
}

bool write_noise(const fs::path& out) {
  const fs::path dir = out / "noise";
  fs::create_directories(dir);
  return write_jpeg(dir / "stripes_1920x1200.jpg", 1920, 1200, stripes(1920, 1200)) &&
         write_jpeg(dir / "plasma_2048x1200.jpg", 2048, 1200, plasma(2048, 1200)) &&
         write_tga32(dir / "rings_1280x800.tga", 1280, 800, rings(1280, 800, 18)) &&
         write_text(dir / "list.txt",
                    "# noise pictures: at least the frame's width and height, or scaled up to its width\n"
                    "\n"
                    "stripes_1920x1200.jpg\n"
                    "plasma_2048x1200.jpg\n"
                    "rings_1280x800.tga\n");
}

bool write_round_mask(const fs::path& out) {
  const fs::path dir = out / "picblock";
  fs::create_directories(dir);
  constexpr int S = 320;
  std::vector<uint8_t> disc(S * S);
  for (int y = 0; y < S; y++)
    for (int x = 0; x < S; x++) {
      const double d = std::hypot(x - (S - 1) / 2.0, y - (S - 1) / 2.0) / (S / 2.0);
      disc[y * S + x] = clamp_byte(d >= 1 ? 0 : 255 * (1 - d * d * d * d));
    }
  return write_tga(dir / "round.tga", S, S, 1, disc.data());
}

// Soft light bars sweeping across a dark sky, tinted by hue.
pixel_fn aurora(double hue) {
  return [=](int x, int y) {
    const double v = std::sin(x * 0.004 + std::sin(y * 0.003) * 2.0) * 0.5 + 0.5;
    const double glow = std::exp(-std::pow((y * 0.002 - 1.0 - 0.3 * std::sin(x * 0.002)) * 2.0, 2.0));
    return rgba(40 + 200 * v * glow * (0.5 + 0.5 * std::sin(hue)), 30 + 220 * glow * (0.5 + 0.5 * std::sin(hue + 2.1)),
                70 + 180 * v * (0.5 + 0.5 * std::sin(hue + 4.2)), 255);
  };
}

// An 8-bit grey TGA of a pixel rule's green channel.
bool write_grey_tga(const fs::path& path, int w, int h, const pixel_fn& fn) {
  std::vector<uint8_t> grey(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) grey[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(fn(x, y) >> 8);
  return write_tga(path, w, h, 1, grey.data());
}

// Three banks of five JPEGs (1920x1080, a tall 1080x1920 that scrolls, an
// 800x600 shown between bands) and an 8-bit TGA.
bool write_slider(const fs::path& out) {
  const fs::path root = out / "slider";
  struct bank {
    const char* folder;
    double hue;
  };
  const bank banks[] = {{"summer", 0.3}, {"winter", 3.5}, {"city", 5.0}};
  for (const bank& b : banks) {
    const fs::path dir = root / b.folder;
    fs::create_directories(dir);
    const std::string f = b.folder;
    if (!write_jpeg(dir / (f + "_wide1.jpg"), 1920, 1080, aurora(b.hue)) ||
        !write_jpeg(dir / (f + "_wide2.jpg"), 1920, 1080, rings(1920, 1080, 30 + 10 * b.hue)) ||
        !write_jpeg(dir / (f + "_tall.jpg"), 1080, 1920, stripes(1080, 1920)) ||
        !write_jpeg(dir / (f + "_small.jpg"), 800, 600, gradient_checker(800, 600, 50)) ||
        !write_jpeg(dir / (f + "_wide3.jpg"), 1920, 1080, plasma(1920, 1080)) ||
        !write_grey_tga(dir / (f + "_grey.tga"), 960, 540, rings(960, 540, 14)) ||
        !write_text(dir / "list.txt", "# " + f + "\n" + f + "_wide1.jpg\n" + f + "_tall.jpg\n" + f +
                                          "_small.jpg\n" + f + "_wide2.jpg\n" + f +
                                          "_grey.tga\n" + f + "_wide3.jpg\n"))
      return false;
  }
  return write_text(root / "list.txt",
                    "# key folder still_ms cross_ms [rand]\n"
                    "1 summer 3000 1000\n"
                    "2 winter 2000 500 rand\n"
                    "q city 3000 1000\n");
}

// An animated GIF of `frames` frames: a ring of dots turning once.
bool write_spin_gif(const fs::path& path, int w, int h, int frames) {
  if (!gif_encode_begin(w, h, 0)) return false;
  for (int k = 0; k < frames; k++) {
    const double turn = 6.283185307 * k / frames;
    std::vector<uint32_t> px = fill(w, h, [=](int x, int y) {
      double a = 0;
      for (int d = 0; d < 8; d++) {
        const double ang = turn + d * 0.785398;
        const double cx = w / 2.0 + 0.35 * w * std::cos(ang), cy = h / 2.0 + 0.35 * h * std::sin(ang);
        a = std::max(a, 1.0 - std::min(1.0, std::hypot(x - cx, y - cy) / (0.08 * w)));
      }
      return rgba(40 + 215 * a, 30 + 120 * a * (0.5 + 0.5 * std::sin(turn)), 90 + 100 * (1 - a), 255);
    });
    if (!gif_encode_frame(px.data(), 6)) return false;
  }
  return gif_encode_end(path.string().c_str()) == 1;
}

// Picblur's list: pictures, a bank, an on-demand bank, a browse folder of
// four JPEGs and an animated GIF.
bool write_picblur(const fs::path& out) {
  const fs::path root = out / "pictures";
  fs::create_directories(root / "extra");
  fs::create_directories(root / "more");
  fs::create_directories(root / "browse");
  for (int i = 0; i < 4; i++)
    if (!write_jpeg(root / "browse" / ("view" + std::to_string(i + 1) + ".jpg"), 1280, 720, aurora(1.2 * i)))
      return false;
  return write_jpeg(root / "dawn.jpg", 1920, 1080, aurora(1.0)) &&
         write_jpeg(root / "checks.jpg", 640, 480, gradient_checker(640, 480, 40)) &&
         write_grey_tga(root / "grey.tga", 1024, 768, plasma(1024, 768)) &&
         write_jpeg(root / "extra" / "wide.jpg", 2560, 1440, rings(2560, 1440, 40)) &&
         write_jpeg(root / "extra" / "lines.jpg", 1920, 1080, stripes(1920, 1080)) &&
         write_jpeg(root / "more" / "big.jpg", 2400, 1800, plasma(2400, 1800)) &&
         write_jpeg(root / "more" / "glow.jpg", 1920, 1080, aurora(4.0)) &&
         write_spin_gif(root / "spin.gif", 240, 180, 16) &&
         write_text(root / "extra" / "list.txt", "e wide.jpg\nl lines.jpg\n") &&
         write_text(root / "more" / "list.txt", "b big.jpg\ng glow.jpg\n") &&
         write_text(root / "list.txt",
                    "# key file, key <browse> folder, or bank,group,folder[,noload]\n"
                    "a dawn.jpg\n"
                    "c checks.jpg\n"
                    "g grey.tga\n"
                    "bank,1,extra\n"
                    "bank,2,more,noload\n"
                    "v <browse> browse\n"
                    "s spin.gif\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  if (!write_alfapic(out) || !write_noise(out) || !write_round_mask(out) || !write_slider(out) ||
      !write_picblur(out)) {
    fprintf(stderr, "gen_picture_sources: writing into %s failed\n", argv[1]);
    return 1;
  }
  return 0;
}
