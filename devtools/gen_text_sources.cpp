// Build-time program: writes the data of the text and show sources into the
// output folder given as the first argument: the about screen's text strip,
// logo mesh, picture font and logo picture (vexaline/velmor/), and the event
// file of the instrument show (demos/k42/inst.dat). Everything is our own,
// drawn with DejaVu fonts through FreeType.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "model_writer.h"

namespace {

namespace fs = std::filesystem;

const char* const SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const SANS_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char* const MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

FT_Library ft_lib = nullptr;

bool write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "gen_text_sources: cannot write %s\n", path.c_str());
    return false;
  }
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

// An image in B, G, R, A bytes (or one grey byte), top row first.
struct image {
  int w = 0, h = 0, channels = 4;
  std::vector<uint8_t> px;
  image(int w_, int h_, int ch) : w(w_), h(h_), channels(ch), px(size_t(w_) * h_ * ch, 0) {}
  uint8_t* at(int x, int y) { return &px[(size_t(y) * w + x) * channels]; }
};

// Uncompressed TGA, rows stored bottom row first: 32-bit with alpha or 8-bit grey.
std::vector<uint8_t> tga_bytes(const image& img) {
  std::vector<uint8_t> out(18, 0);
  out[2] = img.channels == 4 ? 2 : 3;
  out[12] = uint8_t(img.w);
  out[13] = uint8_t(img.w >> 8);
  out[14] = uint8_t(img.h);
  out[15] = uint8_t(img.h >> 8);
  out[16] = uint8_t(img.channels * 8);
  out[17] = img.channels == 4 ? 8 : 0;
  for (int y = img.h - 1; y >= 0; --y) {
    const uint8_t* row = &img.px[size_t(y) * img.w * img.channels];
    out.insert(out.end(), row, row + size_t(img.w) * img.channels);
  }
  return out;
}

// Draws text with a font into a 32-bit image, coverage times the colour added
// (saturating) and kept as alpha. Returns the pen's end x.
int draw_text(image& img, const char* font_path, int size, int x, int baseline, const char* text, const uint8_t rgb[3],
              bool mono = false) {
  FT_Face face = nullptr;
  if (FT_New_Face(ft_lib, font_path, 0, &face)) return x;
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
  for (const char* p = text; *p; ++p) {
    FT_UInt index = FT_Get_Char_Index(face, FT_ULong(uint8_t(*p)));
    FT_Int32 flags = mono ? (FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) : FT_LOAD_RENDER;
    if (FT_Load_Glyph(face, index, flags)) continue;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    for (unsigned r = 0; r < bm.rows; r++)
      for (unsigned c = 0; c < bm.width; c++) {
        int v = mono ? ((bm.buffer[r * unsigned(bm.pitch) + (c >> 3)] & (0x80 >> (c & 7))) ? 255 : 0)
                     : bm.buffer[r * unsigned(bm.pitch) + c];
        int px = x + g->bitmap_left + int(c), py = baseline - g->bitmap_top + int(r);
        if (v == 0 || px < 0 || py < 0 || px >= img.w || py >= img.h) continue;
        uint8_t* d = img.at(px, py);
        if (img.channels == 1) {
          d[0] = uint8_t(std::max<int>(d[0], v));
          continue;
        }
        for (int k = 0; k < 3; k++) d[2 - k] = uint8_t(std::min(255, d[2 - k] + rgb[k] * v / 255));
        d[3] = uint8_t(std::max<int>(d[3], v));
      }
    x += int(g->advance.x >> 6);
  }
  FT_Done_Face(face);
  return x;
}

// ---- about screen ---------------------------------------------------------

// 256 x 256 strip of our text, scrolled over the logo.
bool velmor_strip(const fs::path& dir) {
  image img(256, 256, 4);
  for (int y = 0; y < 256; y++)
    for (int x = 0; x < 256; x++) {
      uint8_t* d = img.at(x, y);
      d[0] = uint8_t(40 + (y & 63));
      d[1] = uint8_t(10 + x / 8);
      d[2] = uint8_t(20 + y / 4);
      d[3] = 255;
    }
  const char* words[] = {"VEXALINE", "live", "visuals", "mix", "VELMOR", "frames", "faders", "light"};
  const uint8_t colours[4][3] = {{255, 230, 120}, {120, 220, 255}, {255, 255, 255}, {255, 120, 60}};
  for (int i = 0; i < 16; i++)
    draw_text(img, i % 2 ? SANS : SANS_BOLD, 20, 4 + (i * 37) % 60, 20 + i * 16, words[i % 8], colours[i % 4]);
  for (int y = 0; y < 256; y++) img.at(0, y)[3] = 255;
  return write_bytes(dir / "txt3.tga", tga_bytes(img));
}

