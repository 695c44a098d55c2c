/*
 * Holds the rows of the setup screen in four static tables, together with the functions that
 * reset, search and interpret them. Each table ends in a row with a null key, and the walks stop
 * there instead of using a count. At program start the flags are copied aside first, then every
 * row's value and text are filled from its default; later resets go back to the same copy. From
 * then on the rows are shared state: the pages' widgets write flags, value and text in place, and
 * lookups return pointers to the live rows, so a change is seen at once by the next reader.
 */
#include "gui/setup/setup_items.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Row: flags, key, type, section, default.
setup_item setup_items_core[SETUP_CORE_ROWS + 1] = {
    {0x100, "###########################", SETUP_COMMENT, nullptr, nullptr},
    {0x100, "# Vexaline config file #", SETUP_COMMENT, nullptr, nullptr},
    {0x100, "###########################", SETUP_COMMENT, nullptr, nullptr},
    {0x108, "resolution", SETUP_RESOLUTION, "Startup & Engine", nullptr},
    {0x100, "render_cores", SETUP_RENDER_CORES, nullptr, nullptr},
    {0x0, "master_last", SETUP_ONOFF, nullptr, nullptr},
    {0x0, "master_with_fx", SETUP_ONOFF, nullptr, nullptr},
    {0x100, "interactive", SETUP_ONOFF, nullptr, nullptr},
    {0x0, "fastquit", SETUP_ONOFF, nullptr, nullptr},
    {0x100, "log", SETUP_ONOFF, nullptr, nullptr},
    {0x0, "noloader", SETUP_ONOFF, nullptr, nullptr},
    {0x0, "loader_priority", SETUP_NUMBER, nullptr, "%02d,1,5,3"},
    {0x0, "fps25", SETUP_ONOFF, nullptr, nullptr},
    {0x100, "fps_max", SETUP_NUMBER, nullptr, "%02d,1,99,60"},
    {0x0, "fps_nolimit", SETUP_ONOFF, nullptr, nullptr},
    {0x0, "info_show", SETUP_ONOFF, nullptr, nullptr},
    {0x0, "mac_keyb", SETUP_ONOFF, nullptr, nullptr},
    {0x12, "app_switch_on", SETUP_ONOFF, nullptr, nullptr},
    {0x108, "state_dir", SETUP_TEXT, "Video, Image and Preset Saving", "states"},
    {0x100, "avi_dir", SETUP_TEXT, nullptr, "avi"},
    {0x100, "snap_dir", SETUP_TEXT, nullptr, "snap"},
    {0x100, "state_source_dir", SETUP_TEXT, nullptr, "snap_source"},
    {0x0, "saveavi", SETUP_ONOFF, nullptr, nullptr},
    {0x12, "saveavi_nosplit", SETUP_ONOFF, nullptr, nullptr},
    {0x8, "replay", SETUP_TEXT, "Recording and Replay of Timeline", "timeline.ctl"},
    {0x0, "record", SETUP_TEXT, nullptr, "timeline.ctl"},
    {0x0, "norecord", SETUP_ONOFF, nullptr, nullptr},
    {0x0, "record_key", SETUP_TEXT, nullptr, ""},
    {0x0, "record_mouse", SETUP_ONOFF, nullptr, nullptr},
    {0x12, "browse_states_dir", SETUP_TEXT, nullptr, ""},
    {0x8, "osc_ip", SETUP_TEXT, "Networking", "192.168.0.10"},
    {0x0, "osc_port", SETUP_NUMBER, nullptr, "%04d,0,9999,7777"},
    {0x14, "osc_address", SETUP_TEXT, nullptr, "vexaline"},
    {0x108, "display_primary", SETUP_DISPLAY_PRIMARY, "Display Settings", nullptr},
    {0x101, "display_secondary", SETUP_DISPLAY_SECONDARY, nullptr, nullptr},
    {0x0, "output_mode", SETUP_OUTPUT_MODE, nullptr, nullptr},
    {0x0, "output_mode_nostretch", SETUP_ONOFF, nullptr, nullptr},
    {0x0, "output_scanline_start", SETUP_NUMBER, nullptr, "%03d,0,638,60"},
    {0x0, "output_scanline_end", SETUP_NUMBER, nullptr, "%03d,1,639,420"},
    {0x0, "output_scanline_blank", SETUP_ONOFF, nullptr, nullptr},
    {0x0, "output_shader", SETUP_TEXT, nullptr, "vexaline\\shader.tga"},
    {0x0, "output_shift_x", SETUP_NUMBER, nullptr, "%03d,0,639,0"},
    {0x12, "output_shift_y", SETUP_NUMBER, nullptr, "%03d,0,479,0"},
    {0x8, "gui_windowed", SETUP_ONOFF, nullptr, nullptr},
    {0x0, "gui_mode", SETUP_GUI_MODE, "GUI Customization", nullptr},
    {0x0, "gui_windowed_type", SETUP_WINDOW_TYPE, nullptr, nullptr},
    {0x0, "gui_wallpaper", SETUP_TEXT, nullptr, "vexaline\\wallpaper.tga"},
    {0x0, "gui_windowed_topmost", SETUP_ONOFF, nullptr, nullptr},
    {0x0, "gui_plock_on", SETUP_ONOFF, nullptr, nullptr},
    {0x0, "quadra_raw", SETUP_ONOFF, nullptr, nullptr},
    {0x12, "posteffects_gens_all", SETUP_ONOFF, nullptr, nullptr},
    {},
};

