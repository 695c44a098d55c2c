/*
 * Describes the configuration keys in one table and judges the value given for a key against its
 * row. A row carries the key's type, its range or word list, and a text telling what applies when
 * the key is absent. config_value_judge returns a verdict, the value that will really be used and,
 * where the two differ from what was written, a warning text. It does not store that warning:
 * config_warning_add keeps and logs such lines up to a limit, and config_warning reads them back
 * by index.
 */
#include "core/config_keys.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/text_fields.h"

// The compiler joins the pieces into one string, so each line but the last must end in a bar or
// two modes would run together. The order matters as well: output_mode is a KEY_CHOICE, which also
// takes a place in the list, so a mode put in the middle would shift the numbers after it. With 28
// modes, 27 is the highest index accepted.
#define OUTPUT_MODES                                                                                       \
  "640x480|768x576|800x480|800x600|1024x576|1024x600|1024x768|1152x768|1152x864|1280x720|1280x768|"     \
  "1280x800|1280x864|1280x960|1280x1024|1366x768|1440x900|1440x960|1440x1050|1440x1080|1600x900|"       \
  "1600x1200|1680x1050|1920x1080|1920x1200|2560x1200|2560x1440|2560x1600"
// gui_mode is a KEY_WORD, so its modes are matched by name and a bare index is refused.
#define GUI_MODES                                                                                          \
  "1024x768|1152x864|1280x768|1280x800|1280x960|1280x1024|1360x768|1366x768|1400x1050|1440x900|"        \
  "1600x900|1600x1200|1680x1050|1920x1080|1920x1200|2048x1152|2560x1440|2560x1600|1536x864"

