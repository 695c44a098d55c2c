// The engine set-up reads display roles, output mode, frame rates and the
// render mode from the configuration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/frame_pool.h"
#include "core/data_test_folder.h"
#include "picture/tga.h"
#include "engine_test_support.h"

namespace {

// Runs one engine set-up: resets the globals to the given render size, stores the lines as
// configuration, calls engine_init and returns a copy of engine_settings. The copy is shallow, so
// a picture loaded by the set-up is still owned by the global record and must be freed there.
engine_settings_record setup_with(const std::vector<const char*>& lines, int width = 1920, int height = 1080) {
  engine_test_reset(width, height);
  for (const char* l : lines) ini_add_line(l);
  // The reset changes frame_width and frame_height, so the pool is emptied before engine_init and
  // again after it; otherwise frames of one case's size could carry over into the next.
  frames_free();
  engine_init();
  frames_free();
  return engine_settings;
}

// Roles are numbers: 0 is the output, 1 the GUI and -1 nothing. With no lines the GUI takes the
// primary display and the output the secondary. gui_only is set when the GUI has a display and the
// output has none. In the last case gui_windowed overrides both requested roles, and
// gui_on_display stays 0 although the primary role reads 1.
TEST(EngineSetup, DisplayRoles) {
  struct {
    std::vector<const char*> lines;
    int32_t primary, secondary;
    uint8_t gui_on_display, gui_only, windowed;
  } cases[] = {
      {{}, 1, 0, 1, 0, 0},
      {{"display_primary=gui"}, 1, -1, 1, 1, 0},
      {{"display_primary=output", "display_secondary=gui"}, 0, 1, 1, 0, 0},
      {{"display_primary=output"}, 0, -1, 0, 0, 0},
      {{"display_primary=<none>", "display_secondary=output"}, -1, 0, 0, 0, 0},
      {{"display_primary=output", "gui_windowed", "display_secondary=output"}, 1, -1, 0, 0, 1},
  };
  for (const auto& c : cases) {
    const engine_settings_record es = setup_with(c.lines, 64, 32);
    std::string label = c.lines.empty() ? "(none)" : c.lines[0];
    EXPECT_EQ(es.display_primary, c.primary) << label;
    EXPECT_EQ(es.display_secondary, c.secondary) << label;
    EXPECT_EQ(es.gui_on_display, c.gui_on_display) << label;
    EXPECT_EQ(es.gui_only, c.gui_only) << label;
    EXPECT_EQ(es.gui_windowed, c.windowed) << label;
  }
}

// The render size is 1920x1080 throughout. A width or height given alone is held within limits,
// 100 rising to 320 and 5000 falling to 1920, while the other dimension stays at the render size.
TEST(EngineSetup, OutputModeByChoiceIndexOrSize) {
  struct {
    const char* line;
    int32_t width, height;
  } cases[] = {
      {"output_mode=23", 1920, 1080},
      {"output_mode=1920x1080", 1920, 1080},
      {"output_mode=0", 640, 480},
      {"output_mode=1000x1000", 1920, 1080},  // no choice: the render size
      {"output_mode=99", 1920, 1080},         // no such index
      {"output_mode_width=100", 320, 1080},
      {"output_mode_height=5000", 1920, 1920},
  };
  for (const auto& c : cases) {
    auto es = setup_with({c.line});
    EXPECT_EQ(es.output_mode_width, c.width) << c.line;
    EXPECT_EQ(es.output_mode_height, c.height) << c.line;
  }
}

TEST(EngineSetup, KeepAspectCropNeverGoesNegative) {
  // 1024x768 is 4:3, so 1080 lines need 1080 * 1024 / 768 = 1440 columns. The remaining 480 are
  // split evenly: the crop starts at 240 and ends before 1680.
  auto es = setup_with({"output_mode=1024x768", "output_mode_keep_aspect"});
  EXPECT_EQ(es.keep_aspect_left, 240);
  EXPECT_EQ(es.keep_aspect_right, 1680);
  // An output wider than the frame keeps the whole frame.
  es = setup_with({"output_mode=2560x1200", "output_mode_keep_aspect"}, 640, 480);
  // At 480 lines this shape would need 480 * 2560 / 1200 = 1024 columns, more than the 640 there
  // are; centring would start at -192, so the edges are held at 0 and 640.
  EXPECT_EQ(es.keep_aspect_left, 0);
  EXPECT_EQ(es.keep_aspect_right, 640);
}

// Each row also checks that the settings it does not name keep their defaults. A start line beyond
// the end line falls back to 0, but one beyond the frame is held at the last line, 1079. fps_max
// is held to 1 through 99, video_fps is capped at 1000, and fps_video wins when saveavi_fps is
// given too.
TEST(EngineSetup, ScanlinesFramesPerSecondAndRenderMode) {
  struct {
    std::vector<const char*> lines;
    int32_t scan_start, scan_end, fps_max, video_fps;
    uint8_t render_mode;
  } cases[] = {
      {{}, 0, 1079, 50, 25, 4},
      {{"output_scanline_start=600", "output_scanline_end=500"}, 0, 500, 50, 25, 4},
      {{"output_scanline_start=5000"}, 1079, 1079, 50, 25, 4},
      {{"fps_max=0"}, 0, 1079, 1, 25, 4},
      {{"fps_max=250"}, 0, 1079, 99, 25, 4},
      {{"render_cores=3"}, 0, 1079, 50, 25, 2},
      {{"render_mth=9"}, 0, 1079, 50, 25, 4},
      {{"render_mth=1"}, 0, 1079, 50, 25, 0},
      {{"render_cores=auto"}, 0, 1079, 50, 25, 255},
      {{"fps_video=30", "saveavi_fps=50"}, 0, 1079, 50, 30, 4},
      {{"saveavi_fps=5000"}, 0, 1079, 50, 1000, 4},
  };
  for (const auto& c : cases) {
    const engine_settings_record es = setup_with(c.lines);
    std::string label = c.lines.empty() ? "(none)" : c.lines[0];
    EXPECT_EQ(es.output_scanline_start, c.scan_start) << label;
    EXPECT_EQ(es.output_scanline_end, c.scan_end) << label;
    EXPECT_EQ(es.fps_max, c.fps_max) << label;
    EXPECT_EQ(es.video_fps, c.video_fps) << label;
    EXPECT_EQ(es.render_mode, c.render_mode) << label;
  }
}

TEST(EngineSetup, OptionsCentreThePointersAndSeedTheMixerRecorder) {
  // engine_init is called directly here because the reset inside setup_with would zero the stale
  // 99 before the set-up could be seen replacing it.
  engine_test_reset(640, 480);
  mixer_var_table[0].last = 99;  // a stale recorded value
  ini_lines({"interactive", "master_with_fx", "norecord"});
  frames_free();
  engine_init();
  frames_free();
  EXPECT_EQ(input_event.x, 320);
  EXPECT_EQ(input_event.y, 240);
  for (int t = 0; t < INPUT_TARGETS; ++t) {
    EXPECT_EQ(input_event.target_x[t], 320);
    EXPECT_EQ(input_event.target_y[t], 240);
  }
  EXPECT_EQ(engine_settings.interactive, 1);
  EXPECT_EQ(engine_settings.master_with_fx, 1);
  EXPECT_EQ(engine_settings.norecord, 1);
  // No line sets this or the split length below, so both are defaults.
  EXPECT_EQ(engine_settings.use_mmx, 1);
  EXPECT_EQ(engine_settings.saveavi_split_seconds, 60);
  EXPECT_NE(engine_settings.working_folder[0], 0);
  // The mixer recorder starts from the set-up values.
  EXPECT_EQ(mixer_var_table[0].last, *mixer_var_table[0].value);
}

class OutputShader : public DataFolderTest {};

TEST_F(OutputShader, KeptOnlyAtTheRenderSizeIn32Bit) {
  std::vector<uint32_t> colour(64 * 32, 0x00804020u);
  std::vector<uint8_t> grey(64 * 32, 0x80);
  ASSERT_EQ(tga_write("right.tga", colour.data(), 64, 32, 2, 1), 0);
  // The 32x32 picture reads only the first half of the 64x32 buffer.
  ASSERT_EQ(tga_write("small.tga", colour.data(), 32, 32, 2, 1), 0);
  ASSERT_EQ(tga_write("grey.tga", grey.data(), 64, 32, 1, 1), 0);
  const std::string wrong = "! output_shader in wrong format, needed in RGB and render resolution (64x32)!";
  struct {
    const char* line;
    bool kept;
  } cases[] = {{"output_shader=right.tga", true},
               {"output_shader=small.tga", false},
               {"output_shader=grey.tga", false},
               {"output_shader=missing.tga", false}};
  for (const auto& c : cases) {
    // Every refused picture logs the same text, a missing file included, so an earlier case's
    // message must not count for this one.
    logged_.clear();
    auto es = setup_with({c.line}, 64, 32);
    EXPECT_EQ(es.output_shader.pixels != nullptr, c.kept) << c.line;
    EXPECT_EQ(logged(wrong), !c.kept) << c.line;
    if (es.output_shader.pixels) {
      EXPECT_EQ(es.output_shader.type, 2);
      EXPECT_EQ(es.output_shader.pixels[0], 0x20);  // B, G, R
      EXPECT_EQ(es.output_shader.pixels[2], 0x80);
    }
    // Freed through the global record, after the last use of es, which shares the pixel pointer.
    // The next reset zeroes engine_settings and would lose it.
    picture_free(&engine_settings.output_shader);
  }
}

// Offsets are held inside the 64x32 frame: -3 becomes 0 and 900 becomes 31, the last row.
TEST(EngineSetup, OutputShiftHeldInsideTheFrame) {
  struct {
    std::vector<const char*> lines;
    int32_t x, y;
  } cases[] = {{{}, 0, 0}, {{"output_shift_x=10", "output_shift_y=5"}, 10, 5}, {{"output_shift_x=-3", "output_shift_y=900"}, 0, 31}};
  for (const auto& c : cases) {
    auto es = setup_with(c.lines, 64, 32);
    EXPECT_EQ(es.output_shift_x, c.x);
    EXPECT_EQ(es.output_shift_y, c.y);
  }
}

}  // namespace