void add_box(model_writer::mesh& m, float cx, float cy, float w, float h, float d, float angle, float extent) {
  using model_writer::vertex;
  const float c = std::cos(angle), s = std::sin(angle);
  uint16_t base = uint16_t(m.vertices.size());
  for (int k = 0; k < 8; k++) {
    float lx = (k & 1 ? 0.5f : -0.5f) * w, ly = (k & 2 ? 0.5f : -0.5f) * h, z = (k & 4 ? 0.5f : -0.5f) * d;
    float x = cx + lx * c - ly * s, y = cy + lx * s + ly * c;
    m.vertices.push_back(vertex{x, y, z, (x / extent + 1) / 2, (y / extent + 1) / 2});
  }
  static const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto& q : quads) {
    m.faces.push_back({uint16_t(base + q[0]), uint16_t(base + q[1]), uint16_t(base + q[2])});
    m.faces.push_back({uint16_t(base + q[0]), uint16_t(base + q[2]), uint16_t(base + q[3])});
  }
}

// Our logo: a "V" of two bars inside a ring of blocks.
bool velmor_model(const fs::path& dir) {
  model_writer::mesh m{"velmor", {}, {}};
  const float extent = 12.0f;
  add_box(m, -2.3f, 0.0f, 2.0f, 11.0f, 2.0f, 0.38f, extent);
  add_box(m, 2.3f, 0.0f, 2.0f, 11.0f, 2.0f, -0.38f, extent);
  for (int i = 0; i < 12; i++) {
    float a = float(i) * 0.5235988f;
    add_box(m, 9.0f * std::cos(a), 9.0f * std::sin(a), 3.5f, 1.3f, 1.5f, a + 1.5707964f, extent);
  }
  return write_bytes(dir / "velmor.3d", model_writer::write_3d({m}));
}

// Picture font from DejaVu Sans Mono: characters 32..126 side by side, each
// cell followed by a separator column of 127, and a separator row below.
bool velmor_font(const fs::path& dir) {
  const int gh = 12, cell = 7;
  image img(95 * (cell + 1), gh + 1, 1);
  for (int i = 0; i < 95; i++) {
    int x0 = i * (cell + 1);
    char text[2] = {char(32 + i), 0};
    image glyph(cell, gh, 1);
    draw_text(glyph, MONO, gh, 0, gh - 3, text, nullptr, true);
    for (int y = 0; y < gh; y++)
      for (int x = 0; x < cell; x++) *img.at(x0 + x, y) = glyph.at(x, y)[0] ? 255 : 0;
    for (int y = 0; y <= gh; y++) *img.at(x0 + cell, y) = 127;
  }
  for (int x = 0; x < img.w; x++) *img.at(x, gh) = 127;
  return write_bytes(dir / "fontterminal12.tga", tga_bytes(img));
}

// Our wordmark, added over the about text: drawn at (58, 7), its ink sits in
// the rows the text leaves empty (canvas rows 160 to 215).
bool velmor_logo(const fs::path& dir) {
  image img(200, 212, 4);
  const uint8_t rgb[3] = {90, 140, 255};
  draw_text(img, SANS_BOLD, 30, 4, 192, "vexaline", rgb);
  for (int x = 4; x < 170; x++) {
    uint8_t* d = img.at(x, 200);
    d[0] = 160;
    d[1] = 60;
    d[2] = 30;
    d[3] = 255;
  }
  return write_bytes(dir / "vexa_logo.tga", tga_bytes(img));
}

// ---- k42 show -------------------------------------------------------------