// A source with options opens its box with 0x48 and the last option closes it with a 0x10 bit, as
// in source_aviplay and aviplay_list. A source without options carries both bits, so 0x59 and
// 0x159 make a box of one row. From source_painter on no row opens a box, and layout_page gathers
// them in one untitled box.
setup_item setup_items_sources[SETUP_SOURCE_ROWS + 1] = {
    {0x1a, "sources_off", SETUP_ONOFF, "Sources", nullptr},
    {0x48, "source_aviplay", SETUP_SOURCE, nullptr, nullptr},
    {0x11, "aviplay_list", SETUP_TEXT, nullptr, "list.txt"},
    {0x48, "source_picblur", SETUP_SOURCE, nullptr, nullptr},
    {0x11, "picblur_dir", SETUP_TEXT, nullptr, "list.txt"},
    {0x59, "source_spectrum", SETUP_SOURCE, nullptr, nullptr},
    {0x159, "source_shifter", SETUP_SOURCE, nullptr, nullptr},
    {0x159, "source_black", SETUP_SOURCE, nullptr, nullptr},
    {0x48, "source_noise", SETUP_SOURCE, nullptr, nullptr},
    {0x11, "noise_list", SETUP_TEXT, nullptr, "list.txt"},
    {0x148, "source_capture", SETUP_SOURCE, nullptr, nullptr},
    {0x0, "capture_device", SETUP_NUMBER, nullptr, "%02d,0,15,0"},
    {0x0, "capture_buffer_size", SETUP_NUMBER, nullptr, "%02d,1,128,16"},
    {0x0, "capture_nodialogs", SETUP_ONOFF, nullptr, nullptr},
    {0x0, "capture_16:9", SETUP_ONOFF, nullptr, nullptr},
    {0x0, "capture_wide_full", SETUP_ONOFF, nullptr, nullptr},
    {0x11, "capture_flip_vert", SETUP_ONOFF, nullptr, nullptr},
    {0x148, "source_typer", SETUP_SOURCE, nullptr, nullptr},
    {0x11, "typer_font", SETUP_TEXT, nullptr, "list.txt"},
    {0x59, "source_slider", SETUP_SOURCE, nullptr, nullptr},
    {0x159, "source_render", SETUP_SOURCE, nullptr, nullptr},
    {0x0, "source_painter", SETUP_SOURCE, nullptr, nullptr},
    {0x0, "source_zt-3d", SETUP_SOURCE, nullptr, nullptr},
    {0x0, "source_rotozoom", SETUP_SOURCE, nullptr, nullptr},
    {0x0, "source_alfapic", SETUP_SOURCE, nullptr, nullptr},
    {0x0, "source_picliner", SETUP_SOURCE, nullptr, nullptr},
    {0x0, "source_picblock", SETUP_SOURCE, nullptr, nullptr},
    {0x0, "source_picslicer", SETUP_SOURCE, nullptr, nullptr},
    {0x0, "source_zt-schm", SETUP_SOURCE, nullptr, nullptr},
    {0x0, "source_copper", SETUP_SOURCE, nullptr, nullptr},
    {0x0, "source_mtadist", SETUP_SOURCE, nullptr, nullptr},
    {0x0, "source_ms-dos", SETUP_SOURCE, nullptr, nullptr},
    {0x0, "tool_colors", SETUP_TOOL, nullptr, nullptr},
    {0x0, "tool_painter", SETUP_TOOL, nullptr, nullptr},
    {0x0, "tool_gifmaker", SETUP_TOOL, nullptr, nullptr},
    {0x0, "tool_browser", SETUP_TOOL, nullptr, nullptr},
    {0x0, "tool_clipboard", SETUP_TOOL, nullptr, nullptr},
    {0x0, "source_starfield", SETUP_SOURCE, nullptr, nullptr},
    {0x0, "source_k42", SETUP_SOURCE, nullptr, nullptr},
    {0x0, "source_banner", SETUP_SOURCE, nullptr, nullptr},
    {},
};

