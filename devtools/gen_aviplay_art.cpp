// Build-time program: the clip player's panel pictures and its packed clip
// list, into the output folder given as the first argument:
//   vexaline/gui/aviplay/buttons.tga  ten 11 x 11 transport buttons at
//       x = 0, 14, 28, 39, 50, 64, 78, 92, 106, 117, four strips 11 rows apart
//       (normal, lit, hovered, hovered and lit);
//   vexaline/gui/aviplay/banks.tga    the digits 0..9 as 11 x 11 buttons at
//       x = 0, 11, ... 99 with the same four strips;
//   vexaline/gui/aviplay/icons.tga    range end marker (0, 0) 6 x 19, range
//       start marker (10, 0) 6 x 19, playhead (20, 0) 9 x 16;
//   vexaline/gui/aviplay/info.tga     sound (0, 0) 9 x 9, previous (9, 0)
//       5 x 9, next (13, 0) 5 x 9, group (18, 1) 6 x 7;
//   vexaline/gui/aviplay/corrupt.tga  36 x 27 thumbnail of a clip that failed;
//   aviplay/list.txt                  the clip list of the loose demo clips.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "picture/tga.h"

namespace {

struct canvas {
  int w, h;
  std::vector<uint32_t> px;
  canvas(int width, int height, uint32_t fill = 0xFF000000u)
      : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}
  void set(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y) * w + x] = c;
  }
  void box(int x, int y, int bw, int bh, uint32_t c) {
    for (int j = 0; j < bh; ++j)
      for (int i = 0; i < bw; ++i) set(x + i, y + j, c);
  }
};

// 5 x 7 masks, one string per row, '#' set.
using glyph = const char* [7];

const glyph transport_glyphs[10] = {
    {"...#..#", "..##.##", ".######", "#######", ".######", "..##.##", "...#..#"},  // fast backward
    {"#..#...", "##.##..", "######.", "#######", "######.", "##.##..", "#..#..."},  // fast forward
    {"....#..", "...##..", "..###..", ".####..", "..###..", "...##..", "....#.."},  // play backward
    {"..#....", "..##...", "..###..", "..####.", "..###..", "..##...", "..#...."},  // play forward
    {".##.##.", ".##.##.", ".##.##.", ".##.##.", ".##.##.", ".##.##.", ".##.##."},  // pause
    {"#...#..", "#..##..", "#.###..", "####...", "#.###..", "#..##..", "#...#.."},  // step back
    {"..#...#", "..##..#", "..###.#", "...####", "..###.#", "..##..#", "..#...#"},  // step forward
    {".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."},  // stop
    {"###....", "#......", "#......", "#......", "#......", "#......", "###...."},  // mark in
    {"....###", "......#", "......#", "......#", "......#", "......#", "....###"},  // mark out
};

const char* const digits[10][5] = {
    {"###", "#.#", "#.#", "#.#", "###"}, {".#.", "##.", ".#.", ".#.", "###"}, {"###", "..#", "###", "#..", "###"},
    {"###", "..#", "###", "..#", "###"}, {"#.#", "#.#", "###", "..#", "..#"}, {"###", "#..", "###", "..#", "###"},
    {"###", "#..", "###", "#.#", "###"}, {"###", "..#", ".#.", ".#.", ".#."}, {"###", "#.#", "###", "#.#", "###"},
    {"###", "#.#", "###", "..#", "###"},
};

// The four looks of a button: background and ink.
const uint32_t look_paper[4] = {0xFF202020u, 0xFF202020u, 0xFF505050u, 0xFF505050u};
const uint32_t look_ink[4] = {0xFF909090u, 0xFFFFD040u, 0xFFE0E0E0u, 0xFFFFE080u};

void button_face(canvas& c, int x, int strip, int look) {
  const int y = strip * 11;
  c.box(x, y, 11, 11, look_paper[look]);
  for (int i = 0; i < 11; ++i) {
    c.set(x + i, y, 0xFF000000u);
    c.set(x + i, y + 10, 0xFF000000u);
    c.set(x, y + i, 0xFF000000u);
    c.set(x + 10, y + i, 0xFF000000u);
  }
}

bool save(const std::filesystem::path& path, const canvas& c) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  return tga_write(path.c_str(), c.px.data(), c.w, c.h, 2, 0) == 0;
}

