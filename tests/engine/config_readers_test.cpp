// The show's start-up and the setup screen's pages read one configuration
// file: each line once, one way, with one warning, and a value the program
// cannot take as written gives what the key's reader makes of it, in the show
// and on the page alike. An unedited save starts the show as before.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/config_keys.h"
#include "core/data_test_folder.h"
#include "core/program_state.h"
#include "control/midi_map.h"
#include "core/engine_settings.h"
#include "core/source_host.h"
#include "engine/config_check.h"
#include "engine/splash.h"
#include "engine_test_support.h"
#include "gui/setup/config_writer.h"
#include "gui/setup/setup_items.h"
#include "gui/setup/setup_screen.h"

namespace {

// The launcher's words as the setup screen passes them on, or none.
void command_words(std::vector<const char*> words) {
  cmdline_windowed = 0;
  cmdline_display = 1;
  cmdline_size = 4;
  cmdline_size_word = 0;
  setup_mode = 1;
  cmdline_read_words(static_cast<int>(words.size()), words.data());
}

// What the show runs with, read from its settings after its start-up steps:
// the render size, the frame cap, the render mode, the display roles, the
// output size, the sources it starts, its replay and its quit.
struct show_state {
  std::string size, roles, output, sources, replay;
  int fps_max = 0, render_mode = 0;
  bool interactive = false, fastquit = false;
  bool operator==(const show_state&) const = default;
};

std::ostream& operator<<(std::ostream& o, const show_state& s) {
  return o << s.size << " fps " << s.fps_max << " mode " << s.render_mode << " roles " << s.roles << " output "
           << s.output << (s.interactive ? " interactive" : "") << " sources" << s.sources << " replay " << s.replay
           << (s.fastquit ? " fastquit" : "");
}

class ConfigReaders : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    engine_test_reset();
    log_set_capture(&DataFolderTest::capture, this);
    snprintf(ini_file_name, sizeof ini_file_name, "vexaline.ini");
    setup_fullscreen = 1;
    setup_size_choice = 1;
    start_words({"fs"});
  }
  void TearDown() override {
    config_kept_clear();
    setup_items_reset();
    engine_test_reset();
    command_words({});
    DataFolderTest::TearDown();
  }
  static void write(const std::string& bytes) { std::ofstream("vexaline.ini", std::ios::binary) << bytes; }
  static std::string read_text(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The command line of the next starts.
  std::vector<const char*> words_;
  void start_words(std::vector<const char*> words) {
    words_ = std::move(words);
    command_words(words_);
  }

  // The program's start-up over the file in the working folder, as far as
  // the settings: the store, the render size, the engine's set-up.
  show_state start_show() {
    engine_test_reset();
    log_set_capture(&DataFolderTest::capture, this);
    command_words(words_);
    ini_show_choice choice{};
    choice.own_file = config_file_load("vexaline.ini") >= 0;
    choice.hdr = cmdline_size == 2;
    choice.windowed = cmdline_windowed != 0;
    choice.primary = cmdline_display == 0;
    ini_builtin_demo("vexaline.ini", choice);
    render_size_choose();
    show_state s;
    s.size = std::to_string(frame_width) + "x" + std::to_string(frame_height) + " class " +
             std::to_string(frame_res_class);
    // The set-up's reading only: the frames are not the question here.
    const int32_t w = frame_width, h = frame_height;
    frame_width = 64;
    frame_height = 32;
    frames_free();
    engine_init();
    frames_free();
    frame_width = w;
    frame_height = h;
    const engine_settings_record& es = engine_settings;
    s.fps_max = es.fps_max;
    s.render_mode = es.render_mode;
    s.roles = std::to_string(es.display_primary) + "," + std::to_string(es.display_secondary) +
              (es.gui_windowed ? " windowed" : "");
    s.output = std::to_string(es.output_mode_width) + "x" + std::to_string(es.output_mode_height);
    s.interactive = es.interactive;
    s.replay = ini_has("replay") ? ini_get("replay") : "";
    s.fastquit = ini_has("fastquit") != 0;
    for (int i = 0; i < SOURCE_ROW_COUNT && sources_table[i].name; i++) {
      const std::string key =
          std::string((sources_table[i].flags & SOURCE_FLAG_TOOL) ? "tool_" : "source_") + sources_table[i].name;
      if (ini_has(key.c_str())) s.sources += " " + key;
    }
    return s;
  }

  // The setup screen in the same process: the pages read the file.
  void open_pages() {
    setup_items_reset();
    config_read_file("vexaline.ini");
  }

  // The line the page shows for a key, as a save writes it once the row is
  // changed ("" when no row writes it).
  static std::string page_line(const std::string& key) {
    std::stringstream written(config_shown_text());
    for (std::string line; std::getline(written, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::string bare = !line.empty() && line[0] == ';' ? line.substr(1) : line;
      if (bare == key || bare.rfind(key + "=", 0) == 0) return line;
    }
    return "";
  }

  static std::vector<std::string> start_warnings() {
    std::vector<std::string> out;
    for (int i = 0; i < config_warning_count(); i++) out.emplace_back(config_warning(i));
    return out;
  }
  static std::vector<std::string> page_warnings() {
    std::vector<std::string> out;
    for (int i = 0; i < config_read_warning_count(); i++) out.emplace_back(config_read_warning(i));
    return out;
  }
  int logged_warnings() const {
    int n = 0;
    for (const std::string& l : logged_) n += l.find("WARNING (config)") != std::string::npos;
    return n;
  }
};

// A value the key's reader does not take as written: the warning names what
// the reader makes of it, the show runs with that, and the page shows it (the
// show started with `fs`, the pages under the launcher's `fs hdr`).
TEST_F(ConfigReaders, ARefusedValueGivesWhatItsReaderMakesOfIt) {
  struct {
    const char* text;
    const char* warning;     // "" none
    const char* key;         // the page's row
    const char* page;        // the line the page writes for it
    std::string show_state::*field;  // what the show uses, when a text
    int show_state::*number;         // or a number
    const char* show;
  } cases[] = {
      {"fps_max=sixty\n", "fps_max=sixty: not a number; using 1", "fps_max", "fps_max=1", nullptr,
       &show_state::fps_max, "1"},
      {"fps_max=60fps\n", "fps_max=60fps: not a number; using 60", "fps_max", "fps_max=60", nullptr,
       &show_state::fps_max, "60"},
      {"fps_max=250\n", "fps_max=250: outside 1..99; using 99", "fps_max", "fps_max=99", nullptr,
       &show_state::fps_max, "99"},
      {"fps_max=0\n", "fps_max=0: outside 1..99; using 1", "fps_max", "fps_max=1", nullptr, &show_state::fps_max,
       "1"},
      {"render_cores=four\n", "render_cores=four: not a number; using 0, so the engine thread renders alone",
       "render_cores", "render_cores=1", nullptr,
       &show_state::render_mode, "0"},
      {"render_cores=54175\n", "render_cores=54175: outside 0..8; using 8, so 4 render threads", "render_cores",
       "render_cores=4",
       nullptr, &show_state::render_mode, "4"},
      {"render_cores=3\n", "", "render_cores", "render_cores=2", nullptr, &show_state::render_mode, "2"},
      {"render_mth=9\n", "render_mth=9: outside 0..8; using 8, so 4 render threads", "render_cores", "render_cores=4", nullptr,
       &show_state::render_mode, "4"},
      // No role: with neither display given one, the GUI takes display 0 and the output display 1.
      {"display_primary=screen\n", "display_primary=screen: not one of <none>,output,gui; using <none>",
       "display_primary", "display_primary=<none>", &show_state::roles, nullptr, "1,0"},
      {"display_primary=screen\ndisplay_secondary=output\n",
       "display_primary=screen: not one of <none>,output,gui; using <none>", "display_primary",
       "display_primary=<none>", &show_state::roles, nullptr, "-1,0"},
      {"display_secondary=outptu\n", "display_secondary=outptu: not one of <none>,output,gui; using <none>",
       "display_secondary", "display_secondary=<none>", &show_state::roles, nullptr, "0,-1"},
      {"resolution=1366x768\n",
       "resolution=1366x768: not one of 640x480,800x600,1024x768,1280x720,1920x1080; using 640x480", "resolution",
       "resolution=640x480", &show_state::size, nullptr, "640x480 class 0"},
      {"resolution=800x600\n", "", "resolution", "resolution=800x600", &show_state::size, nullptr,
       "800x600 class 1"},
      {"output_mode=1000x1000\noutput_mode_width=1024\noutput_mode_height=768\n",
       "output_mode=1000x1000: not one of 28 choices; using output_mode_width and output_mode_height",
       "output_mode", ";output_mode=640x480", &show_state::output, nullptr, "1024x768"},
      {"output_mode=23\n", "", "output_mode", "output_mode=1920x1080", &show_state::output, nullptr, "1920x1080"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write(c.text);
    logged_.clear();
    const show_state s = start_show();
    const std::vector<std::string> warned = start_warnings();
    if (c.warning[0]) {
      ASSERT_EQ(warned.size(), 1u);
      EXPECT_EQ(warned[0], c.warning);
    } else {
      EXPECT_TRUE(warned.empty()) << warned[0];
    }
    EXPECT_EQ(c.field ? s.*c.field : std::to_string(s.*c.number), c.show);
    open_pages();
    EXPECT_EQ(page_line(c.key), c.page);
    EXPECT_EQ(logged_warnings(), c.warning[0] ? 1 : 0) << "the pages' reading says nothing twice";
  }
}

// The pages read a file under the launcher's words and save it with nothing
// touched: every start runs the show as it did before the save (make run's
// `win`, `fs`, the launcher's own words, and those without the size word),
// and save & run starts what the page showed: the launcher's start, or, for
// a file with a render size of its own, the start without the size word. A
// second save writes the same bytes.
TEST_F(ConfigReaders, AnUneditedSaveStartsTheShowAsBefore) {
  struct {
    const char* text;  // nullptr: no file
    bool fullscreen;   // the launcher's choice: fs, else win
    bool hdr;
    bool own_size;     // the file gives the show a render size
  } cases[] = {
      {nullptr, true, true, false},
      {"fps_max=500\ninteractive\n", true, true, false},
      {nullptr, false, false, false},
      {"fps_max=500\ninteractive\n", false, true, false},
      {"display_secondary=gui\nres_x=1000\n", true, false, true},
      {"render_mth=2\nsource_aviplay\nf3=aviplay\nf3=typer\n", true, true, false},
      {";fps_max=30\n;display_primary=gui\nloader_priority=20\nfps_max=40\n", true, true, false},
      {"Resolution = 1024x768\nrender_cores=54175\n;gui_windowed\n", false, true, true},
  };
  static std::vector<std::string> spawned;
  const auto spawn_was = setup_screen_calls.spawn;
  setup_screen_calls.spawn = [](const char* const* words, int count) {
    spawned.assign(words, words + count);
    return 0;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text ? c.text : "(no file)") + (c.fullscreen ? " fs" : " win") + (c.hdr ? " hdr" : " fhd"));
    std::filesystem::remove("vexaline.ini");
    std::filesystem::remove("vexaline.ini.bak");
    if (c.text) write(c.text);
    setup_fullscreen = c.fullscreen ? 1 : 0;
    setup_size_choice = c.hdr ? 1 : 0;
    const char* words[3];
    setup_launch_words(words);
    const std::vector<std::vector<const char*>> starts = {
        {"win"}, {"fs"}, {words[0], words[1], words[2]}, {words[0], words[2]}};
    std::vector<show_state> before;
    for (const auto& s : starts) {
      start_words(s);
      before.push_back(start_show());
    }
    // The setup screen is a start without words.
    start_words({});
    start_show();
    open_pages();
    ASSERT_TRUE(config_save());
    const std::string saved = read_text("vexaline.ini");
    for (size_t i = 0; i < starts.size(); i++) {
      start_words(starts[i]);
      EXPECT_EQ(start_show(), before[i]) << "started with " << starts[i].size() << " words from " << words[0]
                                         << "\n" << saved;
    }
    spawned.clear();
    setup_launch_saved();
    std::vector<const char*> run;
    for (const std::string& w : spawned) run.push_back(w.c_str());
    start_words(run);
    EXPECT_EQ(start_show(), before[c.own_size ? 3 : 2]) << "save & run\n" << saved;
    open_pages();
    ASSERT_TRUE(config_save());
    EXPECT_EQ(read_text("vexaline.ini"), saved);
  }
  setup_screen_calls.spawn = spawn_was;
}

