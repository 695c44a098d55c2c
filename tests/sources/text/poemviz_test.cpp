/*
 * Checks the poem source from its list file through to finished pixels. The fixture's tests write
 * poem texts and a list into a data folder, start the source through its dispatch function, and
 * then work on a copy of the parameters held in the fixture. Parameter lines, keys, layouts and
 * ticks change that copy or the words of the loaded poems, and render() draws the result into a
 * guarded frame. The two panel tests work on poemviz_static instead, because the panel's items
 * point straight into it. Start-up comes first in all of them, since it fills the poem list that
 * selecting, laying out and drawing depend on.
 */
#include "sources/text/poemviz.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/crand.h"
#include "core/data_test_folder.h"
#include "engine/engine_clock.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/source_host.h"
#include "picture/colour_tables.h"
#include "picture/truetype_text.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "gui/shared_colours.h"
#include "gui/source_panel.h"

namespace {

// Hashes pixels one byte at a time, xor first and then multiply, so a moved pixel changes the
// result as well as a changed one. The count n is in pixels, not bytes. Results are only compared
// with others from this same function.
uint64_t fnv(const uint32_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n * 4; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

// Widens each character with a zero high byte, low byte first, to agree with the FF FE mark. This
// holds for plain ASCII only: "w\n" becomes FF FE 77 00 0A 00. Pass false for bom to get the bare
// units.
std::string utf16(const std::string& s, bool bom = true) {
  std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
  for (char c : s) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// Walks the linked words in list order. The stored length counts bytes while text is indexed by
// unit, hence the halving; the cast keeps only the low byte, which is enough for the ASCII the
// tests write.
std::vector<std::string> words_of(const poem_entry& e) {
  std::vector<std::string> out;
  for (const poem_word* w = e.words; w; w = w->next) {
    std::string s;
    for (int i = 0; i < w->length / 2; ++i) s.push_back(char(w->text[i]));
    out.push_back(s);
  }
  return out;
}

class PoemTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    gfxlib_init();
    ft_init();
    // The poem list and poemviz_static outlive a test, so both ends of the fixture reset them;
    // otherwise poems from one test would be counted in the next.
    poemviz_reset();
    frame_width = 160;
    frame_height = 120;
    // 160 x 120 pixels are visible. One spare row and one guard word follow, so the guard sits at
    // index 160 * 121 = 19360, where render() checks it.
    frame.assign(size_t(160) * 121 + 1, 0);
    frame.back() = 0xDEADBEEFu;
    // The clock and the random seed are shared by the whole process. Setting both here makes each
    // test begin from the same state, whatever ran before it.
    engine_now = 0;
    csrand(1);
    std::filesystem::create_directories("dat/fonts");
    // List lines name fonts relative to this folder, so font=sans.ttf finds this copy. copy_file
    // throws if the system font is not installed, which fails the test already in set-up.
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "dat/fonts/sans.ttf");
  }
  void TearDown() override {
    poemviz_reset();
    DataFolderTest::TearDown();
  }
  // Brings the source up in the order it needs: the list on disk, then start-up, then defaults.
  // The result is the failed flag of the start-up context alone, 0 for success. Poem files must be
  // written before the call, as start-up reads them.
  uint8_t start(const std::string& list) {
    write_file("dat/poemviz/list.txt", list);
    source_ctx ctx{};
    poemviz_dispatch(cmd_startup, &ctx);
    source_ctx d{};
    poemviz_dispatch(cmd_defaults, &d);
    // From here on the tests change this copy, so later edits to block do not reach
    // poemviz_static, and the other way round.
    block = poemviz_static;
    return ctx.failed;
  }
  void load(const std::string& line) { poemviz_load_param(&block, line.c_str()); }
  // Static because the save callback is a plain function pointer with no argument to carry the
  // fixture; writer() has nowhere else to put its lines.
  static std::vector<std::string> saved;
  static void writer(const char* line) { saved.push_back(line); }
  std::vector<std::string> save() {
    // Lines from an earlier save would otherwise stay in front and upset the checks on the first
    // line.
    saved.clear();
    poemviz_save_params(&block, writer);
    return saved;
  }
  // Sends one key press through the dispatcher rather than calling the input function directly, so
  // the routing of cmd_input is covered too. Any change lands in block.
  void key(uint8_t k, uint8_t ctrl = 0) {
    input_record ev{};
    ev.kind = INPUT_KEY_DOWN;
    ev.key = k;
    ev.ctrl = ctrl;
    source_ctx ctx{};
    ctx.event = &ev;
    ctx.slot_buffer = &block;
    poemviz_dispatch(cmd_input, &ctx);
  }
  // Draws block into frame and returns the hash of the visible pixels. The frame is not cleared
  // between calls, so two equal hashes also show that the picture does not depend on what was
  // there before.
  uint64_t render(int slot = 0) {
    uint32_t* f = frame.data();
    source_ctx ctx{};
    ctx.slot = uint8_t(slot);
    ctx.slot_buffer = &block;
    // The context takes the address of a pointer to the pixels, not the pixels themselves, which
    // is why the local f is needed.
    ctx.frame = &f;
    poemviz_dispatch(cmd_render, &ctx);
    EXPECT_EQ(frame.back(), 0xDEADBEEFu);
    return fnv(frame.data(), size_t(frame_width) * frame_height);
  }
  // Counts visible pixels that are not black. The top byte is masked off, so a pixel with only
  // that byte set counts as black.
  int lit() const {
    int n = 0;
    for (int i = 0; i < frame_width * frame_height; ++i) n += (frame[i] & 0xFFFFFF) != 0;
    return n;
  }
  poemviz_params block{};
  std::vector<uint32_t> frame;
};
std::vector<std::string> PoemTest::saved;

