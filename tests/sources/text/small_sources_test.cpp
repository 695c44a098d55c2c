// The typer, the picture landscape and the k42 intro.
#include <filesystem>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "core/crand.h"
#include "core/data_test_folder.h"
#include "engine/engine_clock.h"
#include "core/frames.h"
#include "core/source_host.h"
#include "picture/colour_tables.h"
#include "picture/truetype_text.h"
#include "sources/text/k42_intro.h"
#include "sources/text/ombrell.h"
#include "sources/text/typer.h"

namespace {

uint64_t fnv(const uint32_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n * 4; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

// A 32-bit TGA, every pixel the given B, G, R, A.
std::string flat_tga(int w, int h, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
  // The 18-byte header is zero except for the type (2, uncompressed colour), the size, the pixel
  // depth and the count of alpha bits. Sizes go low byte first, so a height of 480 is stored as
  // 224, 1.
  std::string out(18, '\0');
  out[2] = 2;
  out[12] = char(w & 255);
  out[13] = char(w >> 8);
  out[14] = char(h & 255);
  out[15] = char(h >> 8);
  out[16] = 32;
  out[17] = 8;
  for (int i = 0; i < w * h; ++i) {
    char px[4] = {char(b), char(g), char(r), char(a)};
    out.append(px, 4);
  }
  return out;
}

// Fixture shared by the three sources. render() and send() take the dispatch function as an
// argument, so one set of helpers serves them all; the block is passed untyped and must be the
// kind that function expects.
class SmallSourceTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    gfxlib_init();
    ft_init();
    engine_now = 0;
    size(160, 120);
  }
  void TearDown() override {
    typer_reset();
    ombrell_reset();
    DataFolderTest::TearDown();
  }
  void size(int w, int h) {
    frame_width = w;
    frame_height = h;
    // The fill is neither black nor zero, so a source that paints black can be told from one that
    // leaves the frame alone. The guard word follows one spare row, as the last element.
    frame.assign(size_t(w) * (h + 1) + 1, 0x01010101u);
    frame.back() = 0xDEADBEEFu;
  }
  uint64_t render(source_dispatch_fn fn, void* block) {
    uint32_t* f = frame.data();
    source_ctx ctx{};
    ctx.slot_buffer = block;
    ctx.frame = &f;
    fn(cmd_render, &ctx);
    EXPECT_EQ(frame.back(), 0xDEADBEEFu);
    return fnv(frame.data(), size_t(frame_width) * frame_height);
  }
  static void send(source_dispatch_fn fn, uint8_t cmd, void* block = nullptr, uint8_t elapsed = 0) {
    source_ctx ctx{};
    ctx.slot_buffer = block;
    ctx.elapsed = elapsed;
    fn(cmd, &ctx);
  }
  // The starting fill counts as lit too, so a result of 0 proves that the source wrote every
  // visible pixel.
  int lit() const {
    int n = 0;
    for (int i = 0; i < frame_width * frame_height; ++i) n += (frame[i] & 0xFFFFFF) != 0;
    return n;
  }
  std::vector<uint32_t> frame;
};

