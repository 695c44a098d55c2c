/*
 * Renders text through FreeType into one-byte-per-pixel pictures and checks their size, ink, error
 * reports and behaviour across threads. The fixture copies DejaVu Sans to dat/fonts and starts the
 * renderer before a test, and its TearDown stops it again. The render helper covers the common
 * call, while tests that need raw bytes, a length of -1 or the keep flag call ft_render_text
 * directly. The last test has no fixture, so it opens the build's pack and starts and stops the
 * renderer itself.
 */
#include "picture/truetype_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/data_pack.h"
#include "core/data_test_folder.h"
#include "core/pack_writer.h"
#include "picture_fixtures.h"

namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/";

class TrueType : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    // GTEST_SKIP returns from SetUp but TearDown still runs, so ft_shutdown is then called with no
    // ft_init before it.
    if (!std::filesystem::exists(std::string(kDejaVu) + "DejaVuSans.ttf")) GTEST_SKIP() << "DejaVu fonts missing";
    std::filesystem::create_directories("dat/fonts");
    std::filesystem::copy_file(std::string(kDejaVu) + "DejaVuSans.ttf", "dat/fonts/sans.ttf");
    ft_init();
  }
  void TearDown() override {
    ft_shutdown();  // every test starts with an empty font cache
    DataFolderTest::TearDown();
  }
  // Renders with margins 0, advance factor f and line factor l.
  int render(const std::string& text, picture* pic, uint8_t size = 20, float f = 1.0f, float l = 1.0f, int mx = 0,
             int my = 0, uint8_t wide = 0, const char* font = "fonts\\sans.ttf") {
    return ft_render_text(text.data(), wide, static_cast<int>(text.size()), font, size, f, l, pic, mx, my, 0);
  }
};

// Width is the advances plus 2 * mx, taken up to the next multiple of 4 even when it already is
// one. Height is 1, plus size * line factor for each break, plus 2 * size for the last line, plus
// 2 * my.
TEST_F(TrueType, PictureSizesFollowAdvancesMarginsAndLines) {
  // An advance factor of 0.01 makes every glyph advance exactly one pixel.
  struct sized {
    const char* what;
    // Two carriage returns are needed to show that they do not advance: "a\r\rb" counted as 4
    // advances would be 8 wide, while the two letters alone give 4.
    std::string text;
    uint8_t size;
    float line;
    int mx, my;
    // With no text and margins 6 and 3, the width goes from 12 to 16 and the height is 1 + 40 + 6
    // = 47. Two lines at size 30 and factor 1.3 give 1 + 39 + 60 = 100.
    int w, h;
  } table[] = {
      {"empty", "", 20, 1.0f, 0, 0, 4, 1 + 40},
      {"empty with margins", "", 20, 1.0f, 6, 3, 16, 1 + 40 + 6},
      {"advances 8", "abcdefgh", 20, 1.0f, 0, 0, 12, 41},
      {"advances 9", "abcdefghi", 20, 1.0f, 0, 0, 12, 41},
      {"margin adds twice", "x", 20, 1.0f, 4, 0, 12, 41},
      {"line factor 1.3 at size 30", "a\nb", 30, 1.3f, 0, 0, 4, 1 + 39 + 60},
      {"line factor 1 at size 20", "a\nb", 20, 1.0f, 0, 0, 4, 1 + 20 + 40},
      {"trailing break counts", "ab\n", 20, 1.0f, 0, 0, 4, 1 + 20 + 40},
      {"carriage return adds nothing", "a\r\rb", 20, 1.0f, 0, 0, 4, 41},
  };
  for (const auto& s : table) {
    picture pic{};
    ASSERT_EQ(render(s.text, &pic, s.size, 0.01f, s.line, s.mx, s.my), 0) << s.what;
    EXPECT_EQ(pic.type, 1) << s.what;
    EXPECT_EQ(pic.width, s.w) << s.what;
    EXPECT_EQ(pic.height, s.h) << s.what;
    release(pic);
  }
}

TEST_F(TrueType, GlyphsUseTheFiveGreyLevelsAndSitOnTheBaseline) {
  picture pic{};
  ASSERT_EQ(render("Hxg", &pic, 40), 0);
  // These start values make a blank picture fail: lowest stays at -1 and highest at the picture's
  // height.
  int inked = 0, lowest = -1, highest = pic.height;
  for (int y = 0; y < pic.height; y++)
    for (int x = 0; x < pic.width; x++) {
      uint8_t v = pic.pixels[y * pic.width + x];
      ASSERT_TRUE(v == 0 || v == 64 || v == 128 || v == 192 || v == 255) << int(v);
      if (v) {
        inked++;
        lowest = std::max(lowest, y);
        highest = std::min(highest, y);
      }
    }
  EXPECT_GT(inked, 100);
  // Baseline at row size + 2 margin y = 40: 'H' reaches up to about an em's cap height,
  // the descender of 'g' goes below it.
  EXPECT_GT(lowest, 40);
  // Some ink must lie above row 15, more than 25 pixels over the baseline.
  EXPECT_LT(highest, 40 - 25);
  release(pic);
}