TEST_F(PoemTest, ListLinesAndWords) {
  // Four words are expected. The comma only separates, while the full stop also marks "slowly" as
  // the end of a sentence.
  write_file("dat/poemviz/ode.txt", utf16("Night, falls slowly. Stars\n"));
  write_file("dat/poemviz/long.txt", utf16(std::string(1500, 'x') + " y\n"));
  ASSERT_EQ(start("# poems\n"
                  "b ode.txt name=ode font=sans.ttf size=48 unicode\n"
                  "a  ode.txt\n"
                  "\n"
                  "c long.txt size=40=2 font=sans.ttf\n"),
            0);
  // The "#" line makes no entry but the blank line does: b, a, blank and c give 4. Keeping the
  // blank one holds the index of every later poem steady.
  ASSERT_EQ(poem_count, 4);
  const poem_entry& b = poem_list[0];
  // The key is stored in upper case although the list has it in lower case, which lets it match
  // key presses such as 'B'.
  EXPECT_EQ(b.key, 'B');
  EXPECT_STREQ(b.path, "poemviz\\ode.txt");
  EXPECT_STREQ(b.name, "ode");
  EXPECT_STREQ(b.font, "fonts\\sans.ttf");
  EXPECT_EQ(b.size, 48);
  // The line sets neither spacing nor shift, so these are the values an entry starts with.
  EXPECT_FLOAT_EQ(b.spacing, 1.1f);
  EXPECT_FLOAT_EQ(b.shift, 1.6f);
  EXPECT_EQ(b.unicode, 1);
  EXPECT_EQ(words_of(b), (std::vector<std::string>{"Night", "falls", "slowly", "Stars"}));
  int ends = 0;
  for (const poem_word* w = b.words; w; w = w->next) {
    ends += w->sentence_end;
    EXPECT_GT(w->pic.width, 0);
    // Freshly placed words belong in a cube that runs from -512 to 512 on each axis; one lower and
    // one upper bound are sampled here.
    EXPECT_GE(w->x, -512.0f);
    EXPECT_LE(w->z, 512.0f);
  }
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(b.words->next->next->sentence_end, 1);
  // Two spaces after the key: no path, not loaded, but the index is kept.
  EXPECT_EQ(poem_list[1].path[0], 0);
  EXPECT_EQ(poem_list[1].loaded, 0);
  EXPECT_EQ(poem_list[2].loaded, 0);  // the blank line
  // "size=40=2" reads 40; a 1500-letter word keeps 1024.
  EXPECT_EQ(poem_list[3].size, 40);
  ASSERT_NE(poem_list[3].words, nullptr);
  // The length is in bytes, so 1024 kept letters of two bytes each give 2048.
  EXPECT_EQ(poem_list[3].words->length, 2048);
}

