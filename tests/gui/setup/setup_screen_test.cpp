// The setup screen on a 960 x 640 test surface: the launcher's keys and
// words, the greeting days, the page keys, the prompts of the status line,
// MIDI names and MIDI learn, and the report page.
#include <cstring>
#include <ctime>

#include "engine/engine_clock.h"
#include "engine/engine_setup.h"
#include "engine/midi_input.h"
#include "engine/program_entry.h"
#include "engine/window_events.h"
#include "gui/cells.h"
#include "gui/gui_items.h"
#include "gui/gui_state.h"
#include "gui/gui_windows.h"
#include "gui/setup/setup_pages.h"
#include "gui/setup/setup_screen.h"
#include "setup_test_support.h"

namespace {

// At file scope because the hooks below are lambdas without captures, which cannot reach the
// fixture. The spawn hook stores one string per start, its words joined by spaces.
std::vector<std::string> spawned;
time_t fake_now = 0;

// Noon UTC on the given date. timegm ignores the local time zone; struct tm counts years from 1900
// and months from 0, so December 2026 becomes 126 and 11.
time_t utc(int year, int month, int day) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  return timegm(&t);
}

// Runs the setup code on a surface in memory, with process start, clock and MIDI opening replaced
// by hooks. Time is the variable engine_now, which the tests move by hand. The members are public
// because the tests' case tables reach them through a SetupScreen pointer.
class SetupScreen : public SetupFolderTest {
 public:
  std::vector<uint32_t> surface;
  setup_screen_hooks saved_calls{};
  setup_editor_hooks saved_hooks{};
  int saves = 0;

  void SetUp() override {
    SetupFolderTest::SetUp();
    saved_calls = setup_screen_calls;
    saved_hooks = setup_hooks;
    spawned.clear();
    fake_now = utc(2026, 6, 1);
    setup_screen_calls.spawn = [](const char* const* words, int count) {
      std::string all;
      for (int i = 0; i < count; i++) all += (i ? " " : "") + std::string(words[i]);
      spawned.push_back(all);
      return 0;
    };
    setup_screen_calls.clock = [] { return fake_now; };
    setup_screen_calls.open_url = [](const char*) { return 0; };
    quit_state = 0;
    engine_now = 100000;
    midi_inputs_open = 0;
    build();
  }
  // Sets the windows up from nothing. Tests call it again after changing a setting or the date,
  // since those take effect when the windows are made. The pitch is in bytes: 960 x 4 = 3840 a
  // row.
  void build() {
    windows_forget_all();
    surface.assign(960 * 640, 0);
    gui_state.surface_width = 960;
    gui_state.surface_height = 640;
    gui_state.surface = surface.data();
    gui_state.pitch = 960 * 4;
    gui_setup(0);
    setup_hooks.pause = [](int) {};
    setup_hooks.midi_open = [] { return 0; };
    setup_hooks.midi_close = [] {};
  }
  // The windows, settings and MIDI rows are globals shared with later tests, so they are put back
  // here. gui_state.surface is cleared because the vector it points into dies with the fixture.
  void TearDown() override {
    windows_forget_all();
    setup_screen_calls = saved_calls;
    setup_hooks = saved_hooks;
    gui_state.surface = nullptr;
    gui_state.capture = 0;
    gui_keyboard_grab_set(0);
    quit_state = 0;
    setup_fullscreen = 1;
    setup_size_choice = 1;
    cmdline_adapter = 1;
    midi_inputs_open = 0;
    memset(&midi_monitor, 0, sizeof midi_monitor);
    SetupFolderTest::TearDown();
  }
  // Sends one key event through the dispatcher at once. The three modifiers are written on each
  // call, so a Ctrl from one key does not linger into the next.
  void key(uint8_t code, uint8_t scan, bool alt = false, bool ctrl = false, bool shift = false) {
    gui_state.event_kind = GUI_EVENT_KEY;
    gui_state.key_code = code;
    gui_state.scan_code = scan;
    gui_state.key_alt = alt;
    gui_state.key_ctrl = ctrl;
    gui_state.key_shift = shift;
    gui_mouse_dispatch();
  }
  // x and y are surface pixels; 36 * 8 + 4 is the middle of text column 36. Two passes are needed:
  // one with the button down and the click mark set, one with both cleared, so the next click
  // starts fresh.
  void click(int x, int y) {
    gui_state.event_kind = GUI_EVENT_POINTER;
    gui_state.pointer_x = x;
    gui_state.pointer_y = y;
    gui_state.button_left = 1;
    gui_state.click_left = 1;
    gui_mouse_dispatch();
    gui_state.button_left = 0;
    gui_state.click_left = 0;
    gui_mouse_dispatch();
  }
  void present() { gui_present(gui_state.surface, 0, gui_state.pitch); }
  // More than a read: this call also acts on a waiting answer and closes a prompt that timed out.
  // After key() has answered a prompt, a test must call it, or draw a frame, before the outcome
  // shows.
  const char* status() { return setup_main(0, nullptr); }
  int midi_index(setup_item* row) {
    for (int i = 0; setup_midi_row(i); i++)
      if (setup_midi_row(i) == row) return i;
    return -1;
  }
  bool banner_shown() {
    for (gui_item* it = setup_window.first; it; it = it->next)
      if (it->type == item_text_cb && it->x == 16 && it->y == 1) return true;
    return false;
  }
};

