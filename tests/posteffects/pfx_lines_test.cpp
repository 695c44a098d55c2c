// Post-effect lines: the reader's key vocabulary and edge cases, the writer's
// text of a fresh chain, and the round trip of a chain with every setting
// away from its default.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "core/text_fields.h"
#include "pfx_fixture.h"
#include "posteffects/pfx_keys.h"
#include "posteffects/pfx_lists.h"
#include "render3d/log_lines.h"

namespace {

// Checks post-effect settings as text: what a chain writes, what a line does when parsed, and
// whether the two agree. Some tests save a chain into lines, load those into another chain and
// compare fields or raw bytes; others parse short line lists and look at the resulting fields.
// Chains are separate for each slot, but the lens and twirl levels, the frame size and the name
// lists are global. Loops over many cases therefore reset the module before each one, and the test
// that swaps the lists puts them back.
std::string golden_path() { return std::string(VEXALINE_SOURCE_DIR) + "/tests/posteffects/golden/fresh_chain_1920x1080.txt"; }

// A newline follows the last line too, so the golden file must end with one for the texts to
// match.
std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// The golden text holds for a 1920 by 1080 frame: zoom2x_pos_x,960 and zoom2x_pos_y,540 are half
// of that width and height.
TEST_F(PfxTest, FreshChainWritesTheGoldenText) {
  std::vector<std::string> text = save(chain(0));
  std::ifstream in(golden_path());
  // Ends the test when the golden file cannot be opened; otherwise the text would be compared with
  // an empty string and the real cause would be hidden.
  ASSERT_TRUE(in.good()) << golden_path();
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(joined(text), golden.str());

  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.front(), "init");
  auto has = [&](const char* l) { return std::find(text.begin(), text.end(), l) != text.end(); };
  for (const char* l : {"zoom,1", "zoom_size,0", "zoom_aa,off", "zoom2x_pos_x,960", "zoom2x_pos_y,540", "mosaic,1",
                        "mosaic_type,sqr", "pos_gen,12"})
    EXPECT_TRUE(has(l)) << l;
  int gens = 0, pipelines = 0;
  for (const auto& l : text) {
    // Searching back from position 0 can match only at the start, so this is a prefix test and
    // "pos_gen,12" is not counted although it contains "gen,". The 24 expected lines are four
    // fields for each of six generators.
    gens += l.rfind("gen,", 0) == 0;
    if (l.rfind("pipeline,", 0) == 0) {
      // The running count serves as the row index, so the pipeline lines must come in the order of
      // pfx_effects_table, with both values 0 in a fresh chain.
      EXPECT_EQ(l, std::string("pipeline,") + pfx_effects_table[pipelines].key + ",0,0");
      ++pipelines;
    }
  }
  EXPECT_EQ(gens, 24);
  EXPECT_EQ(pipelines, 60);

  // Read back into another chain and written again: the same text.
  reload(1, chain(0));
  EXPECT_EQ(save(chain(1)), text);
  // The byte comparison also covers fields that have no line, which equal texts alone would not
  // show.
  EXPECT_EQ(memcmp(&chain(1), &chain(0), sizeof(pfx_params)), 0);
}

