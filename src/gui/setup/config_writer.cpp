#include "gui/setup/config_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "core/config_keys.h"
#include "core/config_lines.h"
#include "core/config_store.h"
#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/file_write.h"
#include "core/clock_state.h"
#include "core/log.h"
#include "core/text_fields.h"
#include "gui/cells.h"
#include "gui/setup/setup_items.h"
#include "gui/setup/setup_screen.h"

char setup_report_text[SETUP_REPORT_CAPACITY];
uint8_t setup_report_errors = 0;
int32_t setup_report_height = 1;
int32_t setup_report_time = 0;

namespace {

// The configuration file is read whole up to this size; a larger file is
// never rewritten (its tail would be lost).
constexpr size_t CONFIG_READ_MAX = 1 << 20;

// Lines of the file that no row writes, in file order, as they were.
std::vector<std::string> kept_lines;
bool read_was_cut = false;
// The text the file holds as the pages last read or saved it.
std::string saved_text;

// A row as the pages read it: its state then, and the lines a save writes
// for it while the performer leaves it so (the file's own lines, as they
// were). A row the performer changed writes its own line instead.
struct row_origin {
  uint8_t enabled;
  int32_t value;
  std::string text;
  std::vector<std::string> lines;
};
std::map<const setup_item*, row_origin> origins;

bool row_as_read(const setup_item* row, const row_origin& o) {
  return o.enabled == (setup_enabled(row) ? 1 : 0) && o.value == row->value && o.text == row->text;
}

void origin_take(const setup_item* row, std::vector<std::string> lines) {
  row_origin& o = origins[row];
  o.enabled = setup_enabled(row) ? 1 : 0;
  o.value = row->value;
  o.text = row->text;
  o.lines = std::move(lines);
}

void append_line(std::string& out, const std::string& text) {
  out += text;
  out += "\r\n";
}

const char* choice_written(const setup_item& row) {
  const setup_choice_list* list = setup_choices(row.type);
  if (!list) return "";
  const int32_t i = row.value >= 0 && row.value < list->count ? row.value : 0;
  return list->written[i];
}

bool is_hotkey_key(const char* key, int* index) {
  for (int i = 1; i <= 20; i++)
    if (strcmp(key, setup_hotkey_key(i)) == 0) {
      *index = i;
      return true;
    }
  return false;
}

// A decimal integer; one too long for 32 bits is held at its end, as the
// store's readers convert it.
bool parse_int(const std::string& s, int32_t* out) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) i++;
  if (i == s.size()) return false;
  for (size_t k = i; k < s.size(); k++)
    if (s[k] < '0' || s[k] > '9') return false;
  const long long v = strtoll(s.c_str(), nullptr, 10);
  *out = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
  return true;
}

// Takes a value into the row as the show's reader takes it; false when the
// row cannot hold it (a word of no choice of the row's list).
bool value_take(setup_item* row, const std::string& value) {
  int32_t cores = 0;
  if (row->type == SETUP_RENDER_CORES && strcasecmp(value.c_str(), "auto") != 0) {
    // The show reads a number of workers, 0 to 8, as the C library converts
    // it: 0 or 1 work as one, 2 or 3 as two, 4 and more as four.
    cores = text_atoi(value.c_str());
    row->value = cores <= 1 ? 1 : cores <= 3 ? 2 : 3;
    return true;
  }
  if (setup_is_choice(row->type)) {
    const setup_choice_list* list = setup_choices(row->type);
    for (int32_t i = 0; i < list->count; i++)
      if (strcasecmp(list->written[i], value.c_str()) == 0) {
        row->value = i;
        return true;
      }
    return false;
  }
  switch (row->type) {
    case SETUP_NUMBER:
      // The number the show's reader uses (an active line's value comes
      // judged: its range already applied), held even where the page's own
      // range is narrower: the page shows what the show runs with.
      row->value = text_atoi(value.c_str());
      return true;
    case SETUP_MIDI_CC:
    case SETUP_MIDI_BUTTON:
      // The controller is the number's low byte, as the MIDI map stores it
      // (a value naming another key is resolved once the file is read).
      row->value = text_atoi(value.c_str()) & 0xFF;
      return true;
    case SETUP_TEXT:
      if (value.size() > static_cast<size_t>(SETUP_TEXT_KEPT)) return false;
      snprintf(row->text, sizeof row->text, "%s", value.c_str());
      return true;
    default: return true;  // on/off, source and tool rows carry no value
  }
}