TEST_F(PoemTest, ListKeepsTheFirst128AndHostileFilesAreSafe) {
  std::string list;
  // With the three named lines in front and the overlong line behind, the list has 3 + 130 + 1 =
  // 134 lines, six more than are kept.
  for (int i = 0; i < 130; ++i) list += "k p" + std::to_string(i) + ".txt\n";
  list += std::string(2000, 'z') + "\n";
  // The length has to be given because the literal holds zero bytes. The 9 bytes are the mark,
  // three whole units for "h", "i" and a space, and half a unit.
  write_file("dat/poemviz/odd.txt", std::string("\xFF\xFEh\0i\0 \0x", 9));
  write_file("dat/poemviz/nobom.txt", "plain ascii text, no mark\n");
  // A single byte is too short for the mark and for a unit, so this poem must end up with no words
  // at all.
  write_file("dat/poemviz/tiny.txt", "\xFF");
  ASSERT_EQ(start("o odd.txt font=sans.ttf size=10\n"
                  "n nobom.txt font=missing.ttf size=10\n"
                  "t tiny.txt unicode\n" +
                  list),
            0);
  EXPECT_EQ(poem_count, 128);
  EXPECT_EQ(words_of(poem_list[0]), (std::vector<std::string>{"hi"}));  // the lone last byte is no unit
  EXPECT_TRUE(poem_list[1].loaded);  // read as pairs of bytes all the same
  // The missing font is logged, yet the same entry was just seen to be loaded: a font failure does
  // not reject the poem's text.
  EXPECT_TRUE(logged("!! freetype: can't load fonts\\missing.ttf font !!"));
  EXPECT_EQ(poem_list[2].words, nullptr);
  // A missing list fails the start-up.
  poemviz_reset();
  std::filesystem::remove("dat/poemviz/list.txt");
  // start() would write the list again, so this start-up is dispatched by hand.
  source_ctx ctx{};
  poemviz_dispatch(cmd_startup, &ctx);
  EXPECT_EQ(ctx.failed, 1);
  EXPECT_TRUE(logged("Poemviz: error load dat\\poemviz\\list.txt"));
}

TEST_F(PoemTest, LinesLoadAndSaveRoundTrip) {
  write_file("dat/poemviz/a.txt", utf16("one two\n"));
  ASSERT_EQ(start("a a.txt name=first font=sans.ttf size=12\n"), 0);
  // Without a shown poem the name is empty.
  EXPECT_EQ(save().front(), "banner,");
  load("col2,10,20,30");
  load("font_scale,100");
  // The panel's slider for param1 ends at 255, but a loaded line is not held to the slider's range
  // and 300 is kept.
  load("param1,300");
  load("line,257");
  // Eight nines go in and seven come out below, so a loaded number is limited to seven digits.
  load("time_show,99999999");
  load("banner,first");
  // An unknown key must be passed over without disturbing the values checked next.
  load("nonsense,5");
  EXPECT_EQ(block.col2[0], 10);
  EXPECT_EQ(block.col2[2], 30);
  EXPECT_EQ(block.font_scale, 100);
  EXPECT_EQ(block.param1, 300);
  EXPECT_EQ(block.line, 1);  // low byte
  EXPECT_EQ(block.time_show, 9999999);
  // The line carries a poem's name and the block holds its index: "first" is entry 0. Saving turns
  // the index back into the name, so saved states do not depend on the order of the list.
  EXPECT_EQ(block.banner, 0);
  std::vector<std::string> lines = save();
  EXPECT_EQ(lines.front(), "banner,first");
  EXPECT_EQ(lines[1], "time_show,9999999");
  EXPECT_EQ(lines.back(), "show");
  // Only the first two lines and the last are pinned by position. The others are searched for, so
  // fields may be added between them.
  bool col2 = false, fnt = false;
  for (const std::string& l : lines) {
    col2 |= l == "col2,10,20,30";
    fnt |= l == "font_scale,100";
  }
  EXPECT_TRUE(col2);
  EXPECT_TRUE(fnt);
  // Every saved line loads back to the same block; the underscored keys of
  // older states load too.
  poemviz_params copy;
  // copy has no initial values of its own, and the saved lines are applied on top of defaults just
  // as for a real block.
  poemviz_defaults(&copy);
  for (const std::string& l : lines) poemviz_load_param(&copy, l.c_str());
  EXPECT_EQ(copy.font_scale, 100);
  EXPECT_EQ(copy.col2[1], 20);
  EXPECT_EQ(copy.param1, 300);
  poemviz_load_param(&copy, "_font_scale_amp,77");
  EXPECT_EQ(copy.font_scale_amp, 77);
  // "load" lines climbing out of the data root are refused.
  const int before = poem_count;
  load("load,z ../secret.txt");
  load("load,z a.txt font=/etc/x.ttf");
  EXPECT_EQ(poem_count, before);
  load("load,z a.txt name=again font=sans.ttf size=12");
  EXPECT_EQ(poem_count, before + 1);
}

