// Build-time program: writes the engine's generated pictures into the output
// folder given as the first argument: vexaline/dotcol.tga, the 32 colours of
// the dot sprites (a 32 x 1 strip), and vexaline/motionblur/mask.tga, the
// motion blur's 8-bit radial mask, and vexaline/monoscope/card.tga and
// digits.tga, the monoscope's test card and clock glyphs. With "samples" as a second argument it
// writes small sample pictures of every kind the readers decode instead (the
// fuzzing seeds are made this way).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "picture/tga.h"

namespace {

// 0x00RRGGBB of a hue (0..1) at the given value (0..1), full saturation.
uint32_t hue_colour(double hue, double value) {
  double h = std::fmod(hue, 1.0) * 6.0;
  int sector = static_cast<int>(h);
  double f = h - sector;
  double p = 0, q = 1 - f, t = f;
  double r = 0, g = 0, b = 0;
  switch (sector) {
    case 0: r = 1, g = t, b = p; break;
    case 1: r = q, g = 1, b = p; break;
    case 2: r = p, g = 1, b = t; break;
    case 3: r = p, g = q, b = 1; break;
    case 4: r = t, g = p, b = 1; break;
    default: r = 1, g = p, b = q; break;
  }
  auto byte = [&](double c) { return static_cast<uint32_t>(std::lround(c * value * 255.0)); };
  return (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

bool write_dot_colours(const std::filesystem::path& out) {
  // 24 hues around the wheel, then white and a ramp of greys and pastels.
  std::vector<uint32_t> strip(32);
  for (int i = 0; i < 24; i++) strip[i] = hue_colour(i / 24.0, 1.0);
  const uint32_t tail[8] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0xFFD0A0, 0xA0D0FF, 0xD0FFA0, 0xFFA0D0, 0x404040};
  for (int i = 0; i < 8; i++) strip[24 + i] = tail[i];
  for (auto& c : strip) c |= 0xFF000000u;
  std::filesystem::path dir = out / "vexaline";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return tga_write((dir / "dotcol.tga").c_str(), strip.data(), 32, 1, 2, 0) == 0;
}

// The motion blur's mask: an 8-bit grey disc, white in the middle and falling
// off smoothly to black at the corners (the mixer scales it to the render size).
bool write_motion_mask(const std::filesystem::path& out) {
  constexpr int W = 64, H = 48;
  std::vector<uint8_t> mask(W * H);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      double dx = (x + 0.5 - W / 2.0) / (W / 2.0), dy = (y + 0.5 - H / 2.0) / (H / 2.0);
      double d = std::sqrt(dx * dx + dy * dy) / std::sqrt(2.0);
      mask[y * W + x] = static_cast<uint8_t>(std::lround(255.0 * (1.0 - d * d)));
    }
  std::filesystem::path dir = out / "vexaline" / "motionblur";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return tga_write((dir / "mask.tga").c_str(), mask.data(), W, H, 1, 0) == 0;
}

// The monoscope's test card: colour bars, grey steps, a grid, a centre circle
// and the program's name in block letters (the top right square is covered
// by the monoscope's noise).
bool write_monoscope_card(const std::filesystem::path& dir) {
  constexpr int W = 640, H = 480;
  std::vector<uint32_t> card(W * H, 0xFF303030u);
  auto put = [&](int x, int y, uint32_t c) {
    if (x >= 0 && x < W && y >= 0 && y < H) card[y * W + x] = c | 0xFF000000u;
  };
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      if (x % 40 == 0 || y % 40 == 0) put(x, y, 0xC0C0C0);
  const uint32_t bars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
  for (int y = 160; y < 280; y++)
    for (int x = 80; x < 560; x++) put(x, y, bars[(x - 80) / 60]);
  for (int y = 280; y < 340; y++)
    for (int x = 80; x < 560; x++) put(x, y, 0x010101u * static_cast<uint32_t>((x - 80) / 48 * 255 / 9));
  for (int a = 0; a < 3600; a++)
    for (int r = 196; r < 200; r++)
      put(static_cast<int>(std::lround(320 + r * std::cos(a * M_PI / 1800))),
          static_cast<int>(std::lround(240 + r * std::sin(a * M_PI / 1800))), 0xFFFFFF);
  // Block letters 5 x 7, bit 4 left, drawn 6 pixels a cell.
  struct letter {
    char c;
    uint8_t rows[7];
  };
  const letter font[] = {{'V', {17, 17, 17, 17, 17, 10, 4}},  {'E', {31, 16, 16, 30, 16, 16, 31}},
                         {'X', {17, 17, 10, 4, 10, 17, 17}}, {'A', {14, 17, 17, 31, 17, 17, 17}},
                         {'L', {16, 16, 16, 16, 16, 16, 31}}, {'I', {14, 4, 4, 4, 4, 4, 14}},
                         {'N', {17, 25, 21, 19, 17, 17, 17}}};
  const char* name = "VEXALINE";
  int x0 = 320 - static_cast<int>(strlen(name)) * 36 / 2;
  for (int i = 0; name[i]; i++)
    for (const letter& l : font) {
      if (l.c != name[i]) continue;
      for (int r = 0; r < 7; r++)
        for (int b = 0; b < 5; b++)
          if (l.rows[r] & (16 >> b))
            for (int dy = 0; dy < 6; dy++)
              for (int dx = 0; dx < 6; dx++) put(x0 + i * 36 + b * 6 + dx, 380 + r * 6 + dy, 0xFFFFFF);
    }
  return tga_write((dir / "card.tga").c_str(), card.data(), W, H, 2, 0) == 0;
}

// The monoscope clock's glyphs: a 24 x 540 strip, glyph k (0..9, 10 the
// colon) in rows 50k..50k+39; seven segments of 255 outlined in 0 on the
// transparent background 127.
bool write_monoscope_digits(const std::filesystem::path& dir) {
  constexpr int W = 24, H = 540;
  std::vector<uint8_t> strip(W * H, 127);
  // Segments a..g as rectangles {x0, y0, x1, y1} inside a 24 x 40 cell.
  const int seg[7][4] = {{5, 3, 19, 7},   {17, 5, 21, 19}, {17, 21, 21, 35}, {5, 33, 19, 37},
                         {3, 21, 7, 35},  {3, 5, 7, 19},   {5, 18, 19, 22}};
  const uint8_t digit_segments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  auto box = [&](int k, int x0, int y0, int x1, int y1) {
    for (int y = y0 - 1; y <= y1 + 1; y++)
      for (int x = x0 - 1; x <= x1 + 1; x++) {
        uint8_t& p = strip[(50 * k + y) * W + x];
        bool inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;
        if (inside) p = 255;
        else if (p != 255) p = 0;
      }
  };
  for (int k = 0; k < 10; k++)
    for (int s = 0; s < 7; s++)
      if (digit_segments[k] & (1 << s)) box(k, seg[s][0], seg[s][1], seg[s][2], seg[s][3]);
  box(10, 10, 11, 13, 14);
  box(10, 10, 26, 13, 29);
  return tga_write((dir / "digits.tga").c_str(), strip.data(), W, H, 1, 0) == 0;
}

bool write_monoscope(const std::filesystem::path& out) {
  std::filesystem::path dir = out / "vexaline" / "monoscope";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return write_monoscope_card(dir) && write_monoscope_digits(dir);
}

bool write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

std::vector<uint8_t> tga_header(int type, int width, int height, int depth, bool mapped) {
  std::vector<uint8_t> h(18, 0);
  h[1] = mapped ? 1 : 0;
  h[2] = static_cast<uint8_t>(type);
  if (mapped) {
    h[5] = 0;
    h[6] = 1;  // 256 entries
    h[7] = 24;
  }
  h[12] = static_cast<uint8_t>(width);
  h[13] = static_cast<uint8_t>(width >> 8);
  h[14] = static_cast<uint8_t>(height);
  h[15] = static_cast<uint8_t>(height >> 8);
  h[16] = static_cast<uint8_t>(depth);
  return h;
}

bool write_jpeg(const std::filesystem::path& path, int width, int height, bool grey) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_stdio_dest(&c, f);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = grey ? 1 : 3;
  c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * c.input_components);
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < width; x++)
      for (int k = 0; k < c.input_components; k++)
        row[x * c.input_components + k] = static_cast<uint8_t>((x * 16 + c.next_scanline * 8 + k * 80) & 255);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return fclose(f) == 0;
}