// A choice key's value given as its index counted from 0, which the show's
// reader takes as well.
bool choice_index_take(setup_item* row, const config_key* known, const std::string& value) {
  int32_t index = 0;
  const setup_choice_list* list = setup_choices(row->type);
  if (!known || known->type != KEY_CHOICE || !list || !parse_int(value, &index) || index < 0 || index >= list->count)
    return false;
  row->value = index;
  return true;
}

setup_item* row_of_key(const char* key) {
  for (setup_item* table : setup_tables)
    if (setup_item* row = setup_table_find(table, key)) return row;
  return nullptr;
}

// Hotkey values 1..20 to the source rows, in order: a later hotkey naming the
// same source wins.
void hotkeys_apply(const std::string (&values)[21]) {
  for (int i = 1; i <= 20; i++) {
    if (values[i].empty()) continue;
    const std::string key = "source_" + values[i];
    for (setup_item* row = setup_items_sources; row->key; row++)
      if (row->type == SETUP_SOURCE && strcmp(row->key, key.c_str()) == 0) row->value = i;
  }
}

// The form of the names a save's new copy of a file takes beside it (the
// letters at the end are drawn anew for each file).
std::string temp_name_form(const std::string& path) { return path + FILE_OUT_MARK + "XXXXXX"; }

// What a failed step of a replacement (through the new copy `copy`, or in
// place) did not do, naming the file it could not make, write or replace.
std::string step_failed(const std::string& target, const std::string& copy, const char* step, const char* what,
                        const char* why) {
  const std::string about = std::string(what) + " " + copy;
  if (strcmp(step, "create") == 0) return about + " cannot be made (" + why + ")";
  if (strcmp(step, "write") == 0) return about + " could not be written (" + why + ")";
  if (strcmp(step, "replace") == 0) return target + " could not be replaced by " + about + " (" + why + ")";
  return target + " could not be written over in place (" + std::string(why) + ")";
}

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The file a save rewrites: the configuration name itself, or the file a link
// of that name leads to, so that a performer who links vexaline.ini to one of
// several show files saves into that file and keeps the link. A link that
// leads nowhere, round in a loop, or to anything but a plain file is refused
// (why in *reason): replacing the link would cut the performer's file loose.
bool save_target(const char* name, std::string* target, std::string* reason) {
  struct stat st;
  if (lstat(name, &st) != 0 || !S_ISLNK(st.st_mode)) {
    *target = name;
    return true;
  }
  char resolved[PATH_MAX];
  if (!realpath(name, resolved)) {
    const int err = errno;
    *reason = err == ENOENT  ? "it is a link that leads to nothing"
              : err == ELOOP ? "it is a link that leads round in a loop"
                             : std::string("its link cannot be followed: ") + strerror(err);
    return false;
  }
  if (stat(resolved, &st) != 0 || !S_ISREG(st.st_mode)) {
    *reason = std::string("it is a link to ") + resolved + ", which is not a plain file";
    return false;
  }
  *target = resolved;
  return true;
}

// Gives a new file the owner, group and permissions of the file it stands
// in for. Only root may give a file away, and a user only the groups he is
// in: 2 when owner and group are the old file's, 1 the group only, 0 neither.
int take_owner(int fd, const struct stat& like) {
  struct stat now;
  int kept = 0;
  if (fstat(fd, &now) == 0 && now.st_uid == like.st_uid && now.st_gid == like.st_gid) {
    kept = 2;
  } else if (fchown(fd, like.st_uid, like.st_gid) == 0) {
    kept = 2;
  } else if (fchown(fd, static_cast<uid_t>(-1), like.st_gid) == 0) {
    kept = 1;
  }
  // After the owner: a change of owner may clear permission bits.
  fchmod(fd, like.st_mode & 0777);
  return kept;
}

// Lands bytes through a replacement begun on out (synced); the temporary is
// removed on any failure, the target left as it was.
bool replace_finish(file_out* out, const std::string& bytes, const char** step) {
  const bool written = write_all(out->fd, bytes.data(), bytes.size());
  const int err = errno;
  if (!file_out_finish(out, written, true)) {
    if (!written) errno = err;
    *step = written ? "replace" : "write";
    return false;
  }
  return true;
}

