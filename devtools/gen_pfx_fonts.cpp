// Build-time program: writes the FONT post-effect's glyph files and their
// list into the output folder given as the first argument,
// vexaline/posteffects/font/. Each file holds 256 one-bit glyphs (most
// significant bit leftmost, glyph width / 8 bytes a row). The "mono" fonts
// carry DejaVu Sans Mono's printable ASCII characters rasterised by FreeType
// in glyphs 32..126 and an ordered-dither density ramp in glyphs 128..255;
// the "ramp" fonts are the density ramp alone over all 256 glyphs, so every
// font's brightness spreads from 0 to 255.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

const char* const MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

struct font_file {
  const char* file;
  const char* size;
  int w, h;
  bool text;  // DejaVu characters in the printable range
};

const font_file FONTS[] = {
    {"mono8.fnt", "8x8", 8, 8, true},        {"mono16.fnt", "16x16", 16, 16, true},
    {"mono816.fnt", "8x16", 8, 16, true},    {"ramp8.fnt", "8x8", 8, 8, false},
    {"ramp16.fnt", "16x16", 16, 16, false},
};

// The 4 x 4 Bayer order, scaled to 0..15.
const int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

struct glyph_sheet {
  int w, h;
  std::vector<uint8_t> bytes;
  glyph_sheet(int w_, int h_) : w(w_), h(h_), bytes(size_t(256) * (w_ / 8) * h_, 0) {}
  void set(int glyph, int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    bytes[size_t(glyph) * (w / 8) * h + size_t(y) * (w / 8) + x / 8] |= uint8_t(0x80 >> (x & 7));
  }
};

// Ink where the dither threshold lies below the density 0..1.
void draw_ramp(glyph_sheet& s, int glyph, double density) {
  for (int y = 0; y < s.h; y++)
    for (int x = 0; x < s.w; x++)
      if ((BAYER[y & 3][x & 3] + 0.5) / 16.0 < density) s.set(glyph, x, y);
}

bool draw_text(glyph_sheet& s, FT_Face face, int glyph) {
  if (FT_Set_Pixel_Sizes(face, 0, s.h)) return false;
  const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(glyph));
  if (!index || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME)) return false;
  const FT_GlyphSlot g = face->glyph;
  const FT_Bitmap& bm = g->bitmap;
  const int baseline = s.h * 13 / 16;
  const int left = (s.w - int(bm.width)) / 2;
  const int top = baseline - g->bitmap_top;
  for (unsigned y = 0; y < bm.rows; y++)
    for (unsigned x = 0; x < bm.width; x++)
      if (bm.buffer[y * unsigned(bm.pitch) + (x >> 3)] & (0x80 >> (x & 7))) s.set(glyph, left + int(x), top + int(y));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "vexaline" / "posteffects" / "font";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, MONO, 0, &face)) {
    fprintf(stderr, "gen_pfx_fonts: cannot open %s\n", MONO);
    return 1;
  }
  FILE* list = fopen((dir / "list.txt").c_str(), "wb");
  if (!list) {
    fprintf(stderr, "gen_pfx_fonts: cannot write list.txt\n");
    return 1;
  }
  for (const font_file& f : FONTS) {
    glyph_sheet sheet(f.w, f.h);
    for (int i = 0; i < 256; i++) {
      if (!f.text)
        draw_ramp(sheet, i, i / 255.0);
      else if (i >= 128)
        draw_ramp(sheet, i, (i - 128) / 127.0);
      else if (i > 32 && i < 127)
        draw_text(sheet, face, i);
    }
    FILE* out = fopen((dir / f.file).c_str(), "wb");
    if (!out || fwrite(sheet.bytes.data(), 1, sheet.bytes.size(), out) != sheet.bytes.size()) {
      fprintf(stderr, "gen_pfx_fonts: cannot write %s\n", f.file);
      return 1;
    }
    fclose(out);
    fprintf(list, "%s %s\n", f.file, f.size);
  }
  fprintf(list, "; glyph file in this folder, then its size: 8x8, 16x16 or 8x16\n");
  fclose(list);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return 0;
}