TEST_F(SetupScreen, StartKeysAndWatchLaunchWithTheChosenWords) {
  struct tc {
    const char* name;
    void (*act)(SetupScreen*);
    uint8_t adapter;
    const char* words;
  };
  const tc cases[] = {
      {"Return", [](SetupScreen* t) { t->key(13, 28); }, 1, "fs hdr fgpu"},
      {"Space", [](SetupScreen* t) { t->key(32, 57); }, 1, "fs hdr fgpu"},
      {"WATCH", [](SetupScreen* t) { t->click(36 * 8 + 4, 20 * 8 + 4); }, 1, "fs hdr fgpu"},
      {"a run started with sgpu", [](SetupScreen* t) { t->key(13, 28); }, 0, "fs hdr sgpu"},
      {"windowed at 1920x1080",
       [](SetupScreen* t) {
         t->click(12, 20 * 8 + 4);       // the toggle
         t->click(66 * 8 + 4, 20 * 8 + 4);  // the spinner's left arrow
         t->key(13, 28);
       },
       1, "win fhd fgpu"},
  };
  for (const tc& c : cases) {
    cmdline_adapter = c.adapter;
    setup_fullscreen = 1;
    setup_size_choice = 1;
    // Builds after the globals are set, so the toggle and spinner start at full screen and choice
    // 1 in each case and one case's clicks do not carry over.
    build();
    spawned.clear();
    quit_state = 0;
    c.act(this);
    ASSERT_EQ(spawned.size(), 1u) << c.name;
    EXPECT_EQ(spawned[0], c.words) << c.name;
    EXPECT_EQ(quit_state, 2) << c.name;
  }
}

TEST_F(SetupScreen, KeysAreIgnoredWhileAnItemHoldsTheCapture) {
  gui_state.capture = 1;
  key(13, 28);
  key('S', 31, false, true);
  gui_state.capture = 0;
  EXPECT_TRUE(spawned.empty());
  EXPECT_EQ(setup_prompt, 0);
}

TEST_F(SetupScreen, TheGreetingShowsOnTwentyThirdToTwentySeventhDecemberUtc) {
  const struct {
    int day;
    bool shown;
  } cases[] = {{22, false}, {23, true}, {25, true}, {27, true}, {28, false}};
  for (const auto& c : cases) {
    fake_now = utc(2026, 12, c.day);
    build();
    EXPECT_EQ(banner_shown(), c.shown) << "December " << c.day;
  }
  EXPECT_FALSE(setup_greeting_day(utc(2026, 11, 25)));
  engine_now = 3;
  EXPECT_EQ(std::string(setup_banner_text(0, nullptr)).substr(0, 10), "#0f#V#01#E") << "wave entry (3 + i) mod 8";
}

