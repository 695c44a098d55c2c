// Build-time program: writes the setup screen's pictures into the output
// folder given as the only argument:
//   orvextalimus.tga            the launcher's title picture, 640 x 128, 32-bit
//                               (cell rows 3 to 18: the launcher's items below stay clear)
//   vexaline/gui/setup_tabs.tga the five page tabs of the configuration
//                               editor, 320 x 16, 32-bit: the chosen look in
//                               rows 0-7, the other look in rows 8-15
// Rows are stored bottom-up, as picture readers expect of a TGA file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "block_letters.h"

namespace {

struct canvas {
  int w, h;
  std::vector<uint32_t> px;  // 0xAARRGGBB, top row first
  canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height, 0xFF000000u) {}
  void set(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y) * w + x] = c;
  }
  // Text in block letters, each dot scale x scale pixels; colour per pixel.
  template <typename Colour>
  void text(int x, int y, int scale, const char* s, Colour colour) {
    for (; *s; s++, x += 6 * scale) {
      const block_glyph* g = find_block_glyph(*s);
      if (!g) continue;
      for (int r = 0; r < 7; r++)
        for (int c = 0; c < 5; c++)
          if (g->rows[r][c] == '#')
            for (int dy = 0; dy < scale; dy++)
              for (int dx = 0; dx < scale; dx++) set(x + c * scale + dx, y + r * scale + dy, colour(x + c * scale + dx, y + r * scale + dy));
    }
  }
};

uint32_t rgb(double r, double g, double b) {
  auto ch = [](double v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return 0xFF000000u | (ch(r) << 16) | (ch(g) << 8) | ch(b);
}

bool write_tga32(const std::filesystem::path& path, const canvas& c) {
  std::filesystem::create_directories(path.parent_path());
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;
  out[12] = static_cast<uint8_t>(c.w);
  out[13] = static_cast<uint8_t>(c.w >> 8);
  out[14] = static_cast<uint8_t>(c.h);
  out[15] = static_cast<uint8_t>(c.h >> 8);
  out[16] = 32;
  out[17] = 8;  // bottom-up rows, 8 alpha bits
  for (int y = c.h - 1; y >= 0; y--)
    for (int x = 0; x < c.w; x++) {
      const uint32_t p = c.px[static_cast<size_t>(y) * c.w + x];
      out.push_back(static_cast<uint8_t>(p));
      out.push_back(static_cast<uint8_t>(p >> 8));
      out.push_back(static_cast<uint8_t>(p >> 16));
      out.push_back(static_cast<uint8_t>(p >> 24));
    }
  FILE* f = fopen(path.string().c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
  return fclose(f) == 0 && ok;
}

// The title: a dusk gradient with slow interference bands and the name in
// block letters shaded from gold to rose, with a cyan horizon line.
canvas title_picture() {
  canvas c(640, 128);
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) {
      const double band = 0.5 + 0.5 * std::sin(x * 0.031 + std::sin(y * 0.07) * 2.0);
      c.set(x, y, rgb(20 + 40 * band + y * 0.3, 10 + 25 * band, 60 + 90 * (1.0 - y / 128.0) + 40 * band));
    }
  for (int x = 0; x < c.w; x++) {
    c.set(x, 104, rgb(90, 230, 255));
    c.set(x, 105, rgb(40, 140, 200));
  }
  const char* name = "ORVEX TALIMUS";
  const int scale = 7;
  const int width = static_cast<int>(strlen(name)) * 6 * scale - scale;
  const int x0 = (c.w - width) / 2, y0 = 26;
  c.text(x0 + 3, y0 + 3, scale, name, [](int, int) { return rgb(8, 4, 20); });
  c.text(x0, y0, scale, name, [&](int x, int y) {
    const double t = static_cast<double>(x - x0) / width;
    const double v = static_cast<double>(y - y0) / (7 * scale);
    return rgb(255 - 20 * v, 210 - 120 * t - 40 * v, 80 + 120 * t);
  });
  return c;
}

// The tabs: one part per page at the fixed columns, in the page colours.
canvas tab_strip() {
  struct tab {
    int x0, x1;
    const char* label;
    uint8_t r, g, b;
  };
  const tab tabs[5] = {{0, 45, "CORE", 0xFF, 0xF1, 0x53},
                       {50, 105, "SOURCES", 0xFF, 0xCE, 0x8F},
                       {110, 179, "MIDI", 0xBE, 0xEB, 0xFF},
                       {184, 244, "MIDI2", 0xB2, 0xFB, 0xFF},
                       {261, 310, "REPORT", 0xFF, 0xA5, 0x85}};
  canvas c(320, 16);
  for (const tab& t : tabs) {
    const int label_w = static_cast<int>(strlen(t.label)) * 6 - 1;
    const int lx = t.x0 + (t.x1 - t.x0 + 1 - label_w) / 2;
    for (int look = 0; look < 2; look++) {
      const int top = 8 * look;
      const double k = look == 0 ? 1.0 : 0.35;
      for (int y = top; y < top + 8; y++)
        for (int x = t.x0; x <= t.x1; x++) c.set(x, y, rgb(t.r * k, t.g * k, t.b * k));
      const uint32_t ink = look == 0 ? rgb(0, 0, 0) : rgb(t.r, t.g, t.b);
      c.text(lx, top, 1, t.label, [&](int, int) { return ink; });
    }
  }
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: gen_setup_pictures <folder>\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  if (!write_tga32(out / "orvextalimus.tga", title_picture())) return 1;
  if (!write_tga32(out / "vexaline" / "gui" / "setup_tabs.tga", tab_strip())) return 1;
  return 0;
}