// Eighteen rows without a key, which must stay equal to SETUP_MONITOR_ROWS. They have to follow
// the last keyed row of a table: walks that test the key alone end at the first of them, while
// setup_items_reset and the flags copy also accept the type SETUP_MONITOR and go on to the end
// row.
#define MONITOR_ROWS                                                                                          \
  {0x0, nullptr, SETUP_MONITOR, "Midi Monitor", nullptr}, {0x0, nullptr, SETUP_MONITOR, nullptr, nullptr},   \
      {0x0, nullptr, SETUP_MONITOR, nullptr, nullptr}, {0x0, nullptr, SETUP_MONITOR, nullptr, nullptr},       \
      {0x0, nullptr, SETUP_MONITOR, nullptr, nullptr}, {0x0, nullptr, SETUP_MONITOR, nullptr, nullptr},       \
      {0x0, nullptr, SETUP_MONITOR, nullptr, nullptr}, {0x0, nullptr, SETUP_MONITOR, nullptr, nullptr},       \
      {0x0, nullptr, SETUP_MONITOR, nullptr, nullptr}, {0x0, nullptr, SETUP_MONITOR, nullptr, nullptr},       \
      {0x0, nullptr, SETUP_MONITOR, nullptr, nullptr}, {0x0, nullptr, SETUP_MONITOR, nullptr, nullptr},       \
      {0x0, nullptr, SETUP_MONITOR, nullptr, nullptr}, {0x0, nullptr, SETUP_MONITOR, nullptr, nullptr},       \
      {0x0, nullptr, SETUP_MONITOR, nullptr, nullptr}, {0x0, nullptr, SETUP_MONITOR, nullptr, nullptr},       \
      {0x0, nullptr, SETUP_MONITOR, nullptr, nullptr}, {0x0, nullptr, SETUP_MONITOR, nullptr, nullptr}

// The MIDI rows of one fader's generator (f "fader", "fader2", "fader3" or
// "mouse") and of one fader's parameters: the keys "midi_mixer_<f>_<name>";
// first and last are the flags of the group's first and last row, section
// the title the first row opens (or null).
#define GEN_ROWS(f, first, section, last)                                        \
  {first, "midi_mixer_" f "_gen_rnd", SETUP_MIDI_CC, section, nullptr},          \
      {0x0, "midi_mixer_" f "_gen_sin", SETUP_MIDI_CC, nullptr, nullptr},        \
      {0x0, "midi_mixer_" f "_gen_frq", SETUP_MIDI_CC, nullptr, nullptr},        \
      {last, "midi_mixer_" f "_gen_dly", SETUP_MIDI_CC, nullptr, nullptr}