canvas buttons() {
  const int xs[10] = {0, 14, 28, 39, 50, 64, 78, 92, 106, 117};
  canvas c(128, 44);
  for (int look = 0; look < 4; ++look)
    for (int b = 0; b < 10; ++b) {
      button_face(c, xs[b], look, look);
      for (int r = 0; r < 7; ++r)
        for (int k = 0; k < 7; ++k)
          if (transport_glyphs[b][r][k] == '#') c.set(xs[b] + 2 + k, look * 11 + 2 + r, look_ink[look]);
    }
  return c;
}

canvas banks() {
  canvas c(110, 44);
  for (int look = 0; look < 4; ++look)
    for (int d = 0; d < 10; ++d) {
      button_face(c, 11 * d, look, look);
      for (int r = 0; r < 5; ++r)
        for (int k = 0; k < 3; ++k)
          if (digits[d][r][k] == '#') c.set(11 * d + 4 + k, look * 11 + 3 + r, look_ink[look]);
    }
  return c;
}

canvas icons() {
  canvas c(29, 19, 0xFF000000u);
  const uint32_t marker = 0xFFE0E0E0u, head = 0xFFFF4040u;
  // Range end: a bar at the left with a foot pointing right; range start the mirror.
  c.box(0, 0, 1, 19, marker);
  c.box(0, 14, 6, 5, marker);
  c.box(15, 0, 1, 19, marker);
  c.box(10, 14, 6, 5, marker);
  // Playhead: a line with a triangular cap.
  c.box(24, 0, 1, 16, head);
  for (int r = 0; r < 4; ++r) c.box(20 + r, r, 9 - 2 * r, 1, head);
  return c;
}

canvas info() {
  canvas c(24, 9, 0xFF000000u);
  const uint32_t ink = 0xFFFFFFFFu;
  // Sound: a note.
  c.box(5, 0, 1, 7, ink);
  c.box(5, 0, 3, 1, ink);
  c.box(2, 5, 4, 3, ink);
  // Previous: an arrow to the left; next: to the right.
  for (int r = 0; r < 5; ++r) {
    c.set(9 + (r < 3 ? 2 - r : r - 2), 2 + r, ink);
    c.set(15 + (r < 3 ? r : 4 - r), 2 + r, ink);
  }
  c.box(10, 4, 4, 1, ink);
  c.box(13, 4, 3, 1, ink);
  // Group: three dots.
  c.box(18, 1, 2, 2, ink);
  c.box(22, 1, 2, 2, ink);
  c.box(20, 5, 2, 2, ink);
  return c;
}

canvas corrupt() {
  canvas c(36, 27, 0xFF301010u);
  for (int i = 0; i < 27; ++i) {
    const int x = i * 35 / 26;
    c.box(x, i, 2, 1, 0xFFFF3030u);
    c.box(35 - x - 1, i, 2, 1, 0xFFFF3030u);
  }
  return c;
}

// The packed clip list: the loose demo clips of dat/aviplay/ (made by the
// make_clips tool) in banks 0 and 1, showing every kind of line.
const char* const list_text =
    "# vexaline clip list: bank key file options\n"
    "; lines starting with # or ; are comments\n"
    "/*\n"
    "0 z disabled.avi\n"
    "*/\n"
    "0 q clip320.avi name=mjpeg320 group=demo next=mjpeg960\n"
    "0 w clip960.avi name=mjpeg960 group=demo pingpong\n"
    "0 e clip1280.avi name=mpeg4 noloop start_time=00:00:01.000\n"
    "0 r fields720.avi name=fields deinterlace even_field\n"
    "0 t raw160.avi name=raw group=demo prev=mjpeg320\n"
    "into_bank=1\n"
    "_ _ clip320.avi name=auto320\n"
    "_ _ clip960.avi name=auto960\n"
    "bank_free=2\n"
    "_ _ *.avi\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const std::filesystem::path gui = root / "vexaline" / "gui" / "aviplay";
  bool ok = save(gui / "buttons.tga", buttons()) && save(gui / "banks.tga", banks()) &&
            save(gui / "icons.tga", icons()) && save(gui / "info.tga", info()) &&
            save(gui / "corrupt.tga", corrupt());
  std::error_code ec;
  std::filesystem::create_directories(root / "aviplay", ec);
  std::ofstream(root / "aviplay" / "list.txt", std::ios::binary) << list_text;
  ok = ok && std::filesystem::exists(root / "aviplay" / "list.txt");
  if (!ok) {
    fprintf(stderr, "gen_aviplay_art: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