TEST_F(TrueType, TwoByteTextAndLineBreakCodes) {
  auto width_of = [&](const std::vector<uint8_t>& bytes, uint8_t wide, int* height = nullptr) {
    picture pic{};
    // EXPECT is used because ASSERT needs a function returning void, and this lambda returns the
    // width. The byte count is passed explicitly since two-byte text holds zero bytes.
    EXPECT_EQ(ft_render_text(reinterpret_cast<const char*>(bytes.data()), wide, static_cast<int>(bytes.size()),
                             "fonts\\sans.ttf", 20, 1.0f, 1.0f, &pic, 0, 0, 0),
              0);
    int w = pic.width;
    if (height) *height = pic.height;
    release(pic);
    return w;
  };
  int h1 = 0, h2 = 0;
  // Two-byte characters come low byte first, so 'W', 0 is one W and must be as wide as the
  // single-byte form.
  const int ww = width_of({'W', 0, 'W', 0}, 1, &h1);
  EXPECT_EQ(width_of({'W', 'W'}, 0), ww);
  EXPECT_EQ(width_of({'W', 0, 13, 0, 'W', 0}, 1), ww);       // 13, 0 is skipped
  EXPECT_GT(width_of({'W', 0, 13, 1, 'W', 0}, 1), ww);       // 13, 1 is character 269
  width_of({'W', 0, 10, 0, 'W', 0}, 1, &h2);                  // 10, 0 breaks the line
  // One break adds size * line factor, here 20 * 1.
  EXPECT_EQ(h2, h1 + 20);
  width_of({'W', 0, 10, 32, 'W', 0}, 1, &h2);                 // 10, 32 is character 8202
  EXPECT_EQ(h2, h1);
  EXPECT_EQ(width_of({'W', 0, 'W'}, 1), width_of({'W', 0}, 1));  // an odd last byte is no character
}

TEST_F(TrueType, FailuresAreReportedAndLeaveThePicture) {
  picture pic{};
  // A marker value: it must still be 3 after the failed calls below, which shows that they wrote
  // nothing to the picture.
  pic.width = 3;
  logged_.clear();
  EXPECT_EQ(render("abc", &pic, 20, 1.0f, 1.0f, 0, 0, 0, "fonts\\none.ttf"), 1);
  EXPECT_TRUE(logged("!! freetype: can't load fonts\\none.ttf font !!"));
  write_file("dat/fonts/junk.ttf", "not a font");
  EXPECT_EQ(render("abc", &pic, 20, 1.0f, 1.0f, 0, 0, 0, "fonts\\junk.ttf"), 1);
  EXPECT_EQ(render("abc", &pic, 20, 1.0f, 1.0f, -400, 0), 1);  // margins that leave no picture
  EXPECT_EQ(pic.pixels, nullptr);
  EXPECT_EQ(pic.width, 3);
  ft_shutdown();
  // The default font is still on disk, so only the shutdown can make this call fail. TearDown then
  // shuts down a second time.
  EXPECT_EQ(render("abc", &pic), 1);
  EXPECT_TRUE(logged("!! freetype uninitialised !!"));
}

// The links all lead to the same file, so the limit counts font names and not distinct contents.
// The cache is empty at the start because TearDown cleared it after the previous test.
TEST_F(TrueType, ThirtyTwoFontsAreKeptAndTheThirtyThirdFails) {
  for (int i = 0; i < 33; i++)
    std::filesystem::create_symlink(std::filesystem::absolute("dat/fonts/sans.ttf"),
                                    "dat/fonts/f" + std::to_string(i) + ".ttf");
  for (int i = 0; i < 32; i++) {
    picture pic{};
    std::string name = "fonts\\f" + std::to_string(i) + ".ttf";
    ASSERT_EQ(render("a", &pic, 12, 1.0f, 1.0f, 0, 0, 0, name.c_str()), 0) << i;
    release(pic);
  }
  picture pic{};
  EXPECT_EQ(render("a", &pic, 12, 1.0f, 1.0f, 0, 0, 0, "fonts\\f32.ttf"), 1);
  EXPECT_TRUE(logged("!! freetype: can't load fonts\\f32.ttf font !!"));
  // A full cache still serves the fonts it holds, and the failed load pushed none of them out.
  EXPECT_EQ(render("a", &pic, 12, 1.0f, 1.0f, 0, 0, 0, "fonts\\f0.ttf"), 0);
  release(pic);
}