// One reading of every line, in the show and on the pages: where lines end,
// what a NUL does, what the store cannot keep whole, numbers out of range.
// The two readers give the same warnings, each logged once, and the show
// and the page hold the same value.
TEST_F(ConfigReaders, BothReadersReadEveryLineAlike) {
  const std::string v63(63, 'd'), v64(64, 'd'), v128(128, 'e'), k64(64, 'k');
  struct {
    std::string text;
    std::vector<std::string> warnings;
    const char* key;   // a key to compare
    const char* show;  // what the store holds for it (nullptr: absent)
    std::string page;  // the line the page writes for it
  } cases[] = {
      // A comment stays a comment whatever it holds.
      {std::string("# my notes") + '\0' + std::string(40, 'x') + "fps_max=5\nfps_max=30\n", {}, "fps_max", "30",
       "fps_max=30"},
      // A NUL in a key line: named once, the line left out (the show set's value then stands).
      {std::string("fps_max=30") + '\0' + "junk\ninteractive\n",
       {"fps_max: a NUL byte (0x00) in the line; the line is left out"}, "fps_max", "60", "fps_max=60"},
      // A lone CR ends a line as LF and CRLF do.
      {"fps_max=30\rresolution=800x600\rinteractive\r", {}, "resolution", "800x600", "resolution=800x600"},
      {"fps_max=30\r\nresolution=1024x768\n\rinteractive", {}, "fps_max", "30", "fps_max=30"},
      {"interactive\rfps_max=sixty\r", {"fps_max=sixty: not a number; using 1"}, "fps_max", "sixty", "fps_max=1"},
      // What the store keeps whole, and what it cannot.
      {"replay=" + v63 + "\n", {}, "replay", v63.c_str(), "replay=" + v63},
      {"replay=" + v64 + "\n", {"replay: a value of 64 characters, longer than 63; the line is left out"}, "replay",
       nullptr, ";replay=timeline.ctl"},
      {"avi_dir=" + v128 + "\n", {"avi_dir: a value of 128 characters, longer than 63; the line is left out"},
       "avi_dir", nullptr, ";avi_dir=avi"},
      {k64 + "=1\n", {k64.substr(0, 40) + "...: a key longer than 63 characters; the line is left out"}, "interactive",
       nullptr, ";interactive"},
      // Numbers out of range: one warning, the same clamp.
      {"render_cores=54175\n", {"render_cores=54175: outside 0..8; using 8, so 4 render threads"}, "render_cores",
       "54175",
       "render_cores=4"},
      {"osc_port=99999\n", {"osc_port=99999: outside 0..9999; using 9999"}, "osc_port", "99999", "osc_port=9999"},
      {"capture_buffer_size=-3\n", {"capture_buffer_size=-3: outside 1..128; using 1"}, "capture_buffer_size", "-3",
       "capture_buffer_size=1"},
      // Several at once, in file order.
      {"fps_max=250\rgui_windowed=0\r\nzebra=1\n",
       {"fps_max=250: outside 1..99; using 99", "gui_windowed=0: a switch takes no value; gui_windowed is off",
        "zebra: unknown key, ignored"},
       "gui_windowed", nullptr, ";gui_windowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write(c.text);
    logged_.clear();
    start_show();
    EXPECT_EQ(start_warnings(), c.warnings);
    if (c.show) {
      EXPECT_TRUE(ini_has(c.key));
      EXPECT_STREQ(ini_get(c.key), c.show);
    } else {
      EXPECT_FALSE(ini_has(c.key)) << ini_get(c.key);
    }
    open_pages();
    EXPECT_EQ(page_warnings(), c.warnings);
    EXPECT_EQ(logged_warnings(), static_cast<int>(c.warnings.size()));
    EXPECT_EQ(page_line(c.key), c.page);
  }
}

// Each key as the show reads it, in both readers: the MIDI controls (the
// number's low byte, after the white space the C conversion skips), numbers
// the page's own range would cut, render cores and sizes whose warning names
// what then runs, a key given again. The same warnings, each logged once;
// the page shows what the show uses; an unedited save leaves the show's
// value as it was.
TEST_F(ConfigReaders, EveryKeyReadsAsTheShowReadsIt) {
  const std::string sizes = "not one of 640x480,800x600,1024x768,1280x720,1920x1080";
  struct {
    std::string text;
    std::vector<const char*> words;  // the start's words
    std::vector<std::string> warnings;
    const char* key;   // the page's row
    const char* page;  // the line the page writes for it
    int (*show)();     // what the show runs with
    int value;
  } cases[] = {
      {"midi_mixer_xfade2=\t51\n", {"fs"}, {}, "midi_mixer_xfade2", "midi_mixer_xfade2=51",
       [] { return midi_control_number("midi_mixer_xfade2"); }, 51},
      {"midi_mixer_colorize=-1\n", {"fs"}, {}, "midi_mixer_colorize", "midi_mixer_colorize=255",
       [] { return midi_control_number("midi_mixer_colorize"); }, 255},
      {"midi_mixer_blur=300\n", {"fs"}, {}, "midi_mixer_blur", "midi_mixer_blur=44",
       [] { return midi_control_number("midi_mixer_blur"); }, 44},
      {"midi_touchpad_x=knob\nknob=9\n", {"fs"}, {}, "midi_touchpad_x",
       "midi_touchpad_x=9", [] { return midi_control_number("midi_touchpad_x"); }, 9},
      // Past the page's range: the show takes the number (and holds it
      // within the render size as it draws).
      {"output_shift_x=1000\n", {"fs"}, {}, "output_shift_x", "output_shift_x=1000",
       [] { return ini_get_int("output_shift_x"); }, 1000},
      {"output_scanline_end=1000\n", {"fs"}, {}, "output_scanline_end", "output_scanline_end=1000",
       [] { return ini_get_int("output_scanline_end"); }, 1000},
      {"output_scanline_start=\t12\n", {"fs"}, {}, "output_scanline_start", "output_scanline_start=12",
       [] { return engine_settings.output_scanline_start; }, 12},
      {"loader_priority=20\n", {"fs"}, {}, "loader_priority", "loader_priority=20", splash_pause_ms, 501},
      {"loader_priority=0\n", {"fs"}, {}, "loader_priority", "loader_priority=0", splash_pause_ms, 1},
      {"loader_priority=50\n", {"fs"}, {"loader_priority=50: outside 0..20; using 20"}, "loader_priority",
       "loader_priority=20", splash_pause_ms, 501},
      {"render_cores=54175\n", {"fs"}, {"render_cores=54175: outside 0..8; using 8, so 4 render threads"},
       "render_cores", "render_cores=4", [] { return int(engine_settings.render_mode); }, 4},
      // The start's size word beats the key: the warning says what runs.
      {"resolution=1366x768\n", {"fs", "hdr"},
       {"resolution=1366x768: " + sizes + "; using 640x480; the start's word hdr sets 1280x720"}, "resolution",
       "resolution=640x480", [] { return int(frame_width); }, 1280},
      // A side the frame pool cannot take: one line for it, naming the size.
      {"res_x=wide\n", {"fs"}, {"res_x=wide: not a number; using 0; render size 0x1080 refused, using 640x480"},
       "resolution", ";resolution=640x480", [] { return int(frame_width); }, 640},
      {"resolution_y=9000\n", {"win"}, {"resolution_y=9000: render size 1920x9000 refused, using 640x480"},
       "resolution", ";resolution=640x480", [] { return int(frame_height); }, 480},
      // An index is digits alone.
      {"output_mode=+3\noutput_mode_width=1024\n", {"fs"},
       {"output_mode=+3: not one of 28 choices; using output_mode_width and output_mode_height"}, "output_mode",
       ";output_mode=640x480", [] { return int(engine_settings.output_mode_width); }, 1024},
      // A key given again: the first line decides, in the show and the page.
      {"fps_max=30\nstate_dir=first\nstate_dir=second\nfps_max=50\n", {"fs"},
       {"state_dir given again on line 3; line 2's value is used",
        "fps_max given again on line 4; line 1's value is used"},
       "fps_max", "fps_max=30", [] { return int(engine_settings.fps_max); }, 30},
      {"gui_windowed=0\ngui_windowed\n", {"fs"},
       {"gui_windowed=0: a switch takes no value; gui_windowed is off",
        "gui_windowed given again on line 2; line 1's value is used"},
       "gui_windowed", ";gui_windowed", [] { return int(engine_settings.gui_windowed); }, 0},
  };
  auto config_lines = [this] {
    int n = 0;
    for (const std::string& l : logged_) n += l.find("(config) >>") != std::string::npos;
    return n;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " started with " + c.words.back());
    std::filesystem::remove("vexaline.ini.bak");
    write(c.text);
    start_words(c.words);
    logged_.clear();
    start_show();
    EXPECT_EQ(start_warnings(), c.warnings);
    EXPECT_EQ(c.show(), c.value);
    open_pages();
    EXPECT_EQ(page_warnings(), c.warnings);
    EXPECT_EQ(config_lines(), static_cast<int>(c.warnings.size())) << "one line for each bad line, nothing twice";
    EXPECT_EQ(page_line(c.key), c.page);
    ASSERT_TRUE(config_save());
    start_show();
    EXPECT_EQ(c.show(), c.value) << "after an unedited save:\n" << read_text("vexaline.ini");
  }
}

