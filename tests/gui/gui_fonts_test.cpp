/*
 * Checks the GUI fonts: measuring text, printing into 8-bit pictures, drawing into a 32-bit frame,
 * and the compiled-in font data. Layout is mostly tested by printing the same text in two ways and
 * comparing the pictures byte for byte. The frame functions take their size and colour from
 * globals, which a fixture sets up and puts back.
 */
#include "draw/gui_fonts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/frames.h"
#include "gui_test_support.h"
#include "picture/picture.h"

namespace {

// An 8-bit picture that frees its pixels when it goes out of scope. It must not be copied, since
// both copies would free the same pixels. Comparing two with same() requires equal sizes.
struct pic8 {
  picture p{};
  pic8(int w, int h) { picture_alloc8(&p, w, h); }
  ~pic8() { picture_free(&p); }
  uint8_t at(int x, int y) const { return p.pixels[y * p.width + x]; }
  bool same(const pic8& o) const { return memcmp(p.pixels, o.p.pixels, size_t(p.width) * p.height) == 0; }
  int columns_used(int x0, int x1) const {
    int n = 0;
    for (int x = x0; x <= x1; x++)
      for (int y = 0; y < p.height; y++)
        if (at(x, y)) {
          n++;
          break;
        }
    return n;
  }
};

struct size_case {
  uint8_t font;
  const char* text;
  int w, h;
};

TEST(GuiFonts, TextSizeFollowsWidthsAndLines) {
  // Width is that of the widest line and height counts lines: H and i advance 5 + 2 = 7 in font 0.
  // An empty text is still one line high, and a trailing newline adds another.
  const size_case cases[] = {
      {0, "", 0, 6}, {1, "", 0, 6}, {0, "Hi", 7, 6}, {0, "Hi\nHi", 7, 12}, {0, "Hi\n", 7, 12},
      {1, "abc", 18, 6}, {3, "AB", 32, 16}, {5, "x", 8, 14},
  };
  for (const size_case& c : cases) {
    int w = -1, h = -1;
    font_text_size(&w, &h, c.font, "%s", c.text);
    EXPECT_EQ(w, c.w) << int(c.font) << " '" << c.text << "'";
    EXPECT_EQ(h, c.h) << int(c.font) << " '" << c.text << "'";
  }
}

TEST(GuiFonts, WidthTableOfTheProportionalFont) {
  // One digit per glyph, 16 to a row from code 32 on: A is code 65 = 32 + 16 * 2 + 1, so its
  // advance is row 2, digit 1, which is 5.
  const char* rows[6] = {"4246666233663526", "5455455555234544", "6555555554555655",
                         "5555655656536367", "4555554552442655", "5555455655532356"};
  for (int r = 0; r < 6; r++)
    for (int k = 0; k < 16; k++)
      EXPECT_EQ(font_glyph_advance(0, uint8_t(32 + 16 * r + k)), rows[r][k] - '0') << 32 + 16 * r + k;
  for (int code : {1, 2, 3, 4}) EXPECT_EQ(font_glyph_advance(0, uint8_t(code)), 6);
  EXPECT_EQ(font_glyph_advance(0, 7), 1);
  EXPECT_EQ(font_glyph_advance(0, 5), 0);
}

TEST(GuiFonts, OutOfRangeCodesAndFonts) {
  EXPECT_EQ(font_glyph_advance(0, 200), 0) << "the proportional font advances 0 past its range";
  EXPECT_EQ(font_glyph_advance(1, 10), 6) << "a fixed font still advances";
  EXPECT_EQ(font_glyph_advance(6, 'a'), 0);
  pic8 a(40, 20);
  font_printf(&a.p, 255, 0, 0, 9, "abc");
  font_printf(&a.p, 255, 0, 0, 1, "%c", 200);
  EXPECT_EQ(a.columns_used(0, 39), 0);
}

TEST(GuiFonts, NewlineReturnsToTheStartColumn) {
  pic8 a(40, 40), b(40, 40);
  font_printf(&a.p, 255, 10, 20, 1, "ab\ncd");
  font_printf(&b.p, 255, 10, 20, 1, "ab");
  font_printf(&b.p, 255, 10, 26, 1, "c");
  font_printf(&b.p, 255, 16, 26, 1, "d");
  EXPECT_TRUE(a.same(b));
}

TEST(GuiFonts, GlyphsThatDoNotFitWholeAreSkipped) {
  // Glyphs are 6 wide: from 13, a takes columns 13 to 18 and b 19 to 24. The picture ends at
  // column 29, so c is left out whole and not cut.
  pic8 a(30, 6), b(30, 6);
  font_printf(&a.p, 255, 13, 0, 1, "abc");
  font_printf(&b.p, 255, 13, 0, 1, "ab");
  EXPECT_TRUE(a.same(b)) << "c would need columns 25 to 30";
  pic8 c(30, 6);
  font_printf(&c.p, 255, 12, 0, 1, "abc");
  EXPECT_GT(c.columns_used(24, 29), 0) << "started at 12 all three fit";
}

TEST(GuiFonts, NegativePenSkipsOnlyTheGlyphsLeftOfZero) {
  pic8 a(30, 6), b(30, 6);
  font_printf(&a.p, 255, -3, 0, 1, "ab");
  font_printf(&b.p, 255, 3, 0, 1, "b");
  EXPECT_TRUE(a.same(b));
}

TEST(GuiFonts, TextIsCutAfter255Characters) {
  const std::string text(300, 'a');
  int w = 0, h = 0;
  font_text_size(&w, &h, 1, "%s", text.c_str());
  EXPECT_EQ(w, 255 * 6);
  // 300 characters would need 1800 columns, so at 2000 wide it is the length limit that cuts the
  // text, not the picture's edge.
  pic8 a(2000, 6), b(2000, 6);
  font_printf(&a.p, 255, 0, 0, 1, "%s", text.c_str());
  font_printf(&b.p, 255, 0, 0, 1, "%s", text.substr(0, 255).c_str());
  EXPECT_TRUE(a.same(b));
}

class FontFrameTest : public ::testing::Test {
 protected:
  int32_t saved_w = 0, saved_h = 0;
  std::vector<uint32_t> frame;
  void SetUp() override {
    saved_w = frame_width;
    saved_h = frame_height;
    frame_width = 40;
    frame_height = 32;
    // The 64 words past the frame stay 0 unless drawing runs over its end.
    frame.assign(40 * 32 + 64, 0);
  }
  void TearDown() override {
    frame_width = saved_w;
    frame_height = saved_h;
    font_colour = 0x00FFFFFF;
  }
};

TEST_F(FontFrameTest, DoubleSizeFullBlockFills16By28) {
  font_draw_glyph(frame.data(), 0, 0, 5, 219, 0x123456);
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 40; x++) EXPECT_EQ(frame[y * 40 + x], (x < 16 && y < 28) ? 0x123456u : 0u) << x << "," << y;
}

