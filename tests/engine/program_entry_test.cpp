// Command-line words, render size, the configuration file and quit requests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/engine_thread.h"
#include "engine/program_entry.h"
#include "engine_test_support.h"
#include "support/temp_folder.h"

namespace {

// These globals outlive a test, so a caller that reads words has to put them back first. Apart
// from cmdline_size_word, the values are the ones the row without words expects: setup 1, windowed
// 0, display 1, size 4, adapter 1.
void reset_words() {
  setup_mode = 1;
  cmdline_windowed = 0;
  cmdline_display = 1;
  cmdline_size = 4;
  cmdline_size_word = 0;
  cmdline_adapter = 1;
}

// Words that choose only a size or an adapter leave setup_mode at 1, as the fhd and fgpu rows
// show, while a window or display word turns it to 0. WIN shows that case does not matter. In the
// last row hdr stands after the empty word, so the size stays 4 instead of becoming 2.
TEST(CommandLine, WordsChooseTheRoad) {
  struct {
    std::vector<const char*> words;
    uint8_t setup;
    int32_t windowed, display, size;
    uint8_t adapter;
  } cases[] = {
      {{}, 1, 0, 1, 4, 1},
      {{"fhd"}, 1, 0, 1, 4, 1},
      {{"fgpu"}, 1, 0, 1, 4, 1},
      {{"1", "hdr"}, 0, 0, 0, 2, 1},
      {{"fs"}, 0, 0, 0, 4, 1},
      {{"2"}, 0, 0, 1, 4, 1},
      {{"WIN"}, 0, 1, 1, 4, 1},
      {{"-x", "0", "sgpu"}, 0, 1, 1, 4, 0},
      {{"win", "", "hdr"}, 0, 1, 1, 4, 1},  // an empty word ends the list
  };
  for (const auto& c : cases) {
    reset_words();
    // For the row without words the count is 0 and data() may be null, so the reader has to go by
    // the count before it touches the array.
    cmdline_read_words(static_cast<int>(c.words.size()), c.words.data());
    std::string label;
    for (const char* w : c.words) label += std::string(w) + " ";
    EXPECT_EQ(setup_mode, c.setup) << label;
    EXPECT_EQ(cmdline_windowed, c.windowed) << label;
    EXPECT_EQ(cmdline_display, c.display) << label;
    EXPECT_EQ(cmdline_size, c.size) << label;
    EXPECT_EQ(cmdline_adapter, c.adapter) << label;
  }
  // The last row leaves setup_mode at 0 and cmdline_windowed at 1, which would carry over into
  // later tests of this process.
  reset_words();
}

// A listed resolution beats res_x, and resolution_x beats res_x too. Width and height are
// otherwise chosen apart: res_x=1000 alone gives 1000x480. The limit is on each side, not on the
// area: 8192x8191 passes, yet 8193x2 is refused.
TEST(CommandLine, RenderSizeFromTheStore) {
  struct {
    std::vector<const char*> lines;
    int32_t width, height, res_class;
    // Set where the fallback must also be logged. The unlisted resolution=1366x768 ends at 640x480
    // as well, but without a message.
    bool refused = false;
  } cases[] = {
      {{}, 640, 480, 0},
      {{"resolution=1366x768"}, 640, 480, 0},
      {{"resolution=1024x768", "res_x=1920"}, 1024, 768, 3},
      {{"res_x=4096", "res_y=2160"}, 4096, 2160, 5},
      {{"res_x=1000"}, 1000, 480, 6},
      {{"resolution_x=1280", "res_x=1920", "res_y=720"}, 1280, 720, 2},
      // Sizes no frame buffer can hold fall back to 640x480.
      {{"res_x=0"}, 640, 480, 0, true},
      {{"res_y=-5"}, 640, 480, 0, true},
      {{"res_x=65536", "res_y=16383"}, 640, 480, 0, true},  // 4 GB frames: the byte count wraps to 0
      {{"res_x=8192", "res_y=8191"}, 8192, 8191, 6},
      {{"res_x=2147483647", "res_y=2147483647"}, 640, 480, 0, true},  // the 64-bit byte count wraps
      {{"res_x=8193", "res_y=2"}, 640, 480, 0, true},
      {{"res_x=2", "res_y=8193"}, 640, 480, 0, true},
  };
  for (const auto& c : cases) {
    // Rows must not see each other's settings: the resolution left from the 1024x768 row would
    // outrank the res_x=4096 of the next one.
    engine_test_reset();
    log_lines log;
    for (const char* l : c.lines) ini_add_line(l);
    render_size_choose();
    std::string label = c.lines.empty() ? "(none)" : c.lines[0];
    bool refused = false;
    for (const auto& l : log.lines) refused |= l.find("render size") != std::string::npos;
    EXPECT_EQ(refused, c.refused) << label;
    EXPECT_EQ(frame_width, c.width) << label;
    EXPECT_EQ(frame_height, c.height) << label;
    EXPECT_EQ(frame_res_class, c.res_class) << label;
  }
}

// Gives each test an empty settings store and a folder of its own, so a configuration file written
// by one test is never read by another.
class ConfigFile : public testing::Test {
 protected:
  std::string folder;
  void SetUp() override {
    engine_test_reset();
    const std::string pattern = temp_folder_make("vexaline_cfg_");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test writes into a
    // folder that was not made.
    ASSERT_FALSE(pattern.empty());
    folder = pattern;
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + folder + "'";
    (void)system(cmd.c_str());
  }
  // Replaces the text of an earlier call, so a loop over cases can reuse the one path. The bytes
  // go out unchanged, which the tests of CR and CRLF line ends depend on.
  std::string write(const std::string& text) {
    std::string path = folder + "/vexaline.ini";
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    return path;
  }
};

TEST_F(ConfigFile, SavedSettingsWinOverTheBuiltInShowSet) {
  std::string path = write("fps_max=30\r\n# a comment\nRender_MTH = 2\nnosound");
  // The count is of lines read, not of settings: fps_max, the comment, Render_MTH and the
  // unterminated nosound make 4. The lookups below also show that keys are stored in lower case
  // and that blanks around the equals sign are dropped.
  EXPECT_EQ(config_file_load(path.c_str()), 4);
  ini_builtin_demo("vexaline.ini", ini_show_choice{});
  EXPECT_EQ(ini_get_int("fps_max"), 30);
  EXPECT_EQ(ini_get_int("render_mth"), 2);
  EXPECT_TRUE(ini_has("nosound"));
  EXPECT_TRUE(ini_has("source_geoplay"));  // the built-in set is still there
}

// A key the file names, switched on or off (`;key`), is the file's alone: the
// built-in show set adds only keys the file leaves out.
TEST_F(ConfigFile, TheFileDecidesEveryKeyItNames) {
  // A semicolon switches a key off even with blanks before it, while a line after # is plain
  // comment, so log still comes from the built-in set. Switching off res_x holds back that key
  // alone: res_y is still added as 720.
  struct {
    const char* text;
    ini_show_choice choice;
    std::vector<const char*> present, absent;
    std::vector<std::pair<const char*, const char*>> values;
  } cases[] = {
      {";fastquit\r\n;log\r\n;master_with_fx\r\n;mmx\r\n;no_shutdown_logo\r\n;source_geoplay\r\n;replay=envelope.ctl\r\n",
       {},
       {"render_mth", "fps_max", "display_secondary"},
       {"fastquit", "log", "master_with_fx", "mmx", "no_shutdown_logo", "source_geoplay", "replay"},
       {}},
      {"replay=show.ctl\nFastQuit\n", {}, {"fastquit", "log", "mmx"}, {}, {{"replay", "show.ctl"}}},
      {"  ;fps_max = 30\n# log\n", {}, {"log"}, {"fps_max"}, {}},
      {";gui_windowed\n", {false, true, false}, {"display_primary"}, {"gui_windowed"}, {{"display_primary", "output"}}},
      {";res_x=800\n", {true, false, true}, {"res_y"}, {"res_x"}, {{"res_y", "720"}}},
  };
  for (const auto& c : cases) {
    engine_test_reset();
    config_file_load(write(c.text).c_str());
    ini_builtin_demo("vexaline.ini", c.choice);
    for (const char* key : c.present) EXPECT_TRUE(ini_has(key)) << c.text << " / " << key;
    for (const char* key : c.absent) EXPECT_FALSE(ini_has(key)) << c.text << " / " << key;
    for (const auto& [key, value] : c.values) EXPECT_STREQ(ini_get(key), value) << c.text;
  }
}

// The launcher's size word beats the size a saved file holds; without a word
// the file's size applies, and without either the show set's.
TEST_F(ConfigFile, ASizeWordBeatsTheFilesResolution) {
  // Size 4 is both the value without a size word and the one fhd gives, yet the file's 800x600
  // stands in the fgpu row and yields to 1920x1080 in the fhd row. The choice therefore cannot
  // rest on cmdline_size alone.
  struct {
    const char* text;  // nullptr: no file
    std::vector<const char*> words;
    int32_t width, height, res_class;
  } cases[] = {
      {"resolution=640x480\r\n", {"win"}, 640, 480, 0},
      {"resolution=800x600\r\n", {"fs", "fgpu"}, 800, 600, 1},
      {"resolution=640x480\r\n", {"win", "hdr"}, 1280, 720, 2},
      {"resolution=800x600\r\n", {"fs", "fhd", "sgpu"}, 1920, 1080, 4},
      {"res_x=800\nres_y=600\n", {"hdr", "2"}, 1280, 720, 2},
      {";resolution=800x600\r\n", {"win"}, 1920, 1080, 4},
      {nullptr, {"win"}, 1920, 1080, 4},
      {nullptr, {"1", "hdr"}, 1280, 720, 2},
  };
  for (const auto& c : cases) {
    engine_test_reset();
    reset_words();
    cmdline_read_words(static_cast<int>(c.words.size()), c.words.data());
    if (c.text) config_file_load(write(c.text).c_str());
    // The show set has to be built from the words already read. For the words 1 and hdr, display 0
    // and size 2 set primary and hdr, and the size comes out as 1280x720.
    ini_show_choice choice{};
    choice.hdr = cmdline_size == 2;
    choice.windowed = cmdline_windowed != 0;
    choice.primary = cmdline_display == 0;
    ini_builtin_demo("vexaline.ini", choice);
    render_size_choose();
    std::string label = std::string(c.text ? c.text : "(no file)") + " / " + c.words[0];
    EXPECT_EQ(frame_width, c.width) << label;
    EXPECT_EQ(frame_height, c.height) << label;
    EXPECT_EQ(frame_res_class, c.res_class) << label;
  }
  reset_words();
}

TEST_F(ConfigFile, WithoutTheFileTheStoreHoldsExactlyTheShowSet) {
  EXPECT_EQ(config_file_load((folder + "/missing.ini").c_str()), -1);
  EXPECT_EQ(ini_row_count, 0u);
  ini_builtin_demo("vexaline.ini", ini_show_choice{});
  // An exact count for the default choice, so adding a key to the built-in set or taking one away
  // means changing this number.
  EXPECT_EQ(ini_row_count, 14u);
}

TEST_F(ConfigFile, AHugeFileLeavesRoomForTheShowSet) {
  log_lines log;
  std::string text;
  // About 800 KB of settings in all. The loader has to stop early enough that the built-in keys
  // added afterwards still find room, and key0 shows that what came before the stop is kept.
  for (int i = 0; i < 400; ++i) text += "key" + std::to_string(i) + "=" + std::string(2000, 'v') + "\n";
  config_file_load(write(text).c_str());
  ini_builtin_demo("vexaline.ini", ini_show_choice{});
  EXPECT_TRUE(ini_has("key0"));
  EXPECT_TRUE(ini_has("source_geoplay"));
  EXPECT_TRUE(ini_has("display_secondary"));
  EXPECT_EQ(log.count("WARNING (config) >> " + folder + "/vexaline.ini has too many lines, the rest is ignored"), 1);
}

// Only a regular file is read as the configuration: a pipe would stall the
// open, a device would be read forever (the alarm ends the test process).
TEST_F(ConfigFile, PipesAndDevicesAreNoConfiguration) {
  std::string pipe = folder + "/pipe.ini";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // SIGALRM ends the process by default, so a loader that blocks or never stops fails after 10
  // seconds instead of hanging the whole run.
  alarm(10);
  for (const std::string& path : {pipe, std::string("/dev/zero"), std::string("/dev/urandom")}) {
    EXPECT_EQ(config_file_load(path.c_str()), -1) << path;
    EXPECT_EQ(ini_row_count, 0u) << path;
  }
  // Cancels the pending alarm, which would otherwise kill whichever test runs when it is due.
  alarm(0);
}

// Empty lines fill no row, yet reading still ends at a bound.
TEST_F(ConfigFile, EmptyLinesCannotKeepTheReaderGoing) {
  log_lines log;
  // The bound has to count lines read rather than rows stored, since 100000 empty lines store
  // nothing. The setting after them must stay unread.
  std::string text(100000, '\n');
  text += "late=1\n";
  config_file_load(write(text).c_str());
  EXPECT_FALSE(ini_has("late"));
  EXPECT_EQ(log.count("WARNING (config) >> " + folder + "/vexaline.ini has too many lines, the rest is ignored"), 1);
}

// A lone carriage return ends a line wherever it stands, past the 1023rd
// character of an over-long line too: what follows it is the next line, as
// an editor that ends lines with CR shows it.
TEST_F(ConfigFile, ALoneCarriageReturnEndsEvenAnOverLongLine) {
  // The key and its equals sign take 6 characters and the value 1016, which puts the CR at offset
  // 1022, the 1023rd character. Changing either length moves it off that spot, which the assertion
  // below guards. A missed CR would join nosound to the first line and give 2 lines instead of 3.
  std::string text = "first=" + std::string(1016, 'x') + "\r" + "nosound\nres_x=800\n";
  ASSERT_EQ(text.find('\r'), 1022u);
  EXPECT_EQ(config_file_load(write(text).c_str()), 3);
  EXPECT_TRUE(ini_has("first"));
  EXPECT_TRUE(ini_has("nosound"));
  EXPECT_EQ(ini_get_int("res_x"), 800);
}

// With a count of 0 a plain division would be 0/0, so that case needs its own answer. Otherwise
// the result is sum over count: 120 over 2 gives 60. Both globals are cleared at the end for later
// tests.
TEST(FrameRate, AverageOfNoFramesIsZero) {
  fps_sum = 0;
  fps_count = 0;
  EXPECT_EQ(fps_average(), 0.0f);
  fps_sum = 120;
  fps_count = 2;
  EXPECT_EQ(fps_average(), 60.0f);
  fps_sum = 0;
  fps_count = 0;
}

// Mode 255 asks for the automatic choice: one processor gives 0, two or three give 2, four or more
// give 4. Another mode is kept whatever the count, so 2 stays 2 on 16 processors.
TEST(RenderMode, AutomaticChoiceByProcessorCount) {
  struct {
    uint8_t mode;
    int processors;
    uint8_t want;
  } cases[] = {{255, 1, 0}, {255, 2, 2}, {255, 3, 2}, {255, 4, 4}, {255, 16, 4}, {2, 16, 2}, {0, 8, 0}};
  for (const auto& c : cases) EXPECT_EQ(render_mode_resolve(c.mode, c.processors), c.want) << c.processors;
}

}  // namespace