// Grouped by the part of the program that reads them.
const config_key config_key_table[] = {
    // Start-up, render size and engine.
    {"resolution", KEY_WORD, 0, 0, "640x480|800x600|1024x768|1280x720|1920x1080", "resolution_x or res_x by resolution_y or res_y"},
    {"resolution_x", KEY_NUMBER, 1, 0, nullptr, "res_x, else 640"},
    {"resolution_y", KEY_NUMBER, 1, 0, nullptr, "res_y, else 480"},
    // The show set fills these in when the file leaves them out.
    {"res_x", KEY_NUMBER, 1, 0, nullptr, "1920 (1280 with hdr)"},
    {"res_y", KEY_NUMBER, 1, 0, nullptr, "1080 (720 with hdr)"},
    {"render_cores", KEY_NUMBER, 0, 8, "auto", "render_mth, else 4 workers"},
    {"render_mth", KEY_NUMBER, 0, 8, nullptr, "4 workers"},
    {"render_opti_disp", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"fps25", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"fps_nolimit", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"fps_max", KEY_NUMBER, 1, 99, nullptr, "60 from the show set; 50 under ;fps_max"},
    {"fps_video", KEY_NUMBER, 1, 1000, nullptr, "saveavi_fps, else 25"},
    {"mmx", KEY_SWITCH, 0, 0, nullptr, "on: the show always uses it"},
    {"log", KEY_SWITCH, 0, 0, nullptr, "none: the show does not read it"},
    {"fastquit", KEY_SWITCH, 0, 0, nullptr, "on from the show set without a file of the performer's own, else off"},
    {"no_shutdown_logo", KEY_SWITCH, 0, 0, nullptr, "on from the show set; off under ;no_shutdown_logo"},
    {"noloader", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"loader_priority", KEY_NUMBER, 0, 20, nullptr, "1 (a pause of 26 ms)"},
    {"nosound", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"music", KEY_TEXT, 0, 0, nullptr, "no music"},
    {"sound_device", KEY_NUMBER, 0, 15, nullptr, "none: the show does not read it"},
    {"interactive", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"info_show", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"mac_keyb", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"app_switch_on", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"master_last", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"master_with_fx", KEY_SWITCH, 0, 0, nullptr, "on from the show set; off under ;master_with_fx"},
    {"quadra_raw", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"posteffects_gens_all", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"fader_list", KEY_TEXT, 0, 0, nullptr, "list.txt"},
    {"browse_states_dir", KEY_TEXT, 0, 0, nullptr, "dat/"},
    // Folders, recording and replay.
    {"state_dir", KEY_TEXT, 0, 0, nullptr, "state"},
    {"state_source_dir", KEY_TEXT, 0, 0, nullptr, "none: the show does not read it"},
    {"snap_dir", KEY_TEXT, 0, 0, nullptr, "snap"},
    {"avi_dir", KEY_TEXT, 0, 0, nullptr, "avi\\"},
    {"saveavi", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"saveavi_nosplit", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"saveavi_pal", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"saveavi_16:9", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"saveavi_pal_x", KEY_NUMBER, 0, 79, nullptr, "0"},
    {"saveavi_pal_y", KEY_NUMBER, 0, 95, nullptr, "0"},
    {"saveavi_x", KEY_NUMBER, 1, 0, nullptr, "0"},
    {"saveavi_y", KEY_NUMBER, 1, 0, nullptr, "0"},
    {"saveavi_wid", KEY_NUMBER, 1, 0, nullptr, "the render width"},
    {"saveavi_hei", KEY_NUMBER, 1, 0, nullptr, "the render height"},
    {"saveavi_fps", KEY_NUMBER, 1, 1000, nullptr, "25"},
    {"saveavi_split_seconds", KEY_NUMBER, 1, 1000, nullptr, "60"},
    {"replay", KEY_TEXT, 0, 0, nullptr, "envelope.ctl from the show set without a file of the performer's own, else no replay"},
    {"restart", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"restart_time", KEY_NUMBER, 1, 0, nullptr, "the start of the replay"},
    {"record", KEY_TEXT, 0, 0, nullptr, "no recording file"},
    {"norecord", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"record_key", KEY_TEXT, 0, 0, nullptr, "none: the show does not read it"},
    {"record_mouse", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"timeline_time", KEY_NUMBER, 1, 0, nullptr, "the time of start"},
    {"timeline_music", KEY_TEXT, 0, 0, nullptr, "intruder.mp3 from the show set; no music under ;timeline_music"},
    // Networking.
    {"osc_ip", KEY_TEXT, 0, 0, nullptr, "none: the show does not read it"},
    {"osc_port", KEY_NUMBER, 0, 9999, nullptr, "none: the show does not read it"},
    {"osc_address", KEY_TEXT, 0, 0, nullptr, "none: the show does not read it"},
    // Displays and output.
    {"display_primary", KEY_WORD, 0, 0, "<none>|output|gui", "<none>"},
    {"display_secondary", KEY_WORD, 0, 0, "<none>|output|gui", "<none>"},
    {"output_mode", KEY_CHOICE, 0, 0, OUTPUT_MODES, "output_mode_width and output_mode_height"},
    {"output_mode_width", KEY_NUMBER, 320, 2560, nullptr, "the render width"},
    {"output_mode_height", KEY_NUMBER, 200, 1920, nullptr, "the render height"},
    {"output_mode_nostretch", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"output_mode_keep_aspect", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"output_scanline_start", KEY_NUMBER, 1, 0, nullptr, "0"},
    {"output_scanline_end", KEY_NUMBER, 1, 0, nullptr, "the last row"},
    {"output_scanline_blank", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"output_scanline_blank_top_hei", KEY_NUMBER, 1, 0, nullptr, "60"},
    {"output_scanline_blank_bottom_hei", KEY_NUMBER, 1, 0, nullptr, "60"},
    {"output_shader", KEY_TEXT, 0, 0, nullptr, "no output shader"},
    {"output_shift_x", KEY_NUMBER, 1, 0, nullptr, "0"},
    {"output_shift_y", KEY_NUMBER, 1, 0, nullptr, "0"},
    // The GUI.
    {"gui_windowed", KEY_SWITCH, 0, 0, nullptr, "on from the show set under win; off under ;gui_windowed"},
    {"gui_windowed_topmost", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"gui_windowed_type", KEY_WORD, 0, 0, "small|normal|wide", "small"},
    {"gui_mode", KEY_WORD, 0, 0, GUI_MODES, "1024x768"},
    {"gui_wallpaper", KEY_TEXT, 0, 0, nullptr, "none: the show does not read it"},
    {"gui_plock_on", KEY_SWITCH, 0, 0, nullptr, "off"},
    // Sources and their lists (the `source_<name>` keys come from the sources table).
    {"sources_off", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"aviplay_list", KEY_TEXT, 0, 0, nullptr, "list.txt"},
    {"aviplay_hd_list", KEY_TEXT, 0, 0, nullptr, "none"},
    {"picblur_dir", KEY_TEXT, 0, 0, nullptr, "pictures\\ itself"},
    {"noise_list", KEY_TEXT, 0, 0, nullptr, "list.txt"},
    {"picliner_list", KEY_TEXT, 0, 0, nullptr, "list.txt"},
    {"geoplay_list", KEY_TEXT, 0, 0, nullptr, "list.txt"},
    {"typer_font", KEY_TEXT, 0, 0, nullptr, "default.ttf"},
    {"capture", KEY_NUMBER, 0, 15, nullptr, "capture_device, else 0"},
    {"capture_device", KEY_NUMBER, 0, 15, nullptr, "0"},
    {"capture_buffer_size", KEY_NUMBER, 1, 128, nullptr, "16"},
    {"capture_nodialogs", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"capture_16:9", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"capture_wide_full", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"capture_flip_vert", KEY_SWITCH, 0, 0, nullptr, "off"},
    // Function keys that call a source up: the value is a source's name.
    {"f1", KEY_TEXT, 0, 0, nullptr, "none"},
    {"f2", KEY_TEXT, 0, 0, nullptr, "none"},
    {"f3", KEY_TEXT, 0, 0, nullptr, "none"},
    {"f4", KEY_TEXT, 0, 0, nullptr, "none"},
    {"f5", KEY_TEXT, 0, 0, nullptr, "none"},
    {"f6", KEY_TEXT, 0, 0, nullptr, "none"},
    {"f7", KEY_TEXT, 0, 0, nullptr, "none"},
    {"f8", KEY_TEXT, 0, 0, nullptr, "none"},
    {"f9", KEY_TEXT, 0, 0, nullptr, "none"},
    {"f10", KEY_TEXT, 0, 0, nullptr, "none"},
    {"cf1", KEY_TEXT, 0, 0, nullptr, "none"},
    {"cf2", KEY_TEXT, 0, 0, nullptr, "none"},
    {"cf3", KEY_TEXT, 0, 0, nullptr, "none"},
    {"cf4", KEY_TEXT, 0, 0, nullptr, "none"},
    {"cf5", KEY_TEXT, 0, 0, nullptr, "none"},
    {"cf6", KEY_TEXT, 0, 0, nullptr, "none"},
    {"cf7", KEY_TEXT, 0, 0, nullptr, "none"},
    {"cf8", KEY_TEXT, 0, 0, nullptr, "none"},
    {"cf9", KEY_TEXT, 0, 0, nullptr, "none"},
    {"cf10", KEY_TEXT, 0, 0, nullptr, "none"},
    // MIDI devices (the controls themselves come from the MIDI control map).
    {"midi_control_device", KEY_NUMBER, 0, 15, nullptr, "every input"},
    {"midi_launch_device", KEY_NUMBER, 0, 15, nullptr, "none"},
    {"midi_launch_device_out", KEY_NUMBER, 0, 15, nullptr, "the output named as the launch device's input"},
    {"midi_touchpad_on", KEY_SWITCH, 0, 0, nullptr, "off"},
    {"launchpad_load_states", KEY_SWITCH, 0, 0, nullptr, "off"},
    {nullptr, KEY_TEXT, 0, 0, nullptr, nullptr},
};

