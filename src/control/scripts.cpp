#include "control/scripts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

#include "core/data_text.h"
#include "core/records.h"
#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/log.h"
#include "core/text_fields.h"

int32_t script_time_base = -1;

namespace {

// Refusals already logged this run; a show meets only so many different ones,
// and past this many a new one is logged every time rather than kept.
constexpr size_t REFUSALS_KEPT = 4096;
std::mutex refusals_lock;
std::unordered_set<std::string> refusals_seen;

struct define_row {
  char name[64];  // "$" and the name
  int32_t value;
};
define_row define_table[DEFINE_MAX];
int define_count = 0;

char* trim_span(char* begin, char* end) {
  while (begin < end && *begin == ' ') ++begin;
  while (end > begin && end[-1] == ' ') --end;
  *end = 0;
  return begin;
}

enum class part_sink { schedule, load };

// One line or part, already trimmed and lowercased. Returns 0 for "EOF".
int part_read(char* part, int32_t* time, part_sink sink) {
  if (part[0] == 0 || part[0] == '#' || part[0] == ';') return 1;
  if (strcmp(part, "eof") == 0) return 0;
  size_t len = strlen(part);
  char* rest = part;
  if (len >= 13 && part[2] == ':' && part[5] == ':' && part[8] == '.' && part[12] == ',') {
    int32_t t = time_text_to_ms(part);
    if (script_time_base != -1) t = time_add(t, script_time_base);
    *time = t;
    rest = part + 13;
  } else if (part[0] == '+') {
    char* comma = strchr(part, ',');
    char number[SCRIPT_LINE_MAX + 1];
    size_t n = comma ? static_cast<size_t>(comma - part - 1) : len - 1;
    if (n > SCRIPT_LINE_MAX) n = SCRIPT_LINE_MAX;
    memcpy(number, part + 1, n);
    number[n] = 0;
    *time = time_add(*time, define_value(number));
    rest = comma ? comma + 1 : part + len;
  }
  char* comma = strchr(rest, ',');
  char* value = comma ? comma + 1 : nullptr;
  char* command = trim_span(rest, comma ? comma : rest + strlen(rest));
  if (sink == part_sink::load) {
    int done = 0;
    if (strcmp(command, "$define") == 0 && value) {
      char name[TEXT_FIELD_MAX], number[TEXT_FIELD_MAX];
      text_field_first(value, name, sizeof name);
      text_field2(value, number, sizeof number);
      define_add(name, text_atoi(number));
      done = 1;
    }
    return records_append(*time, command, value, done) ? 1 : -1;
  }
  record_event(*time, command, value, 0);
  return 1;
}

// Calls fn on every line of the text (trimmed, lowercased) until it returns
// anything but 1. A line ends at a line feed or the byte 15; carriage returns
// are dropped; a line past SCRIPT_LINE_MAX characters is cut, never split.
template <typename Fn>
void lines_each(const char* text, int32_t size, const char* name, Fn fn) {
  char line[SCRIPT_LINE_MAX + 1];
  const char* end = text + (size > 0 ? size : 0);
  const char* p = text + (size > 0 ? text_bom_length(text, static_cast<size_t>(size)) : 0);
  while (p < end) {
    const char* stop = p;
    while (stop < end && *stop != '\n' && *stop != 15) ++stop;
    size_t n = 0;
    bool cut = false;
    for (const char* c = p; c < stop; ++c) {
      if (*c == '\r') continue;
      if (*c == 0) break;
      if (n == SCRIPT_LINE_MAX) {
        cut = true;
        break;
      }
      line[n++] = *c;
    }
    line[n] = 0;
    if (cut) log_line("WARNING (script) >> line over %d characters cut in %s", SCRIPT_LINE_MAX, name ? name : "");
    p = stop < end ? stop + 1 : end;
    text_trim_lower(line);
    if (fn(line) != 1) return;
  }
}

void append_time_text(std::string& out, int32_t ms) {
  if (ms < 0) ms = 0;  // the loader keeps file order; a sign would not read back
  if (ms >= 360000000) {
    char buffer[32];
    ms_to_time_text(buffer, ms);
    out += buffer;
    return;
  }
  int h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60, f = ms % 1000;
  char b[12] = {char('0' + h / 10), char('0' + h % 10), ':', char('0' + m / 10), char('0' + m % 10), ':',
                char('0' + s / 10), char('0' + s % 10), '.', char('0' + f / 100), char('0' + f / 10 % 10),
                char('0' + f % 10)};
  out.append(b, 12);
}

}  // namespace