// Writes bytes over the open file fd from its start and cuts it there
// (synced): owner, group, permissions and links stay as they are. On a
// failure the old bytes are written back, so the file is not left cut off
// half-way; errno is the failure's.
bool write_in_place(int fd, const std::string& bytes, const std::string& old, const char* path, const char** step) {
  auto put = [fd](const std::string& b) {
    return lseek(fd, 0, SEEK_SET) == 0 && write_all(fd, b.data(), b.size()) &&
           ftruncate(fd, static_cast<off_t>(b.size())) == 0 && fsync(fd) == 0;
  };
  if (put(bytes)) return true;
  const int err = errno;
  *step = "write in place";
  if (put(old)) {
    log_line("WARNING (config_save) >> %s: the old text is written back", path);
  } else {
    log_line("ERROR (config_save) >> %s: the old text could not be written back (%s), it is in the backup", path,
             strerror(errno));
  }
  errno = err;
  return false;
}

// The whole old file, for the backup, and what it is (*st: its owner, group,
// permissions and identity). True with *exists false when there is none;
// false (why in *reason) when there is one that cannot be read whole: not a
// regular file, larger than the bound, or one that does not end where it
// says (a kernel file, which would keep the save waiting on it).
bool read_old(const char* path, std::string* out, bool* exists, struct stat* st, const char** reason) {
  *exists = false;
  *reason = "";
  if (lstat(path, st) != 0) {
    *reason = strerror(errno);
    return errno == ENOENT;
  }
  *exists = true;
  bounded_file f;
  errno = 0;
  if (!bounded_file_open(&f, path)) {
    *reason = errno ? strerror(errno) : "not a regular file";
    return false;
  }
  bool ok = f.size <= static_cast<int64_t>(CONFIG_READ_MAX) && fstat(f.fd, st) == 0;
  *reason = "too large";
  out->clear();
  char buf[65536];
  while (ok) {
    const int64_t n = bounded_file_read(&f, buf, sizeof buf);
    if (n < 0) {
      ok = false;
      *reason = strerror(errno);
    }
    if (n <= 0) break;
    out->append(buf, static_cast<size_t>(n));
  }
  if (ok && !bounded_file_ends(&f)) {
    ok = false;
    *reason = "it does not end where its size says";
  }
  bounded_file_close(&f);
  return ok;
}

void report_append(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void report_append(const char* fmt, ...) {
  const size_t used = strnlen(setup_report_text, sizeof setup_report_text);
  if (used + 1 >= sizeof setup_report_text) return;
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(setup_report_text + used, sizeof setup_report_text - used, fmt, ap);
  va_end(ap);
}

void upper(char* s) {
  for (; *s; s++)
    if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 32);
}

// Whether the show can write into an output folder: one that exists and takes
// new files, or a missing one that the first snapshot, recording or state
// save makes (they make the last level only, so its parent must exist and
// take new folders). On failure *why is the system's error number.
bool output_folder_usable(const char* name, int* why) {
  *why = EINVAL;
  char lowered[1024], path[1024];
  // The show reads its keys lowercased: the folder it makes is the lowered name.
  const char* disk = name;
  if (!data_name_is_absolute(name)) {
    if (!data_name_lower(lowered, sizeof lowered, name)) return false;
    disk = lowered;
  }
  if (!data_disk_path(path, sizeof path, disk, 0)) return false;
  size_t length = strlen(path);
  while (length > 1 && path[length - 1] == '/') path[--length] = 0;
  struct stat st;
  if (stat(path, &st) == 0) {
    if (!S_ISDIR(st.st_mode)) {
      *why = ENOTDIR;
      return false;
    }
  } else if (errno != ENOENT) {
    *why = errno;
    return false;
  } else {
    // Missing: the folder that would hold it must take a new entry.
    char* slash = strrchr(path, '/');
    if (!slash) {
      snprintf(path, sizeof path, ".");
    } else if (slash == path) {
      path[1] = 0;
    } else {
      *slash = 0;
    }
    if (stat(path, &st) != 0) {
      *why = errno;
      return false;
    }
    if (!S_ISDIR(st.st_mode)) {
      *why = ENOTDIR;
      return false;
    }
  }
  if (access(path, W_OK | X_OK) != 0) {
    *why = errno;
    return false;
  }
  return true;
}