// Adjacent string literals join at compile time, so "fader2" gives midi_mixer_fader2_fmap and ten
// more keys. The midi table uses this group three times: one row added here adds three rows there,
// and SETUP_MIDI_ROWS has to grow by three.
#define FADER_ROWS(f, first, section, last)                                      \
  {first, "midi_mixer_" f "_fmap", SETUP_MIDI_CC, section, nullptr},             \
      {0x0, "midi_mixer_" f "_key_level", SETUP_MIDI_CC, nullptr, nullptr},      \
      {0x0, "midi_mixer_" f "_outline", SETUP_MIDI_BUTTON, nullptr, nullptr},    \
      {0x0, "midi_mixer_" f "_outline_r", SETUP_MIDI_CC, nullptr, nullptr},      \
      {0x0, "midi_mixer_" f "_outline_g", SETUP_MIDI_CC, nullptr, nullptr},      \
      {0x0, "midi_mixer_" f "_outline_b", SETUP_MIDI_CC, nullptr, nullptr},      \
      {0x0, "midi_mixer_" f "_rotate", SETUP_MIDI_BUTTON, nullptr, nullptr},     \
      {0x0, "midi_mixer_" f "_rotate_add", SETUP_MIDI_CC, nullptr, nullptr},     \
      {0x0, "midi_mixer_" f "_rotate_dir", SETUP_MIDI_BUTTON, nullptr, nullptr}, \
      {0x0, "midi_mixer_" f "_seq", SETUP_MIDI_BUTTON, nullptr, nullptr},        \
      {last, "midi_mixer_" f "_seq_delay", SETUP_MIDI_CC, nullptr, nullptr}

// The row count is 16 single rows, 4 generator groups of 4, 3 fader groups of 11 and the one extra
// fmap_3rd row: 16 + 16 + 33 + 1 = 66, which is SETUP_MIDI_ROWS. The mouse generator ends with
// 0x14, closing its box and sending the faders' box to the second column. The later groups start
// with 0x80, which draws a line above them inside the same box.
setup_item setup_items_midi[SETUP_MIDI_ROWS + SETUP_MONITOR_ROWS + 1] = {
    {0x8, "midi_mixer_xfade", SETUP_MIDI_CC, "Sources' Crossfades", nullptr},
    {0x0, "midi_mixer_xfade2", SETUP_MIDI_CC, nullptr, nullptr},
    {0x12, "midi_mixer_xfade3", SETUP_MIDI_CC, nullptr, nullptr},
    {0x8, "midi_mixer_contrast", SETUP_MIDI_CC, "Master Mixer Posteffects", nullptr},
    {0x0, "midi_mixer_brightness", SETUP_MIDI_CC, nullptr, nullptr},
    {0x0, "midi_mixer_colorize", SETUP_MIDI_CC, nullptr, nullptr},
    {0x0, "midi_mixer_colorize_color", SETUP_MIDI_CC, nullptr, nullptr},
    {0x0, "midi_mixer_blur", SETUP_MIDI_CC, nullptr, nullptr},
    {0x0, "midi_mixer_tdistort", SETUP_MIDI_CC, nullptr, nullptr},
    {0x0, "midi_mixer_tdistort_map", SETUP_MIDI_CC, nullptr, nullptr},
    {0x80, "midi_mixer_key_down", SETUP_MIDI_CC, nullptr, nullptr},
    {0x0, "midi_mixer_key_up", SETUP_MIDI_CC, nullptr, nullptr},
    {0x0, "midi_mixer_key_color", SETUP_MIDI_CC, nullptr, nullptr},
    {0x0, "midi_mixer_row_size", SETUP_MIDI_CC, nullptr, nullptr},
    {0x0, "midi_mixer_row_pos", SETUP_MIDI_CC, nullptr, nullptr},
    {0x12, "midi_mixer_row_start", SETUP_MIDI_CC, nullptr, nullptr},
    GEN_ROWS("fader", 0x8, "Generators", 0x0),
    GEN_ROWS("fader2", 0x80, nullptr, 0x0),
    GEN_ROWS("fader3", 0x80, nullptr, 0x0),
    GEN_ROWS("mouse", 0x80, nullptr, 0x14),
    FADER_ROWS("fader", 0x8, "Faders' Parameters", 0x0),
    {0x0, "midi_mixer_fader_fmap_3rd", SETUP_MIDI_BUTTON, nullptr, nullptr},
    FADER_ROWS("fader2", 0x80, nullptr, 0x0),
    FADER_ROWS("fader3", 0x80, nullptr, 0x14),
    MONITOR_ROWS,
    {},
};

