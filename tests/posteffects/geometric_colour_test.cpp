// The geometric, colour and dither effects: the pixel rules at the edges
// their descriptions name, and the frames they must leave alone.
#include <cstring>

#include "core/crand.h"
#include "draw/frame_blends.h"
#include "posteffects/effect_fixture.h"
#include "posteffects/kernels/zoom_lanczos.h"
#include "posteffects/pfx_effects.h"
#include "posteffects/pfx_resources.h"
#include "posteffects/posteffects.h"

namespace {

// Checks the geometric, colour and dither effects at the ends of their ranges. Apart from the crop
// arithmetic, each test sizes the frame with init, puts settings in rec, applies an effect and
// then examines pixels, hashes or the state left in rec. State carries over between applications,
// which the zoom and strobo tests rely on; table-driven tests clear it with pfx_reset. Because an
// effect may exchange the frame for another, ptr is set back to first's data when a test starts
// over on a fresh picture. The last test frees the shared resources and expects untouched frames.
class Geometric : public EffectTest {};

TEST_F(Geometric, FlipBothTurnsTheFrameHalfRound) {
  // Both dimensions are odd, so a middle row and column exist: pixel (320, 240) must map to
  // itself.
  init(641, 481);
  const std::vector<uint32_t> before(first->words.begin(), first->words.begin() + 641 * 481);
  rec.flip_hor = rec.flip_ver = 1;
  apply(pfx_flip_apply);
  int wrong = 0;
  for (int y = 0; y < 481; y++)
    for (int x = 0; x < 641; x++) wrong += px(x, y) != before[size_t(480 - y) * 641 + (640 - x)];
  EXPECT_EQ(wrong, 0);
}

// At width 640 column x on the right takes column 639 - x: 639 shows 0 and 320 shows 319, while
// 319 is the last column left as it was.
TEST_F(Geometric, MirrorCopiesTheLeftAndTopHalves) {
  init(640, 480);
  const std::vector<uint32_t> before(first->words.begin(), first->words.begin() + 640 * 480);
  rec.mirror_hor = 1;
  apply(pfx_mirror_apply);
  for (int y : {0, 17, 479}) {
    EXPECT_EQ(px(639, y), before[y * 640 + 0]);
    EXPECT_EQ(px(320, y), before[y * 640 + 319]);
    EXPECT_EQ(px(319, y), before[y * 640 + 319]);
  }
}

// The band reaches 128 pixels to each side of the centre: columns 192 to 447 around 320, rows 112
// to 367 around 240. Outside it the picture is either untouched or a plain mirror, so those pixels
// are compared exactly.
TEST_F(Geometric, MirrorSmoothBandsAt640x480) {
  init(640, 480);
  const std::vector<uint32_t> before(first->words.begin(), first->words.begin() + 640 * 480);
  rec.mirror_hor_cross = 1;
  apply(pfx_mirror_smooth_apply);
  int wrong = 0;
  for (int y = 0; y < 480; y += 7) {
    for (int x = 0; x < 192; x++) wrong += px(x, y) != before[y * 640 + x];
    for (int x = 448; x < 640; x++) wrong += px(x, y) != before[y * 640 + 639 - x];
    // The band's first column is the pixel itself at weight 127 of 127.
    wrong += (px(192, y) & 0xFFFFFF) != (before[y * 640 + 192] & 0xFFFFFF);
  }
  EXPECT_EQ(wrong, 0);
  // Vertically: rows 368..479 mirror rows 111..0; the band is symmetric.
  fill_picture(*first);
  // The pointer goes back to the refilled frame. The old copy in before still serves as reference,
  // which needs fill_picture to give the same picture that init left.
  ptr = first->data();
  // Clears the horizontal setting, which would otherwise mix into the vertical run.
  pfx_reset(&rec);
  rec.mirror_ver_cross = 1;
  apply(pfx_mirror_smooth_apply);
  wrong = 0;
  for (int x = 0; x < 640; x += 5) {
    for (int y = 0; y < 112; y++) wrong += px(x, y) != before[y * 640 + x];
    for (int y = 368; y < 480; y++) wrong += px(x, y) != before[(479 - y) * 640 + x];
    for (int k = 0; k < 128; k++) wrong += px(x, 112 + k) != px(x, 367 - k);
  }
  EXPECT_EQ(wrong, 0);
}

// The picture is refilled before each application so that pixels hold their own index, y * 640 +
// x, and a result tells which source pixel it came from. The step in rec is what persists: it
// climbs to 8 and stays there, then counts down after the switch is turned off.
TEST_F(Geometric, Zoom2xGrowsOverSevenFramesAndShrinksBack) {
  init(640, 480);
  rec.zoom2x = rec.zoom2x_copy = 1;
  rec.zoom2x_pos_x = 320, rec.zoom2x_pos_y = 240;
  std::vector<uint64_t> growing;
  for (int i = 0; i < 9; i++) {
    fill_index();
    ASSERT_TRUE(pfx_row_active(10, &rec));
    apply(pfx_zoom2x_apply);
    EXPECT_EQ(rec.zoom2x_step, std::min(i + 1, 8));
    growing.push_back(frame().hash());
  }
  // From the 8th application on: the window at (160, 120) doubled.
  EXPECT_EQ(growing[7], growing[8]);
  EXPECT_EQ(px(0, 0), uint32_t(120 * 640 + 160));
  // Doubling turns one source pixel into a 2 x 2 block, so (1, 1) repeats (0, 0).
  EXPECT_EQ(px(1, 1), uint32_t(120 * 640 + 160));
  EXPECT_EQ(px(639, 479), uint32_t((120 + 239) * 640 + 160 + 319));
  rec.zoom2x = rec.zoom2x_copy = 0;
  for (int i = 0; i < 8; i++) {
    fill_index();
    const uint64_t plain = frame().hash();
    // The row must stay active after the switch is off, or the zoom would jump back instead of
    // shrinking.
    ASSERT_TRUE(pfx_row_active(10, &rec));
    apply(pfx_zoom2x_apply);
    // Entry n of growing was taken at step n + 1, so step 7 - i is compared with entry 6 - i. At i
    // = 7 the step is 0 and there is no entry, hence the plain hash.
    EXPECT_EQ(rec.zoom2x_step, 7 - i);
    if (i < 7)
      EXPECT_EQ(frame().hash(), growing[6 - i]) << "shrinking step " << 7 - i << " retraces the growing one";
    else
      EXPECT_EQ(frame().hash(), plain) << "step 0 leaves the frame";
  }
  EXPECT_FALSE(pfx_row_active(10, &rec));
}

TEST_F(Geometric, Zoom2xWindowStaysInsideWhateverThePosition) {
  init(640, 480);
  rec.zoom2x = rec.zoom2x_copy = 1;
  // One application takes the step from 7 to 8, so the full zoom is reached at once.
  rec.zoom2x_step = 7;
  rec.zoom2x_pos_x = -4000, rec.zoom2x_pos_y = 90000;  // as the pointer copy may leave them
  fill_index();
  apply(pfx_zoom2x_apply);
  // Held at (0, 479): the window starts at column 0, row 239.
  EXPECT_EQ(px(0, 0), uint32_t(239 * 640));
  // The last row read is 239 + 239 = 478, still inside the 480 rows.
  EXPECT_EQ(px(639, 479), uint32_t(478 * 640 + 319));
}

TEST_F(Geometric, ZoomMarginsSampleTheirCrops) {
  // Margins are given in columns, and the rows follow the frame's shape: 100 columns at 1920x1080
  // are 100 x 1080 / 1920 = 56.25, so the first row is 56. At half the width the crop shrinks to a
  // single source pixel.
  const struct {
    int32_t w, h, margin;
    int32_t first_col, last_col, first_row, last_row;
  } cases[] = {
      {640, 480, 1, 1, 638, 0, 477},
      {1920, 1080, 100, 100, 1819, 56, 1023},
      {640, 480, 320, 320, 320, 240, 240},
      {640, 480, 640, 320, 320, 240, 240},  // beyond W / 2: held at W / 2
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " margin " + std::to_string(c.margin));
    init(c.w, c.h);
    rec.zoom = 1, rec.zoom_size = c.margin;
    fill_index();
    apply(pfx_zoom_apply);
    // The index y * w + x splits back into its source column by remainder and its source row by
    // division.
    auto col = [&](int x, int y) { return int32_t(px(x, y) % uint32_t(c.w)); };
    auto row = [&](int x, int y) { return int32_t(px(x, y) / uint32_t(c.w)); };
    EXPECT_EQ(col(0, 0), c.first_col);
    EXPECT_EQ(col(c.w - 1, 0), c.last_col);
    EXPECT_EQ(row(0, 0), c.first_row);
    EXPECT_EQ(row(0, c.h - 1), c.last_row);
    // The size recorded is the held margin, not the requested one: 640 on a 640-wide frame is
    // stored as 320.
    EXPECT_EQ(rec.zoom_map_size, std::min(c.margin, c.w / 2));
  }
}