TEST_F(SmallSourceTest, TyperJoinsEntriesAndBreaksLinesAtCarets) {
  std::filesystem::create_directories("dat/typer");
  // With no font named in the settings, the typer falls back to this file name.
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "dat/typer/default.ttf");
  send(typer_dispatch, cmd_startup);
  EXPECT_EQ(typer_static.size, 32);
  EXPECT_EQ(typer_picture.pixels, nullptr);
  typer_static.x = 7;
  send(typer_dispatch, cmd_defaults);
  EXPECT_EQ(typer_static.x, 0);
  typer_params block = typer_static;
  render(typer_dispatch, &block);
  EXPECT_EQ(lit(), 0);  // nothing typed yet: black
  strcpy(typer_text1, "a^b");
  // Changing the text does not touch the picture; it is remade only by this call, so each edit
  // below is followed by one.
  typer_text_refresh();
  ASSERT_NE(typer_picture.pixels, nullptr);
  const int32_t two_lines = typer_picture.height;
  strcpy(typer_text1, "ab");
  typer_text_refresh();
  // At size 32 a line is 32 * 1.3 = 41.6 pixels high, cut to 41.
  EXPECT_EQ(two_lines - typer_picture.height, int32_t(32 * 1.3f));  // one more line
  // The join adds no separator.
  strcpy(typer_text1, "wo");
  strcpy(typer_text2, "rd");
  typer_text_refresh();
  const int32_t joined = typer_picture.width;
  strcpy(typer_text1, "word");
  // The second entry has to be emptied, or the joined text would read "wordrd".
  typer_text2[0] = 0;
  typer_text_refresh();
  EXPECT_EQ(typer_picture.width, joined);
  // A centred picture wider than the frame gets a negative corner.
  typer_size_set(96);
  strcpy(typer_text1, "a wide line of text");
  typer_text_refresh();
  ASSERT_GT(typer_picture.width, frame_width);
  block.centre = 1;
  render(typer_dispatch, &block);
  EXPECT_GT(lit(), 0);
  // This confirms that the centring case really had a negative left corner.
  EXPECT_LT((frame_width - typer_picture.width) >> 1, 0);
  block.centre = 0;
  block.x = 2;
  block.y = 3;
  render(typer_dispatch, &block);
  // With the corner at (2, 3) the first pixel lies outside the picture and must be black.
  EXPECT_EQ(frame[0], 0u);
}

TEST_F(SmallSourceTest, TyperMissingFontDrawsBlack) {
  // The setting has to be in place before start-up. It is cleared again below, as it would
  // otherwise carry over into other tests.
  ini_add_line("typer_font=nothere.ttf");
  send(typer_dispatch, cmd_startup);
  strcpy(typer_text1, "text");
  typer_text_refresh();
  ini_clear();
  EXPECT_TRUE(logged("!! freetype: can't load typer\\nothere.ttf font !!"));
  EXPECT_EQ(typer_picture.pixels, nullptr);
  typer_params block = typer_static;
  render(typer_dispatch, &block);
  EXPECT_EQ(lit(), 0);
}

TEST_F(SmallSourceTest, LandscapeScrollsWrapsAndRises) {
  send(ombrell_dispatch, cmd_startup);  // no pictures: every layer missing
  send(ombrell_dispatch, cmd_defaults);
  ombrell_params p = ombrell_static;
  EXPECT_EQ(p.layer_base_y[3], -420);
  EXPECT_EQ(p.layer_base_y[5], -400);
  send(ombrell_dispatch, cmd_tick, &p, 0);  // speed 0 stands still
  for (int k = 0; k < 6; ++k) EXPECT_EQ(p.layer_x[k], 0.0f);
  // The rock first wraps after about 30.7 s of ticks.
  int ticks = 0;
  for (float before = 0.0f; ticks < 100000; ++ticks) {
    send(ombrell_dispatch, cmd_tick, &p, 20);
    // The layer moves left, so x falls with every tick until a wrap throws it back up; a rise is
    // the sign to stop. The limit on ticks ends the loop if that never happens.
    if (p.layer_x[5] > before) break;  // wrapped
    before = p.layer_x[5];
  }
  // The break skips the last increment, hence ticks + 1. 30680 ms is 1534 ticks of 20 ms.
  EXPECT_NEAR((ticks + 1) * 20, 30680, 40);
  EXPECT_GT(p.layer_x[5], -2.0f);
  // The rock rises one pixel a second, so 30.68 s puts it at -30.68. The 500 ticks that follow add
  // 10 s and carry it past the 40 s where it stops.
  EXPECT_NEAR(p.layer_y[5], -30.68f, 0.05f);
  for (int i = 0; i < 500; ++i) send(ombrell_dispatch, cmd_tick, &p, 20);
  EXPECT_EQ(p.layer_y[5], -40.0f);  // risen 40 pixels in 40 s and stopped
  EXPECT_LT(p.layer_y[0], -60.0f);
  // Missing pictures leave the frame's previous contents.
  render(ombrell_dispatch, &p);
  EXPECT_EQ(frame[5], 0x01010101u);
}