// Our own show: 11,677 records over four minutes, a beat of 500 ms split into
// sections; every section plays its own set of instruments, and a few records
// address slots without an effect.
bool k42_events(const fs::path& dir) {
  constexpr int count = 11677;
  constexpr int span_ms = 240000;
  static const int sections[8][6] = {
      {1, 5, 13, 0, -1, -1}, {1, 3, 5, 6, 13, -1}, {2, 3, 9, 10, 4, -1}, {7, 8, 12, 13, 1, -1},
      {2, 5, 6, 9, 10, 11},  {3, 7, 8, 12, 1, 20},  {1, 2, 3, 5, 6, 9},   {7, 8, 10, 12, 13, 2},
  };
  std::vector<uint8_t> out;
  out.reserve(size_t(count) * 24);
  uint32_t seed = 4242;
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 16) % uint32_t(n));
  };
  auto put = [&out](int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
  };
  for (int i = 0; i < count; ++i) {
    const int32_t time = int32_t(int64_t(i) * span_ms / count);
    const int section = time / (span_ms / 8);
    const int* set = sections[section];
    int pick = next(6);
    while (set[pick] < 0) pick = next(6);
    const int slot = set[pick];
    // The last records of a section switch its looping instruments off.
    const bool end = (time % (span_ms / 8)) > (span_ms / 8) - 400;
    put(time);
    put(slot);
    put(end ? 0 : 1);
    put(end ? 0 : 1);
    put(next(96));
    put(slot == 7 ? 40 + next(72) : slot == 12 ? 8 + next(40) : next(16));
  }
  return write_bytes(dir / "inst.dat", out);
}

// ---- banner, typer --------------------------------------------------------

bool copy_file(const char* from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) fprintf(stderr, "gen_text_sources: cannot copy %s\n", from);
  return !ec;
}

std::vector<uint8_t> text_bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// UTF-16 little-endian with a byte-order mark, from ASCII text.
std::vector<uint8_t> utf16_bytes(const std::string& s) {
  std::vector<uint8_t> out = {0xFF, 0xFE};
  for (char c : s) {
    out.push_back(uint8_t(c));
    out.push_back(0);
  }
  return out;
}

bool banner_data(const fs::path& dir) {
  const std::string list =
      "# banner list: key, text file in this folder, then options\n"
      "a hello.txt name=hello font=dejavusans.ttf size=48\n"
      "\n"
      "b night.txt name=night font=dejavuserif.ttf size=40 spacing=1.0 shift=1.3\n"
      "c wide.txt name=wide font=dejavusans-bold.ttf size=36 unicode\n";
  return write_bytes(dir / "list.txt", text_bytes(list)) &&
         write_bytes(dir / "hello.txt", text_bytes("hello, night\nthe lights are on")) &&
         write_bytes(dir / "night.txt", text_bytes("slow colours\nfall through the frame\nand rise again")) &&
         write_bytes(dir / "wide.txt", utf16_bytes("wide letters, two bytes each")) &&
         copy_file(SANS, dir / "dejavusans.ttf") &&
         copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", dir / "dejavuserif.ttf") &&
         copy_file(SANS_BOLD, dir / "dejavusans-bold.ttf");
}

// ---- poems ------------------------------------------------------------------

// Three of our own short poems, UTF-16 little-endian with a byte-order mark,
// each ending in a line break; the fonts they name are DejaVu copies.
bool poem_data(const fs::path& root) {
  const fs::path dir = root / "poemviz";
  const std::string list =
      "# poem list: key, poem file in this folder, then options\n"
      "a night.txt name=night font=dejavusans.ttf size=48 unicode\n"
      "b sea.txt name=sea font=dejavuserif.ttf size=40\n"
      "c city.txt name=city font=dejavusans-bold.ttf size=36 spacing=1.2\n";
  const char* night =
      "The night comes down in slow blue steps. Lamps open one by one, and every window keeps a small "
      "warm secret. Above the roofs the stars are counting. Nobody answers them, and still they count.\n";
  const char* sea =
      "Grey water folds and unfolds. The sea writes a long line and wipes it out again! What did it say? "
      "Only the gulls read it, and they do not tell.\n";
  const char* city =
      "Trains hum under the street, lights blink in time, and the city breathes through a thousand doors. "
      "Stay a while. Listen. The walls are singing.\n";
  return write_bytes(dir / "list.txt", text_bytes(list)) && write_bytes(dir / "night.txt", utf16_bytes(night)) &&
         write_bytes(dir / "sea.txt", utf16_bytes(sea)) && write_bytes(dir / "city.txt", utf16_bytes(city)) &&
         copy_file(SANS, root / "fonts" / "dejavusans.ttf") &&
         copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", root / "fonts" / "dejavuserif.ttf") &&
         copy_file(SANS_BOLD, root / "fonts" / "dejavusans-bold.ttf");
}

// ---- picture landscape ----------------------------------------------------

struct layer_art {
  const char* file;
  int w, h;
};