TEST_F(Geometric, LanczosCrops) {
  // The crop keeps at least ten columns, so 1920 holds the margin at 960 - 5 = 955, and a frame
  // only 8 wide is taken whole. Tops are cut, 56.25 to 56, while heights are rounded: 1720 x 1080
  // / 1920 = 967.5 gives 968.
  const struct {
    int32_t w, h, margin;
    zoom_crop want;
  } cases[] = {
      {1920, 1080, 1, {1, 0, 1918, 1079}},   {1920, 1080, 100, {100, 56, 1720, 968}},
      {1920, 1080, 955, {955, 537, 10, 6}},  {1920, 1080, 5000, {955, 537, 10, 6}},
      {640, 480, 315, {315, 236, 10, 8}},    {640, 480, 320, {315, 236, 10, 8}},
      {8, 6, 3, {0, 0, 8, 6}},
  };
  for (const auto& c : cases) {
    // The crop is pure arithmetic on these two globals, so no frame is set up for the large sizes.
    frame_width = c.w, frame_height = c.h;
    const zoom_crop got = zoom_lanczos_crop(c.margin);
    EXPECT_EQ(got.left, c.want.left) << c.w << " " << c.margin;
    EXPECT_EQ(got.top, c.want.top) << c.w << " " << c.margin;
    EXPECT_EQ(got.width, c.want.width) << c.w << " " << c.margin;
    EXPECT_EQ(got.height, c.want.height) << c.w << " " << c.margin;
  }
  // Leaves a regular frame size behind in place of the 8x6 written directly by the last case.
  set_size(64, 48);
}