// Every keyed field away from its default, every effect on, and every kind
// of selector: none, one generator, a pair and both touch-pad axes.
void set_everything(pfx_params& r) {
  // Handed out in turn to selector keys only, starting over after nine, so selector keys that
  // follow each other get different values and a mix-up between them shows.
  const uint8_t selectors[] = {3, 12, 76, 77, 5, 34, 56, 1, 6};
  int next_selector = 0;
  for (int i = 0; i < pfx_key_count; ++i) {
    const pfx_key& k = pfx_keys[i];
    // A key with neither a field nor a global has no storage of its own to fill.
    if (k.field < 0 && !k.global) continue;
    int32_t lo, hi;
    pfx_key_range(k, &lo, &hi);
    int32_t v = k.def;
    switch (k.form) {
      case KF_INT:
        // The middle of the range, or its upper end when the middle is the default. kaleido_size
        // on a 1080-row frame runs from 32 to 1080 and gets 32 + 524 = 556; a range of -64 to 64
        // with default 0 would get 64.
        v = lo + (hi - lo) / 2;
        if (v == k.def) v = hi;
        break;
      case KF_FLAG_WORDS: case KF_BOOL: case KF_MAIN: case KF_GAPPER: case KF_LENS_TWIRL:
        v = 1;
        break;
      case KF_ON_OFF: case KF_STRICT_ON_OFF:
        // The opposite of the default, so a switch that starts on is tested as off.
        v = k.def ? 0 : 1;
        break;
      case KF_SELECTOR:
        v = selectors[next_selector++ % (sizeof selectors)];
        break;
      case KF_CHOICE: case KF_WORDS: {
        int last = 0;
        char entry[64];
        while (text_field_nth(k.words, entry, last + 1, '|', 1, sizeof entry), entry[0]) ++last;
        v = k.def == last ? 0 : last;
        break;
      }
      case KF_RGB3:
        for (int c = 0; c < 3; ++c) {
          // Gives the channels 10, 20, 30 when the default is nonzero and 110, 120, 130 when it is
          // 0. The channels lie 8 bytes apart though each is 4 bytes wide, so the copy must not
          // touch the bytes between them.
          int32_t x = 10 * (c + 1) + (k.def ? 0 : 100);
          memcpy(reinterpret_cast<uint8_t*>(&r) + k.field + 8 * c, &x, sizeof x);
        }
        // Goes past pfx_key_store, since the three channels are already written.
        continue;
      default:
        continue;
    }
    pfx_key_store(&r, k, v);
  }
  // The assignments from here on follow the loop so that they replace whatever it stored. The
  // three colour levels differ, which exposes swapped channels.
  r.allfx = 0;
  r.plusfx_on = 1;
  // The one selector that is written always: none reads back as none.
  r.pos_gen = 0;
  r.lens_twirl_mode = 1;
  r.red_level = 63;
  r.green_level = 200;
  r.blue_level = 0;
  for (int n = 0; n < PFX_GENERATOR_COUNT; ++n) {
    // Each field has its own span, so a value that lands in the wrong field or generator is
    // noticed: rnd 1 to 6, sin 20 to 25, frq 40 to 45, and dly 127 down to 122, within the
    // reader's limit of 127.
    r.generators[n].rnd = n + 1;
    r.generators[n].sin = 20 + n;
    r.generators[n].frq = 40 + n;
    r.generators[n].dly = 127 - n;
  }
  // Both columns stay inside the reader's limits of 0 and 360 and change with the row. With 60
  // rows, the first gets 0 and 360, the last 177 and 301.
  for (int row = 0; row < PFX_ROW_COUNT; ++row) r.pipeline[row] = {row * 3, 360 - row};
}

TEST_F(PfxTest, EverySettingSurvivesSaveAndLoad) {
  pfx_params written;
  pfx_reset(&written);
  set_everything(written);
  // Set after set_everything, which also stores keys that have a global and could overwrite this
  // level.
  pfx_twirl_level = 100;
  std::vector<std::string> text = save(written);
  reload(2, written);
  const pfx_params& back = chain(2);
  for (int i = 0; i < pfx_key_count; ++i) {
    const pfx_key& k = pfx_keys[i];
    // Comparing key by key names the setting that was lost; the byte comparison below then covers
    // what no key reaches.
    EXPECT_EQ(pfx_key_get(&back, k), pfx_key_get(&written, k)) << k.key;
  }
  EXPECT_EQ(memcmp(&back, &written, sizeof written), 0);
  EXPECT_EQ(save(back), text);
  EXPECT_EQ(pfx_twirl_level, 100);
}

// One row of the table below: before prepares the fresh chain, lines are parsed in order, check
// judges the result, and what labels a failure.
struct line_case {
  const char* what;
  std::vector<std::string> lines;
  std::function<void(pfx_params&)> before;
  std::function<bool(const pfx_params&)> check;
};

