#include "core/config_lines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "core/frames.h"
#include "core/text_fields.h"

config_vocabulary_hooks config_vocabulary{};

namespace {

// What a store field keeps: 63 characters and its terminator.
constexpr size_t FIELD_KEPT = 63;

bool key_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '.';
}

// Spaces only, as the store trims: a tab stays part of its key or value.
std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  const size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

std::string lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// A text as a warning may print it: control bytes would move a terminal's
// cursor (a CR puts the rest over the key) or end the text (a NUL).
std::string shown(const std::string& s, size_t cap = 40) {
  std::string out;
  for (size_t i = 0; i < s.size() && i < cap; i++) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    out += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
  }
  if (s.size() > cap) out += "...";
  return out;
}

std::string formatted(const char* fmt, const std::string& a, const std::string& b = std::string()) {
  char text[256];
  snprintf(text, sizeof text, fmt, a.c_str(), b.c_str());
  return text;
}

}  // namespace

std::vector<std::string> config_text_lines(const char* text, size_t length) {
  std::vector<std::string> lines;
  size_t pos = text_bom_length(text, length);
  while (pos < length) {
    size_t end = pos;
    while (end < length && text[end] != '\n' && text[end] != '\r') end++;
    lines.emplace_back(text + pos, end - pos);
    if (end < length && text[end] == '\r' && end + 1 < length && text[end + 1] == '\n') end++;
    pos = end + 1;
  }
  return lines;
}

config_line_reading config_line_read(const std::string& line) {
  config_line_reading r;
  size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos || line[start] == '#') return r;
  r.switched_off = line[start] == ';';
  if (r.switched_off) start++;
  const std::string body = line.substr(start);
  const size_t eq = body.find('=');
  r.has_value = eq != std::string::npos;
  r.key = lowered(trimmed(r.has_value ? body.substr(0, eq) : body));
  r.value = r.has_value ? trimmed(body.substr(eq + 1)) : std::string();
  // A switched-off line that is not a key (";  my settings") is a comment,
  // whatever bytes it holds.
  if (r.switched_off && (r.key.empty() || !std::all_of(r.key.begin(), r.key.end(), key_character))) {
    r.key.clear();
    r.value.clear();
    return r;
  }
  r.kind = LINE_BAD;
  if (r.key.empty()) {
    r.warning = formatted("\"%s\": a line without a key, ignored", shown(trimmed(line)));
    return r;
  }
  // A NUL would end the line for every reader of C text after it: the key
  // would read one way here and another in the store. The line says nothing
  // it can be trusted with.
  if (body.find('\0') != std::string::npos) {
    r.warning = formatted("%s: a NUL byte (0x00) in the line; the line is left out", shown(r.key));
    return r;
  }
  // Cut to the store's field, a key would be another key and a value another
  // file or number: the line is left out, and its key reads as if the file
  // did not set it.
  if (r.key.size() > FIELD_KEPT) {
    r.warning = formatted("%s: a key longer than 63 characters; the line is left out", shown(r.key));
    return r;
  }
  r.row = config_key_find(r.key.c_str());
  const bool other_table = !r.row && config_vocabulary.known && config_vocabulary.known(r.key.c_str());
  if (!r.row && !other_table) {
    r.kind = LINE_UNKNOWN;
    r.store = !r.switched_off;
    r.names = true;
    const char* near = config_vocabulary.nearest ? config_vocabulary.nearest(r.key.c_str()) : nullptr;
    r.warning = near ? formatted("%s: unknown key; did you mean %s?", shown(r.key, FIELD_KEPT), near)
                     : formatted("%s: unknown key, ignored", shown(r.key, FIELD_KEPT));
    return r;
  }
  if (r.value.size() > FIELD_KEPT) {
    char text[256];
    snprintf(text, sizeof text, "%s: a value of %zu characters, longer than 63; the line is left out",
             r.key.c_str(), r.value.size());
    r.warning = text;
    return r;
  }
  r.kind = LINE_KEY;
  r.names = true;
  // A switched-off key is not read: its value is the setup screen's to keep.
  r.store = !r.switched_off;
  if (r.switched_off || !r.row) return r;
  r.verdict = config_value_judge(*r.row, r.key.c_str(), lowered(r.value).c_str());
  r.warning = r.verdict.warning;
  // A switch given an off word is off: its line adds no row.
  if (r.verdict.use == VALUE_SWITCH_OFF) r.store = false;
  return r;
}

config_start_words config_start{};