TEST_F(TrueType, FontsFromThePackRenderWithTheirOwnGlyphs) {
  auto load = [](const std::string& file) {
    std::ifstream f(std::string(kDejaVu) + file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  };
  open_test_pack({{"vexaline\\fonts\\sans.ttf", load("DejaVuSans.ttf"), true},
                  {"vexaline\\fonts\\serif.ttf", load("DejaVuSerif.ttf"), true}});
  picture a{}, b{};
  ASSERT_EQ(render("Rag", &a, 30, 1.0f, 1.0f, 0, 0, 0, "vexaline\\fonts\\sans.ttf"), 0);
  ASSERT_EQ(render("Rag", &b, 30, 1.0f, 1.0f, 0, 0, 0, "vexaline\\fonts\\serif.ttf"), 0);
  // The sizes are compared first so that memcmp runs only on buffers of equal length.
  bool differ = a.width != b.width || memcmp(a.pixels, b.pixels, static_cast<size_t>(a.width) * a.height) != 0;
  EXPECT_TRUE(differ);
  release(a), release(b);
}

TEST_F(TrueType, KeepDrawsOverTheOldPixels) {
  picture pic{};
  ASSERT_EQ(render("MMMM", &pic, 20), 0);
  // A copy is needed because the next call draws into the same buffer.
  std::vector<uint8_t> before(pic.pixels, pic.pixels + pic.width * pic.height);
  const int old_w = pic.width;
  // The length -1 takes the text up to its terminating zero, and the final 1 keeps the old pixels.
  ASSERT_EQ(ft_render_text("i", 0, -1, "fonts\\sans.ttf", 20, 1.0f, 1.0f, &pic, 0, 0, 1), 0);
  EXPECT_LT(pic.width, old_w);
  // Ink of the old text far to the right is still there.
  int kept = 0;
  // 41 is the height of one line at size 20. The buffer is read with the old width as its row
  // length, beyond the new picture's own size, so keeping must not shrink it.
  for (int y = 0; y < 41; y++)
    for (int x = old_w / 2; x < old_w; x++) kept += before[y * old_w + x] != 0 && pic.pixels[y * old_w + x] == before[y * old_w + x];
  EXPECT_GT(kept, 20);
  release(pic);
}

// Render workers may call the renderer at the same time.
TEST_F(TrueType, ConcurrentCallsGiveTheSamePictures) {
  picture ref{};
  ASSERT_EQ(render("Concurrent text 123", &ref, 24), 0);
  std::vector<std::thread> workers;
  // Each worker writes only its own element, so the counts need no lock. They are read after the
  // joins.
  std::vector<int> same(4, 0);
  for (int t = 0; t < 4; t++)
    workers.emplace_back([&, t] {
      for (int i = 0; i < 20; i++) {
        picture pic{};
        if (render("Concurrent text 123", &pic, 24) == 0 && pic.width == ref.width && pic.height == ref.height &&
            memcmp(pic.pixels, ref.pixels, static_cast<size_t>(ref.width) * ref.height) == 0)
          same[t]++;
        release(pic);
      }
    });
  for (auto& w : workers) w.join();
  for (int t = 0; t < 4; t++) EXPECT_EQ(same[t], 20) << t;
  release(ref);
}

}  // namespace

namespace {

// The build's pack carries the DejaVu fonts as raw entries that render.
TEST(BuiltPackFonts, SansRendersFromThePack) {
  std::string pack = std::string(VEXALINE_BINARY_DIR) + "/vexaline.dat";
  ASSERT_EQ(datapack_open(pack.c_str()), 0);
  if (datapack_find("vexaline\\fonts\\dejavusans.ttf") == 0) {
    // The skip returns at once and no TearDown follows, so the pack is closed here first.
    datapack_close();
    GTEST_SKIP() << "no DejaVu fonts were packed";
  }
  ft_init();
  picture pic{};
  ASSERT_EQ(ft_render_text("Pack", 0, -1, "vexaline\\fonts\\dejavusans.ttf", 24, 1.0f, 1.0f, &pic, 0, 0, 0), 0);
  int inked = 0;
  for (int k = 0; k < pic.width * pic.height; k++) inked += pic.pixels[k] != 0;
  EXPECT_GT(inked, 50);
  release(pic);
  ft_shutdown();
  datapack_close();
}

}  // namespace