// Has 28 keyed rows before the monitor rows. The touch pad switch is a plain on/off row, so it
// takes no controller number, unlike the rows below it. midi_touchpad_but12 carries 0x14, which
// puts the next box at the top of the second column.
setup_item setup_items_midi2[SETUP_MIDI2_ROWS + SETUP_MONITOR_ROWS + 1] = {
    {0x8, "midi_snap_screen", SETUP_MIDI_BUTTON, "Savings & Engine", nullptr},
    {0x0, "midi_snap_state", SETUP_MIDI_BUTTON, nullptr, nullptr},
    {0x0, "midi_save_avi", SETUP_MIDI_BUTTON, nullptr, nullptr},
    {0x12, "midi_monoscope", SETUP_MIDI_BUTTON, nullptr, nullptr},
    {0x8, "midi_touchpad_on", SETUP_ONOFF, "Touch Pad", nullptr},
    {0x80, "midi_touchpad_x", SETUP_MIDI_CC, "", nullptr},
    {0x0, "midi_touchpad_y", SETUP_MIDI_CC, nullptr, nullptr},
    {0x0, "midi_touchpad_onoff", SETUP_MIDI_CC, nullptr, nullptr},
    {0x0, "midi_touchpad_but1", SETUP_MIDI_BUTTON, nullptr, nullptr},
    {0x0, "midi_touchpad_but2", SETUP_MIDI_BUTTON, nullptr, nullptr},
    {0x0, "midi_touchpad_but3", SETUP_MIDI_BUTTON, nullptr, nullptr},
    {0x0, "midi_touchpad_but4", SETUP_MIDI_BUTTON, nullptr, nullptr},
    {0x0, "midi_touchpad_but5", SETUP_MIDI_BUTTON, nullptr, nullptr},
    {0x0, "midi_touchpad_but6", SETUP_MIDI_BUTTON, nullptr, nullptr},
    {0x0, "midi_touchpad_but7", SETUP_MIDI_BUTTON, nullptr, nullptr},
    {0x0, "midi_touchpad_but8", SETUP_MIDI_BUTTON, nullptr, nullptr},
    {0x0, "midi_touchpad_but9", SETUP_MIDI_BUTTON, nullptr, nullptr},
    {0x0, "midi_touchpad_but10", SETUP_MIDI_BUTTON, nullptr, nullptr},
    {0x0, "midi_touchpad_but11", SETUP_MIDI_BUTTON, nullptr, nullptr},
    {0x14, "midi_touchpad_but12", SETUP_MIDI_BUTTON, nullptr, nullptr},
    {0x8, "midi_relative_source1", SETUP_MIDI_CC, "Posteffects Relative", nullptr},
    {0x0, "midi_relative_source2", SETUP_MIDI_CC, nullptr, nullptr},
    {0x0, "midi_relative_source3", SETUP_MIDI_CC, nullptr, nullptr},
    {0x12, "midi_relative_master", SETUP_MIDI_CC, nullptr, nullptr},
    {0x8, "midi_control_device", SETUP_NUMBER, "Midi Devices", "%02d,0,15,0"},
    {0x0, "midi_launch_device", SETUP_NUMBER, nullptr, "%02d,0,15,0"},
    {0x0, "midi_launch_device_out", SETUP_NUMBER, nullptr, "%02d,0,15,0"},
    {0x14, "launchpad_load_states", SETUP_ONOFF, nullptr, nullptr},
    MONITOR_ROWS,
    {},
};