bool time_text_check(const char* text) {
  return strlen(text) >= 12 && text[2] == ':' && text[5] == ':' && text[8] == '.';
}

int32_t time_text_to_ms(const char* t) {
  auto d = [&](int k) { return static_cast<int32_t>(t[k]) - '0'; };
  // Unchecked digits as the format reads them; wrap-around rather than overflow.
  uint32_t v = static_cast<uint32_t>((d(0) * 10 + d(1))) * 3600000u + static_cast<uint32_t>(d(3) * 10 + d(4)) * 60000u +
               static_cast<uint32_t>(d(6) * 10 + d(7)) * 1000u + static_cast<uint32_t>(d(9) * 100 + d(10) * 10 + d(11));
  return static_cast<int32_t>(v);
}

void ms_to_time_text(char* out, int32_t ms) {
  snprintf(out, 32, "%02d:%02d:%02d.%03d", ms / 3600000, ms % 3600000 / 60000, ms % 60000 / 1000, ms % 1000);
}

void define_add(const char* name, int32_t value) {
  if (define_count >= DEFINE_MAX) return;
  define_row& row = define_table[define_count++];
  if (strlen(name) > sizeof row.name - 2)
    log_line("WARNING ($define) >> name over %d characters cut: %s", int(sizeof row.name - 2), name);
  snprintf(row.name, sizeof row.name, "$%s", name);
  row.value = value;
}

int32_t define_value(const char* text) {
  const char* rest = text;
  bool negate = false;
  if (*rest == '+' || *rest == '-') {
    negate = *rest == '-';
    ++rest;
  }
  for (int i = 0; i < define_count; ++i)
    if (strcmp(define_table[i].name, rest) == 0)
      return negate ? static_cast<int32_t>(0u - static_cast<uint32_t>(define_table[i].value)) : define_table[i].value;
  return text_atoi(text);
}

int32_t define_value_clamped(const char* text, int32_t min, int32_t max) {
  int32_t v = define_value(text);
  if (v < min) return min;
  if (v > max) return max;
  return v;
}

bool define_exists(const char* name) {
  for (int i = 0; i < define_count; ++i)
    if (strcmp(define_table[i].name, name) == 0) return true;
  return false;
}

void defines_clear() { define_count = 0; }

int script_line_parse(int32_t* time, char* line, int split) {
  text_trim_lower(line);
  if (line[0] == 0 || line[0] == '#' || line[0] == ';') return 1;
  if (!split) return part_read(line, time, part_sink::schedule);
  char* p = line;
  while (true) {
    char* semi = strchr(p, ';');
    if (semi) *semi = 0;
    text_trim_lower(p);
    if (p[0] == 0) return 1;
    if (part_read(p, time, part_sink::schedule) == 0) return 0;
    if (!semi) return 1;
    p = semi + 1;
  }
}

void script_text_schedule(const char* text, int32_t size, int32_t* time, const char* name) {
  lines_each(text, size, name, [&](char* line) { return part_read(line, time, part_sink::schedule); });
}