// The page keys are told by their scan code, so the key code is 0 here. Scan codes 59 to 63 are F1
// to F5, and the page is the scan code less 59: 60 gives page 1.
TEST_F(SetupScreen, PageKeysSelectOnceAndTheReportPageChecksOnce) {
  key(0, 60, true);  // Alt+F2
  EXPECT_EQ(setup_page, 1);
  EXPECT_EQ(setup_frame_clear, 1);
  setup_frame_clear = 0;
  key(0, 60, true);
  EXPECT_EQ(setup_page, 1);
  EXPECT_EQ(setup_frame_clear, 0) << "the second press only redraws the tabs";

  engine_now = 5000;
  key(0, 63, true);  // Alt+F5
  EXPECT_EQ(setup_page, 4);
  EXPECT_EQ(setup_report_time, 5000);
  engine_now = 6000;
  key(0, 63, true);
  EXPECT_EQ(setup_report_time, 5000) << "the check ran once";
  setup_page_select(4);
  EXPECT_EQ(setup_report_time, 5000) << "the tabs ignore the current page";
  key(0, 59, true, true);  // Ctrl+Alt+F1: nothing
  EXPECT_EQ(setup_page, 4);
  for (int i = 0; i < 4; i++) present();
  EXPECT_TRUE(setup_page_windows[4].shown);
  EXPECT_FALSE(setup_page_windows[1].shown);
}

// Prompt 1 asks to save and exit, 2 to save and run, 3 to forget the changes. Answer 2 means no.
// Ctrl+R while prompt 3 is open replaces it with prompt 2.
TEST_F(SetupScreen, PromptsOpenAnswerAndClose) {
  key('S', 31, false, true, true);  // Ctrl+Shift+S
  EXPECT_EQ(setup_prompt, 1);
  key(27, 1);  // Escape with a prompt open answers no
  EXPECT_EQ(setup_prompt, 1);
  EXPECT_EQ(setup_answer, 2);
  status();
  EXPECT_EQ(setup_prompt, 0);
  key('Y', 21);  // Y without a prompt does nothing
  EXPECT_EQ(setup_answer, 0);
  key(27, 1);  // Escape without a prompt opens the forget prompt
  EXPECT_EQ(setup_prompt, 3);
  key('R', 19, false, true);
  EXPECT_EQ(setup_prompt, 2);

  // Left alone for ten seconds the prompt closes; an answer at 9.9 s acts.
  setup_prompt_open(3);
  engine_now += 10001;
  status();
  EXPECT_EQ(setup_prompt, 0);
  setup_prompt_open(3);
  engine_now += 9900;
  key('Y', 21);
  status();
  EXPECT_EQ(quit_state, 2);
}

TEST_F(SetupScreen, SaveAnswersWriteTheFileOrKeepTheScreenRunning) {
  std::ofstream("vexaline.ini", std::ios::binary) << "my_line=1\r\n";
  build();
  setup_hooks.save = [] { return false; };
  key('S', 31, false, true);
  key('Y', 21);
  EXPECT_NE(std::string(status()).find("#04#!! CONFIG NOT SAVED !!"), std::string::npos);
  EXPECT_EQ(quit_state, 0);
  EXPECT_TRUE(spawned.empty());

  setup_hooks.save = config_save;
  *setup_enabled_byte(setup_item_find("fastquit")) = 1;
  key('R', 19, false, true);
  key('Y', 21);
  status();
  EXPECT_EQ(quit_state, 2);
  const std::string saved = read_whole("vexaline.ini");
  EXPECT_NE(saved.find("\r\nfastquit\r\n"), std::string::npos);
  EXPECT_NE(saved.find("my_line=1\r\n"), std::string::npos);
  ASSERT_EQ(spawned.size(), 1u);
  // The file names no render size: the launcher's size, which the page showed.
  EXPECT_EQ(spawned[0], "fs hdr fgpu") << "save & run starts the show, not the setup screen again";

  // A size set on the page is saved, and it decides.
  quit_state = 0;
  spawned.clear();
  // Value 1 is written to the file as 800x600. With a size in the file the start words leave out
  // their own, so "hdr" is gone and "fs fgpu" remains.
  setup_item_find("resolution")->value = 1;
  key('R', 19, false, true);
  key('Y', 21);
  status();
  EXPECT_NE(read_whole("vexaline.ini").find("\r\nresolution=800x600\r\n"), std::string::npos);
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0], "fs fgpu") << "save & run starts the show with the saved size";
}