#undef OUTPUT_MODES
#undef GUI_MODES

// Compares exactly, case included, and returns the first match or null for an unknown key. The
// scan has no count to go by: it stops at the row with the null key, which must stay last in the
// table.
const config_key* config_key_find(const char* key) {
  for (const config_key* row = config_key_table; row->key; row++)
    if (strcmp(row->key, key) == 0) return row;
  return nullptr;
}

namespace {

// What a reader makes of a value of its key that is none of its words, where
// that is not what it uses while the key is absent: the size table keeps its
// starting size.
const struct {
  const char* key;
  const char* value;
} unknown_word_readings[] = {
    {"resolution", "640x480"},
};

// A decimal integer and nothing else: an optional sign, then digits, after
// the white space the C conversion steps over (a tab the store keeps). One
// too large for its reader is still a number: the reader's range decides.
bool reads_as_number(const char* text, long* out) {
  // Steps over the space and the control characters from tab to carriage return, the same set
  // strtol skips in the C locale.
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
  if (*p == '-' || *p == '+') p++;
  // Digits must be there and must reach the end of the text. "+5" and " 12" pass; "", "-" and
  // "12px" fail, and then *out is left unset.
  size_t digits = strspn(p, "0123456789");
  if (digits == 0 || p[digits] != 0) return false;
  *out = strtol(text, nullptr, 10);  // saturates at the ends of long
  return true;
}

// True when word is one of the '|'-separated words; *index is its place.
bool among_words(const char* words, const char* word, long* index) {
  // Most kinds of row have no word list; for them nothing matches.
  if (!words) return false;
  const size_t length = strlen(word);
  long i = 0;
  for (const char* p = words;; i++) {
    const char* bar = strchr(p, '|');
    const size_t n = bar ? static_cast<size_t>(bar - p) : strlen(p);
    // The lengths must agree before the text is compared, or "1024" would pass for "1024x768".
    // Looking for "wide" in "small|normal|wide" sets the index to 2.
    if (n == length && strncmp(p, word, n) == 0) {
      *index = i;
      return true;
    }
    // The last word has no bar after it, so running out of bars means that all words have been
    // tried.
    if (!bar) return false;
    p = bar + 1;
  }
}

long word_count(const char* words) {
  long n = 1;
  // One more than the number of bars: "small|normal|wide" has two bars and gives 3.
  for (const char* p = words; *p; p++) n += *p == '|';
  return n;
}

// The words as a reader would list them, or their count when there are many.
std::string words_told(const char* words) {
  std::string told = words;
  // Keeps a warning readable. The resolution list has 43 characters and is written out with
  // commas, while the list for gui_mode is longer than 60 and becomes "19 choices".
  if (told.size() > 60) return std::to_string(word_count(words)) + " choices";
  for (char& c : told)
    if (c == '|') c = ',';
  return told;
}

// Lower case only: "Off" is not an off word, so config_value_judge reports that switch as on.
bool is_off_word(const char* v) {
  return strcmp(v, "0") == 0 || strcmp(v, "off") == 0 || strcmp(v, "no") == 0 || strcmp(v, "false") == 0;
}
bool is_on_word(const char* v) {
  return strcmp(v, "1") == 0 || strcmp(v, "on") == 0 || strcmp(v, "yes") == 0 || strcmp(v, "true") == 0;
}

// Starts from a zeroed record, so the warning is empty until the caller writes one. A null text
// becomes an empty one, and a long text is cut to the size of the field.
config_value_verdict verdict(config_value_use use, const char* used) {
  config_value_verdict v{};
  v.use = use;
  snprintf(v.used, sizeof v.used, "%s", used ? used : "");
  return v;
}

// An unknown resolution gives "640x480", because the table above names that key. Other keys fall
// back to the row's absent text, so an unknown gui_mode gives "1024x768".
const char* unknown_word_reading(const config_key& row) {
  for (const auto& u : unknown_word_readings)
    if (strcmp(u.key, row.key) == 0) return u.value;
  return row.absent;
}

}  // namespace

