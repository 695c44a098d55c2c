#include "control/executor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "control/combos.h"
#include "control/launcher.h"
#include "control/midi_control.h"
#include "core/data_text.h"
#include "core/records.h"
#include "control/scripts.h"
#include "control/snapshot.h"
#include "control/triggers.h"
#include "core/crand.h"
#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/clock_state.h"
#include "core/engine_settings.h"
#include "core/gui_shared.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/program_state.h"
#include "core/device_hooks.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "core/time_of_day.h"
#include "faders/mix_modes.h"
#include "faders/overlays.h"
#include "faders/transitions.h"
#include "mixer/composer.h"
#include "mixer/master_blur.h"
#include "core/mixer_state.h"

module_state_record module_state;

namespace {

char* dropped_preset_text = nullptr;

struct fields {
  char f[4][TEXT_FIELD_MAX];
  explicit fields(const char* value) {
    for (int i = 0; i < 4; ++i) text_field_nth(value, f[i], i, ',', 1, TEXT_FIELD_MAX);
  }
  const char* operator[](int i) const { return f[i]; }
};

// The value after its first comma, unchanged; null without a comma.
const char* value_rest(const record* r) {
  const char* comma = r->value ? strchr(r->value, ',') : nullptr;
  return comma ? comma + 1 : nullptr;
}

// Slot words of source, posteffect and combo: slots 0..3, -1 for any other.
int slot_of_word(const char* word) { return slot_index_by_word(word); }

void source_run(record* r) {
  fields f(r->value);
  int slot = slot_of_word(f[0]);
  if (strcmp(f[1], "<none>") == 0) {
    if (slot >= 0) slot_clear(slot);
    return;
  }
  int row = -1;
  for (int i = 0; i < SOURCE_ROW_COUNT && sources_table[i].name; ++i) {
    if (sources_table[i].load_state == SOURCE_LOADED && strcmp(sources_table[i].name, f[1]) == 0) {
      row = i;
      break;
    }
  }
  if (row >= 0 && slot >= 0) {
    slot_set_source(slot, row);
    return;
  }
  log_printf("Records: can't find source %s", f[1]);
  if (slot >= 0) slot_clear(slot);
}

void state_run(record* r) {
  const char* rest = value_rest(r);
  if (!rest) return;
  fields f(r->value);
  int first = slot_of_word(f[0]), last = first;
  if (strcmp(f[0], "all") == 0) first = 0, last = 3;
  if (first < 0) return;
  for (int slot = first; slot <= last; ++slot) {
    source_ctx ctx{};
    ctx.slot = static_cast<uint8_t>(slot);
    ctx.line = rest;
    slot_dispatch(slot, cmd_load, &ctx);
  }
}

// The words that hand a slot the rest of their value (posteffect, combo):
// the slot word comes from f, the caller's fields of r, which stay alive
// for the whole call; false without a rest or a slot.
bool slot_line_of(const record* r, const fields& f, source_ctx* ctx) {
  const char* rest = value_rest(r);
  int slot = slot_of_word(f[0]);
  if (!rest || slot < 0) return false;
  ctx->slot = static_cast<uint8_t>(slot);
  ctx->line = rest;
  return true;
}

void posteffect_run(record* r) {
  fields f(r->value ? r->value : "");
  source_ctx ctx{};
  if (slot_line_of(r, f, &ctx)) slot_posteffects_run(ctx.slot, cmd_load, &ctx);
}

void combo_run(record* r) {
  fields f(r->value ? r->value : "");
  source_ctx ctx{};
  if (slot_line_of(r, f, &ctx)) combo_commands(&ctx);
}

// Key and pointer delivery: the input goes to the slot(s) of control_target.
void input_deliver() { slot_input_selected(); }

int key_target_of_word(const char* word, int current) {
  int slot = slot_of_word(word);
  if (slot >= 0) return slot;
  if (!strcmp(word, "downup") || !strcmp(word, "updown") || !strcmp(word, "s1s2")) return 4;
  if (!strcmp(word, "all")) return 32;
  return current;
}

struct modifier_save {
  uint8_t left_ctrl, right_ctrl, left_alt, right_alt, shift;
};

modifier_save modifiers_take(const char* words) {
  input_record& e = input_event;
  modifier_save saved{e.left_ctrl, e.right_ctrl, e.left_alt, e.right_alt, e.shift};
  e.ctrl = e.alt = e.shift = 0;
  e.left_ctrl = e.right_ctrl = e.left_alt = e.right_alt = 0;
  if (strstr(words, "lctrl")) e.ctrl = e.left_ctrl = 1;
  if (strstr(words, "rctrl")) e.ctrl = e.right_ctrl = 1;
  if (strstr(words, "lalt")) e.alt = e.left_alt = 1;
  if (strstr(words, "ralt")) e.alt = e.right_alt = 1;
  if (strstr(words, "shift")) e.shift = 1;
  return saved;
}

void modifiers_restore(const modifier_save& s) {
  input_record& e = input_event;
  e.left_ctrl = s.left_ctrl;
  e.right_ctrl = s.right_ctrl;
  e.left_alt = s.left_alt;
  e.right_alt = s.right_alt;
  e.ctrl = s.left_ctrl || s.right_ctrl;
  e.alt = s.left_alt || s.right_alt;
  e.shift = s.shift;
}

bool ends_with(const char* text, const char* tail) {
  size_t n = strlen(text), m = strlen(tail);
  return n >= m && strcmp(text + n - m, tail) == 0;
}

void key_run(record* r, int32_t kind) {
  fields f(r->value);
  int32_t saved_target = control_target;
  control_target = key_target_of_word(f[0], control_target);
  modifier_save saved = modifiers_take(f[1]);
  // The key recorder writes these two keys by name.
  uint8_t key = 0;
  if (ends_with(f[1], "enter")) {
    key = 13;
  } else if (ends_with(f[1], "space")) {
    key = 32;
  } else if (f[1][0]) {
    char c = f[1][strlen(f[1]) - 1];
    key = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  input_event.key = key;
  input_event.scan = -1;
  input_event.kind = kind;
  input_deliver();
  modifiers_restore(saved);
  control_target = saved_target;
}

void key_down_run(record* r) { key_run(r, INPUT_KEY_DOWN); }
void key_up_run(record* r) { key_run(r, INPUT_KEY_UP); }

// A scripted pointer stands in every view, so whichever view a receiving
// slot loads shows it.
template <typename Field, typename Views>
void pointer_set(Field& field, Views& views, int32_t v) {
  field = v;
  for (auto& view : views) view = v;
}

void mouse_position_run(record* r) {
  fields f(r->value);
  pointer_set(input_event.x, input_event.target_x, text_atoi(f[0]));
  pointer_set(input_event.y, input_event.target_y, text_atoi(f[1]));
  input_event.kind = INPUT_POINTER;
  input_deliver();
}

void mouse_buttons_run(record* r) {
  fields f(r->value);
  input_event.left = static_cast<uint8_t>(text_atoi(f[0]));
  for (auto& v : input_event.target_left) v = input_event.left;
  input_event.right = static_cast<uint8_t>(text_atoi(f[1]));
  for (auto& v : input_event.target_right) v = input_event.right;
  input_event.kind = INPUT_POINTER;
  input_deliver();
}

void mouse_wheel_run(record* r) {
  fields f(r->value);
  pointer_set(input_event.wheel, input_event.target_wheel, text_atoi(f[0]));
  input_deliver();
}

void mouse_wheel_button_run(record* r) {
  fields f(r->value);
  input_event.middle = static_cast<uint8_t>(text_atoi(f[0]));
  for (auto& v : input_event.target_middle) v = input_event.middle;
  input_deliver();
}

void midi_run(record* r) {
  fields f(r->value);
  modifier_save saved = modifiers_take(f[1]);
  int controller = midi_control_number(f[0]);
  if (controller < 0) controller = text_atoi(f[0]);
  const char* dash = strrchr(f[1], '-');
  int value = text_atoi(dash ? dash + 1 : f[1]);
  midi_control_event(static_cast<uint8_t>(controller), static_cast<uint8_t>(value));
  modifiers_restore(saved);
}

void mixer_run(record* r) {
  fields f(r->value);
  mixer_var_set_text(f[0], f[1]);
}

template <int Fader>
void fader_run(record* r) {
  fields f(r->value);
  if (Fader == 1) fader_mode_apply(f[0]);
  if (Fader == 2) fader2_mode_apply(f[0]);
  if (Fader == 3) fader3_mode_apply(f[0]);
}

template <int Fader>
void fader_param_run(record* r) {
  fields f(r->value);
  fader_param_set(Fader, f[0]);
}

template <int Fader>
void fader_seq_run(record* r) {
  fields f(r->value);
  fader_seq_set(Fader, text_to_int_clamped(f[0], 0, 7), f[1]);
}

template <int Fader>
void fader_param_seq_run(record* r) {
  fields f(r->value);
  fader_param_seq_set(Fader, text_to_int_clamped(f[0], 0, 7), f[1]);
}

void blur_run(record* r) {
  fields f(r->value);
  blur_mode_select(f[0], 0);
}

void blur_seq_run(record* r) {
  fields f(r->value);
  blur_seq_set(text_to_int_clamped(f[0], 0, 7), f[1]);
}

void scene_fade_run(record* r) {
  fields f(r->value);
  scene_fade_arm(f[1], define_value(f[0]), f[2]);
}

void overlay_run(record* r) {
  fields f(r->value);
  if (!strcmp(f[0], "on") || !strcmp(f[0], "off") || !strcmp(f[0], "end")) {
    overlay_control(f[0], f[1]);
    return;
  }
  char part[TEXT_FIELD_MAX];
  int32_t times[3], levels[2];
  for (int i = 0; i < 3; ++i) {
    text_field_nth(f[0], part, i, '-', 1, sizeof part);
    times[i] = define_value_clamped(part, 0, 9999999);
  }
  for (int i = 0; i < 2; ++i) {
    text_field_nth(f[1], part, i, '-', 1, sizeof part);
    levels[i] = text_to_int_clamped(part, 0, 100);
  }
  char setup[TEXT_FIELD_MAX];
  text_field4(r->value, setup, sizeof setup);
  overlay_start(f[2], times[0], times[1], times[2], levels[0], levels[1], setup);
}

// insert and cmd file their records one level deeper than the record that
// runs them; beyond SCRIPT_DEPTH_MAX a self-inserting script stops.
bool depth_allows(const record* r) {
  if (r->depth < SCRIPT_DEPTH_MAX) return true;
  if (script_refusal_first((std::string("depth ") + r->command).c_str(), r->value))
    log_line("WARNING (%s) >> nested deeper than %d, %s not run", r->command, SCRIPT_DEPTH_MAX, r->value);
  return false;
}

struct deeper_filing {
  record_filing saved = record_filing_context;
  deeper_filing(const record* r, uint16_t origin) {
    record_filing_context.derived = 1;
    record_filing_context.depth = static_cast<uint8_t>(r->depth + 1);
    record_filing_context.origin = origin;
  }
  ~deeper_filing() { record_filing_context = saved; }
};

// The insert paths: a row is one script read by an insert, under the row of
// the script that filed the inserting record (0: a record no insert filed).
// Records carry the row of the script that filed them, so an insert knows the
// scripts it stands in. Rows are shared by every record of the same path and
// never change, so their number grows only with the different paths a show takes.
struct insert_path_row {
  uint16_t parent;
  std::string name;
};
constexpr size_t INSERT_PATHS_MAX = 4096;
std::vector<insert_path_row> insert_paths(1);  // row 0 stands for no path
std::unordered_map<std::string, uint16_t> insert_path_rows;

std::string insert_path_key(uint16_t parent, const std::string& name) { return std::to_string(parent) + "|" + name; }

// The row of `name` inserted by r, or 0 (with a log line) when the script is
// already on r's path: a script that inserts itself, directly or through
// others, would double its records at every level.
uint16_t insert_path_enter(const record* r, const char* script) {
  // Data names are the same in any case and with either slash.
  std::string name = script;
  for (char& c : name) {
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (uint16_t row = r->origin; row != 0 && row < insert_paths.size(); row = insert_paths[row].parent) {
    if (insert_paths[row].name != name) continue;
    // The records of one script refuse together, and every pass of a looping
    // show again: said once.
    if (script_refusal_first("inserting", name.c_str()))
      log_line("WARNING (%s) >> %s is already being inserted, not inserted again", r->command, script);
    return 0;
  }
  std::string key = insert_path_key(r->origin, name);
  auto found = insert_path_rows.find(key);
  if (found != insert_path_rows.end()) return found->second;
  if (insert_paths.size() >= INSERT_PATHS_MAX) {
    if (script_refusal_first("insert paths", ""))
      log_line("WARNING (%s) >> %d insert paths, %s not inserted", r->command, int(INSERT_PATHS_MAX), script);
    return 0;
  }
  uint16_t row = static_cast<uint16_t>(insert_paths.size());
  insert_paths.push_back({r->origin, name});
  insert_path_rows.emplace(key, row);
  return row;
}

void insert_file(record* r, bool shifted) {
  // Re-armed by a jump back, it runs again with what it filed the first time
  // (re-armed too): a second copy would double the script at every pass.
  if (r->spawned) return;
  if (!depth_allows(r)) return;
  fields f(r->value);
  uint16_t path = insert_path_enter(r, f[0]);
  if (path == 0) return;
  uint8_t* text = nullptr;
  int32_t size = script_file_read(f[0], &text);
  if (size < 0) {
    if (script_refusal_first("insert", f[0])) log_line("script > can't insert %s", f[0]);
    return;
  }
  r->spawned = 1;
  deeper_filing filing(r, path);
  int32_t saved_base = script_time_base;
  if (shifted) script_time_base = r->time;
  int32_t time = r->time;
  script_text_schedule(reinterpret_cast<const char*>(text), size, &time, f[0]);
  script_time_base = shifted ? -1 : saved_base;
  free(text);
}

void insert_run(record* r) { insert_file(r, false); }
void insert_plus_run(record* r) { insert_file(r, true); }

void insert_rand_run(record* r) {
  if (r->spawned) return;
  fields f(r->value);
  char pattern[1024];
  snprintf(pattern, sizeof pattern, "%s\\*.vxs", f[0]);
  int count = file_count(pattern, 0);
  if (count <= 0) {
    if (script_refusal_first("insert_rand", f[0])) log_line("WARNING (insert_rand) >> no *.vxs files here %s", f[0]);
    return;
  }
  const char* name = file_nth(pattern, crand() % count, 0, nullptr);
  if (!name) return;
  std::string path = std::string(f[0]) + "\\" + name;
  record inserted = *r;
  inserted.command = const_cast<char*>("insert");
  inserted.value = path.data();
  inserted.filed = inserted.value;
  record_execute(&inserted);
  r->spawned = inserted.spawned;
}

void cmd_run(record* r) {
  if (r->spawned) return;
  if (!depth_allows(r)) return;
  r->spawned = 1;
  deeper_filing filing(r, r->origin);
  std::string line = r->value;
  int32_t time = engine_now;
  script_line_parse(&time, line.data(), 1);
}

// A target time of goto and timeline_delete_up: a time text, +n or -n from
// the record's time, or milliseconds; worked out wide, for the caller to
// clamp (goto) or to wrap like every other sum of record times.
int64_t target_time(const record* r, const char* v) {
  if (time_text_check(v)) return time_text_to_ms(v);
  if (v[0] == '+') return int64_t{r->time} + define_value(v + 1);
  if (v[0] == '-') return int64_t{r->time} - define_value(v + 1);
  return text_atoi(v);
}

void goto_run(record* r) {
  fields f(r->value);
  int32_t t = strcmp(f[0], "<realtime>") == 0 ? hour_of_day() : clock_time_clamp(target_time(r, f[0]));
  engine_set_time(t);
  if (t < r->time)
    records_rearm_from(t);
  else
    records_mark_done_until(t - 1);
}

void timeline_delete_up_run(record* r) {
  fields f(r->value ? r->value : "");
  int32_t t = f[0][0] ? static_cast<int32_t>(target_time(r, f[0])) : r->time;
  records_delete_after(t);
}

void define_run(record* r) {
  fields f(r->value);
  define_add(f[0], text_atoi(f[1]));
}

void module_position_run(record* r) {
  fields f(r->value);
  module_state.order = text_atoi(f[0]);
  module_state.row = text_atoi(f[1]);
  triggers_fire(TRIGGER_MODULE_POSITION, trigger_action_execute);
}

void module_instrument_run(record* r) {
  fields f(r->value);
  int n = text_atoi(f[0]);
  if (n < 0 || n >= MODULE_INSTRUMENTS) return;
  module_instrument_state& s = module_state.instruments[n];
  if (!strcmp(f[1], "on")) {
    s.on = 1;
    s.struck = 1;
    triggers_fire(TRIGGER_MODULE_INSTRUMENT, trigger_action_execute);
  } else if (!strcmp(f[1], "note")) {
    s.note = text_atoi(f[2]);
  } else if (!strcmp(f[1], "volume")) {
    s.volume = text_atoi(f[2]);
  }
}

void music_stop_run(record*) {
  if (device_hooks.sound_stop) device_hooks.sound_stop(0);
}
void nothing_run(record*) {}
void log_run(record* r) { log_line("%s", r->value ? r->value : ""); }

void time_run(record*) {
  char text[32];
  timestamp_text(text);
  log_line("%s", text);
}

void end_run(record*) { quit_state = 2; }

void record_mode_run(record*) {
  engine_settings.snapshot_request = 0;
  record_mode = 1;
  record_frame_count = 0;
}

void screenshot_run(record*) {
  engine_settings.snapshot_request = 0;
  screen_snapshot_request = 1;
  // The icon bar's snapshot button lights as for a press.
  if (engine_settings.gui_on_display) gui_state.snapshot_flash = 1;
}

void screen_snap_run(record*) { screen_snapshot_request = 1; }
void state_snap_run(record*) { state_snapshot_request = 1; }

void velmor_run(record*) { about_screen_toggle(); }

void preset_run(record* r) {
  fields f(r->value);
  launcher_select_name(f[0]);
}

struct executor_word_row {
  const char* word;
  executor_handler run;
  bool needs_value;
};

// The vocabulary in the order of comparison. "midi" and "midioff" reach the
// MIDI handler too: recorded MIDI and lowercased script text would miss it.
const executor_word_row executor_words[] = {
    {"source", source_run, true},
    {"key_down", key_down_run, true},
    {"key_up", key_up_run, true},
    {"mixer", mixer_run, true},
    {"value", mixer_run, true},
    {"fader", fader_run<1>, true},
    {"fader2", fader_run<2>, true},
    {"fader3", fader_run<3>, true},
    {"fader_param", fader_param_run<1>, true},
    {"fader_seq", fader_seq_run<1>, true},
    {"fader_param_seq", fader_param_seq_run<1>, true},
    {"fader2_param", fader_param_run<2>, true},
    {"fader2_seq", fader_seq_run<2>, true},
    {"fader2_param_seq", fader_param_seq_run<2>, true},
    {"fader3_param", fader_param_run<3>, true},
    {"fader3_seq", fader_seq_run<3>, true},
    {"fader3_param_seq", fader_param_seq_run<3>, true},
    {"blur", blur_run, true},
    {"blur_seq", blur_seq_run, true},
    {"midiOFF", midi_run, true},
    {"midioff", midi_run, true},
    {"midi", midi_run, true},
    {"mouse_position", mouse_position_run, true},
    {"mouse_buttons", mouse_buttons_run, true},
    {"mouse_wheel", mouse_wheel_run, true},
    {"mouse_wheel_button", mouse_wheel_button_run, true},
    {"posteffect", posteffect_run, true},
    {"combo", combo_run, true},
    {"state", state_run, true},
    {"insert", insert_run, true},
    {"insert+", insert_plus_run, true},
    {"insert_rand", insert_rand_run, true},
    {"goto", goto_run, true},
    {"music", nothing_run, false},
    {"music_play", nothing_run, false},
    {"music_replay", nothing_run, false},
    {"music_stop", music_stop_run, false},
    {"module_position", module_position_run, true},
    {"module_instrument", module_instrument_run, true},
    {"log", log_run, false},
    {"time", time_run, false},
    {"date", time_run, false},
    {"screen_snap", screen_snap_run, false},
    {"state_snap", state_snap_run, false},
    {"timeline_delete_up", timeline_delete_up_run, false},
    {"velmor", velmor_run, false},
    {"nop", nothing_run, false},
    {"end", end_run, false},
    {"cmd", cmd_run, true},
    {"record", record_mode_run, false},
    {"screenshot", screenshot_run, false},
    {"eof", nothing_run, false},
    {"fx_scene_fade", scene_fade_run, true},
    {"fx_overlay", overlay_run, true},
    {"$define", define_run, true},
    {"preset", preset_run, true},
};

const executor_word_row* word_row(const char* command) {
  for (const executor_word_row& row : executor_words)
    if (strcmp(row.word, command) == 0) return &row;
  return nullptr;
}

}  // namespace

executor_handler executor_word(const char* command) {
  const executor_word_row* row = word_row(command);
  return row ? row->run : nullptr;
}

void record_execute(record* r) {
  if (!r || !r->command) return;
  const executor_word_row* row = word_row(r->command);
  if (!row || (row->needs_value && !r->value)) return;
  row->run(r);
}

void preset_drop(const char* path) {
  if (!path_has_ext(path, "vxs")) return;
  free(dropped_preset_text);
  dropped_preset_text = nullptr;
  uint8_t* text = nullptr;
  int32_t size = data_read_file(path, &text, 1);
  if (!data_text_refused(&text, &size, path) && size >= 0) dropped_preset_text = reinterpret_cast<char*>(text);
  log_line("PRESET DROP %s", path);
  launcher_selection_set(dropped_preset_text);
}