// The launcher page (no configuration page chosen) shows the questions of its
// keys and says when a save failed; the screen stays up. The backup's name is
// taken by a folder, which stops the save whoever runs the test.
TEST_F(SetupScreen, TheLauncherAsksAndSaysWhenASaveFailed) {
  std::ofstream("vexaline.ini", std::ios::binary) << "my_line=1\r\n";
  std::filesystem::create_directory("vexaline.ini.bak");
  build();
  setup_hooks.save = config_save;
  // The launcher's 80 x 22 cells as text.
  auto launcher = [&] {
    for (int i = 0; i < 3; i++) present();
    std::string text;
    for (int y = 0; y < 22; y++) {
      for (int x = 0; x < 80; x++) {
        // Cells lie row after row, cell_screen.cols apart, which need not be 80. Codes outside
        // printable ASCII become a dot, so each cell stays one character and columns keep their
        // place.
        const uint8_t c = cell_screen.chars[y * cell_screen.cols + x];
        text += c >= 32 && c < 127 ? static_cast<char>(c) : '.';
      }
      text += '\n';
    }
    return text;
  };
  EXPECT_EQ(launcher().find("CONFIG"), std::string::npos);
  key('S', 31, false, true);
  EXPECT_NE(launcher().find("SAVE CONFIG & EXIT?"), std::string::npos) << launcher();
  key('Y', 21);
  const std::string after = launcher();
  EXPECT_NE(after.find("!! CONFIG NOT SAVED !!"), std::string::npos) << after;
  // The failure text is shorter than the question it replaces; "N)" from the question's end would
  // remain if the rest of the line were not blanked.
  EXPECT_EQ(after.find("N)"), std::string::npos) << "no tail of the question is left: " << after;
  EXPECT_EQ(quit_state, 0) << "the screen stays up";
  EXPECT_EQ(setup_page, SETUP_NO_PAGE);
  EXPECT_EQ(read_whole("vexaline.ini"), "my_line=1\r\n");
  key(27, 1);
  EXPECT_NE(launcher().find("FORGET CHANGES & EXIT?"), std::string::npos);
  key('N', 49);
  EXPECT_EQ(launcher().find("CONFIG"), std::string::npos);
  key('R', 19, false, true);
  EXPECT_NE(launcher().find("SAVE CONFIG & RUN VEXA?"), std::string::npos) << launcher();
  key('N', 49);
  EXPECT_EQ(launcher().find("CONFIG"), std::string::npos);
  EXPECT_EQ(quit_state, 0);
  std::filesystem::remove("vexaline.ini.bak");
}

TEST_F(SetupScreen, PromptTextRunsTheColourWave) {
  engine_now = 0;
  key('S', 31, false, true);
  const std::string text = status();
  EXPECT_EQ(text.substr(0, 12), "#08# #0a# #0");
  EXPECT_NE(text.find("#08#~40~"), std::string::npos) << "the answer frame follows in glyphs";
}

TEST_F(SetupScreen, EscapeInTheKeyboardPollAsksAndNSettlesBoth) {
  ini_clear();  // the built-in show lines lack `interactive`
  setup_screen_on = 1;
  // The engine's settings are global and TearDown does not restore them, so the test keeps a copy.
  // Use EXPECT and not ASSERT in here: an early return would skip the restore at the end.
  const engine_settings_record saved = engine_settings;
  engine_settings.gui_on_display = 1;
  engine_settings.interactive = 0;
  // Fills the key buffer with one press and its release, then polls once. Unlike key(), this goes
  // through poll_keyboard, where Escape sets quit_state as well as the prompt, so an answer must
  // settle both.
  auto press = [](uint8_t vk, uint8_t scan) {
    taken_keys[0] = {1, scan, 0, vk};
    taken_keys[1] = {0, scan, 0, vk};
    taken_key_count = 2;
    poll_keyboard();
  };
  press(0x1B, 1);
  EXPECT_EQ(quit_state, 1);
  EXPECT_EQ(setup_prompt, 3);
  status();
  EXPECT_EQ(setup_prompt, 3) << "a quit request keeps the forget prompt open";
  press('N', 49);
  EXPECT_EQ(quit_state, 0);
  status();
  EXPECT_EQ(setup_prompt, 0);
  press(0x1B, 1);
  press('Y', 21);
  EXPECT_EQ(quit_state, 2);
  setup_screen_on = 0;
  engine_settings = saved;
}