TEST_F(Geometric, LanczosResamplesAllFourBytesAndAFailureKeepsTheLayer) {
  init(640, 480);
  first->fill(0x80402010u);
  rec.zoom = 1, rec.zoom_size = 50, rec.zoom_aa = 1;
  apply(pfx_zoom_apply);
  EXPECT_NE(ptr, first->data()) << "the zoomed picture is exchanged in";
  int off = 0;
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      const uint32_t v = px(x, y);
      // Colours must match exactly, while the fourth byte may be one off 0x80 either way.
      off += (v & 0xFFFFFF) != 0x402010u || (v >> 24) < 0x7F || (v >> 24) > 0x81;
    }
  EXPECT_EQ(off, 0) << "a flat picture stays flat, its alpha within a step";
  // The plain zoom leaves its held margin here; the resampled one leaves -1, which is no margin at
  // all.
  EXPECT_EQ(rec.zoom_map_size, -1);
  // The fourth byte is resampled like the colours.
  restart();
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) first->at(x, y) = uint32_t(x * 255 / 639) << 24 | 0x00102030u;
  apply(pfx_zoom_apply);
  // A margin of 50 makes the crop run from column 50, with alpha 19, to about column 589, with
  // alpha 235. The limits 30 and 225 leave room for the filter's spread.
  EXPECT_LT(px(0, 100) >> 24, 30u);
  EXPECT_GT(px(639, 100) >> 24, 225u);
  EXPECT_LT(px(300, 100) >> 24, px(340, 100) >> 24);
  // A resampler that cannot run: the layer stays, nothing is exchanged.
  restart();
  first->fill(0x01020304u);
  const zoom_resample_fn saved = zoom_resampler;
  // Stands in for a failing resampler: it writes nothing and reports -1.
  zoom_resampler = [](int, const uint32_t*, int32_t, int32_t, int32_t, uint32_t*, int32_t, int32_t, int32_t) {
    return -1;
  };
  apply(pfx_zoom_apply);
  // Put back before the checks, because the pointer is global and later tests need the real
  // resampler.
  zoom_resampler = saved;
  EXPECT_EQ(ptr, first->data());
  EXPECT_EQ(first->count_not(0x01020304u), 0);
}