uint32_t hash2(int x, int y) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// A ridge line across the width: the sum of a few sines, periodic in w so
// the three tiles meet.
int ridge(int x, int w, int base, int amp, int seed) {
  double y = base;
  for (int k = 1; k <= 4; ++k)
    y += amp / double(k) * std::sin(6.283185307 * (k + seed) * x / w + seed * 1.7 + k);
  return int(y);
}

bool landscape(const fs::path& dir) {
  bool ok = true;
  // Sky: a deep blue gradient, opaque, tall enough for its 400-pixel rise.
  {
    image img(1900, 1840, 4);
    for (int y = 0; y < img.h; y++)
      for (int x = 0; x < img.w; x++) {
        uint8_t* d = img.at(x, y);
        d[0] = uint8_t(60 + y * 120 / img.h);
        d[1] = uint8_t(10 + y * 50 / img.h);
        d[2] = uint8_t(5 + y * 30 / img.h);
        d[3] = 255;
      }
    ok = ok && write_bytes(dir / "00-obloha.tga", tga_bytes(img));
  }
  // Stars: scattered points over transparency.
  {
    image img(1900, 1080, 4);
    for (int y = 0; y < img.h; y++)
      for (int x = 0; x < img.w; x++)
        if (hash2(x, y) % 900 == 0) {
          uint8_t* d = img.at(x, y);
          d[0] = d[1] = d[2] = uint8_t(160 + hash2(y, x) % 96);
          d[3] = 255;
        }
    ok = ok && write_bytes(dir / "01-stars.tga", tga_bytes(img));
  }
  // Moon: one pale disc with a soft rim.
  {
    image img(1900, 1080, 4);
    const int cx = 1400, cy = 520, r = 70;
    for (int y = cy - r - 4; y <= cy + r + 4; y++)
      for (int x = cx - r - 4; x <= cx + r + 4; x++) {
        double d = std::sqrt(double((x - cx) * (x - cx) + (y - cy) * (y - cy)));
        if (d > r + 3) continue;
        uint8_t* p = img.at(x, y);
        p[0] = 200;
        p[1] = 235;
        p[2] = 245;
        p[3] = uint8_t(d < r ? 255 : 255 * (r + 3 - d) / 3);
      }
    ok = ok && write_bytes(dir / "02-mesiac.tga", tga_bytes(img));
  }
  // Mountains, village and rock: silhouettes, opaque below their ridge.
  const struct {
    const char* file;
    int w, h, base, amp, seed;
    uint8_t b, g, r;
  } hills[3] = {
      {"03-hory.tga", 1900, 1500, 1080, 160, 1, 70, 40, 30},
      {"04-dedina.tga", 1900, 1520, 1320, 40, 3, 30, 22, 18},
      {"05-skala.tga", 2300, 1480, 1380, 90, 5, 12, 10, 10},
  };
  for (const auto& hl : hills) {
    image img(hl.w, hl.h, 4);
    for (int x = 0; x < hl.w; x++) {
      int top = ridge(x, hl.w, hl.base, hl.amp, hl.seed);
      // The village stands as blocks of houses along its ridge.
      if (hl.seed == 3 && (x / 37) % 3 != 0) top -= 30 + int(hash2(x / 37, 7) % 50);
      for (int y = std::max(0, top); y < hl.h; y++) {
        uint8_t* d = img.at(x, y);
        d[0] = hl.b;
        d[1] = hl.g;
        d[2] = hl.r;
        d[3] = 255;
        // Lit windows in the village.
        if (hl.seed == 3 && y > top + 8 && y < top + 20 && (x % 37) > 10 && (x % 37) < 16 && hash2(x / 37, 1) % 2) {
          d[0] = 60;
          d[1] = 200;
          d[2] = 255;
        }
      }
    }
    ok = ok && write_bytes(dir / hl.file, tga_bytes(img));
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  if (FT_Init_FreeType(&ft_lib)) {
    fprintf(stderr, "gen_text_sources: FreeType failed\n");
    return 1;
  }
  const fs::path root(argv[1]);
  const fs::path velmor = root / "vexaline" / "velmor";
  bool ok = velmor_strip(velmor) && velmor_model(velmor) && velmor_font(velmor) && velmor_logo(velmor);
  ok = ok && k42_events(root / "demos" / "k42");
  ok = ok && banner_data(root / "banner") && copy_file(SANS, root / "typer" / "default.ttf");
  ok = ok && landscape(root / "ombrell");
  ok = ok && poem_data(root);
  FT_Done_FreeType(ft_lib);
  return ok ? 0 : 1;
}