// `fastquit` lets Escape leave at once only when nothing would be lost: with
// an edit not yet saved, the forget prompt comes first.
TEST_F(SetupScreen, EscapeAsksBeforeUnsavedEditsGoWhateverFastquitSays) {
  ini_clear();
  ini_add_line("fastquit");
  setup_screen_on = 1;
  const engine_settings_record saved = engine_settings;
  engine_settings.gui_on_display = 1;
  auto escape = [] {
    taken_keys[0] = {1, 1, 0, 0x1B};
    taken_keys[1] = {0, 1, 0, 0x1B};
    taken_key_count = 2;
    poll_keyboard();
  };
  escape();
  EXPECT_EQ(quit_state, 2) << "nothing edited: fastquit leaves at once";
  quit_state = 0;
  setup_prompt = 0;
  // The byte belongs to the live table: flipping it makes an unsaved edit and flipping it back
  // removes it, since what counts is the content and not that something was touched.
  uint8_t* on = setup_enabled_byte(setup_table_find(setup_items_core, "noloader"));
  *on ^= 1;
  escape();
  EXPECT_EQ(quit_state, 1);
  status();
  EXPECT_EQ(setup_prompt, 3);
  *on ^= 1;  // edited back to what the file holds
  quit_state = 0;
  setup_prompt = 0;
  escape();
  EXPECT_EQ(quit_state, 2);
  setup_screen_on = 0;
  engine_settings = saved;
}

TEST_F(SetupScreen, MidiLearnNeedsSevenIdenticalMessagesSixAfterTheClick) {
  midi_inputs_open = 1;
  key(0, 61, true);  // Alt+F3: the midi page
  setup_item* blur = setup_table_find(setup_items_midi, "midi_mixer_blur");
  const int index = midi_index(blur);
  ASSERT_GE(index, 0);
  struct tc {
    int before, after;
    bool learns;
  };
  // Two limits at once: seven equal messages in total and six of them after the click. {1, 6}
  // meets both, {0, 6} has too few in total, {2, 5} has seven but only five after.
  const tc cases[] = {{1, 6, true}, {0, 6, false}, {2, 5, false}, {0, 7, true}};
  for (const tc& c : cases) {
    setup_learn_state = 0;
    blur->value = 0;
    blur->midi_learn = 0;
    memset(&midi_monitor, 0, sizeof midi_monitor);
    gui_state.button_left = 1;
    gui_state.pointer_x = 20;
    gui_state.pointer_y = 3;
    engine_now = 50000;
    setup_midi_learn_click(index);
    gui_state.button_left = 0;
    ASSERT_EQ(setup_learn_state, 1);
    int n = 0;
    // The click is at 50000 ms: rows stamped from 49990 are before it, those from 50010 after it.
    // 33 is the controller number the setup row must take as its value.
    for (int i = 0; i < c.before; i++) midi_monitor.rows[n++] = {"", 33, 1, 0, 49990 + i, 0, ""};
    for (int i = 0; i < c.after; i++) midi_monitor.rows[n++] = {"", 33, 1, 0, 50010 + i, 0, ""};
    midi_monitor.row_count = static_cast<uint8_t>(n);
    midi_window_update(728, 72, nullptr);
    EXPECT_EQ(setup_learn_state == 2, c.learns) << c.before << " before, " << c.after << " after";
    EXPECT_EQ(blur->value, c.learns ? 33 : 0);
  }
  // While learning the indicator blinks in a defined colour.
  *setup_enabled_byte(blur) = 1;
  setup_learn_state = 1;
  blur->midi_learn = 1;
  setup_learn_time = engine_now;
  const std::string ind = setup_midi_indicator(index, nullptr);
  EXPECT_NE(ind.find("#01#^0^+~213~~214~~215~"), std::string::npos) << ind;
  midi_inputs_open = 0;
  EXPECT_STREQ(setup_midi_indicator(index, nullptr), "    ^+^0#07#~221~");
}

