// Golden checksums of deterministic frames of every text and show source,
// driven the way the host drives them (fixed clock, seeded generator,
// fixture data written by the test).
#include <filesystem>
#include <string>
#include <vector>

#include "../../../devtools/model_writer.h"
#include "picture/alpha_blits.h"
#include "picture/colour_tables.h"
#include "picture/truetype_text.h"
#include "render3d/renderer.h"
#include "sources/source_harness.h"
#include "sources/text/about_screen.h"
#include "sources/text/banner.h"
#include "sources/text/k42_intro.h"
#include "sources/text/k42_show.h"
#include "sources/text/ombrell.h"
#include "sources/text/poemviz.h"
#include "sources/text/typer.h"

namespace {

const char* const sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string utf16(const std::string& s) {
  std::string out("\xFF\xFE", 2);
  for (char c : s) out += std::string{c, '\0'};
  return out;
}

// The 18-byte header of an uncompressed 32-bit TGA of w x h pixels.
std::string tga_header(int w, int h) {
  std::string out(18, '\0');
  out[2] = 2;
  out[12] = char(w & 255), out[13] = char(w >> 8), out[14] = char(h & 255), out[15] = char(h >> 8);
  out[16] = 32;
  out[17] = 8;
  return out;
}

// A 32-bit TGA whose pixels follow a small pattern of the given alpha.
std::string pattern_tga(int w, int h, uint8_t alpha) {
  std::string out = tga_header(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      char px[4] = {char(x * 3), char(y * 5), char((x ^ y) & 255), char((x + y) % 3 ? alpha : 0)};
      out.append(px, 4);
    }
  return out;
}

// A 32-bit TGA whose alpha comes in runs of the values at the ends of the
// weight rows (0 and 1 leave the frame, 254 and 255 cover it, the rest blend).
std::string runs_tga(int w, int h, int seed) {
  static const uint8_t alphas[] = {0, 1, 2, 127, 253, 254, 255};
  std::string out = tga_header(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t a = alphas[(x / (1 + (y + seed) % 9) + y / 7) % 7];
      char px[4] = {char(x * 5 + seed), char(y * 3), char(x ^ (y + seed)), char(a)};
      out.append(px, 4);
    }
  return out;
}

class TextGolden : public SourceHarness {
 protected:
  void SetUp() override {
    SourceHarness::SetUp();
    gfxlib_init();
    ft_init();
    frame_size(160, 120);
  }
  void TearDown() override {
    k42_reset();
    banner_reset();
    poemviz_reset();
    typer_reset();
    ombrell_reset();
    velmor_reset();
    set_fill_fn(0, nullptr);
    SourceHarness::TearDown();
  }
  void font(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::copy_file(sans, path);
  }
  // Renders eight frames 120 ms apart (ticking between them) and returns
  // their checksums; every frame keeps its guard.
  std::vector<uint64_t> eight(int slot, uint8_t elapsed) {
    std::vector<uint64_t> out;
    for (int f = 0; f < 8; ++f) {
      engine_now += 120;
      tick(slot, elapsed);
      render(slot);
      EXPECT_TRUE(guard_intact());
      out.push_back(hash());
    }
    return out;
  }
  std::vector<uint64_t> about_frames(int w, int h, bool wordmark = false);
  static void expect_frames(const std::vector<uint64_t>& got, const std::vector<uint64_t>& want, const char* what) {
    std::string text;
    for (uint64_t h : got) text += std::to_string(h) + "ull, ";
    EXPECT_EQ(got, want) << what << ": " << text;
  }
};

TEST_F(TextGolden, K42WithFixtureEventsAndKeys) {
  std::vector<inst_event> ev;
  const int order[] = {5, 1, 2, 3, 10, 6, 9, 7, 8, 13, 12};
  for (int i = 0; i < 11; ++i) ev.push_back({i * 60, order[i], 1, 1, 10, 6});
  ev.resize(K42_EVENT_COUNT, inst_event{0x7FFFFFFF, 0, 0, 0, 0, 0});
  write_file("dat/demos/k42/inst.dat", std::string(reinterpret_cast<const char*>(ev.data()), ev.size() * 24));
  use(k42_dispatch);
  k42_reset();
  ASSERT_TRUE(start());
  defaults(0);
  input[0].kind = INPUT_KEY_DOWN;
  input[0].key = 'C';
  send_input(0);
  expect_frames(eight(0, 2), {3504729191756190245ull, 6719285856562183136ull, 4604496827392969675ull, 3467994772438154352ull, 5431011398687404981ull, 18315348368401189011ull, 9934766919274214311ull, 12744841763155548485ull}, "k42");
}

TEST_F(TextGolden, PoemCloud) {
  font("dat/fonts/sans.ttf");
  write_file("dat/poemviz/list.txt", "a p.txt name=p font=sans.ttf size=20\n");
  write_file("dat/poemviz/p.txt", utf16("Night, falls slowly. Stars rise over the quiet sea and the lamps\n"));
  use(poemviz_dispatch);
  ASSERT_TRUE(start());
  defaults(0);
  for (const char* l : {"banner,p", "pos_z,5120", "line,1", "circ,1", "rot_yadd,4000", "col_grad,1", "col2,255,0,0"})
    load(0, l);
  expect_frames(eight(0, 20), {3895721774330234893ull, 15244481552045192851ull, 17313399455802224800ull, 1993463573097226233ull, 10400497327690250969ull, 16243381900090338310ull, 5863374945816319259ull, 17229675037498361991ull}, "poem");
}

TEST_F(TextGolden, Landscape) {
  write_file("dat/ombrell/00-obloha.tga", pattern_tga(190, 150, 255));
  write_file("dat/ombrell/02-mesiac.tga", pattern_tga(40, 40, 200));
  write_file("dat/ombrell/04-dedina.tga", pattern_tga(190, 600, 128));
  write_file("dat/ombrell/05-skala.tga", pattern_tga(230, 520, 255));
  use(ombrell_dispatch);
  ASSERT_TRUE(start());
  defaults(0);
  block<ombrell_params>(0).view_x = 17;
  expect_frames(eight(0, 200), {4249216779134651851ull, 4178606614290879619ull, 577355009683531974ull, 10349219172805231352ull, 6605584151179818792ull, 259682258725713287ull, 5601021517207656909ull, 13354963096458502184ull}, "landscape");
}

// Layers whose alpha comes in runs, at an odd frame size, seen from several places of the pad, through the
// computed table and through a table of its own.
TEST_F(TextGolden, LandscapeRunsAtAnOddSize) {
  frame_size(157, 95);
  write_file("dat/ombrell/00-obloha.tga", runs_tga(190, 150, 0));
  write_file("dat/ombrell/01-stars.tga", runs_tga(61, 33, 1));
  write_file("dat/ombrell/03-hory.tga", runs_tga(211, 500, 2));
  write_file("dat/ombrell/05-skala.tga", runs_tga(240, 520, 3));
  use(ombrell_dispatch);
  ASSERT_TRUE(start());
  defaults(0);
  struct view_case {
    int32_t x, y;
    bool own_table;
    uint64_t want;
  };
  const view_case views[] = {{0, 0, false, 14128329019676648700ull},  {17, 5, false, 9547290743892929047ull},
                             {120, 0, false, 2101256316532840512ull}, {3, 40, false, 8037076276445283569ull},
                             {17, 5, true, 3244927765430320251ull}};
  for (const view_case& v : views) {
    block<ombrell_params>(0).view_x = v.x;
    block<ombrell_params>(0).view_y = v.y;
    if (v.own_table) coltab[127 * 256 + 200] ^= 3, coltab[5] ^= 1;
    uint64_t h = 0;
    for (uint64_t f : eight(0, 200)) h = h * 1099511628211ull + f;
    if (v.own_table) coltab[127 * 256 + 200] ^= 3, coltab[5] ^= 1;
    EXPECT_EQ(h, v.want) << v.x << "," << v.y << (v.own_table ? " own table" : "");
  }
}

// The landscape against the plain alpha blit of every tile, on tiny frames,
// odd ones and one a pixel wider than the tiles, with tiles crossing every
// frame edge.
TEST_F(TextGolden, LandscapeMatchesThePlainBlitAtEverySize) {
  write_file("dat/ombrell/00-obloha.tga", runs_tga(1925, 9, 0));
  write_file("dat/ombrell/03-hory.tga", runs_tga(301, 431, 2));
  write_file("dat/ombrell/05-skala.tga", runs_tga(2305, 407, 3));
  use(ombrell_dispatch);
  ASSERT_TRUE(start());
  const int sizes[][2] = {{1, 1}, {2, 1}, {3, 2}, {157, 95}, {1921, 3}};
  const int32_t views[][2] = {{0, 0}, {5, 0}, {0, 3}, {300, 2}};
  for (const auto& sz : sizes)
    for (const auto& v : views) {
      frame_size(sz[0], sz[1]);
      defaults(0);
      block<ombrell_params>(0).view_x = v[0];
      block<ombrell_params>(0).view_y = v[1];
      for (int f = 0; f < 3; ++f) tick(0, 200);
      render(0);
      const std::vector<uint32_t> got(output(), output() + size_t(sz[0]) * sz[1]);
      std::vector<uint32_t> want(size_t(sz[0]) * (sz[1] + 1), SENTINEL);
      const ombrell_params& p = block<ombrell_params>(0);
      const int32_t tile[6] = {1900, 1900, 1900, 1900, 1900, 2300};
      for (int k = 0; k < 6; ++k)
        for (int j = 0; j < 3; ++j)
          blit_alpha_lut(want.data(), int(p.layer_x[k]) + j * tile[k] - p.view_x,
                         p.layer_base_y[k] + int(p.layer_y[k]) - p.view_y, -1, -1, &ombrell_layers[k], 0, 0, 1, 0, 255);
      want.resize(got.size());
      EXPECT_EQ(got, want) << sz[0] << "x" << sz[1] << " view " << v[0] << "," << v[1];
    }
}

TEST_F(TextGolden, BannerRevealing) {
  font("dat/banner/sans.ttf");
  write_file("dat/banner/list.txt", "a t.txt name=t font=sans.ttf size=14\n");
  write_file("dat/banner/t.txt", "revealed\nslowly");
  use(banner_dispatch);
  ASSERT_TRUE(start());
  defaults(0);
  for (const char* l : {"banner,t", "time_show,900", "show"}) load(0, l);
  expect_frames(eight(0, 20), {5898470779324082430ull, 11380832199021358494ull, 17668337885860993054ull, 8023477304884392478ull, 6494569791423241955ull, 15740262854820468094ull, 3267776943848323822ull, 13758143068183237683ull}, "banner");
}

TEST_F(TextGolden, TyperAndIntro) {
  font("dat/typer/default.ttf");
  use(typer_dispatch);
  ASSERT_TRUE(start());
  defaults(0);
  strcpy(typer_text1, "typed^text");
  typer_size_set(24);
  block<typer_params>(0).x = 30;
  block<typer_params>(0).y = 20;
  render(0);
  std::vector<uint64_t> frames = {hash()};
  block<typer_params>(0).centre = 1;
  render(0);
  frames.push_back(hash());
  expect_frames(frames, {12490747047745072499ull, 1619452580837586163ull}, "typer");
  use(k42intro_dispatch);
  engine_now = 0;
  defaults(1);
  std::vector<uint64_t> intro;
  for (int t : {0, 15, 60, 99, 100, 130, 160, 199}) {
    engine_now = t * 16;
    render(1);
    intro.push_back(hash());
  }
  expect_frames(intro, {17453244559501455229ull, 1659706257244365548ull, 13820688467338079881ull, 13135747125436510641ull, 16777475650894571222ull, 16736400352461532907ull, 17198739136731601454ull, 5205469858716746745ull}, "intro");
}

// Eight frames of the about screen at one size, the screen's result handed
// back by pointer each time as in the engine.
std::vector<uint64_t> TextGolden::about_frames(int w, int h, bool wordmark) {
  frame_size(w, h);
  std::string strip = pattern_tga(256, 256, 255);
  write_file("dat/vexaline/velmor/txt3.tga", strip);
  // The wordmark added over the text canvas gives the stretched text layer
  // bright and dark edges to outline and copy.
  if (wordmark) write_file("dat/vexaline/velmor/vexa_logo.tga", pattern_tga(200, 212, 255));
  auto bytes = model_writer::write_3d({model_writer::torus(9.0f, 3.0f, 16, 8)});
  write_file("dat/vexaline/velmor/velmor.3d", std::string(bytes.begin(), bytes.end()));
  use(velmor_dispatch);
  EXPECT_TRUE(start());
  command(0, cmd_defaults);
  std::vector<uint64_t> frames;
  for (int f = 0; f < 8; ++f) {
    source_ctx t{};
    t.elapsed = 1;
    velmor_dispatch(cmd_tick, &t);
    const uint32_t* given = render(0).data();
    EXPECT_TRUE(guard_intact());
    frames.push_back(hash());
    // The screen hands its result back by pointer and keeps the given frame
    // as a scratch frame: give the scratch slot the handed-back buffer so
    // the next render's target and scratch stay apart, as in the engine.
    for (uint32_t*& sp : slot_spare_frame)
      if (sp == given) sp = const_cast<uint32_t*>(output());
    for (uint32_t*& sp : slot_spare_frame2)
      if (sp == given) sp = const_cast<uint32_t*>(output());
  }
  return frames;
}

TEST_F(TextGolden, AboutScreenAt640x480) {
  expect_frames(about_frames(640, 480), {384480117824567093ull, 6608111717863615318ull, 18356671110859214456ull, 6261029080404003144ull, 16025364303274562692ull, 9590663791950541313ull, 1431365661192724717ull, 9300974998409612554ull}, "about");
}

// An odd width (rows that end in half a pixel pair) and a short frame.
TEST_F(TextGolden, AboutScreenAtAnOddWidth) {
  expect_frames(about_frames(643, 365), {12360725111695891803ull, 14179104012422606296ull, 15799940707196502899ull, 8981056811711094803ull, 7748013376308483228ull, 6287841781066720396ull, 13345657403021030340ull, 5007528322383484415ull}, "about 643x365");
}

// The performance size, the wordmark on the canvas, over several frames.
TEST_F(TextGolden, AboutScreenAt1920x1080) {
  expect_frames(about_frames(1920, 1080, true), {13900237592956632826ull, 15120068413197813519ull, 13571680725654136526ull, 10254211280345133485ull, 2961529334417680071ull, 5321644712347542810ull, 2596756252030397816ull, 12493044493591608508ull}, "about 1920x1080");
}

// A small even frame whose canvas is cut by the frame's width and height.
TEST_F(TextGolden, AboutScreenOnASmallEvenFrame) {
  expect_frames(about_frames(322, 238, true), {13133354189384193065ull, 17592559850283796792ull, 11756107487846508387ull, 12085908431889922800ull, 9022809547706201193ull, 593253481383001858ull, 11846603379750219426ull, 4813826712674416738ull}, "about 322x238");
}

TEST_F(TextGolden, AboutScreenOnAShortFrame) {
  expect_frames(about_frames(322, 37), {11459662703409698440ull, 14067224887665572950ull, 12194226072167454594ull, 6313810159047666844ull, 16511907347463987934ull, 8511850427504190151ull, 16584680821502442488ull, 14654929757621019696ull}, "about 322x37");
}

}  // namespace