// One tested key: an output folder relative to the working folder, or a data
// file; a failure appends "* ", the message with the tested value (and, for a
// folder, the system's reason), and a line feed.
void check_one(const char* key, bool folder, const char* message) {
  setup_item* row = setup_item_enabled(key);
  if (!row) return;
  int why = 0;
  bool ok = false;
  if (row->text[0]) ok = folder ? output_folder_usable(row->text, &why) : data_open_raw(row->text) != 0;
  if (ok) return;
  // The value is the user's text: its markup signs print as themselves.
  char value[2 * SETUP_TEXT_MAX + 8];
  markup_escape(value, sizeof value, row->text);
  if (folder && row->text[0]) {
    char reason[2 * 128 + 8];
    markup_escape(reason, sizeof reason, strerror(why));
    report_append("* %s%s (%s)\n", message, value, reason);
  } else {
    report_append("* %s%s\n", message, value);
  }
  if (setup_report_errors < 255) setup_report_errors++;
}

}  // namespace

const char* config_file_name() { return ini_file_name[0] ? ini_file_name : "vexaline.ini"; }

namespace {

// A row's own lines as it stands: its key line (`;key` when off) and, for a
// source with a hotkey, the hotkey's line.
std::vector<std::string> row_own_lines(const setup_item* row) {
  char line[256];
  const char* lead = setup_enabled(row) ? "" : ";";
  if (setup_is_choice(row->type)) {
    snprintf(line, sizeof line, "%s%s=%s", lead, row->key, choice_written(*row));
  } else if (row->type == SETUP_NUMBER || row->type == SETUP_MIDI_CC || row->type == SETUP_MIDI_BUTTON) {
    snprintf(line, sizeof line, "%s%s=%d", lead, row->key, row->value);
  } else if (row->type == SETUP_TEXT) {
    snprintf(line, sizeof line, "%s%s=%s", lead, row->key, row->text);
  } else {
    snprintf(line, sizeof line, "%s%s", lead, row->key);
  }
  std::vector<std::string> lines = {line};
  if (row->type == SETUP_SOURCE && row->value >= 1 && row->value <= 20) {
    snprintf(line, sizeof line, "%s=%s", setup_hotkey_key(row->value), row->key + strlen("source_"));
    lines.emplace_back(line);
  }
  return lines;
}

// What a save writes for a row: the lines it was read from while it is as
// read, else its own lines.
std::vector<std::string> row_saved_lines(const setup_item* row) {
  const auto it = origins.find(row);
  if (it != origins.end() && row_as_read(row, it->second)) return it->second.lines;
  return row_own_lines(row);
}

void write_section(std::string& out, setup_item* table, bool as_shown) {
  char line[256];
  for (setup_item* row = table; row->key; row++) {
    if (row->section) {
      snprintf(line, sizeof line, "# ----------------------------------\r\n# %s\r\n# ----------------------------------",
               row->section);
      append_line(out, line);
    }
    for (const std::string& l : as_shown ? row_own_lines(row) : row_saved_lines(row)) append_line(out, l);
  }
}

std::string whole_text(bool as_shown) {
  std::string out;
  for (setup_item* table : setup_tables) write_section(out, table, as_shown);
  for (const std::string& line : kept_lines) append_line(out, line);
  return out;
}

}  // namespace

void config_write_section(std::string& out, setup_item* table) { write_section(out, table, false); }

std::string config_text() { return whole_text(false); }

std::string config_shown_text() { return whole_text(true); }

bool config_names_render_size() {
  const std::string text = config_text();
  for (const std::string& line : config_text_lines(text.data(), text.size())) {
    const config_line_reading r = config_line_read(line);
    if (!r.store) continue;
    for (const char* key : {"resolution", "resolution_x", "resolution_y", "res_x", "res_y"})
      if (r.key == key) return true;
  }
  return false;
}