bool script_refusal_first(const char* kind, const char* name) {
  std::string key = std::string(kind) + "|";
  for (const char* p = name ? name : ""; *p; ++p) {
    char c = *p == '/' ? '\\' : *p;
    key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  std::lock_guard<std::mutex> hold(refusals_lock);
  if (refusals_seen.count(key)) return false;
  if (refusals_seen.size() < REFUSALS_KEPT) refusals_seen.insert(std::move(key));
  return true;
}

void script_refusals_forget() {
  std::lock_guard<std::mutex> hold(refusals_lock);
  refusals_seen.clear();
}

int32_t script_file_read(const char* name, uint8_t** out) {
  char lowered[256];
  bool absolute = data_name_is_absolute(name);
  if (!absolute && !data_name_lower(lowered, sizeof lowered, name)) {
    if (script_refusal_first("name too long", name)) log_line("script > name too long %s", name);
    return -1;
  }
  const char* use = absolute ? name : lowered;
  // A script saved as UTF-16 would read as no lines at all: it is refused as
  // unreadable, named once in the log however often a show runs it.
  auto text_of = [&](int32_t size) -> int32_t {
    if (size <= 0 || !text_utf16_mark(*out, static_cast<size_t>(size))) return size;
    if (script_refusal_first("utf-16", name)) {
      data_text_refused(out, &size, name);
    } else {
      free(*out);
      *out = nullptr;
    }
    return -1;
  };
  // A file on disk, under dat/ or the working folder: NOT_THERE when there is
  // no file by that name.
  constexpr int32_t NOT_THERE = -2;
  auto from_disk = [&](int dat) -> int32_t {
    char path[1024];
    if (!data_disk_path(path, sizeof path, use, dat)) return -1;
    struct stat st;
    if (stat(path, &st) != 0) return NOT_THERE;
    if (S_ISREG(st.st_mode) && st.st_size > SCRIPT_FILE_MAX) {
      if (script_refusal_first("too big", name)) log_line("script > %s over %d bytes refused", name, SCRIPT_FILE_MAX);
      return -1;
    }
    // Anything but a regular file by that name is refused by the reader (a
    // pipe would stall the frame, a device would never end), with a log line.
    std::string disk_name = dat ? std::string("dat\\") + use : std::string(use);
    return data_read_file(disk_name.c_str(), out, 1);
  };
  if (absolute) {
    int32_t size = from_disk(0);
    return size == NOT_THERE ? -1 : text_of(size);
  }
  // dat/ (where recordings are saved, and where a performer's own copy of a
  // packed script goes) comes before the pack, the working folder after it.
  if (int32_t size = from_disk(1); size != NOT_THERE) return text_of(size);
  if (datapack_find(lowered) != 0) {
    int32_t size = data_read_file(lowered, out, 0);
    if (size > SCRIPT_FILE_MAX) {
      free(*out);
      *out = nullptr;
      if (script_refusal_first("too big", name)) log_line("script > %s over %d bytes refused", name, SCRIPT_FILE_MAX);
      return -1;
    }
    return text_of(size);
  }
  int32_t size = from_disk(0);
  return size == NOT_THERE ? -1 : text_of(size);
}

void records_load_text(const char* text, int32_t size, const char* name) {
  records_clear();
  int32_t time = 0;
  int32_t saved_base = script_time_base;
  script_time_base = -1;
  lines_each(text, size, name, [&](char* line) { return part_read(line, &time, part_sink::load); });
  script_time_base = saved_base;
}

int records_load(const char* path) {
  records_clear();
  uint8_t* text = nullptr;
  int32_t size = script_file_read(path, &text);
  if (size < 0) {
    log_line("ERROR (replay) >> can't read %s", path);
    return 0;
  }
  records_load_text(reinterpret_cast<const char*>(text), size, path);
  free(text);
  return 1;
}

int64_t records_save_text(char** out) {
  std::string text;
  text.reserve(static_cast<size_t>(records_count()) * 40 + 16);
  for (const record* r = records_first(); r; r = r->next) {
    // Records another record filed are filed again when the file replays.
    if (r->derived) text += '#';
    append_time_text(text, r->time);
    text += ',';
    text += r->command;
    if (r->filed) {
      text += ',';
      text += r->filed;
    }
    text += "\r\n";
  }
  text += "EOF";
  *out = static_cast<char*>(malloc(text.size() + 1));
  if (!*out) return -1;
  memcpy(*out, text.data(), text.size() + 1);
  return static_cast<int64_t>(text.size());
}

bool records_save_fd(int fd) {
  char* text = nullptr;
  int64_t length = records_save_text(&text);
  bool ok = length >= 0;
  for (int64_t written = 0; ok && written < length;) {
    ssize_t n = write(fd, text + written, static_cast<size_t>(length - written));
    if (n <= 0) ok = false;
    written += n > 0 ? n : 0;
  }
  free(text);
  return ok;
}

void records_save(const char* path) {
  char made[4096];
  int fd = data_create_as(path, 0, 1, made, sizeof made);
  if (fd < 0) {
    log_line("error saving records to %s", path);
    return;
  }
  bool ok = records_save_fd(fd);
  if (close(fd) != 0) ok = false;
  if (ok) return;
  // A script cut off mid-line would replay as something never played: the
  // file made goes again.
  char disk[4096];
  if (data_disk_path(disk, sizeof disk, made, 1)) unlink(disk);
  log_line("error saving records to %s", path);
}