TEST_F(Geometric, DeluxFadeEnds) {
  init(64, 48);
  // The two directions fade opposite ways: direction 1 is fully processed at level 0 and plain at
  // 255, direction 2 the reverse.
  for (auto [dir, level, want_processed] : {std::tuple{1, 0, true}, {2, 255, true}, {1, 255, false}, {2, 0, false}}) {
    fill_picture(*first);
    ptr = first->data();
    const std::vector<uint32_t> before(first->words.begin(), first->words.begin() + 64 * 48);
    pfx_reset(&rec);
    rec.flip_hor = 1;
    rec.delux_dir[DELUX_FLIP_HOR] = uint8_t(dir);
    rec.delux_level = level;
    apply(pfx_flip_apply);
    int far_from_processed = 0, far_from_plain = 0;
    for (int y = 0; y < 48; y++)
      for (int x = 0; x < 64; x++)
        for (int s = 0; s < 32; s += 8) {
          const int got = (px(x, y) >> s) & 255;
          const int processed = (before[y * 64 + 63 - x] >> s) & 255, plain = (before[y * 64 + x] >> s) & 255;
          far_from_processed += got != processed;
          // The plain end may be one off per byte through the blend's rounding; the processed end
          // must be exact.
          far_from_plain += std::abs(got - plain) > 1;
        }
    if (want_processed)
      EXPECT_EQ(far_from_processed, 0) << dir << " at " << level;
    else
      EXPECT_EQ(far_from_plain, 0) << dir << " at " << level;
  }
}

class Colour : public EffectTest {};

TEST_F(Colour, StroboFlashes) {
  init(8, 6);
  // Delay 0: plain and negative alternate, the first application negative.
  rec.strobo = 1, rec.strobo_delay = 0;
  for (int i = 0; i < 4; i++) {
    first->fill(0);
    ptr = first->data();
    apply(pfx_strobo_apply);
    // Black turns to 0xFE rather than 0xFF, in the fourth byte as well.
    EXPECT_EQ(px(0, 0), i % 2 == 0 ? 0xFEFEFEFEu : 0u) << i;
  }
  // Delay 255 never shows the negative.
  rec.strobo_delay = 255, rec.strobo_count = 0;
  // 600 applications run well past 255 and 512, so a counter that reached the delay or wrapped in
  // a byte would have time to show a flash.
  for (int i = 0; i < 600; i++) {
    first->fill(0xFF00FF00u);
    apply(pfx_strobo_apply);
    ASSERT_EQ(px(3, 3), 0xFF00FF00u) << i;
  }
}

TEST_F(Colour, StroboFadeIsATriangleAndFadesOutWhenSwitchedOff) {
  init(8, 6);
  rec.strobo = 1, rec.strobo_xfd = 1, rec.strobo_delay = 1, rec.strobo_rising = 1;  // P = 4
  std::vector<int> ramp;
  for (int i = 0; i < 8; i++) {
    first->fill(0);
    apply(pfx_strobo_apply);
    ramp.push_back(rec.strobo_ramp);
  }
  EXPECT_EQ(ramp, (std::vector<int>{1, 2, 3, 4, 3, 2, 1, 0}));
  // The ramp ended at 0, so it is sent upwards once more and stands at 1 when the effect is
  // switched off. One falling application then brings it to 0, which is why a single run is
  // expected.
  rec.strobo_rising = 1;
  apply(pfx_strobo_apply);
  rec.strobo = 0, rec.strobo_rising = 0;  // switched off while the ramp is up
  int runs = 0;
  // The row stays active until the ramp is down; the limit of 10 keeps a ramp that never falls
  // from hanging the test.
  while (pfx_row_active(20, &rec) && runs < 10) {
    apply(pfx_strobo_apply);
    runs++;
  }
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(rec.strobo_ramp, 0);
}