TEST_F(SetupScreen, TwoRowsOnOneControllerBothLightAndNameTheEntryAfterTheLater) {
  midi_inputs_open = 1;
  setup_item* contrast = setup_table_find(setup_items_midi, "midi_mixer_contrast");
  setup_item* blur = setup_table_find(setup_items_midi, "midi_mixer_blur");
  for (setup_item* row : {contrast, blur}) {
    *setup_enabled_byte(row) = 1;
    row->value = 20;
  }
  midi_monitor.rows[0] = {"", 20, 5, 0, 1, 0, ""};
  midi_monitor.rows[1] = {"", 21, 5, 0, 2, 0, ""};
  midi_monitor.row_count = 2;
  midi_monitor.message_count = 2;
  // Both rows listen to controller 20, so both become active, but a message has room for one name:
  // the later row's, without its midi_ prefix. Controller 21 matches neither row and its name
  // stays empty.
  setup_midi_tag(2);
  EXPECT_STREQ(midi_monitor.rows[0].name, "mixer_blur");
  EXPECT_STREQ(midi_monitor.rows[1].name, "");
  EXPECT_EQ(contrast->midi_active, 1);
  EXPECT_EQ(blur->midi_active, 1);
}

TEST_F(SetupScreen, ReportLinesGoOnEverySecondRowOrConsecutiveFromTwentyFiveErrors) {
  key(0, 63, true);
  for (int errors : {3, 25}) {
    snprintf(setup_report_text, sizeof setup_report_text, "A0\nA1\nA2\n");
    setup_report_errors = static_cast<uint8_t>(errors);
    setup_report_height = 40;
    // Five seconds back, later than the box's growth, which the next test shows ends before 2.8 s.
    setup_report_time = engine_now - 5000;
    setup_report_draw(0, 5, nullptr);
    // With a height of 40 the first line is on row 38. Three errors put the lines on 38, 40 and
    // 42; twenty-five put them on 38, 39 and 40.
    const int first = 5 + 73 - 40;
    const int step = errors >= 25 ? 1 : 2;
    for (int k = 0; k < 3; k++) {
      const int row = first + k * step;
      EXPECT_EQ(cell_screen.chars[row * cell_screen.cols + 5], 'A') << errors << " errors, line " << k;
      EXPECT_EQ(cell_screen.chars[row * cell_screen.cols + 6], '0' + k) << errors << " errors, line " << k;
    }
  }
}

TEST_F(SetupScreen, TheReportBoxGrowsFromTheBottomOneRowPerFortyMilliseconds) {
  engine_now = 20000;
  key(0, 63, true);
  present();
  for (int i = 0; i < 20; i++) {
    engine_now += 100;
    present();
  }
  EXPECT_EQ(setup_report_height, 2000 / 40 + 1) << "still growing after two seconds";
  for (int i = 0; i < 100; i++) {
    engine_now += 10;
    present();
  }
  // Frames now come every 10 ms and run on to 3000 ms, but growth stops before 2800, so the last
  // one that counts is at 2790: 2790 / 40 is 69 in whole numbers, plus 1 gives 70.
  EXPECT_EQ(setup_report_height, 2790 / 40 + 1) << "the last growth before 2.8 s";
  // The header line is in the box.
  bool header = false;
  for (int r = 0; r < cell_screen.rows && !header; r++)
    header = memcmp(cell_screen.chars + r * cell_screen.cols + 5, "*** CONFIG", 10) == 0;
  EXPECT_TRUE(header);
}

TEST_F(SetupScreen, ReconnectClosesAndReopensTheInputs) {
  static int pauses = 0;
  pauses = 0;
  setup_hooks.pause = [](int ms) { pauses += ms; };
  key('M', 50);
  EXPECT_EQ(setup_reconnect, 1);
  std::string shown;
  // The limit of 30 ends the loop if the reconnect does not finish. The text is taken before the
  // tick, so the last one kept is the message shown just before setup_reconnect falls to 0.
  for (int i = 0; i < 30 && setup_reconnect; i++) {
    shown = status();
    setup_midi_reconnect_tick(2);
    if (i == 0) {
      EXPECT_EQ(shown, "#08#>RECONNECTING MIDI DEVICE(S)<");
    }
  }
  EXPECT_EQ(setup_reconnect, 0);
  EXPECT_EQ(pauses, 3000);
  EXPECT_EQ(shown, "#04# !! NO MIDI DEVICE FOUND !!  ");
}

}  // namespace
