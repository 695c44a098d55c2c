// A performer's own configuration file: typos and values the program cannot
// take as written are named with what the key's reader makes of them, and the
// keys the program reads or writes are all known to the check.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/config_keys.h"
#include "core/config_lines.h"
#include "engine/config_check.h"
#include "engine_test_support.h"
#include "gui/setup/config_writer.h"
#include "gui/setup/setup_items.h"
#include "support/temp_folder.h"

namespace {

std::vector<std::string> warnings() {
  std::vector<std::string> out;
  for (int i = 0; i < config_warning_count(); i++) out.emplace_back(config_warning(i));
  return out;
}

class OwnFile : public testing::Test {
 protected:
  std::string folder;
  void SetUp() override {
    engine_test_reset();
    folder = temp_folder_make("vexaline_check_");
    ASSERT_FALSE(folder.empty());
  }
  void TearDown() override {
    unlink((folder + "/vexaline.ini").c_str());
    rmdir(folder.c_str());
    engine_test_reset();
  }
  // Loads the text as the program's file and adds the show set as the
  // program does for a file that was read.
  void load(const std::string& text) {
    const std::string path = folder + "/vexaline.ini";
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_GE(config_file_load(path.c_str()), 0);
    ini_show_choice choice{};
    choice.own_file = true;
    ini_builtin_demo("vexaline.ini", choice);
  }
};

// One line each: the warning it gives (empty: none) and what the store then
// holds for its key (nullptr: the key is absent, its reader's default applies).
// A value its reader does not take as written stays the file's: the reader
// makes of it what the warning says, and the show set does not fill the key.
TEST_F(OwnFile, TyposAreNamedWithWhatTheKeysReaderMakesOfThem) {
  struct {
    const char* line;
    const char* warning;
    const char* key;
    const char* stored;
  } cases[] = {
      {"fps_max=sixty", "fps_max=sixty: not a number; using 1", "fps_max", "sixty"},
      {"fps_max=60fps", "fps_max=60fps: not a number; using 60", "fps_max", "60fps"},
      {"fps_max", "fps_max=: not a number; using 1", "fps_max", ""},
      {"fps_max=250", "fps_max=250: outside 1..99; using 99", "fps_max", "250"},
      {"FPS_Max = 30", "", "fps_max", "30"},
      {"fps_max=99999999999", "fps_max=99999999999: outside 1..99; using 99", "fps_max", "99999999999"},
      // A side no frame can have: the line names the size then refused.
      {"res_x=2147483647", "res_x=2147483647: render size 2147483647x1080 refused, using 640x480", "res_x",
       "2147483647"},
      {"render_cores=banana", "render_cores=banana: not a number; using 0, so the engine thread renders alone",
       "render_cores", "banana"},
      {"render_cores=auto", "", "render_cores", "auto"},
      {"display_primary=guii", "display_primary=guii: not one of <none>,output,gui; using <none>", "display_primary",
       "guii"},
      {"display_secondary=<none>", "", "display_secondary", "<none>"},
      {"resolution=3840x2160",
       "resolution=3840x2160: not one of 640x480,800x600,1024x768,1280x720,1920x1080; using 640x480",
       "resolution", "3840x2160"},
      {"res_x=wide", "res_x=wide: not a number; using 0; render size 0x1080 refused, using 640x480", "res_x",
       "wide"},
      {"output_mode=23", "", "output_mode", "23"},
      {"output_mode=1000x1000", "output_mode=1000x1000: not one of 28 choices; using output_mode_width and "
                                "output_mode_height", "output_mode", "1000x1000"},
      {"output_mode=28", "output_mode=28: not one of 28 choices; using output_mode_width and output_mode_height",
       "output_mode", "28"},
      {"resolutoin=1920x1080", "resolutoin: unknown key; did you mean resolution?", "resolutoin", "1920x1080"},
      {"source_plasm=1", "source_plasm: unknown key; did you mean source_plasma?", "source_plasm", "1"},
      {"fpsmax=30", "fpsmax: unknown key; did you mean fps_max?", "fpsmax", "30"},
      {"zebra=1", "zebra: unknown key, ignored", "zebra", "1"},
      {";resolutoin=800x600", "resolutoin: unknown key; did you mean resolution?", "resolutoin", nullptr},
      {"; my own settings for the club", "", "my own settings for the club", nullptr},
      // "=0" on a switch reads as off, as the line means; other values leave it on.
      {"fastquit=0", "fastquit=0: a switch takes no value; fastquit is off", "fastquit", nullptr},
      {"gui_windowed=maybe", "gui_windowed=maybe: a switch takes no value; gui_windowed is on", "gui_windowed",
       "maybe"},
      {"nosound=1", "", "nosound", "1"},
      // Keys made from the sources table and the MIDI control map.
      {"source_plasma", "", "source_plasma", ""},
      {"tool_painter", "", "tool_painter", ""},
      {"source_aviplay_overcontrol", "", "source_aviplay_overcontrol", ""},
      {"midi_mixer_xfade=7", "", "midi_mixer_xfade", "7"},
  };
  for (const auto& c : cases) {
    engine_test_reset();
    load(std::string(c.line) + "\n");
    const std::vector<std::string> got = warnings();
    if (c.warning[0]) {
      ASSERT_EQ(got.size(), 1u) << c.line;
      EXPECT_EQ(got[0], c.warning) << c.line;
    } else {
      EXPECT_TRUE(got.empty()) << c.line << ": " << (got.empty() ? "" : got[0]);
    }
    if (c.stored) {
      EXPECT_TRUE(ini_has(c.key)) << c.line;
      EXPECT_STREQ(ini_get(c.key), c.stored) << c.line;
    } else {
      EXPECT_FALSE(ini_has(c.key)) << c.line;
    }
  }
}

// The measured file: a value the size table does not hold keeps the starting
// size, and every warning reaches the log once.
TEST_F(OwnFile, AFileWithSeveralTyposWarnsOncePerLineAndStillSizesTheShow) {
  log_lines log;
  load("resolution=3840x2160\ndisplay_primary=guii\nrender_cores=banana\nresolutoin=1920x1080\nsource_plasm=1\n"
       "fps_max=sixty\nnoloader\n");
  EXPECT_EQ(config_warning_count(), 6);
  int logged = 0;
  for (const std::string& l : log.lines) logged += l.rfind("WARNING (config) >> ", 0) == 0;
  EXPECT_EQ(logged, 6);
  render_size_choose();
  EXPECT_EQ(frame_width, 640);
  EXPECT_EQ(frame_height, 480);
  EXPECT_EQ(frame_res_class, 0);
}

// A number or switch the program cannot use as written, read by the show's
// reader and then by the setup screen's (the order of a run that opens the
// setup screen): one warning, and the setup pages show the value the show
// uses. (Words and the render mode, which the page shows otherwise than the
// store holds them, are read from the show's settings in config_readers_test.)
TEST_F(OwnFile, TheShowAndTheSetupPagesTakeATypoAlikeWithOneWarning) {
  struct {
    const char* text;
    const char* key;
    const char* used;  // the value both use; nullptr: the key is off / not set
    int warnings = 1;
  } cases[] = {
      {"fps_max=sixty\n", "fps_max", "1"},
      {"fps_max=250\n", "fps_max", "99"},
      {"fps_max=0\n", "fps_max", "1"},
      {"fps_max=99999999999\n", "fps_max", "99"},
      // The first line of a key decides, as for any value; the second is named.
      {"fps_max=sixty\nfps_max=30\n", "fps_max", "1", 2},
      {"osc_port=99999\n", "osc_port", "9999"},
      {"capture_buffer_size=500\n", "capture_buffer_size", "128"},
      {"fastquit=0\n", "fastquit", nullptr},
      {"interactive=off\n", "interactive", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    engine_test_reset();
    log_lines log;
    load(c.text);
    setup_items_reset();
    ASSERT_TRUE(config_read_file((folder + "/vexaline.ini").c_str()));
    int warned = 0;
    for (const std::string& l : log.lines) warned += l.find("WARNING") != std::string::npos;
    EXPECT_EQ(warned, c.warnings);
    // The show's value as its reader takes it: numbers clamped to their range.
    std::string show = ini_has(c.key) ? ini_get(c.key) : "";
    const config_key* known = config_key_find(c.key);
    ASSERT_NE(known, nullptr);
    if (ini_has(c.key) && known->type == KEY_NUMBER && known->min <= known->max && !known->words)
      show = std::to_string(ini_get_int_clamped(c.key, known->min, known->max));
    // The value the page shows, as the setup screen writes it once the row is changed.
    std::string row_line;
    std::stringstream written(config_shown_text());
    for (std::string line; std::getline(written, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::string bare = line[0] == ';' ? line.substr(1) : line;
      if (bare == c.key || bare.rfind(std::string(c.key) + "=", 0) == 0) {
        row_line = line;
        break;
      }
    }
    ASSERT_FALSE(row_line.empty());
    if (c.used) {
      EXPECT_EQ(show, c.used);
      EXPECT_EQ(row_line, std::string(c.key) + "=" + c.used);
    } else {
      EXPECT_FALSE(ini_has(c.key)) << show;
      EXPECT_EQ(row_line[0], ';') << row_line;
    }
  }
  config_kept_clear();
  setup_items_reset();
}

// A file of junk names a bounded number of lines: the log stays readable.
TEST_F(OwnFile, WarningsStopAfterForty) {
  std::string text;
  for (int i = 0; i < 200; i++) text += "junk_" + std::to_string(i) + "=1\n";
  load(text);
  ASSERT_EQ(config_warning_count(), 41);
  EXPECT_EQ(warnings().back(), "more lines the program cannot take, not listed");
}

// The show set's replay and its quit without a question end a show; a file of
// the performer's own has them only when it names them.
TEST_F(OwnFile, TheShowSetEndsTheShowOnlyWithoutAFile) {
  struct {
    const char* text;  // nullptr: no file
    bool fastquit, replay;
  } cases[] = {
      {nullptr, true, true},
      {"noloader\n", false, false},
      {"", false, false},
      {"fastquit\n", true, false},
      {"replay=show.ctl\n", false, true},
  };
  for (const auto& c : cases) {
    engine_test_reset();
    ini_show_choice choice{};
    if (c.text) {
      const std::string path = folder + "/vexaline.ini";
      std::ofstream(path, std::ios::binary) << c.text;
      choice.own_file = config_file_load(path.c_str()) >= 0;
      EXPECT_TRUE(choice.own_file);
    }
    ini_builtin_demo("vexaline.ini", choice);
    const char* label = c.text ? c.text : "(no file)";
    EXPECT_EQ(ini_has("fastquit") != 0, c.fastquit) << label;
    EXPECT_EQ(ini_has("replay") != 0, c.replay) << label;
    EXPECT_TRUE(ini_has("source_geoplay")) << label;  // the rest of the set still comes
  }
}

// The setup screen's check page lists what the file said wrong.
TEST_F(OwnFile, TheCheckPageListsTheWarnings) {
  load("resolutoin=1920x1080\nfps_max=sixty\n");
  config_check();
  const std::string report = setup_report_text;
  EXPECT_NE(report.find("* resolutoin: unknown key; did you mean resolution?\n"), std::string::npos) << report;
  EXPECT_NE(report.find("* fps_max=sixty: not a number; using 1\n"), std::string::npos) << report;
  EXPECT_EQ(setup_report_errors, 2);
}

// Every key a reader in src/ names as a literal is in the key table (or made
// from the sources table or the MIDI control map): a key added to the code
// without the table would warn on every file that sets it.
TEST(ConfigKeys, EveryKeyTheCodeReadsIsKnown) {
  const std::regex reader(R"re(\b(?:ini_(?:has|flag|get|equals|get_int|get_int_clamped|is_number|list_path)|list_path)\(\s*"([^"]*)")re");
  std::vector<std::string> folders = {std::string(VEXALINE_SOURCE_DIR) + "/src"};
  int literals = 0;
  while (!folders.empty()) {
    const std::string dir = folders.back();
    folders.pop_back();
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = dir + "/" + name;
      if (e->d_type == DT_DIR) {
        folders.push_back(path);
        continue;
      }
      if (name.size() < 4 || name.substr(name.size() - 4) != ".cpp") continue;
      std::ifstream in(path);
      std::stringstream text;
      text << in.rdbuf();
      const std::string all = text.str();
      for (std::sregex_iterator m(all.begin(), all.end(), reader), end; m != end; ++m) {
        literals++;
        EXPECT_TRUE(config_key_known((*m)[1].str().c_str())) << (*m)[1].str() << " in " << path;
      }
    }
    closedir(d);
  }
  // The pattern must still find the readers: a changed spelling of them would
  // otherwise pass with nothing checked.
  EXPECT_GT(literals, 100);
}

// What the program writes or adds itself never warns: the setup screen's whole
// file, every switched-off row included, and both built-in line sets.
TEST(ConfigKeys, WhatTheProgramWritesOrAddsPassesTheCheck) {
  engine_test_reset();
  setup_items_reset();
  config_kept_clear();
  std::stringstream written(config_text());
  int lines = 0;
  for (std::string line; std::getline(written, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A switched-off row is checked as the performer would switch it on.
    const std::string active = !line.empty() && line[0] == ';' ? line.substr(1) : line;
    EXPECT_TRUE(config_line_check(active).store || config_line_read(active).kind == LINE_COMMENT) << line;
    lines++;
  }
  EXPECT_GT(lines, 200);
  for (int i = 1; i <= 20; i++) EXPECT_TRUE(config_key_known(setup_hotkey_key(i))) << i;
  ini_builtin_demo("vexaline.ini", ini_show_choice{});
  ini_builtin_setup();
  for (uint32_t i = 0; i < ini_row_count; i++) {
    const std::string line = std::string(ini_rows[i].key) + (ini_rows[i].value[0] ? "=" : "") + ini_rows[i].value;
    EXPECT_TRUE(config_line_check(line.c_str()).store) << line;
  }
  EXPECT_EQ(config_warning_count(), 0) << (config_warning_count() ? config_warning(0) : "");
  setup_items_reset();
}

}  // namespace