TEST_F(PfxTest, LineCases) {
  auto none = [](pfx_params&) {};
  // Forty extra letters after a real key: if the reader cut the key to a fixed size and compared
  // only that part, mosaic_size would become 40 instead of staying 0.
  const std::string long_key = "mosaic_size" + std::string(40, 'x') + ",40";
  // The same trap for the generator word: a cut-off "rand" would store 9.
  const std::string long_type = "gen,1,rand" + std::string(20, 'x') + ",9";
  // Seven hundred digits overflow an integer of ordinary width; the value still has to end at the
  // upper limit of 640 and not wrap to some other number.
  const std::string long_value = "zoom_size," + std::string(700, '7');
  // Many rows depend on earlier lines of the same case. After mosaic_size,40 and mosaic,off, the
  // line mosaic,1 acts as a switch and leaves 40 in place, while mosaic,40 both switches on and
  // sets the size. Keys without a value differ: mosaic keeps its size, posterize sets its level to
  // 0.
  const line_case cases[] = {
      {"mosaic with a size", {"mosaic,40"}, none, [](auto& r) { return r.mosaic == 1 && r.mosaic_size == 40; }},
      {"mosaic,1 only switches on", {"mosaic_size,40", "mosaic,off", "mosaic,1"}, none,
       [](auto& r) { return r.mosaic == 1 && r.mosaic_size == 40; }},
      {"mosaic,off keeps the size", {"mosaic,40", "mosaic,off"}, none,
       [](auto& r) { return r.mosaic == 0 && r.mosaic_size == 40; }},
      {"bare mosaic keeps the size", {"mosaic_size,9", "mosaic"}, none, [](auto& r) { return r.mosaic_size == 9; }},
      {"bare posterize sets level 0", {"posterize"}, none,
       [](auto& r) { return r.posterize == 1 && r.posterize_level == 0; }},
      {"bare hue, dither, median set level 0", {"hue_level,99", "dither_level,50", "median_level,20", "hue", "dither",
                                                "median"},
       none, [](auto& r) { return r.hue && r.hue_level == 0 && r.dither && r.dither_level == 0 && r.median_level == 0; }},
      {"emboss,shadow", {"emboss,shadow"}, none, [](auto& r) { return r.emboss == 1 && r.emboss_type == 2; }},
      {"emboss,1 only switches on", {"emboss_type,light", "emboss,off", "emboss,1"}, none,
       [](auto& r) { return r.emboss == 1 && r.emboss_type == 1; }},
      {"bare flags switch on", {"nega", "flip_hor", "strobo"}, none,
       [](auto& r) { return r.nega && r.flip_hor && r.strobo && r.strobo_rising; }},
      {"nega,xyz changes nothing", {"nega,xyz"}, none, [](auto& r) { return r.nega == 0; }},
      {"zoom_size clamps", {"zoom_size,900"}, none, [](auto& r) { return r.zoom_size == 640; }},
      {"shift_x clamps", {"shift_x,-100"}, none, [](auto& r) { return r.shift_x == -64; }},
      {"kaleido_size up to the frame height", {"kaleido_size,5"}, none, [](auto& r) { return r.kaleido_size == 32; }},
      {"kaleido_size 2000", {"kaleido_size,2000"}, none, [](auto& r) { return r.kaleido_size == 1080; }},
      {"selector off", {"zoom_size_gen,3", "zoom_size_gen,off"}, none, [](auto& r) { return r.zoom_size_gen == 0; }},
      {"selector 3", {"zoom_size_gen,3"}, none, [](auto& r) { return r.zoom_size_gen == 3; }},
      {"selector pair", {"zoom_size_gen,34"}, none, [](auto& r) { return r.zoom_size_gen == 34; }},
      {"selector touch pad kept", {"zoom_size_gen,76", "mosaic_size_gen,77"}, none,
       [](auto& r) { return r.zoom_size_gen == 76 && r.mosaic_size_gen == 77; }},
      {"selector 0 and 99", {"zoom_size_gen,0", "mosaic_size_gen,99"}, none,
       [](auto& r) { return r.zoom_size_gen == 1 && r.mosaic_size_gen == 6; }},
      {"pipeline pair", {"pipeline,zoom,10,20"}, none,
       [](auto& r) { return r.pipeline[11].a == 10 && r.pipeline[11].b == 20; }},
      {"pipeline clamps", {"pipeline,mosaic_8/16,500,-3"}, none,
       [](auto& r) { return r.pipeline[13].a == 360 && r.pipeline[13].b == 0; }},
      {"pipeline unknown row", {"pipeline,nosuch,1,2"}, none, [](auto& r) {
         // Looks at all rows, since a name without a match could otherwise write to a row the test
         // does not expect.
         for (const auto& p : r.pipeline)
           if (p.a || p.b) return false;
         return true;
       }},
      {"gen outside 1..6", {"gen,7,sin,50", "gen,0,sin,50"}, none, [](auto& r) {
         // Generators are numbered from 1 in the text and from 0 in the array, so 0 and 7 would
         // fall just outside it and must be dropped, not clamped to a neighbour.
         for (const auto& g : r.generators)
           if (g.sin) return false;
         return true;
       }},
      {"gen delay clamps", {"gen,2,delay,300"}, none, [](auto& r) { return r.generators[1].dly == 127; }},
      {"gen words", {"gen,1,rand,4", "gen,3,freq,9", "gen,6,hold,5", "gen,1,bogus,7"}, none,
       [](auto& r) { return r.generators[0].rnd == 4 && r.generators[2].frq == 9 && r.generators[5].dly == 5; }},
      {"choice by word", {"mosaic_type,ver"}, none, [](auto& r) { return r.mosaic_type == 2; }},
      {"choice by number", {"mosaic_type,1"}, none, [](auto& r) { return r.mosaic_type == 1; }},
      {"choice out of list", {"mosaic_type,1", "mosaic_type,9", "mosaic_type,diag"}, none,
       [](auto& r) { return r.mosaic_type == 1; }},
      {"choice whose words are numbers", {"mosaic816,16", "mosaic816_type,8_smooth"}, none,
       [](auto& r) { return r.mosaic816 == 1 && r.mosaic816_type == 2; }},
      {"mosaic816 word 16", {"mosaic816,16"}, none, [](auto& r) { return r.mosaic816_type == 3; }},
      {"gapper,1 copies the length", {"gapper,1"},
       [](auto& r) { r.gapper_frames = 12; }, [](auto& r) { return r.gapper && r.gapper_frames == 12 && r.gapper_frames_next == 12; }},
      {"gapper,20", {"gapper,20"}, none, [](auto& r) { return r.gapper_frames == 20 && r.gapper_frames_next == 20; }},
      {"gapper,90", {"gapper,90"}, none, [](auto& r) { return r.gapper_frames == 64 && r.gapper_frames_next == 64; }},
      {"gapper,off", {"gapper,20", "gapper,off"}, none, [](auto& r) { return !r.gapper && r.gapper_frames == 20; }},
      {"twirl with a level", {"twirl,100"}, none,
       [](auto& r) { return r.lens_twirl == 1 && r.lens_twirl_mode == 1 && pfx_twirl_level == 100; }},
      {"bare lens sets the lens level 0", {"twirl", "lens"}, none,
       [](auto& r) { return r.lens_twirl == 1 && r.lens_twirl_mode == 0 && pfx_lens_level == 0; }},
      {"lens,0 keeps the mode", {"twirl,1", "lens,0"}, none,
       [](auto& r) { return r.lens_twirl == 0 && r.lens_twirl_mode == 1; }},
      {"capitals", {"  MOSAIC , 40 "}, none, [](auto& r) { return r.mosaic_size == 40; }},
      {"over-long key matches nothing", {long_key}, none, [](auto& r) { return r.mosaic_size == 0; }},
      {"over-long generator word", {long_type}, none, [](auto& r) { return r.generators[0].rnd == 0; }},
      {"over-long value", {long_value}, none, [](auto& r) { return r.zoom_size == 640; }},
      {"modulo_type stores 0", {"modulo_type,5", "modulo,7"}, none,
       [](auto& r) { return r.modulo == 1 && r.modulo_type == 0; }},
      {"rgb_level", {"rgb_level,100"}, none,
       [](auto& r) { return r.red_level == 100 && r.green_level == 100 && r.blue_level == 100; }},
      {"high_color fields", {"high_color,300,-5"}, none,
       [](auto& r) { return r.high_color_r == 255 && r.high_color_g == 0 && r.high_color_b == 0; }},
      {"grad_low_color", {"grad_low_color,1,2,3"}, none,
       [](auto& r) { return r.grad_low_color_r == 1 && r.grad_low_color_g == 2 && r.grad_low_color_b == 3; }},
      {"copper_shade strict", {"copper_shade,on", "copper_shade", "copper_shade,xyz"}, none,
       [](auto& r) { return r.copper_shade == 1; }},
      {"allfx and plusfx", {"allfx_off", "plusfx_on", "plusfx_pos,9"}, none,
       [](auto& r) { return r.allfx == 0 && r.plusfx_on == 1 && r.plusfx_pos == 3; }},
      {"level shortcuts", {"red_25%", "green_off", "blue_75%"}, none,
       [](auto& r) { return r.red_level == 63 && r.green_level == 0 && r.blue_level == 191; }},
      {"main keys with a type in field 3", {"trashhold,200,rgb", "dither,50,3", "vertical3d,40,wire_rgb"}, none,
       [](auto& r) {
         // The type follows the level in the third field and may be a word or a number: rgb gives
         // mix 1, 3 gives dither type 3.
         return r.trashhold_level == 200 && r.trashhold_mix == 1 && r.dither_level == 50 && r.dither_type == 3 &&
                r.vertical3d_size == 40 && r.vertical3d_type == 3;
       }},
      {"median with an empty level and a type", {"median_level,9", "median,,ver"}, none,
       [](auto& r) { return r.median && r.median_level == 0 && r.median_type == 1; }},
      {"zoom2x writes both bytes", {"zoom2x", "zoom2x_pos_x,5000"}, none,
       [](auto& r) { return r.zoom2x && r.zoom2x_copy && r.zoom2x_pos_x == 1919; }},
      {"index keys over empty lists stay 0",
       {"overlay_pic,5", "font_face,3", "offset_map,-2", "grad_map_pic,4", "font,2,rgb"}, none,
       [](auto& r) {
         // With no pictures, fonts or maps loaded, indexes above and below the list both end at 0,
         // yet the third field of font,2,rgb is still applied.
         return r.overlay_pic == 0 && r.font_face == 0 && r.offset_map == 0 && r.grad_map_pic == 0 && r.font_mix == 1;
       }},
      {"widened keys take their defaults", {"grad_interval,256", "gpf_arc_length,360", "gpf_angle_start,360"}, none,
       [](auto& r) { return r.grad_interval == 256 && r.gpf_arc_length == 360 && r.gpf_angle_start == 359; }},
      {"overlay_level_gen", {"overlay_level_gen,3"}, none, [](auto& r) { return r.overlay_level_gen == 3; }},
      {"init returns to the defaults", {"mosaic,40", "nega", "gen,1,sin,9", "init"}, none,
       [](auto& r) { return r.mosaic_size == 0 && !r.nega && r.generators[0].sin == 0; }},
      {"no key, no comma", {"", ",,,", "nosuch,1"}, none, [](auto& r) {
         // Comparing with a freshly reset block catches a change to any setting, not just to a few
         // chosen ones.
         pfx_params fresh;
         pfx_reset(&fresh);
         return memcmp(&r, &fresh, sizeof r) == 0;
       }},
  };
  for (const auto& c : cases) {
    // Needed for each case because lines change globals such as pfx_twirl_level as well as the
    // chain. The size also fixes expected limits: 1080 for kaleido_size and 1919 for zoom2x_pos_x.
    pfx_module_reset(1920, 1080);
    c.before(chain(0));
    lines(0, c.lines);
    EXPECT_TRUE(c.check(chain(0))) << c.what;
  }
}

