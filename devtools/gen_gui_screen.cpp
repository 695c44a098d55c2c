// Build-time program: writes the pictures of the engine's GUI screen into the
// output folder given as the first argument, under vexaline/gui/: the info
// view's tab strip (winfoview_sel.tga), the view selector's tabs
// (view_tabs.tga), the strip under the preview (preview_strip.tga) and the
// eight pointer markers (preview_markers.tga). Labels use the GUI's own font 0.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "draw/gui_fonts.h"
#include "picture/picture.h"
#include "picture/tga.h"

namespace {

struct canvas {
  int w, h;
  std::vector<uint32_t> px;
  canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height, 0xFF000000u) {}
  void fill(int x0, int y0, int x1, int y1, uint32_t c) {
    for (int y = y0; y <= y1; y++)
      for (int x = x0; x <= x1; x++)
        if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y) * w + x] = c | 0xFF000000u;
  }
  // A label in font 0, centred in the rectangle, in colour c.
  void label(int x0, int y0, int x1, int y1, const char* text, uint32_t c) {
    int tw = 0, th = 0;
    font_text_size(&tw, &th, 0, "%s", text);
    picture mask{};
    if (!picture_alloc8(&mask, x1 - x0 + 1, y1 - y0 + 1)) return;
    font_printf(&mask, 255, (mask.width - tw) / 2, (mask.height - th + 1) / 2, 0, "%s", text);
    for (int y = 0; y < mask.height; y++)
      for (int x = 0; x < mask.width; x++)
        if (mask.pixels[y * mask.width + x]) fill(x0 + x, y0 + y, x0 + x, y0 + y, c);
    picture_free(&mask);
  }
  bool write(const std::filesystem::path& file) const { return tga_write(file.c_str(), px.data(), w, h, 2, 0) == 0; }
};

uint32_t rgb(int r, int g, int b) { return static_cast<uint32_t>(r << 16 | g << 8 | b); }
uint32_t dim(uint32_t c) { return ((c >> 16 & 0xFF) / 3) << 16 | ((c >> 8 & 0xFF) / 3) << 8 | (c & 0xFF) / 3; }

// One tab: the chosen look (the tab's colour behind dark text) at rows
// y .. y + h - 1, the other look (dim colour, grey text) `other` rows lower.
void tab(canvas& cv, int x0, int x1, int h, int other, const char* text, uint32_t colour) {
  cv.fill(x0, 0, x1, h - 1, colour);
  cv.label(x0, 0, x1, h - 1, text, rgb(16, 16, 16));
  cv.fill(x0, other, x1, other + h - 1, dim(colour));
  cv.label(x0, other, x1, other + h - 1, text, rgb(160, 160, 160));
}

bool write_infoview_tabs(const std::filesystem::path& dir) {
  canvas cv(152, 14);
  const struct {
    int x0, x1;
    const char* text;
    uint32_t colour;
  } tabs[5] = {{0, 31, "HIST", rgb(226, 208, 8)},
               {35, 75, "BLANK", rgb(101, 138, 0)},
               {79, 109, "REC", rgb(8, 141, 226)},
               {113, 128, "LOG", rgb(216, 122, 0)},
               {132, 151, "MIDI", rgb(182, 23, 105)}};
  for (const auto& t : tabs) tab(cv, t.x0, t.x1, 7, 7, t.text, t.colour);
  // The 3 x 7 separator at (32, 0): a dark groove between two grey edges.
  cv.fill(32, 0, 34, 6, rgb(96, 96, 96));
  cv.fill(33, 0, 33, 6, rgb(0, 0, 0));
  return cv.write(dir / "winfoview_sel.tga");
}

bool write_view_tabs(const std::filesystem::path& dir) {
  canvas cv(519, 18);
  const struct {
    int x0, x1;
    const char* text;
    uint32_t colour;
  } tabs[9] = {{0, 51, "OUTPUT", rgb(255, 255, 255)},    {56, 108, "QUAD", rgb(0, 160, 160)},
               {113, 159, "MIX 1", rgb(192, 128, 0)},    {164, 210, "MIX 2", rgb(128, 128, 128)},
               {215, 279, "SOURCE 1", rgb(192, 0, 0)},   {284, 348, "SOURCE 2", rgb(0, 128, 0)},
               {353, 417, "SOURCE 3", rgb(0, 0, 192)},   {422, 475, "MASTER", rgb(255, 255, 255)},
               {480, 518, "TOOL", rgb(255, 168, 0)}};
  for (const auto& t : tabs) tab(cv, t.x0, t.x1, 9, 9, t.text, t.colour);
  return cv.write(dir / "view_tabs.tga");
}

bool write_preview_strip(const std::filesystem::path& dir) {
  canvas cv(640, 8);
  cv.fill(0, 0, 639, 7, rgb(24, 24, 28));
  for (int x = 0; x < 640; x += 40) cv.fill(x, 5, x, 7, rgb(90, 90, 96));
  return cv.write(dir / "preview_strip.tga");
}

bool write_markers(const std::filesystem::path& dir) {
  // One crosshair per input target in the colour of its view; black is the
  // transparent key.
  const uint32_t colours[8] = {rgb(255, 255, 255), rgb(192, 128, 0), rgb(160, 160, 160), rgb(255, 64, 64),
                               rgb(64, 224, 64),   rgb(64, 96, 255), rgb(255, 255, 255), rgb(255, 168, 0)};
  canvas cv(88, 11);
  for (int t = 0; t < 8; t++) {
    const int x = 11 * t;
    cv.fill(x + 5, 0, x + 5, 3, colours[t]);
    cv.fill(x + 5, 7, x + 5, 10, colours[t]);
    cv.fill(x, 5, x + 3, 5, colours[t]);
    cv.fill(x + 7, 5, x + 10, 5, colours[t]);
    cv.fill(x + 5, 5, x + 5, 5, colours[t]);
  }
  return cv.write(dir / "preview_markers.tga");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "vexaline" / "gui";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!write_infoview_tabs(dir) || !write_view_tabs(dir) || !write_preview_strip(dir) || !write_markers(dir)) {
    fprintf(stderr, "gen_gui_screen: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