#undef MONITOR_ROWS
#undef GEN_ROWS
#undef FADER_ROWS

// The position in this array is also the first index of initial_flags.flags, so both must keep the
// same order.
setup_item* const setup_tables[4] = {setup_items_core, setup_items_sources, setup_items_midi, setup_items_midi2};

namespace {

// Index 1 and index 2 are the defaults of the primary and the secondary display in default_value,
// so inserting an entry before them would change those defaults.
const char* const display_shown[] = {"<none>", "gui", "output"};
const char* const display_written[] = {"<none>", "gui", "output"};
// The labels hold display markup and may not reach the configuration file; the entry with the same
// index in resolution_written is the plain text for it.
const char* const resolution_shown[] = {"#0a#~183~#00#640x480#0a#~182~", "#0a#~183~#00#800x600#0a#~182~",
                                        "1024x768#0a#~182~", "1280x720#0a#~182~", "1920x1080"};
const char* const resolution_written[] = {"640x480", "800x600", "1024x768", "1280x720", "1920x1080"};
// Shown and written texts differ only at index 0, where "A" on the screen stands for "auto" in the
// file.
const char* const cores_shown[] = {"A", "1", "2", "4"};
const char* const cores_written[] = {"auto", "1", "2", "4"};
// Used both as labels and as written texts, so an entry here must stay free of markup. A row
// stores the index, so reordering changes what a stored value means.
const char* const output_modes[] = {"640x480",   "768x576",   "800x480",   "800x600",   "1024x576",  "1024x600",
                                    "1024x768",  "1152x768",  "1152x864",  "1280x720",  "1280x768",  "1280x800",
                                    "1280x864",  "1280x960",  "1280x1024", "1366x768",  "1440x900",  "1440x960",
                                    "1440x1050", "1440x1080", "1600x900",  "1600x1200", "1680x1050", "1920x1080",
                                    "1920x1200", "2560x1200", "2560x1440", "2560x1600"};
// 1920x1080 stands at 13 and 16 and 1920x1200 at 14 and 17, so a text does not identify a single
// index here.
const char* const gui_modes[] = {"1024x768",  "1152x864",  "1280x768",  "1280x800",  "1280x960",  "1280x1024",
                                 "1360x768",  "1366x768",  "1400x1050", "1440x900",  "1600x900",  "1600x1200",
                                 "1680x1050", "1920x1080", "1920x1200", "2048x1152", "1920x1080", "1920x1200",
                                 "2560x1440", "2560x1600", "1536x864"};
const char* const window_types[] = {"small", "normal", "wide"};
// Index 0 means no hotkey, 1 to 10 are the plain function keys and 11 to 20 the same keys with
// ctrl. The spinner in the sources page relies on these 21 entries.
const char* const hotkeys_shown[] = {"<none>",  "f1",      "f2",      "f3",      "f4",      "f5",      "f6",
                                     "f7",      "f8",      "f9",      "f10",     "ctrl-f1", "ctrl-f2", "ctrl-f3",
                                     "ctrl-f4", "ctrl-f5", "ctrl-f6", "ctrl-f7", "ctrl-f8", "ctrl-f9", "ctrl-f10"};
// Runs parallel to hotkeys_shown: index 11 is shown as "ctrl-f1" and written as "cf1".
const char* const hotkeys_written[] = {"",    "f1",  "f2",  "f3",  "f4",  "f5",  "f6",  "f7",  "f8",  "f9",  "f10",
                                       "cf1", "cf2", "cf3", "cf4", "cf5", "cf6", "cf7", "cf8", "cf9", "cf10"};

// Both arrays share the one deduced length N, so a shown list and a written list of different
// lengths do not compile. The result keeps pointers to the arrays, which therefore have to be
// static.
template <int N>
constexpr setup_choice_list list_of(const char* const (&shown)[N], const char* const (&written)[N], const char* help) {
  return {N, shown, written, help};
}

const setup_choice_list display_list = list_of(display_shown, display_written, "^DESC^");
const setup_choice_list resolution_list = list_of(resolution_shown, resolution_written, "^DESC^");
const setup_choice_list cores_list = list_of(cores_shown, cores_written, "^DESC^");
const setup_choice_list output_list = list_of(output_modes, output_modes, "_HELP_");
const setup_choice_list gui_list = list_of(gui_modes, gui_modes, "_HELP_");
const setup_choice_list window_list_types = list_of(window_types, window_types, "_HELP_");
const setup_choice_list hotkey_list = list_of(hotkeys_shown, hotkeys_written, "^DESC^");

// The flags of every row as the tables define them, taken before anything
// changes a row.
struct initial_flags_t {
  // The second dimension is the size of the midi table, 66 + 18 + 1 = 85 entries, the longest of
  // the four. A table that grows beyond it would need this bound changed too.
  uint32_t flags[4][SETUP_MIDI_ROWS + SETUP_MONITOR_ROWS + 1];
  // Copies the flags of keyed rows and of monitor rows; the entry for the end row stays zero,
  // since static storage starts zeroed.
  initial_flags_t() {
    for (int t = 0; t < 4; t++)
      for (int i = 0; setup_tables[t][i].key || setup_tables[t][i].type == SETUP_MONITOR; i++)
        flags[t][i] = setup_tables[t][i].flags;
  }
};
// Must be defined before defaults_at_start_run. Objects in one source file are constructed in the
// order of their definitions, and a reset that ran first would write zero flags into every row.
const initial_flags_t initial_flags;

// Gives the value a row has when nothing was configured. For "%02d,1,99,60" it is 60, and for the
// display rows it is an index into the display list. Zero elsewhere means the first list entry, no
// hotkey or controller number 0, depending on the row's type.
int32_t default_value(const setup_item& row) {
  switch (row.type) {
    case SETUP_NUMBER: {
      setup_number_spec spec;
      // A definition that does not parse falls back to 0 without regard to any range.
      return setup_number_parse(&row, &spec) ? spec.def : 0;
    }
    case SETUP_DISPLAY_PRIMARY: return 1;
    case SETUP_DISPLAY_SECONDARY: return 2;
    default: return 0;
  }
}

}  // namespace