TEST_F(PoemTest, KeysStepAndSelectPoems) {
  for (int i = 0; i < 5; ++i) write_file("dat/poemviz/p" + std::to_string(i) + ".txt", utf16("w\n"));
  // The entries are 0 a, 1 b (file missing), 2 b, 3 c and 4 d. Entry 1 shares its key with entry 2
  // on purpose.
  ASSERT_EQ(start("a p0.txt\nb missing.txt\nb p1.txt\nc p2.txt\nd p3.txt\n"), 0);
  // The steps run in a ring that includes -1 for no poem. W goes 4, -1, 0, and Q goes from -1 back
  // to 4.
  block.banner = 4;
  key('W');
  EXPECT_EQ(block.banner, -1);
  key('W');
  EXPECT_EQ(block.banner, 0);
  block.banner = -1;
  key('Q');
  EXPECT_EQ(block.banner, 4);
  key('B', 1);  // the unloaded entry with key B is passed over
  EXPECT_EQ(block.banner, 2);
  // Choosing a poem by its key also turns showing on.
  EXPECT_EQ(block.show, 1);
  // No entry has the key Z, so the selection has to stay as it was.
  key('Z', 1);
  EXPECT_EQ(block.banner, 2);
  input_record ev{};
  ev.kind = INPUT_POINTER;
  ev.x = 33;
  ev.y = 44;
  ev.left = 1;
  source_ctx ctx{};
  ctx.event = &ev;
  // The block is passed directly here, so the context needs only the event.
  poemviz_input(&block, &ctx);
  EXPECT_EQ(block.mid_x, 33);
  EXPECT_EQ(block.mid_y, 44);
}

TEST_F(PoemTest, LayoutsAndDrift) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "w" + std::to_string(i) + " ";
  write_file("dat/poemviz/a.txt", utf16(text + "\n"));
  ASSERT_EQ(start("a a.txt\n"), 0);
  block.banner = 0;
  // Layout 2 fills columns of 17 words. Along a column z goes from -512 to -512 + 64 * 16 = 512
  // and y rises by 8 a word. Word 17 opens the next column 64 further along x, which is why the
  // loop looks at 18 words.
  poem_layout(&block, 2);
  EXPECT_EQ(block.layout, 2);
  int k = 0;
  for (const poem_word* w = poem_list[0].words; w && k < 18; w = w->next, ++k) {
    if (k < 17) {
      EXPECT_EQ(w->z, -512.0f + 64 * k) << k;
      EXPECT_EQ(w->y, -512.0f + 8 * k) << k;
      EXPECT_EQ(w->x, -512.0f) << k;
    } else {
      EXPECT_EQ(w->x, -448.0f);
    }
  }
  // Drift: 512 / 1024 per ms over 20 ms is 10 units.
  block.shift_x = 512;
  const float before = poem_list[0].words->next->x;
  poemviz_tick(&block, 20);
  EXPECT_FLOAT_EQ(poem_list[0].words->next->x, before + 10.0f);
  // Layout 3 puts words left of the cloud; the next tick wraps them back.
  poem_layout(&block, 3);
  for (const poem_word* w = poem_list[0].words; w; w = w->next) EXPECT_LE(w->x, -1024.0f);
  // No time passes in this tick, so drift adds nothing and any movement seen is the wrap alone.
  poemviz_tick(&block, 0);
  for (const poem_word* w = poem_list[0].words; w; w = w->next) EXPECT_GE(w->x, -512.0f);
  // A negative step still walks; a huge drift cannot stall the tick.
  block.param1 = -5;
  poem_layout(&block, 0);
  // At this shift a 255 ms tick moves a word about 2097152 * 255 = 534773760 units, over 500000
  // widths of the cloud. The words must still come back within 512 of the centre.
  block.shift_x = INT32_MAX;
  for (int i = 0; i < 3; ++i) poemviz_tick(&block, 255);
  for (const poem_word* w = poem_list[0].words; w; w = w->next) EXPECT_LE(std::fabs(w->x), 512.0f);
}

TEST(PoemDrawing, SizeFactorAndWave) {
  // The three values fit 0.25 + 0.5 * (1 - distance / 1025), where 0.25 is 64 / 256. Distance 1024
  // gives about 0.2505, and beyond 1025 the factor stays at 0.25 instead of falling further.
  EXPECT_FLOAT_EQ(poem_size_factor(0.0f, 1025.0f, 64), 0.75f);
  EXPECT_NEAR(poem_size_factor(1024.0f, 1025.0f, 64), 0.2505f, 0.0002f);
  EXPECT_FLOAT_EQ(poem_size_factor(2000.0f, 1025.0f, 64), 0.25f);
  EXPECT_DOUBLE_EQ(poem_wave(5, 0), 0.0);  // a period below 1 counts as 1
  EXPECT_DOUBLE_EQ(poem_wave(5, -7), 0.0);
  // The result is an angle, not a sine: 250 of 1000 is a quarter turn, and a negative time keeps
  // its sign. The tolerance is finer than the rounding of 6.283185306, so the function must use
  // that same constant.
  EXPECT_NEAR(poem_wave(250, 1000), 6.283185306 / 4, 1e-12);
  EXPECT_NEAR(poem_wave(-250, 1000), -6.283185306 / 4, 1e-12);
}