bool write_samples(const std::filesystem::path& out) {
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  const int w = 6, h = 4;
  std::vector<uint8_t> grey = tga_header(3, w, h, 8, false), true24 = tga_header(2, w, h, 24, false),
                       true32 = tga_header(2, w, h, 32, false), mapped = tga_header(1, w, h, 8, true);
  for (int v = 0; v < 256; v++) {
    mapped.push_back(static_cast<uint8_t>(v));
    mapped.push_back(static_cast<uint8_t>(255 - v));
    mapped.push_back(static_cast<uint8_t>(v * 7));
  }
  for (int k = 0; k < w * h; k++) {
    grey.push_back(static_cast<uint8_t>(k * 10));
    mapped.push_back(static_cast<uint8_t>(k));
    for (int c = 0; c < 3; c++) true24.push_back(static_cast<uint8_t>(k * 9 + c * 40));
    for (int c = 0; c < 4; c++) true32.push_back(static_cast<uint8_t>(k * 9 + c * 60));
  }
  return write_bytes(out / "grey.tga", grey) && write_bytes(out / "true24.tga", true24) &&
         write_bytes(out / "true32.tga", true32) && write_bytes(out / "mapped.tga", mapped) &&
         write_jpeg(out / "colour.jpg", 16, 8, false) && write_jpeg(out / "grey.jpg", 8, 8, true);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && strcmp(argv[2], "samples") != 0)) {
    fprintf(stderr, "usage: %s <output folder> [samples]\n", argv[0]);
    return 2;
  }
  std::filesystem::path out(argv[1]);
  bool ok = argc == 3 ? write_samples(out) : (write_dot_colours(out) && write_motion_mask(out) && write_monoscope(out));
  if (!ok) {
    fprintf(stderr, "gen_pictures: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