TEST_F(Colour, ThresholdAndPosterizeEnds) {
  init(8, 6);
  // The threshold level works backwards: at 0 only full white passes, at 255 a single step above
  // black is enough. Posterize cuts each colour down to a multiple of its level: at 40, 0x27 (39)
  // gives 0, 0x28 stays 40 and 0x7F (127) gives 120, or 0x78. Posterize and nega keep the fourth
  // byte, while threshold clears it.
  const struct {
    const char* what;
    std::function<void(pfx_params&)> set;
    void (*fn)(source_ctx*);
    uint32_t in, out;
  } cases[] = {
      {"luma 0, white", [](pfx_params& r) { r.trashhold = 1, r.trashhold_level = 0; }, pfx_threshold_apply,
       0x00FFFFFFu, 0x00FFFFFFu},
      {"luma 0, nearly white", [](pfx_params& r) { r.trashhold = 1, r.trashhold_level = 0; }, pfx_threshold_apply,
       0x00FFFFFEu, 0u},
      {"luma 255, darkest grey", [](pfx_params& r) { r.trashhold = 1, r.trashhold_level = 255; },
       pfx_threshold_apply, 0xFF000001u, 0x00FFFFFFu},
      {"luma 255, black", [](pfx_params& r) { r.trashhold = 1, r.trashhold_level = 255; }, pfx_threshold_apply,
       0xFF000000u, 0u},
      {"rgb 128", [](pfx_params& r) { r.trashhold = 1, r.trashhold_level = 128, r.trashhold_mix = 1; },
       pfx_threshold_apply, 0xFF80FF7Fu, 0x00FFFF00u},
      {"posterize 1", [](pfx_params& r) { r.posterize = 1, r.posterize_level = 1; }, pfx_posterize_apply,
       0x12345678u, 0x12345678u},
      {"posterize 255", [](pfx_params& r) { r.posterize = 1, r.posterize_level = 255; }, pfx_posterize_apply,
       0x12FF80FEu, 0x12FF0000u},
      {"posterize 40", [](pfx_params& r) { r.posterize = 1, r.posterize_level = 40; }, pfx_posterize_apply,
       0x0A27287Fu, 0x0A002878u},
      {"nega", [](pfx_params& r) { r.nega = 1; }, pfx_nega_apply, 0x7F00FF10u, 0x7FFF00EFu},
      {"gray turns alpha too", [](pfx_params& r) { r.gray = 1; }, pfx_gray_apply, 0x00FFFFFFu, 0xFDFDFDFDu},
  };
  for (const auto& c : cases) {
    pfx_reset(&rec);
    // High pixels are painted in this colour, so the threshold cases can expect 0x00FFFFFF.
    rec.high_color_r = rec.high_color_g = rec.high_color_b = 255;
    c.set(rec);
    first->fill(c.in);
    ptr = first->data();
    apply(c.fn);
    EXPECT_EQ(px(5, 4), c.out) << c.what;
  }
}

class Dither : public EffectTest {};

// At this level the pattern must vanish whichever type is chosen: grey 128 is low and 129 is high
// across the whole frame, and one stray pixel fails the count.
TEST_F(Dither, Level128IsAPlainThresholdForEveryType) {
  init(64, 48);
  for (int type = 0; type <= 4; type++) {
    pfx_reset(&rec);
    rec.dither = 1, rec.dither_type = uint8_t(type), rec.dither_level = 128;
    rec.high_color_r = rec.high_color_g = rec.high_color_b = 255;
    for (int g : {128, 129}) {
      first->fill(uint32_t(g * 0x010101));
      ptr = first->data();
      apply(pfx_dither_apply);
      EXPECT_EQ(first->count_not(g > 128 ? 0x00FFFFFFu : 0u), 0) << type << " grey " << g;
    }
  }
}