bool config_save() {
  const char* name = config_file_name();
  if (read_was_cut) {
    log_line("ERROR (config_save) >> %s is larger than %zu bytes, not rewritten", name, CONFIG_READ_MAX);
    return false;
  }
  const std::string text = config_text();
  std::string target, why;
  if (!save_target(name, &target, &why)) {
    log_line("ERROR (config_save) >> %s not saved: %s", name, why.c_str());
    return false;
  }
  const char* path = target.c_str();
  std::string old;
  bool exists = false;
  struct stat was {};
  const char* step = "read";
  const char* reason = "";
  if (!read_old(path, &old, &exists, &was, &reason)) {
    log_line("ERROR (config_save) >> %s: cannot read the old file (%s)", path, reason);
    return false;
  }
  // Everything that can stop the save is met before the first change: a save
  // that cannot go through leaves the file and its backup as they were.
  file_out out;
  if (!file_out_begin(&out, path)) {
    log_line("ERROR (config_save) >> %s not saved: %s", path,
             step_failed(path, temp_name_form(path), "create", "its new copy", strerror(errno)).c_str());
    return false;
  }
  const std::string new_copy = out.temp;
  int in_place = -1;
  if (exists && take_owner(out.fd, was) != 2) {
    // A file made anew would be this user's and its owner would lose it
    // (another user's file this user may write, as a member of its group):
    // it is written over in place instead, once the backup is made.
    file_out_finish(&out, false);
    in_place = open(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int err = errno;
    struct stat now;
    if (in_place < 0 || fstat(in_place, &now) != 0 || now.st_dev != was.st_dev || now.st_ino != was.st_ino) {
      if (in_place < 0) {
        log_line("ERROR (config_save) >> %s not saved: it belongs to user %u (group %u), a file made anew would be "
                 "this user's (%u), and this user may not write it (%s)",
                 path, static_cast<unsigned>(was.st_uid), static_cast<unsigned>(was.st_gid),
                 static_cast<unsigned>(geteuid()), strerror(err));
      } else {
        log_line("ERROR (config_save) >> %s not saved: it was replaced while being saved", path);
        close(in_place);
      }
      return false;
    }
  }
  // The backup first: the old file itself stays as it is until the new text
  // is complete. It is the old file's, as far as this user can give it.
  if (exists) {
    const std::string backup = std::string(name) + ".bak";
    file_out bak;
    bool backed = file_out_begin(&bak, backup.c_str());
    std::string bak_copy = temp_name_form(backup);
    if (!backed) {
      step = "create";
    } else {
      bak_copy = bak.temp;
      take_owner(bak.fd, was);
      backed = replace_finish(&bak, old, &step);
    }
    if (!backed) {
      const int err = errno;
      if (in_place >= 0) close(in_place);
      file_out_finish(&out, false);
      log_line("ERROR (config_save) >> %s not saved: %s", path,
               step_failed(backup, bak_copy, step, "the backup's new copy", strerror(err)).c_str());
      return false;
    }
  }
  const bool saved = in_place >= 0 ? write_in_place(in_place, text, old, path, &step) : replace_finish(&out, text, &step);
  const int err = errno;
  if (in_place >= 0) close(in_place);
  if (!saved) {
    log_line("ERROR (config_save) >> %s not saved: %s", path,
             step_failed(path, new_copy, step, "its new copy", strerror(err)).c_str());
    return false;
  }
  if (target == name) {
    log_line("> config < %s saved%s", name, in_place >= 0 ? " in place" : "");
  } else {
    log_line("> config < %s saved into %s%s", name, path, in_place >= 0 ? " in place" : "");
  }
  saved_text = text;
  // The file now holds what the rows show: a row as it stands is a row as
  // read, and a later save writes for it what this one wrote.
  for (auto& [row, origin] : origins)
    if (!row_as_read(row, origin)) origin_take(row, row_own_lines(row));
  return true;
}

void config_kept_clear() {
  kept_lines.clear();
  origins.clear();
  read_was_cut = false;
}

void config_mark_saved() { saved_text = config_text(); }

bool config_unsaved() { return config_text() != saved_text; }

int config_kept_count() { return static_cast<int>(kept_lines.size()); }

namespace {

// The warnings of the pages' last reading, in order.
std::vector<std::string> read_warnings;

// A warning of the pages' reading that the start-up check has not given yet
// (it read the same file in this process, through the same reading) joins
// the check's list and the log; one it gave is not said twice.
void warnings_publish() {
  std::map<std::string, int> given;
  for (int i = 0; i < config_warning_count(); i++) given[config_warning(i)]++;
  for (const std::string& w : read_warnings) {
    int& n = given[w];
    if (n > 0) {
      n--;
      continue;
    }
    config_warning_add("%s", w.c_str());
  }
}

// What a line gives its row: the show's reading of the value.
std::string row_value_of(const config_line_reading& r) {
  if (r.switched_off || !r.row) return r.value;
  switch (r.verdict.use) {
    case VALUE_CLAMPED:
    case VALUE_CONVERTED:
    case VALUE_REFUSED: return r.verdict.used;
    default: return r.value;
  }
}

std::string line_key_of(const char* line) {
  const char* eq = strchr(line, '=');
  return eq ? std::string(line, static_cast<size_t>(eq - line)) : std::string(line);
}

// Rows the file leaves out show what the show would use when the launcher
// starts it: the show set's line for the key under the launcher's words, else
// what the key's reader makes of its absence (a row the show would not read
// is switched off). This is what the page shows; a save writes it only for a
// row the performer changes, since other starts' words give other values.
void rows_fill_unnamed(const std::map<setup_item*, int>& taken, const std::map<std::string, std::string>& stored,
                       const std::map<std::string, bool>& named, bool own_file,
                       const std::map<setup_item*, std::string>& midi_named) {
  ini_show_choice choice{};
  choice.own_file = own_file;
  choice.hdr = setup_size_choice != 0;
  choice.windowed = setup_fullscreen != 1;
  choice.primary = setup_fullscreen == 1;
  std::map<std::string, std::string> builtin;
  for (const char* line : ini_builtin_demo_lines(choice)) {
    const std::string key = line_key_of(line);
    if (!named.count(key) && !builtin.count(key)) builtin[key] = strchr(line, '=') ? strchr(line, '=') + 1 : "";
  }
  // A key as the show's store would hold it: the file's first active line,
  // else the show set's.
  auto show_value = [&](const char* key, std::string* out) {
    auto it = stored.find(key);
    if (it == stored.end()) it = builtin.find(key);
    if (it == builtin.end()) return false;
    *out = it->second;
    return true;
  };
  // The displays' roles as the show resolves them (none, output, GUI), as
  // indices of the display list (<none>, gui, output).
  auto role = [&](const char* key) {
    std::string v;
    if (!show_value(key, &v)) return -1;
    return v == "output" ? 0 : v == "gui" ? 1 : -1;
  };
  // A MIDI control whose value is a key the store holds takes that key's
  // number (one step, as the MIDI map reads it).
  for (const auto& [row, value] : midi_named) {
    std::string number;
    if (!value.empty() && show_value(value.c_str(), &number)) row->value = text_atoi(number.c_str()) & 0xFF;
  }
  int32_t resolved[2] = {role("display_primary"), role("display_secondary")};
  std::string windowed;
  if (resolved[0] == -1 && resolved[1] == -1) {
    resolved[0] = 1;
    resolved[1] = 0;
  }
  if (show_value("gui_windowed", &windowed)) {
    resolved[0] = 1;
    resolved[1] = -1;
  }
  int32_t roles[2];
  for (int i = 0; i < 2; i++) roles[i] = resolved[i] == -1 ? 0 : resolved[i] == 1 ? 1 : 2;
  for (setup_item* table : setup_tables)
    for (setup_item* row = table; row->key; row++) {
      if (row->type == SETUP_COMMENT || taken.count(row)) continue;
      std::string v;
      bool on = false;
      if (row->type == SETUP_RESOLUTION) {
        // The render size as the show finds it without the key: resolution_x
        // or res_x by resolution_y or res_y. The row holds only its list's sizes.
        std::string w = "640", h = "480";
        if (!show_value("resolution_x", &w)) show_value("res_x", &w);
        if (!show_value("resolution_y", &h)) show_value("res_y", &h);
        on = value_take(row, std::to_string(text_atoi(w.c_str())) + "x" + std::to_string(text_atoi(h.c_str())));
      } else if (row->type == SETUP_RENDER_CORES) {
        // Without render_cores the show reads render_mth, else 4 workers.
        on = value_take(row, show_value("render_mth", &v) ? v : "4");
      } else if (!builtin.count(row->key)) {
        // The show reads the key as absent; a display row shows the role the
        // show then gives that display.
        if (row->type == SETUP_DISPLAY_PRIMARY) row->value = roles[0];
        if (row->type == SETUP_DISPLAY_SECONDARY) row->value = roles[1];
      } else {
        on = true;
        if (!builtin[row->key].empty()) value_take(row, builtin[row->key]);
      }
      *setup_enabled_byte(row) = on ? 1 : 0;
    }
}

// The keys the show set gives a value when the file leaves them out, under
// any of the start's words; with own_file, those it gives a start that read
// a file of the performer's own.
const std::set<std::string>& show_set_keys(bool own_file) {
  static const auto keys_of = [](bool own) {
    std::set<std::string> keys;
    for (int words = 0; words < 8; words++) {
      ini_show_choice choice{};
      choice.own_file = own;
      choice.hdr = (words & 1) != 0;
      choice.windowed = (words & 2) != 0;
      choice.primary = (words & 4) != 0;
      for (const char* line : ini_builtin_demo_lines(choice)) keys.insert(line_key_of(line));
    }
    return keys;
  };
  static const std::set<std::string> own = keys_of(true), any = [&] {
    std::set<std::string> all = keys_of(false);
    all.insert(own.begin(), own.end());
    return all;
  }();
  return own_file ? own : any;
}

// What a save writes for a row the file left out while the performer leaves
// it so: nothing where the show set gives the key a value (a line would take
// the key from the show set, whose value follows the start's words), and for
// a key the show set gives only while there is no file of the performer's
// own, the row's line, since the save makes one. A row switched off writes
// its `;key` line, which every start reads as the absent key; a row the page
// fills in from other keys (the render size, the render threads) writes
// nothing.
std::vector<std::string> unnamed_row_lines(const setup_item* row, bool own_file) {
  const std::string key = row->key;
  if (!own_file && show_set_keys(false).count(key) && !show_set_keys(true).count(key)) return row_own_lines(row);
  if (show_set_keys(false).count(key) || setup_enabled(row)) return {};
  return row_own_lines(row);
}

void origins_take(const std::map<const setup_item*, std::vector<std::string>>& file_lines, bool own_file) {
  origins.clear();
  for (setup_item* table : setup_tables)
    for (setup_item* row = table; row->key; row++) {
      if (row->type == SETUP_COMMENT) continue;
      const auto it = file_lines.find(row);
      origin_take(row, it != file_lines.end() ? it->second : unnamed_row_lines(row, own_file));
    }
}

void read_lines(const std::vector<std::string>& lines, bool own_file) {
  read_warnings.clear();
  // Per row: 0 not read yet, 1 read from a ';' line, 2 read from an active line.
  std::map<setup_item*, int> taken;
  // The keys the file names (the show set leaves them alone), and the first
  // active value of each, as the store keeps them.
  std::map<std::string, bool> named;
  std::map<std::string, std::string> stored;
  std::string hot[21];
  // The MIDI rows an active line set, with the value as written: a value
  // naming another key takes that key's number.
  std::map<setup_item*, std::string> midi_named;
  // Every line of the file that a row takes, per row, in file order.
  std::map<const setup_item*, std::vector<std::string>> file_lines;
  const std::vector<config_line_reading> readings = config_file_read(lines);
  for (size_t i = 0; i < lines.size(); i++) {
    const std::string& raw = lines[i];
    const config_line_reading& r = readings[i];
    if (!r.warning.empty()) read_warnings.push_back(r.warning);
    if (r.names) named[r.key] = true;
    std::string lowered_value = r.value;
    for (char& c : lowered_value)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (r.store && !stored.count(r.key)) stored[r.key] = lowered_value;
    if (r.kind == LINE_COMMENT) {
      // A `;` line that is no key is the performer's note: kept.
      const size_t first = raw.find_first_not_of(' ');
      if (first != std::string::npos && raw[first] == ';') kept_lines.push_back(raw);
      continue;
    }
    int index = 0;
    setup_item* source = nullptr;
    if (r.kind == LINE_KEY && !r.switched_off && is_hotkey_key(r.key.c_str(), &index) &&
        (source = setup_table_find(setup_items_sources, ("source_" + lowered_value).c_str()))) {
      if (hot[index].empty()) hot[index] = lowered_value;
      // The source's row writes the hotkey's line while it is as read.
      file_lines[source].push_back(raw);
      continue;
    }
    // A line left out (a NUL, a value longer than the store keeps) is kept
    // as it was for the writer: the save loses nothing of the file.
    setup_item* row = r.kind == LINE_BAD ? nullptr : row_of_key(r.key.c_str());
    if (!row || row->type == SETUP_COMMENT) {
      kept_lines.push_back(raw);
      continue;
    }
    file_lines[row].push_back(raw);
    // The engine reads the first active line of a key: that line sets the
    // row, a ';' line only while no active line came before.
    int& state = taken[row];
    const int incoming = r.switched_off ? 1 : 2;
    if (state >= incoming || state == 2) continue;
    state = incoming;
    const bool off = r.switched_off || (r.row && r.verdict.use == VALUE_SWITCH_OFF);
    *setup_enabled_byte(row) = off ? 0 : 1;
    if (!r.switched_off && r.row && r.verdict.use == VALUE_SWITCH_OFF) continue;
    if (!r.switched_off && (row->type == SETUP_MIDI_CC || row->type == SETUP_MIDI_BUTTON))
      midi_named[row] = lowered_value;
    const std::string use = row_value_of(r);
    if (!r.has_value || value_take(row, use) || choice_index_take(row, r.row, use)) continue;
    // A word the show's reader does not know and that the row cannot hold
    // (an output mode of no choice): the row is off, which reads the same.
    // A `;key` line's word is the file's to keep: the row stays as it was.
    if (r.row && r.verdict.use == VALUE_REFUSED) *setup_enabled_byte(row) = 0;
  }
  rows_fill_unnamed(taken, stored, named, own_file, midi_named);
  hotkeys_apply(hot);
  origins_take(file_lines, own_file);
  warnings_publish();
}

}  // namespace

int config_read_warning_count() { return static_cast<int>(read_warnings.size()); }

const char* config_read_warning(int index) {
  return index >= 0 && index < config_read_warning_count() ? read_warnings[static_cast<size_t>(index)].c_str() : "";
}

void config_read_text(const char* text, size_t length) {
  config_kept_clear();
  read_lines(config_text_lines(text, length), true);
}

bool config_read_file(const char* path) {
  config_kept_clear();
  // No more than the size the file reports: a kernel file of size 0 would
  // wait in read() for ever.
  bounded_file f;
  if (!bounded_file_open(&f, path)) {
    // No file (or none the show can read): the show runs the show set alone.
    read_lines({}, false);
    return false;
  }
  std::string bytes;
  char buf[65536];
  for (;;) {
    int64_t n = bounded_file_read(&f, buf, sizeof buf);
    if (n <= 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    if (bytes.size() > CONFIG_READ_MAX) break;
  }
  bounded_file_close(&f);
  const bool cut = bytes.size() > CONFIG_READ_MAX;
  if (cut) {
    log_line("WARNING (config) >> %s is larger than %zu bytes, only its start is read", path, CONFIG_READ_MAX);
    bytes.resize(CONFIG_READ_MAX);
  }
  // A UTF-16 file holds no line the show reads; the start-up has named it.
  if (text_utf16_mark(bytes.data(), bytes.size()))
    read_lines({}, true);
  else
    config_read_text(bytes.data(), bytes.size());
  read_was_cut = cut;
  return true;
}

void setup_hotkeys_load() {
  std::string hot[21];
  for (int i = 1; i <= 20; i++)
    if (ini_has(setup_hotkey_key(i))) hot[i] = ini_get(setup_hotkey_key(i));
  hotkeys_apply(hot);
}

void config_check() {
  setup_report_text[0] = 0;
  setup_report_errors = 0;
  setup_report_height = 1;
  setup_report_time = engine_now;
  char head[400];
  snprintf(head, sizeof head, "*** config #F1#%s#F7# error report ***\n \n", config_file_name());
  upper(head);
  report_append("%s", head);
  check_one("avi_dir", true, "INVALID OUTPUT DIRECTORY for saving AVI video files: ");
  check_one("snap_dir", true, "INVALID OUTPUT DIRECTORY for saving TGA image snapshots: ");
  check_one("state_dir", true, "INVALID OUTPUT DIRECTORY for saving VXS files (vexaline's presents): ");
  check_one("replay", false, "MISSING REPLAY FILE for CTL timeline script recordings: dat\\");
  check_one("output_shader", false, "MISSING IMAGE FILE for output shader: dat\\");
  check_one("gui_wallpaper", false, "MISSING IMAGE FILE for gui wallpaper (higher than 1024x768 mode): dat\\");
  // What the file said that the program could not take, as read at start.
  for (int i = 0; i < config_warning_count(); i++) {
    char text[2 * 256 + 8];
    markup_escape(text, sizeof text, config_warning(i));
    report_append("* %s\n", text);
    if (setup_report_errors < 255) setup_report_errors++;
  }
  report_append("\n");
  char summary[128];
  if (setup_report_errors == 0) {
    snprintf(summary, sizeof summary, "#F3#NO ERRORS FOUND");
  } else {
    snprintf(summary, sizeof summary, "#fd#[! ^O%d^o error%s found !]\n", setup_report_errors,
             setup_report_errors > 1 ? "s" : "");
  }
  upper(summary);
  report_append("%s", summary);
}

void setup_config_check() { config_check(); }