TEST_F(PoemTest, GoldenCloudAndHostileParameters) {
  write_file("dat/poemviz/a.txt", utf16("Night, falls slowly. Stars rise over the quiet sea\n"));
  ASSERT_EQ(start("a a.txt name=a font=sans.ttf size=24\n"), 0);
  block.banner = 0;
  render();
  EXPECT_EQ(lit(), lit());
  load("pos_z,5120");
  load("line,1");
  load("circ,1");
  load("col_grad,1");
  load("grad_type,1");
  load("col2,255,0,0");
  engine_now = 1234;
  // The clock stands still between the two renders, so the hashes must agree. The check on lit
  // pixels rules out two equal black frames.
  const uint64_t h = render();
  EXPECT_GT(lit(), 50);
  EXPECT_EQ(render(), h);
  // Wild values: zero periods, huge scales, grad type above 2, every slot.
  for (const char* l : {"pos_xs,0", "rot_ys,-5", "scale,2147483647", "circ_scale,2147483647", "grad_type,9",
                        "font_scale,-100", "alfa_mid,1", "line_n,7", "line_scale,-2147483647", "hor_e,-5",
                        "rot_zadd,-3", "mid_x_freq,-1", "scale_time,-1", "alfa_freq,-9", "global_z,0"}) {
    // Each line is added to the ones before it, so the later renders run with several extreme
    // values at once. The guard word checked in render() is the test here.
    load(l);
    for (int slot = 0; slot < SLOT_COUNT; ++slot) render(slot);
  }
  // Odd sizes.
  for (auto s : {std::pair{1, 1}, std::pair{3, 2}, std::pair{641, 5}}) {
    frame_width = s.first;
    frame_height = s.second;
    // The buffer is made anew for each size, with its spare row, and the guard is set afterwards
    // because assign fills everything with zero. The extreme parameters from above are still in
    // force.
    frame.assign(size_t(s.first) * (s.second + 1) + 1, 0);
    frame.back() = 0xDEADBEEFu;
    render();
  }
}

// One row of the poem panel: the item's kind and cell, what it shows and the
// field or callback it drives.
struct panel_row {
  uint32_t type;
  int x, y;
  const char* text;  // slider or number label, toggle word, link text
  uint8_t flags, w, h;
  int32_t min, max;
  // A pointer to member names a field without tying it to a block. The test applies it to
  // poemviz_static to get the address an item should hold.
  int32_t poemviz_params::*value = nullptr;  // slider, number
  uint8_t poemviz_params::*flag = nullptr;   // toggle, spinner
  void (*action)() = nullptr;                // link
  const char* help = "";
};

using PP = poemviz_params;
panel_row V(int x, int y, const char* label, uint8_t w, int32_t min, int32_t max, int32_t PP::*f) {
  // Upright slider: flags 0, w cells wide and always 8 high.
  return {item_slider, x, y, label, 0, w, 8, min, max, f};
}
panel_row H(int x, int y, const char* label, uint8_t w, int32_t min, int32_t max, int32_t PP::*f) {
  // Lying slider: flags 1, w cells long and always 1 high.
  return {item_slider, x, y, label, 1, w, 1, min, max, f};
}
panel_row T(int x, int y, const char* word, uint8_t PP::*f) {
  // Size and range stay zero because the test does not compare them for toggles.
  panel_row r{item_toggle, x, y, word, 0, 0, 0, 0, 0};
  r.flag = f;
  r.help = "^HELP^";
  return r;
}
panel_row L(int x, int y, const char* text, void (*action)(), const char* help = "^HELP^") {
  panel_row r{item_link, x, y, text, 0, 0, 0, 0, 0};
  r.action = action;
  r.help = help;
  return r;
}