// The verdict begins as taken with the value as written, and the cases below change it only where
// the reader would use something else. An empty warning means there is nothing to tell. The key is
// passed beside the row and is the name the warnings show.
config_value_verdict config_value_judge(const config_key& row, const char* key, const char* value) {
  long number = 0;
  config_value_verdict v = verdict(VALUE_TAKEN, value);
  switch (row.type) {
    case KEY_TEXT: return v;
    case KEY_SWITCH:
      // A switch is on by being there: "fastquit=0" would quietly switch it
      // on, which is the opposite of what the line says.
      if (value[0] == 0 || is_on_word(value)) return v;
      if (is_off_word(value)) {
        // Assigning a new verdict wipes the old one, warning included, so here and below the
        // warning is written after it.
        v = verdict(VALUE_SWITCH_OFF, "");
        snprintf(v.warning, sizeof v.warning, "%s=%s: a switch takes no value; %s is off", key, value, key);
        return v;
      }
      // Any other text, as in "fastquit=maybe", still switches the key on. The verdict stays taken
      // and only the warning is added.
      snprintf(v.warning, sizeof v.warning, "%s=%s: a switch takes no value; %s is on", key, value, key);
      return v;
    case KEY_NUMBER:
      // Words come before digits, so "auto" is accepted for render_cores although it is no number.
      // The index found is not used here.
      if (among_words(row.words, value, &number)) return v;
      if (!reads_as_number(value, &number)) {
        // The reader converts as the C library does (digits up to the first
        // other character, 0 when there are none) and clamps that.
        long converted = text_atoi(value);
        // For capture_buffer_size with its range of 1..128, "12px" converts to 12 and stays, while
        // "abc" converts to 0 and is raised to 1.
        if (row.min <= row.max) converted = converted < row.min ? row.min : converted > row.max ? row.max : converted;
        v = verdict(VALUE_CONVERTED, std::to_string(converted).c_str());
        snprintf(v.warning, sizeof v.warning, "%s=%s: not a number; using %s", key, value, v.used);
        return v;
      }
      // A row with min above max, such as the 1, 0 of resolution_x, has no range, and whatever
      // number is written is taken. With a range the nearer end is used: fps_max=120 becomes 99. A
      // number too long for the type has been saturated by strtol and so still lands on the right
      // end.
      if (row.min <= row.max && (number < row.min || number > row.max)) {
        const int32_t end = number < row.min ? row.min : row.max;
        v = verdict(VALUE_CLAMPED, std::to_string(end).c_str());
        snprintf(v.warning, sizeof v.warning, "%s=%s: outside %d..%d; using %d", key, value, row.min, row.max, end);
      }
      return v;
    case KEY_WORD:
    case KEY_CHOICE:
      // An exact word is enough for both types; the place in the list is tried only for
      // KEY_CHOICE, and only when no word has matched.
      if (among_words(row.words, value, &number)) return v;
      // An index is digits alone: its reader takes no sign and no space.
      if (row.type == KEY_CHOICE && value[0] && strspn(value, "0123456789") == strlen(value) &&
          reads_as_number(value, &number) && number < word_count(row.words))
        return v;
      // gui_windowed_type=large is refused and "small" reported. For output_mode the text names
      // the two keys that decide instead, since that is what its absent text says.
      v = verdict(VALUE_REFUSED, unknown_word_reading(row));
      // The string from words_told is a temporary that lives until snprintf has returned, so its
      // c_str stays valid for the call.
      snprintf(v.warning, sizeof v.warning, "%s=%s: not one of %s; using %s", key, value, words_told(row.words).c_str(),
               v.used);
      return v;
  }
  // Reached only when the row's type is none of the cases above; the value then counts as taken.
  return v;
}