// A file saved as UTF-16, with its mark or without, is named once, and
// nothing else of it is said.
TEST_F(ConfigReaders, AUtf16FileIsNamedOnce) {
  const std::string text = "fps_max=30\r\nresolutoin=800x600\r\n";
  for (int kind = 0; kind < 4; ++kind) {
    const bool big_endian = kind & 1, mark = kind < 2;
    SCOPED_TRACE(std::string(big_endian ? "BE" : "LE") + (mark ? " with its mark" : " without a mark"));
    std::string bytes = !mark ? "" : big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (char ch : text) bytes += big_endian ? std::string{'\0', ch} : std::string{ch, '\0'};
    write(bytes);
    logged_.clear();
    start_show();
    open_pages();
    std::vector<std::string> about_file;
    for (const std::string& l : logged_)
      if (l.find("WARNING (config)") != std::string::npos || l.find("vexaline.ini") != std::string::npos)
        about_file.push_back(l);
    ASSERT_EQ(about_file.size(), 1u) << about_file[1];
    EXPECT_NE(about_file[0].find("vexaline.ini: saved as UTF-16; save it as UTF-8"), std::string::npos)
        << about_file[0];
    EXPECT_EQ(config_warning_count(), 0);
    EXPECT_EQ(config_read_warning_count(), 0);
  }
}

}  // namespace