namespace {

// The line that decides each key: its first active line the key table or
// the other tables know. A later line of the key is never read (every
// lookup takes the first row).
using deciding_lines = std::map<std::string, size_t>;

bool deciding(const config_line_reading& r) { return r.kind == LINE_KEY && !r.switched_off; }

// A note added to a bad line's warning, or a warning of its own where the
// line had none.
void note_add(config_line_reading& r, const std::string& note) {
  if (r.warning.empty())
    r.warning = r.key + "=" + lowered(r.value) + ": " + note;
  else
    r.warning += "; " + note;
}

// The render size the show then runs, named on the size lines that gave a
// warning or that the size refuses.
void size_notes(std::vector<config_line_reading>& readings, const deciding_lines& first) {
  static const char* const size_keys[] = {"resolution", "resolution_x", "res_x", "resolution_y", "res_y"};
  auto line_of = [&](const char* key) -> config_line_reading* {
    auto it = first.find(key);
    return it == first.end() ? nullptr : &readings[it->second];
  };
  if (config_start.size_word) {
    // The start's word beats every size key.
    char note[96];
    snprintf(note, sizeof note, "the start's word %s sets %s", config_start.size_word,
             config_start.hdr ? "1280x720" : "1920x1080");
    for (const char* key : size_keys)
      if (config_line_reading* r = line_of(key); r && !r->warning.empty()) note_add(*r, note);
    return;
  }
  if (line_of("resolution")) {
    for (const char* key : {"resolution_x", "res_x", "resolution_y", "res_y"})
      if (config_line_reading* r = line_of(key); r && !r->warning.empty()) note_add(*r, "resolution sets the render size");
    return;
  }
  // Width and height as the show takes them: the long key, else the short
  // one, else the show set's size.
  config_line_reading* side[2] = {line_of("resolution_x"), line_of("resolution_y")};
  if (!side[0]) side[0] = line_of("res_x");
  if (!side[1]) side[1] = line_of("res_y");
  int32_t size[2] = {config_start.hdr ? 1280 : 1920, config_start.hdr ? 720 : 1080};
  for (int i = 0; i < 2; i++)
    if (side[i]) size[i] = text_atoi(lowered(side[i]->value).c_str());
  if (size[0] >= 1 && size[1] >= 1 && size[0] <= FRAME_SIDE_MAX && size[1] <= FRAME_SIDE_MAX) return;
  // Frames of such a side would not fit the frame pool's sizes: the show
  // refuses the size and runs 640x480.
  char note[128];
  snprintf(note, sizeof note, "render size %dx%d refused, using 640x480", size[0], size[1]);
  for (int i = 0; i < 2; i++)
    if (side[i] && (size[i] < 1 || size[i] > FRAME_SIDE_MAX)) note_add(*side[i], note);
}

// The render mode a number of render cores gives (0 or 1 the engine thread
// alone, 2 or 3 two threads, 4 and more four), named on the line that
// decides it when that line gave a warning.
void cores_note(std::vector<config_line_reading>& readings, const deciding_lines& first) {
  auto it = first.find("render_cores");
  if (it == first.end()) it = first.find("render_mth");
  if (it == first.end()) return;
  config_line_reading& r = readings[it->second];
  if (r.warning.empty() || r.verdict.use == VALUE_TAKEN) return;
  const int cores = text_atoi(r.verdict.used);
  r.warning += cores <= 1 ? ", so the engine thread renders alone"
                          : cores <= 3 ? ", so 2 render threads" : ", so 4 render threads";
}

}  // namespace

std::vector<config_line_reading> config_file_read(const std::vector<std::string>& lines) {
  std::vector<config_line_reading> readings;
  readings.reserve(lines.size());
  deciding_lines first;
  for (size_t i = 0; i < lines.size(); i++) {
    readings.push_back(config_line_read(lines[i]));
    config_line_reading& r = readings.back();
    if (!deciding(r)) continue;
    const auto [at, is_first] = first.emplace(r.key, i);
    if (is_first) continue;
    // What the later line said of its value does not matter: it is not read.
    char text[256];
    snprintf(text, sizeof text, "%s given again on line %zu; line %zu's value is used", shown(r.key).c_str(), i + 1,
             at->second + 1);
    r.warning = text;
    r.store = false;
    r.verdict = config_value_verdict{};
  }
  // A MIDI control may name another key that holds its number: a key of no
  // table so named is read after all.
  for (const auto& [key, line] : first) {
    const config_line_reading& control = readings[line];
    if (control.row || key.rfind("midi_", 0) != 0 || control.value.empty()) continue;
    const std::string named = lowered(control.value);
    for (config_line_reading& r : readings)
      if (r.kind == LINE_UNKNOWN && !r.switched_off && r.key == named) r.warning.clear();
  }
  size_notes(readings, first);
  cores_note(readings, first);
  return readings;
}