TEST_F(PfxTest, FrameSizedDefaultsStayInsideTheirRangeOnShortFrames) {
  // kaleido_size's range ends at the frame's height; its default 256 does not
  // fit frames of fewer rows, in a fresh chain or after "init".
  const struct {
    // The default 256 is cut to the height, so 200 rows give 200. The lower limit of 32 wins over
    // the height, so 16 rows give 32, not 16.
    int height, want;
  } cases[] = {{1080, 256}, {256, 256}, {200, 200}, {120, 120}, {16, 32}};
  for (const auto& c : cases) {
    source_host_reset();
    pfx_module_reset(320, c.height);
    EXPECT_EQ(chain(0).kaleido_size, c.want) << "fresh, height " << c.height;
    // Moves the size off its default first, so that init has something to restore.
    line(1, "kaleido_size,40");
    line(1, "init");
    EXPECT_EQ(chain(1).kaleido_size, c.want) << "init, height " << c.height;
  }
}

TEST_F(PfxTest, TwirlLevelReachesEveryChain) {
  line(0, "twirl,80");
  EXPECT_EQ(pfx_twirl_level, 80);
  // A different chain writes the same global; 300 is cut to 255.
  line(3, "twirl_level,300");
  EXPECT_EQ(pfx_twirl_level, 255);
  // Reset leaves the shared levels.
  line(1, "init");
  EXPECT_EQ(pfx_twirl_level, 255);
}