// The panel holds its 71 items in order, each of its kind, place and range,
// bound to the field it names or calling the callback it names; built twice,
// the second build is the same.
TEST_F(PoemTest, PanelHasItsItemsInOrderAndEachDrivesWhatItNames) {
  write_file("dat/poemviz/a.txt", utf16("w\n"));
  ASSERT_EQ(start("a a.txt name=one\nb a.txt name=two\nc a.txt name=three\n"), 0);
  ASSERT_EQ(poem_count, 3);
  // The range runs from -1 for no poem to 2, the last of the three poems in the list.
  panel_row number{item_number, 22, 9, "~181~text", 0, 0, 0, -1, 2, &PP::banner};
  number.help = "^HELP^";
  const std::vector<panel_row> rows = {
      {item_custom, 0, 0, nullptr, 0, 0, 0, 0, 0},
      {item_text_cb, 1, 9, nullptr, 0, 0, 0, 0, 0},
      number,
      V(1, 0, "posx", 2, -10000, 10000, &PP::pos_x), V(3, 0, "", 1, 1, 20000, &PP::pos_xs),
      V(4, 0, "", 1, 0, 500, &PP::pos_xa),
      V(6, 0, "posy", 2, -10000, 10000, &PP::pos_y), V(8, 0, "", 1, 1, 20000, &PP::pos_ys),
      V(9, 0, "", 1, 0, 500, &PP::pos_ya),
      V(11, 0, "posz", 2, -20000, 20000, &PP::pos_z), V(13, 0, "", 1, 1, 20000, &PP::pos_zs),
      V(14, 0, "", 1, 0, 1000, &PP::pos_za),
      V(16, 0, "rotxa", 2, 0, 1024, &PP::rot_x), V(18, 0, "", 1, 1, 20000, &PP::rot_xs),
      V(19, 0, "", 1, 0, 500, &PP::rot_xa), V(20, 0, "", 1, -100000, 100000, &PP::rot_xadd),
      V(22, 0, "rotya", 2, 0, 1024, &PP::rot_y), V(24, 0, "", 1, 1, 20000, &PP::rot_ys),
      V(25, 0, "", 1, 0, 500, &PP::rot_ya), V(26, 0, "", 1, -100000, 100000, &PP::rot_yadd),
      V(28, 0, "rotza", 2, 0, 1024, &PP::rot_z), V(30, 0, "", 1, 1, 20000, &PP::rot_zs),
      V(31, 0, "", 1, 0, 500, &PP::rot_za), V(32, 0, "", 1, -100000, 100000, &PP::rot_zadd),
      V(34, 0, "hs", 2, 0, 5000, &PP::hor_s), V(37, 0, "he", 2, 0, 5000, &PP::hor_e),
      V(40, 0, "sc", 2, 1, 4096, &PP::scale), V(42, 0, "t", 1, 1, 40000, &PP::scale_time),
      V(43, 0, "*", 1, 0, 1000, &PP::scale_fmul), V(44, 0, "a", 1, 1, 1024, &PP::scale_amp),
      V(36, 10, "alf", 3, 0, 255, &PP::alfa_max), V(40, 10, "f", 1, 1, 20000, &PP::alfa_freq),
      V(41, 10, "*", 1, 1, 1000, &PP::alfa_fmul), V(42, 10, "a", 1, 0, 256, &PP::alfa_amp),
      V(44, 10, "c", 1, 0, 255, &PP::circ_alfa), V(45, 10, "l", 1, 0, 255, &PP::line_alfa),
      V(1, 10, "fnt", 3, 0, 511, &PP::font_scale), V(5, 10, "f", 1, 0, 40000, &PP::font_scale_freq),
      V(6, 10, "*", 1, 1, 1000, &PP::font_scale_fmul), V(7, 10, "a", 1, 0, 256, &PP::font_scale_amp),
      V(19, 10, "sx", 2, -512, 512, &PP::shift_x), V(22, 10, "sy", 2, -512, 512, &PP::shift_y),
      V(25, 10, "sz", 2, -512, 512, &PP::shift_z),
      V(10, 10, "f", 1, 0, 40000, &PP::mid_x_freq), V(11, 10, "*", 1, 1, 1000, &PP::mid_x_fmul),
      V(12, 10, "a", 1, 0, 512, &PP::mid_x_amp),
      V(14, 10, "f", 1, 0, 40000, &PP::mid_y_freq), V(15, 10, "*", 1, 1, 1000, &PP::mid_y_fmul),
      V(16, 10, "a", 1, 0, 512, &PP::mid_y_amp),
      L(31, 9, "#09#~175~r~134~pos", poemviz_clear_motion), L(39, 9, "#09#~175~r~134~rot", poemviz_clear_spin),
      L(20, 19, "#09#~175~r~134~shf", poemviz_clear_shift),
      T(1, 20, "circ", &PP::circ), H(11, 20, "sc", 6, -256, 1024, &PP::circ_scale),
      T(18, 20, "f", &PP::circ_full), T(23, 20, "ga", &PP::circ_alfa_glob),
      T(1, 21, "line", &PP::line), H(11, 21, "sc", 6, -256, 128, &PP::line_scale),
      H(19, 21, "n", 3, 0, 255, &PP::line_n), T(23, 21, "ga", &PP::line_alfa_glob),
      L(14, 19, "#09#~175~r~134~", poemviz_clear_scales),
      T(29, 11, "glz", &PP::global_z), T(28, 13, "inva", &PP::alfa_inv), T(29, 14, "mid", &PP::alfa_mid),
      T(28, 16, "grad", &PP::col_grad),
      {item_spinner, 28, 17, nullptr, 0, 0, 0, 0, 0, nullptr, &PP::grad_type},
      T(28, 18, "swap", &PP::grad_swap),
      H(31, 20, "p1", 6, 0, 255, &PP::param1), H(31, 21, "p2", 6, 0, 255, &PP::param2),
      {item_text_menu, 38, 20, nullptr, 0, 0, 0, 0, 0},
      L(43, 21, "col", poemviz_take_colours, ""),
  };
  ASSERT_EQ(rows.size(), 71u);
  // The items hold addresses inside this global block, so the fixture's copy would be the wrong
  // one to compare with.
  PP& p = poemviz_static;
  for (int build = 0; build < 2; ++build) {
    SCOPED_TRACE("build " + std::to_string(build));
    source_ctx ctx{};
    poemviz_dispatch(cmd_panel, &ctx);
    ASSERT_NE(ctx.panel, nullptr);
    EXPECT_STREQ(ctx.panel->title, "POEMVIZ");
    size_t i = 0;
    for (gui_item* it = ctx.panel->first; it; it = it->next, ++i) {
      // Stops before rows is read past its end; the check after the loop catches a panel that is
      // too short.
      ASSERT_LT(i, rows.size()) << "more items than the panel has";
      const panel_row& r = rows[i];
      SCOPED_TRACE("item " + std::to_string(i + 1));
      // This must stop the test on a mismatch, because the casts below trust the type to say what
      // data points to.
      ASSERT_EQ(it->type, r.type);
      EXPECT_EQ(it->x, r.x);
      EXPECT_EQ(it->y, r.y);
      switch (r.type) {
        case item_custom: {
          const auto* h = static_cast<const widget_custom*>(it->data);
          EXPECT_EQ(h->update, source_panel_frame_draw);
          EXPECT_EQ(h->draw, source_panel_cells_clear);
          break;
        }
        case item_text_cb: {
          const auto* t = static_cast<const widget_text_cb*>(it->data);
          ASSERT_NE(t->produce, nullptr);
          EXPECT_EQ(t->on_mouse, nullptr);
          EXPECT_STREQ(t->help, "");
          uint8_t force = 0;
          p.banner = 1;
          // A name is padded to 20 characters: "two" and 17 spaces, after the ~181~ code.
          EXPECT_STREQ(t->produce(t->arg, &force), ("~181~two" + std::string(17, ' ')).c_str());
          p.banner = -1;
          EXPECT_STREQ(t->produce(t->arg, &force), "~181~no text            ");
          break;
        }
        case item_number: {
          const auto* n = static_cast<const widget_number*>(it->data);
          EXPECT_STREQ(n->label, r.text);
          EXPECT_EQ(n->min, r.min);
          EXPECT_EQ(n->max, r.max);
          // Comparing addresses rather than values proves the binding, since two fields may well
          // hold the same number.
          EXPECT_EQ(n->value, &(p.*r.value));
          EXPECT_STREQ(n->help, r.help);
          break;
        }
        case item_slider: {
          const auto* s = static_cast<const widget_slider*>(it->data);
          EXPECT_STREQ(s->label, r.text);
          EXPECT_EQ(s->flags, r.flags);
          EXPECT_EQ(s->w, r.w);
          EXPECT_EQ(s->h, r.h);
          EXPECT_EQ(s->min, r.min);
          EXPECT_EQ(s->max, r.max);
          EXPECT_EQ(s->value, &(p.*r.value));
          EXPECT_STREQ(s->help, r.help);
          break;
        }
        case item_toggle: {
          const auto* t = static_cast<const widget_toggle*>(it->data);
          EXPECT_EQ(t->flag, &(p.*r.flag));
          EXPECT_EQ(std::string(t->off.label), std::string(r.text) + "~166~#05#~160~~161~");
          EXPECT_EQ(std::string(t->on.label), std::string(r.text) + "~166~#01#~162~~163~");
          EXPECT_STREQ(t->off.help, r.help);
          EXPECT_STREQ(t->on.help, r.help);
          break;
        }
        case item_link: {
          const auto* l = static_cast<const widget_link*>(it->data);
          EXPECT_STREQ(l->text, r.text);
          EXPECT_EQ(l->action, r.action);
          EXPECT_STREQ(l->help, r.help);
          break;
        }
        case item_spinner: {
          const auto* s = static_cast<const widget_spinner*>(it->data);
          EXPECT_EQ(s->index, &(p.*r.flag));
          ASSERT_EQ(s->count, 3);
          const char* names[] = {"#00#zet", "#00#hor", "#00#ver"};
          for (int k = 0; k < 3; ++k) {
            EXPECT_STREQ(s->entries[k].label, names[k]);
            EXPECT_STREQ(s->entries[k].help, "");
          }
          break;
        }
        case item_text_menu: {
          const auto* m = static_cast<const widget_text_menu*>(it->data);
          ASSERT_EQ(m->count, 4);
          // The labels count from 1 while choose() counts from 0, so the entry marked 4 stands
          // first on the grid but is index 3.
          const placed_text want[] = {{1, 1, "#09#1", ""}, {2, 0, "#09#2", ""}, {3, 1, "#09#3", ""}, {0, 0, "#09#4", ""}};
          for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(m->entries[k].x, want[k].x);
            EXPECT_EQ(m->entries[k].y, want[k].y);
            EXPECT_STREQ(m->entries[k].text, want[k].text);
            EXPECT_STREQ(m->entries[k].help, "");
          }
          // Entry k lays the words out by layout k.
          ASSERT_NE(m->choose, nullptr);
          p.banner = 0;
          // Each choice differs from the one before, so a call that did nothing would be noticed.
          // Ending on 0 sets up the out-of-range choice of 4, after which the layout must read 0.
          for (int k : {3, 1, 2, 0}) {
            m->choose(k);
            EXPECT_EQ(p.layout, k);
          }
          m->choose(4);
          EXPECT_EQ(p.layout, 0);
          break;
        }
        default:
          ADD_FAILURE() << "unexpected item type " << it->type;
      }
    }
    EXPECT_EQ(i, rows.size());
  }
  windows_forget_all();
}