TEST_F(Dither, OrderedPatternsAtLevel0) {
  init(16, 16);
  rec.dither = 1, rec.dither_level = 0;
  rec.high_color_r = rec.high_color_g = rec.high_color_b = 255;
  // Type 0 on grey 100: high where the first matrix, entry 4 (x mod 4) + (y
  // mod 4), is below 100.
  static const uint8_t first4[16] = {0, 192, 48, 240, 128, 64, 176, 112, 32, 224, 16, 208, 160, 96, 144, 80};
  // Grey 100 falls between the entries 96 and 112, so no entry equals it. Seven of the sixteen lie
  // below and light up; x picks the group of four and y the entry in it, so (0, 2) meets 48 and is
  // high, while (2, 0) meets 32.
  first->fill(100 * 0x010101u);
  apply(pfx_dither_apply);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++)
      EXPECT_EQ(px(x, y), first4[4 * (x % 4) + (y % 4)] < 100 ? 0x00FFFFFFu : 0u) << x << "," << y;
  // Grey 0 is always low; an entry of 255 is never high.
  for (int type : {2, 3}) {
    rec.dither_type = uint8_t(type);
    first->fill(0);
    apply(pfx_dither_apply);
    EXPECT_EQ(first->count_not(0), 0) << type;
    first->fill(0xFFFFFFFFu);
    apply(pfx_dither_apply);
    // The comparison is strict: even a white pixel is not above an entry of 255, so the corner
    // stays black.
    EXPECT_EQ(px(0, 0), 0u) << "corner entry 255, type " << type;
    EXPECT_EQ(type == 2 ? px(4, 4) : px(8, 8), 0x00FFFFFFu) << "centre entry 0, type " << type;
  }
}

TEST_F(Dither, RandomPatternChangesEveryFrame) {
  init(64, 48);
  rec.dither = 1, rec.dither_type = 4;
  rec.high_color_r = rec.high_color_g = rec.high_color_b = 255;
  // A fixed seed makes the run repeatable. It is not set again before the second application, so
  // the generator moves on and the pattern differs.
  csrand(3);
  first->fill(128 * 0x010101u);
  apply(pfx_dither_apply);
  const uint64_t a = first->hash();
  first->fill(128 * 0x010101u);
  apply(pfx_dither_apply);
  EXPECT_NE(first->hash(), a);
  // Every matrix value but one is used once: grey 128 lights the 128 entries below it.
  int high = 0;
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) high += px(x, y) != 0;
  // The 16 x 16 corner covers 256 entries, so half of them are high.
  EXPECT_EQ(high, 128);
}

class MissingResources : public EffectTest {};

TEST_F(MissingResources, EffectsLeaveTheFrameWhenTheirBuffersAreMissing) {
  init(640, 480);
  // Comes after init, so the frame itself is in place and just the effects' own buffers are gone.
  pfx_resources_free();  // as after failed allocations
  // Taking and holding a screenshot are tried apart, as are both lens modes, since each setting
  // may lead to a different buffer.
  const struct {
    const char* what;
    void (*fn)(source_ctx*);
    std::function<void(pfx_params&)> set;
  } cases[] = {
      {"zoom", pfx_zoom_apply, [](pfx_params& r) { r.zoom = 1, r.zoom_size = 30; }},
      {"screenshot take", pfx_screenshot_apply, [](pfx_params& r) { r.screenshot_take = 1; }},
      {"screenshot held", pfx_screenshot_apply, [](pfx_params& r) { r.screenshot_held = 1; }},
      {"lens", pfx_lens_twirl_apply, [](pfx_params& r) { r.lens_twirl = 1; }},
      {"twirl", pfx_lens_twirl_apply, [](pfx_params& r) { r.lens_twirl = 1, r.lens_twirl_mode = 1; }},
      {"emboss", pfx_emboss_apply, [](pfx_params& r) { r.emboss = 1; }},
  };
  for (const auto& c : cases) {
    pfx_reset(&rec);
    c.set(rec);
    fill_picture(*first);
    ptr = first->data();
    const uint64_t before = first->hash();
    apply(c.fn);
    // An unchanged pointer shows that no frame was exchanged, which the hash of first alone could
    // not reveal.
    EXPECT_EQ(ptr, first->data()) << c.what;
    EXPECT_EQ(first->hash(), before) << c.what;
  }
}

}  // namespace