TEST_F(PfxTest, UnknownPictureNamesAreLoggedOnlyWhileOverlayIsOn) {
  log_lines log;
  // Overlay is off in a fresh chain, so the unknown name passes without a message.
  line(0, "overlay_pic,nosuch.tga");
  EXPECT_EQ(log.count("Posteffects overlay map: image nosuch.tga not found"), 0);
  // The bare key switches overlay on, after which the same line is logged once.
  line(0, "overlay");
  line(0, "overlay_pic,nosuch.tga");
  EXPECT_EQ(log.count("Posteffects overlay map: image nosuch.tga not found"), 1);
  line(0, "grad_map_pic,nomap");
  EXPECT_EQ(log.count("Posteffects grad map: offset map image nomap not found"), 1);
}

// A saved selector reads back as it was saved: none, the six generators, the
// three pairs and both touch-pad axes.
TEST_F(PfxTest, SelectorsOfEveryKindRoundTrip) {
  for (uint8_t v : {0, 1, 6, 12, 34, 56, 76, 77}) {
    SCOPED_TRACE(int(v));
    const uint8_t back = v;
    // Starts each value from fresh defaults, so nothing left by the previous one can make a failed
    // load look right.
    pfx_module_reset(1920, 1080);
    pfx_params written;
    pfx_reset(&written);
    // pos_gen is 12 in a fresh chain, so for value 0 the test passes only if "none" is written out
    // and read back over that default.
    written.pos_gen = v;
    written.overlay_pos_gen = v;
    written.overlay_pic_len_gen = v;
    written.zoom_size_gen = v;
    written.rgb_split_g_gen = v;
    reload(1, written);
    EXPECT_EQ(chain(1).pos_gen, back);
    EXPECT_EQ(chain(1).overlay_pos_gen, back);
    EXPECT_EQ(chain(1).overlay_pic_len_gen, back);
    EXPECT_EQ(chain(1).zoom_size_gen, back);
    EXPECT_EQ(chain(1).rgb_split_g_gen, back);
  }
}