TEST_F(PoemTest, PanelCallbacks) {
  write_file("dat/poemviz/a.txt", utf16("w\n"));
  ASSERT_EQ(start("a a.txt name=" + std::string(25, 'n') + "\n"), 0);
  EXPECT_EQ(std::string(poemviz_name_text()), "~181~no text" + std::string(12, ' '));
  // 5 characters of code, 7 of "no text" and 12 spaces make 24. A name fills 20 places after the
  // code, so that text is one longer.
  EXPECT_EQ(strlen(poemviz_name_text()), 24u);
  poemviz_static.banner = 0;
  // The name has 25 letters and is cut to 20.
  EXPECT_EQ(std::string(poemviz_name_text()), "~181~" + std::string(20, 'n'));
  poemviz_static.hor_e = 3000;
  poemviz_static.scale_time = 5000;
  poemviz_static.rot_xadd = 9;
  // Clearing motion sets hor_e to 512, not to zero, and leaves the spin alone: rot_xadd keeps its
  // 9 until the spin is cleared.
  poemviz_clear_motion();
  EXPECT_EQ(poemviz_static.hor_e, 512);
  EXPECT_EQ(poemviz_static.scale_time, 0);
  EXPECT_EQ(poemviz_static.rot_xadd, 9);
  poemviz_clear_spin();
  EXPECT_EQ(poemviz_static.rot_xadd, 0);
  // Shared colours are wider than the block's bytes, so 300 arrives as 300 - 256 = 44. Entry 0
  // goes to col1 and entry 1 to col2.
  shared_colours[1] = {10, 20, 300};
  poemviz_take_colours();
  EXPECT_EQ(poemviz_static.col2[2], uint8_t(300));
  EXPECT_EQ(poemviz_static.col1[0], uint8_t(shared_colours[0].r));
  // The shared table outlives this test, so the odd colour is replaced before moving on.
  shared_colours[1] = {255, 255, 255};
  poemviz_layout_menu(7);
  EXPECT_EQ(poemviz_static.layout, 0);
  poemviz_layout_menu(2);
  EXPECT_EQ(poemviz_static.layout, 2);
}

}  // namespace