// Several types can share a list, as both display types do. A null result tells the caller that
// the type has no list, which setup_is_choice builds on.
const setup_choice_list* setup_choices(uint32_t type) {
  switch (type) {
    case SETUP_DISPLAY_PRIMARY:
    case SETUP_DISPLAY_SECONDARY: return &display_list;
    // Source rows get a list although setup_is_choice says no to them: the list is for the hotkey,
    // not for the row's own setting.
    case SETUP_SOURCE: return &hotkey_list;
    case SETUP_RESOLUTION: return &resolution_list;
    case SETUP_RENDER_CORES: return &cores_list;
    case SETUP_OUTPUT_MODE: return &output_list;
    case SETUP_GUI_MODE: return &gui_list;
    case SETUP_WINDOW_TYPE: return &window_list_types;
    default: return nullptr;
  }
}

// Source rows are left out because their value is a hotkey index and add_row_widgets gives them
// another kind of widget.
bool setup_is_choice(uint32_t type) { return type != SETUP_SOURCE && setup_choices(type) != nullptr; }

// The bounds match the 21 entries of hotkeys_written. Index 0 yields null instead of the empty
// text, so a caller can test the pointer: 1 gives "f1", 11 gives "cf1" and 21 gives null.
const char* setup_hotkey_key(int index) { return index >= 1 && index <= 20 ? hotkeys_written[index] : nullptr; }