// Fader maps whose names are longer than a line of fixed size, and one name
// that would not read back as a name.
const std::string long_map_name = "maps/" + std::string(300, 'w') + ".tga";
// Returns null outside 0 to 2. The table is filled on the first call and keeps a pointer into
// long_map_name, which stays valid because that string is constant and lives as long as the
// program.
const char* test_map_name(int32_t i) {
  static const char* names[] = {"wipe.tga", long_map_name.c_str(), "7"};
  return i >= 0 && i < 3 ? names[i] : nullptr;
}

TEST_F(PfxTest, FaderMapNamesGoOutWholeOrAsTheirIndex) {
  // The list links are global, so they are saved here and restored at the end. The checks in
  // between are EXPECT, which carry on after a failure, so the restore is still reached.
  pfx_list_links saved = pfx_list_source;
  pfx_list_source.fader_map_count = [] { return int32_t{3}; };
  pfx_list_source.fader_map_name = test_map_name;
  pfx_params written;
  pfx_reset(&written);
  written.grad_map_pic = 1;
  std::vector<std::string> text = save(written);
  // The name has 5 + 300 + 4 = 309 characters, and with "grad_map_pic," the line has 322. It must
  // come out uncut, or reading it back would not find the map at index 1.
  EXPECT_NE(std::find(text.begin(), text.end(), "grad_map_pic," + long_map_name), text.end());
  reload(1, written);
  EXPECT_EQ(chain(1).grad_map_pic, 1);
  written.grad_map_pic = 2;  // the name "7" would read as an index
  text = save(written);
  EXPECT_NE(std::find(text.begin(), text.end(), "grad_map_pic,2"), text.end());
  reload(2, written);
  EXPECT_EQ(chain(2).grad_map_pic, 2);
  // Index 9 is past the three maps; the choice stays at 2, the last valid index.
  line(2, "grad_map_pic,9");
  EXPECT_EQ(chain(2).grad_map_pic, 2);
  pfx_list_source = saved;
}

TEST_F(PfxTest, CommandsFiveAndSixThroughTheHost) {
  // Static because line_writer is given a function without captures, which cannot reach an
  // ordinary local. It is cleared since its contents would outlive one run of the test.
  static std::vector<std::string> written;
  written.clear();
  chain(1).nega = 1;
  source_ctx ctx{};
  ctx.line_writer = [](const char* l) { written.push_back(l); };
  slot_posteffects_run(1, cmd_save, &ctx);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written[0], "init");
  // With init in front, loading first returns slot 2 to the defaults, so only settings that differ
  // need a line after it.
  EXPECT_EQ(written[1], "nega");
  for (const auto& l : written) {
    // Each line goes through the host as its own load command. The context only points at the
    // text, so written must not change during the loop.
    source_ctx load{};
    load.line = l.c_str();
    slot_posteffects_run(2, cmd_load, &load);
  }
  EXPECT_EQ(memcmp(&chain(2), &chain(1), sizeof(pfx_params)), 0);
}

}  // namespace
