// Build-time program: writes vexaline/splash.tga (384 x 256, 32-bit) and
// vexaline/splash_mask.tga (384 x 256, 8-bit grey) into the output folder
// given as the only argument.
//
// The splash composition puts the first stored row of both pictures on the
// bottom line of the splash. Picture readers flip the bottom-up TGA rows into
// top-first memory, so the file is written with the screen's top line first
// in file order: the splash then stands upright on screen (and upside down in
// an ordinary picture viewer).
//
// The art: a night-blue field with soft interference rings, the word
// VEXALINE in block letters shaded from cyan to magenta, a bright horizon
// line, and a mask that keeps the upper part whole and lets the bottom band
// (which receives the picture a second time) fade in as a glow.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "block_letters.h"

namespace {

constexpr int W = 384;
constexpr int H = 256;

uint8_t clamp8(double v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

struct rgb {
  double r, g, b;
};

// Screen picture, top line first: B, G, R, A per pixel.
std::vector<uint8_t> paint_splash() {
  std::vector<rgb> px(W * H);
  for (int y = 0; y < H; y++) {
    for (int x = 0; x < W; x++) {
      const double dx = x - W * 0.5, dy = y - H * 0.42;
      const double d = std::sqrt(dx * dx + dy * dy);
      const double rings = 0.5 + 0.5 * std::sin(d * 0.11 - std::atan2(dy, dx) * 3.0);
      const double fall = std::exp(-d / 170.0);
      const double t = static_cast<double>(y) / H;
      px[y * W + x] = {18 + 40 * t + 30 * rings * fall, 10 + 14 * rings * fall, 46 + 60 * (1 - t) + 50 * rings * fall};
    }
  }
  // The word, 6 x 6 pixels per glyph cell.
  const std::string word = "VEXALINE";
  const int cell = 6, gap = 6, glyph_w = 5 * cell;
  const int total = static_cast<int>(word.size()) * glyph_w + (static_cast<int>(word.size()) - 1) * gap;
  const int left = (W - total) / 2, top = 104;
  for (size_t i = 0; i < word.size(); i++) {
    const block_glyph* g = find_block_glyph(word[i]);
    if (!g) continue;
    const int gx = left + static_cast<int>(i) * (glyph_w + gap);
    for (int row = 0; row < 7; row++) {
      for (int col = 0; col < 5; col++) {
        if (g->rows[row][col] != '#') continue;
        for (int yy = 0; yy < cell; yy++) {
          for (int xx = 0; xx < cell; xx++) {
            const int x = gx + col * cell + xx, y = top + row * cell + yy;
            const double s = static_cast<double>(x - left) / total;
            // Bevel: the cell's top-left edge is lit, its bottom-right shaded.
            const double edge = (xx == 0 || yy == 0) ? 1.25 : ((xx == cell - 1 || yy == cell - 1) ? 0.7 : 1.0);
            px[y * W + x] = {(60 + 195 * s) * edge, (230 - 170 * s) * edge, (250 - 40 * s) * edge};
          }
        }
      }
    }
  }
  // Horizon line with a soft halo.
  for (int y = 150; y < 166; y++) {
    const double k = std::exp(-std::fabs(y - 158.0) / 2.5);
    for (int x = 0; x < W; x++) {
      const double across = std::exp(-std::pow((x - W * 0.5) / (W * 0.38), 2.0));
      rgb& p = px[y * W + x];
      p.r += 200 * k * across;
      p.g += 120 * k * across;
      p.b += 230 * k * across;
    }
  }
  std::vector<uint8_t> out(W * H * 4);
  for (int i = 0; i < W * H; i++) {
    out[i * 4 + 0] = clamp8(px[i].b);
    out[i * 4 + 1] = clamp8(px[i].g);
    out[i * 4 + 2] = clamp8(px[i].r);
    out[i * 4 + 3] = 255;
  }
  return out;
}

// Screen mask, top line first.
std::vector<uint8_t> paint_mask() {
  std::vector<uint8_t> out(W * H);
  for (int y = 0; y < H; y++) {
    for (int x = 0; x < W; x++) {
      const double edge = std::min(std::min(x, W - 1 - x), std::min(y, H - 1 - y));
      double m = 255.0 * std::min(1.0, edge / 24.0);
      if (y >= H - 64) m *= 0.35 + 0.65 * (H - 1 - y) / 63.0;  // the glow band fades downwards
      out[y * W + x] = clamp8(m);
    }
  }
  return out;
}

void put16(std::vector<uint8_t>& b, int v) {
  b.push_back(static_cast<uint8_t>(v & 255));
  b.push_back(static_cast<uint8_t>((v >> 8) & 255));
}

// Uncompressed TGA; rows are written in the order given (see the top note).
bool write_tga(const std::filesystem::path& file, const std::vector<uint8_t>& pixels, int bytes_per_pixel) {
  std::vector<uint8_t> b;
  b.push_back(0);                                  // no image id
  b.push_back(0);                                  // no colour map
  b.push_back(bytes_per_pixel == 4 ? 2 : 3);       // true colour or grey
  for (int i = 0; i < 5; i++) b.push_back(0);      // colour map spec
  put16(b, 0);
  put16(b, 0);
  put16(b, W);
  put16(b, H);
  b.push_back(static_cast<uint8_t>(bytes_per_pixel * 8));
  b.push_back(bytes_per_pixel == 4 ? 8 : 0);       // alpha bits, bottom-left origin
  b.insert(b.end(), pixels.begin(), pixels.end());
  FILE* f = fopen(file.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
  return fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  std::filesystem::path dir = std::filesystem::path(argv[1]) / "vexaline";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!write_tga(dir / "splash.tga", paint_splash(), 4) || !write_tga(dir / "splash_mask.tga", paint_mask(), 1)) {
    fprintf(stderr, "gen_splash: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