// Lets a byte-wide toggle work on one bit group without touching the layout bits. Flags of 0x148
// lie in memory as 0x48, 0x01; clearing the second byte leaves 0x48, so the row keeps its box and
// upper-case label. The pointer stays valid as long as the static row does.
uint8_t* setup_enabled_byte(setup_item* row) {
  static_assert(SETUP_ENABLED == 0x100, "the enabled bit is bit 0 of the flags' second byte");
  // The flags are stored little-endian: byte 1 holds bits 8..15.
  return reinterpret_cast<uint8_t*>(&row->flags) + 1;
}

// Splits the definition at its first comma: "%02d,1,99,60" gives the format "%02d", minimum 1,
// maximum 99 and default 60. The row's type is not checked. On false the output may already hold
// the format, so callers use it only after true.
bool setup_number_parse(const setup_item* row, setup_number_spec* out) {
  if (!row || !row->def) return false;
  const char* c1 = strchr(row->def, ',');
  // The format may have at most 15 characters, which leaves the sixteenth byte for the terminator.
  if (!c1 || static_cast<size_t>(c1 - row->def) >= sizeof out->format) return false;
  memcpy(out->format, row->def, static_cast<size_t>(c1 - row->def));
  out->format[c1 - row->def] = 0;
  int a = 0, b = 0, d = 0;
  // Three integers have to be read; with fewer the whole definition is refused.
  if (sscanf(c1 + 1, "%d,%d,%d", &a, &b, &d) != 3) return false;
  out->min = a;
  out->max = b;
  out->def = d;
  return true;
}

// Rewrites the stored settings and the MIDI learn and activity marks of all rows. The widget
// pointers are left alone, so widgets on the screen go on pointing at the same rows and show the
// new values.
void setup_items_reset() {
  for (int t = 0; t < 4; t++) {
    for (int i = 0; setup_tables[t][i].key || setup_tables[t][i].type == SETUP_MONITOR; i++) {
      setup_item& row = setup_tables[t][i];
      // Restores the layout bits along with the enabled bit, since both live in this one field.
      row.flags = initial_flags.flags[t][i];
      row.value = default_value(row);
      // Only text rows get a default text. The definition of a number row is no text value, so the
      // buffer of other types is emptied.
      snprintf(row.text, sizeof row.text, "%s", row.type == SETUP_TEXT && row.def ? row.def : "");
      row.midi_active = 0;
      row.midi_learn = 0;
      row.active_time = 0;
    }
  }
}

namespace {
// The tables start at their defaults.
struct defaults_at_start {
  // Runs before main, so readers find defaults even if no configuration file is ever read.
  defaults_at_start() { setup_items_reset(); }
} const defaults_at_start_run;
}  // namespace

// Gives 51 for the core table, comment rows included, and 66 for the midi table, whose monitor
// rows have no key and are not counted.
int setup_table_rows(const setup_item* table) {
  int n = 0;
  while (table[n].key) n++;
  return n;
}

// Compares the full key, with case, and returns the first match. The table needs a row with a null
// key at its end, or the loop runs past it.
setup_item* setup_table_find(setup_item* table, const char* key) {
  if (!key) return nullptr;
  for (setup_item* row = table; row->key; row++)
    if (strcmp(row->key, key) == 0) return row;
  return nullptr;
}

// Does not look into the two midi tables; a caller who needs a midi key has to pass its table to
// setup_table_find.
setup_item* setup_item_find(const char* key) {
  if (setup_item* row = setup_table_find(setup_items_core, key)) return row;
  return setup_table_find(setup_items_sources, key);
}

// Reads the enabled bit at each call, so the answer follows the toggle on the page without any
// save.
setup_item* setup_item_enabled(const char* key) {
  setup_item* row = setup_item_find(key);
  return row && setup_enabled(row) ? row : nullptr;
}