TEST_F(FontFrameTest, FrameTextUsesFontColourAndClipsAtTheEdge) {
  font_colour = 0x000000FF;
  // At (36, 28) just 4 columns and 4 rows of the 40 x 32 frame remain, so the first letter must be
  // drawn in part. Frame text is clipped by pixel, unlike text printed into a picture.
  font_draw_glyph_b(frame.data(), 36, 28, 1, "MMM");
  int blue = 0;
  for (int i = 0; i < 40 * 32; i++) {
    EXPECT_TRUE(frame[i] == 0 || frame[i] == 0xFFu);
    blue += frame[i] == 0xFFu;
  }
  EXPECT_GT(blue, 0);
  for (int i = 40 * 32; i < int(frame.size()); i++) EXPECT_EQ(frame[i], 0u);
}

TEST(GuiFonts, GoldenSheetOfEachFont) {
  for (int f = 0; f < GUI_FONT_COUNT; f++) {
    const gui_font& font = gui_fonts[f];
    // One spare column and row keep neighbouring glyphs apart on the 16 x 16 sheet.
    const int cw = font.fixed_width + 1, ch = font.height + 1;
    picture p{};
    ASSERT_TRUE(picture_alloc32(&p, 16 * cw, 16 * ch));
    for (int code = 0; code < 256; code++)
      font_draw_glyph_c(&p, 0x00FFFFFF, uint16_t((code % 16) * cw), uint16_t((code / 16) * ch), uint8_t(code), uint8_t(f));
    expect_golden("font" + std::to_string(f), p.width, p.height, reinterpret_cast<uint32_t*>(p.pixels), p.width);
    picture_free(&p);
  }
}

}  // namespace

namespace {

// Returns an empty string when the file cannot be opened. The caller therefore checks that the
// generated text is not empty, or two failed reads would compare as equal.
std::string read_file(const std::string& path) {
  std::string s;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}

// The compiled-in fonts are what our generator makes.
TEST(GuiFonts, CompiledFontsMatchTheGenerator) {
  const std::string out = std::string(VEXALINE_BINARY_DIR) + "/gui_fonts_check.cpp";
  const std::string cmd = std::string(VEXALINE_BINARY_DIR) + "/gen_gui_fonts --cpp " + out;
  ASSERT_EQ(system(cmd.c_str()), 0);
  const std::string made = read_file(out);
  EXPECT_FALSE(made.empty());
  // Compared as a plain bool, so a mismatch prints the hint below and not the contents of both
  // files.
  EXPECT_TRUE(made == read_file(std::string(VEXALINE_SOURCE_DIR) + "/src/draw/gui_fonts_data.cpp"))
      << "run gen_gui_fonts --cpp src/draw/gui_fonts_data.cpp";
  remove(out.c_str());
}

}  // namespace