namespace {
// Holds the lines in the order they were added, including the closing line about those not listed.
std::vector<std::string> warnings;
// A file of junk would bury the log: past this many, one line says so.
constexpr int WARNINGS_MAX = 40;
}  // namespace

// Takes a printf format and its arguments. Warnings 1 to 40 are stored and logged, the 41st call
// stores the closing line in place of its own text, and from then on calls do nothing, so the list
// never holds more than 41 lines.
void config_warning_add(const char* fmt, ...) {
  // Above the limit means the closing line is already in the list; without this test it would be
  // added again on each call.
  if (config_warning_count() > WARNINGS_MAX) return;
  if (config_warning_count() == WARNINGS_MAX) {
    warnings.emplace_back("more lines the program cannot take, not listed");
    log_line("WARNING (config) >> %s", warnings.back().c_str());
    return;
  }
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  // A longer text is cut to 255 characters and still ends in a terminator.
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  warnings.emplace_back(text);
  // The finished text goes in as an argument and not as the format, because a value quoted from
  // the configuration may contain a percent sign.
  log_line("WARNING (config) >> %s", text);
}

int config_warning_count() { return static_cast<int>(warnings.size()); }

// An index out of range, negative ones included, gives an empty string and not null. The pointer
// belongs to the list, so copy the text if it must outlast the next config_warning_add or
// config_warnings_clear.
const char* config_warning(int index) {
  return index >= 0 && index < config_warning_count() ? warnings[static_cast<size_t>(index)].c_str() : "";
}

// Also reopens the full allowance of 40, since the limit is judged by the size of the list.
void config_warnings_clear() { warnings.clear(); }