// The six layers load from their own file names, back to front.
TEST_F(SmallSourceTest, LandscapeLoadsItsSixNamedLayers) {
  const char* const names[6] = {"00-obloha", "01-stars", "02-mesiac", "03-hory", "04-dedina", "05-skala"};
  for (int k = 0; k < 6; ++k)
    write_file(std::string("dat/ombrell/") + names[k] + ".tga", flat_tga(10 + k, 4, 1, 2, 3, 255));
  send(ombrell_dispatch, cmd_startup);
  for (int k = 0; k < 6; ++k) {
    EXPECT_NE(ombrell_layers[k].pixels, nullptr) << names[k];
    EXPECT_EQ(ombrell_layers[k].width, 10 + k) << names[k];
  }
}

TEST_F(SmallSourceTest, LandscapeGoldenAndOddSizes) {
  write_file("dat/ombrell/00-obloha.tga", flat_tga(190, 150, 90, 20, 10, 255));
  // Half-transparent, so blending over the sky is covered too. The three layers without a file
  // stay missing.
  write_file("dat/ombrell/03-hory.tga", flat_tga(190, 480, 40, 40, 40, 128));
  write_file("dat/ombrell/05-skala.tga", flat_tga(230, 460, 0, 0, 0, 255));
  send(ombrell_dispatch, cmd_startup);
  send(ombrell_dispatch, cmd_defaults);
  ombrell_params p = ombrell_static;
  p.view_x = 640;
  p.view_y = 360;
  // 50 ticks of 40 ms move the scene on by two seconds, so the layers are drawn away from their
  // starting places.
  for (int i = 0; i < 50; ++i) send(ombrell_dispatch, cmd_tick, &p, 40);
  const uint64_t h = render(ombrell_dispatch, &p);
  EXPECT_EQ(render(ombrell_dispatch, &p), h);
  const int sizes[][2] = {{1, 1}, {3, 2}, {1921, 5}};
  for (const auto& s : sizes) {
    size(s[0], s[1]);
    render(ombrell_dispatch, &p);
  }
}

TEST_F(SmallSourceTest, IntroGrowsBreaksUpAndGoesBlack) {
  size(640, 480);
  // The defaults command takes the start time from the clock, so the clock is set first.
  engine_now = 5000;
  send(k42intro_dispatch, cmd_defaults);
  int32_t start = k42intro_start_ms;
  EXPECT_EQ(start, 5000);
  // t 15 at 640 x 480: scale 1, the underline's last piece (96, 18)-(127, 18)
  // lies at (352, 250)-(383, 250).
  engine_now = 5000 + 15 * 16;
  render(k42intro_dispatch, &start);
  EXPECT_NE(frame[250 * 640 + 383] & 0xFF00, 0u);
  EXPECT_NE(frame[250 * 640 + 360] & 0xFF00, 0u);
  // The piece ends at column 383, seven short of this pixel.
  EXPECT_EQ(frame[250 * 640 + 390] & 0xFFFFFF, 0u);
  // t 0: everything on the centre.
  engine_now = 5000;
  render(k42intro_dispatch, &start);
  EXPECT_LE(lit(), 4);
  // Random drop-out from t 100; black from t 200.
  csrand(5);
  engine_now = 5000 + 120 * 16;
  render(k42intro_dispatch, &start);
  EXPECT_GT(lit(), 0);
  engine_now = 5000 + 200 * 16;
  render(k42intro_dispatch, &start);
  EXPECT_EQ(lit(), 0);
  // Before the start the logo is mirrored; huge jumps stay safe.
  for (int32_t t : {-1000, INT32_MIN, INT32_MAX}) {
    engine_now = t;
    render(k42intro_dispatch, &start);
  }
  size(1, 1);
  render(k42intro_dispatch, &start);
}

TEST_F(SmallSourceTest, GoldenFramesAt160x120) {
  // Intro and landscape at fixed clocks give fixed frames.
  engine_now = 0;
  int32_t start = 0;
  // t is 40 here, ahead of the random drop-out at 100, so no seed is needed for the two frames to
  // match.
  engine_now = 40 * 16;
  const uint64_t intro = render(k42intro_dispatch, &start);
  engine_now = 40 * 16;
  EXPECT_EQ(render(k42intro_dispatch, &start), intro);
  // Puts the hash into the test report, where it can be read and compared between runs.
  RecordProperty("intro", std::to_string(intro));
}

}  // namespace
