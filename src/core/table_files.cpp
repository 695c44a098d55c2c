#include "core/table_files.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "core/data_text.h"
#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/file_write.h"
#include "core/log.h"
#include "core/text_fields.h"

namespace {

constexpr size_t LINE_MAX_CHARS = 1023;
constexpr size_t NAME_CAP = 256;

enum class line_status { row, end, skip };

// Next line of the in-memory content: carriage returns dropped, a line feed
// ends it. A line longer than the limit is consumed whole and reported as
// too long, so its tail never turns into a row of its own.
enum class read_result { line, end, too_long };

read_result next_line(confman_reader& r, char (&out)[LINE_MAX_CHARS + 1]) {
  if (!r.buffer || r.cursor >= r.total) return read_result::end;
  size_t n = 0;
  bool too_long = false;
  while (r.cursor < r.total) {
    uint8_t c = r.buffer[r.cursor++];
    if (c == '\n') break;
    if (c == '\r') continue;
    if (n < LINE_MAX_CHARS)
      out[n++] = static_cast<char>(c);
    else
      too_long = true;
  }
  out[n] = 0;
  return too_long ? read_result::too_long : read_result::line;
}

// A column's value parsed from its field, held until the whole line passes.
struct staged {
  int32_t number = 0;
  std::string text;
};

bool starts_with_zero(const char* field) { return field[0] == '0'; }

int32_t clamp_column(const confman_column& col, int32_t v) {
  return col.min != col.max ? clamp_int(v, col.min, col.max) : v;
}

// Parses one field by its column's type; false when the field does not fit.
bool parse_field(const confman_column& col, const char* field, staged& out) {
  switch (col.type) {
    case CONFMAN_BYTE: {
      int32_t v = text_atoi(field);
      if ((v & 0xFF) == 0 && !starts_with_zero(field)) return false;
      out.number = clamp_column(col, v) & 0xFF;
      return true;
    }
    case CONFMAN_NUMBER: {
      int32_t v = text_atoi(field);
      if (v == 0 && !starts_with_zero(field)) return false;
      out.number = clamp_column(col, v);
      return true;
    }
    case CONFMAN_KEY:
      if (strlen(field) != 1 || !((field[0] >= 'a' && field[0] <= 'z') || (field[0] >= 'A' && field[0] <= 'Z')))
        return false;
      out.number = field[0] >= 'a' ? field[0] - 32 : field[0];
      return true;
    case CONFMAN_FILE:
    case CONFMAN_TEXT:
      if (strlen(field) >= col.capacity) return false;
      out.text = field;
      return true;
    default:  // ignored column
      return true;
  }
}

void store_field(const confman_column& col, const staged& v) {
  if (!col.value) return;
  switch (col.type) {
    case CONFMAN_BYTE:
      *static_cast<uint8_t*>(col.value) = static_cast<uint8_t>(v.number);
      break;
    case CONFMAN_NUMBER:
      *static_cast<int32_t*>(col.value) = v.number;
      break;
    case CONFMAN_KEY:
      *static_cast<char*>(col.value) = static_cast<char>(v.number);
      break;
    case CONFMAN_FILE:
    case CONFMAN_TEXT:
      memcpy(col.value, v.text.c_str(), v.text.size() + 1);
      break;
    default:
      break;
  }
}

int column_count(const confman_column* columns) {
  int n = 0;
  while (columns[n].type != CONFMAN_END) n++;
  return n;
}

// Parses a line into the bound variables. An empty line and a line whose
// field fails its column change nothing: the caller skips them.
line_status parse_row(const char* line, confman_column* columns) {
  char field[LINE_MAX_CHARS + 1];
  const int count = column_count(columns);
  text_field_nth(line, field, 0, ' ', 1, sizeof field);
  if (field[0] == 0) {
    // A blank line is spacing; text after a leading space has no first field.
    if (line[strspn(line, " ")] != 0) log_line("table row dropped: no first field in \"%.40s\"", line);
    return line_status::skip;
  }
  std::vector<staged> values(static_cast<size_t>(count));
  std::vector<bool> present(static_cast<size_t>(count), false);
  for (int j = 0; j < count; j++) {
    if (!parse_field(columns[j], field, values[j])) {
      log_line("table row dropped: column %s does not take \"%s\"", columns[j].name ? columns[j].name : "?", field);
      return line_status::skip;
    }
    present[j] = true;
    if (j + 1 == count || columns[j + 1].type == CONFMAN_FILE)
      text_field_nth_quoted(line, field, j + 1, ' ', '"', sizeof field);
    else
      text_field_nth(line, field, j + 1, ' ', 1, sizeof field);
    if (field[0] == 0) break;
  }
  for (int j = 0; j < count; j++)
    if (present[j]) store_field(columns[j], values[j]);
  return line_status::row;
}

// Joins folder and file with one `\`; false (logged) when it does not fit.
bool join_name(char (&out)[NAME_CAP], const char* folder, const char* file, bool separator) {
  size_t fl = strlen(folder);
  const char* sep = separator && fl > 0 && folder[fl - 1] != '\\' ? "\\" : "";
  int n = snprintf(out, sizeof out, "%s%s%s", folder, sep, file);
  if (n < 0 || static_cast<size_t>(n) >= sizeof out) {
    log_line("table name too long: %s%s", folder, file);
    return false;
  }
  return true;
}

// Reads a table: an edited copy under dat/ first, then the pack.
int32_t read_table(const char* name, uint8_t** out) {
  char path[NAME_CAP];
  // A table saved as UTF-16 is one the reader cannot read.
  if (data_disk_path(path, sizeof path, name, 1) && access(path, R_OK) == 0) {
    int32_t size = data_read_file_max(path, out, 1, DATA_LIST_MAX);
    if (!data_text_refused(out, &size, path) && size >= 0) return size;
  }
  int32_t size = data_read_file_max(name, out, 0, DATA_LIST_MAX);
  data_text_refused(out, &size, name);
  return size;
}

void attach(confman_table* table, uint8_t* buffer, int32_t size) {
  table->buffer = buffer;
  table->size = size;
  table->row_count = 0;
  table->counter2 = 0;
  confman_reader& r = table->reader;
  r.buffer = buffer;
  r.fd = -1;
  r.capacity = static_cast<uint32_t>(size);
  r.loaded = static_cast<uint32_t>(size);
  // A byte-order mark before the first row is not part of it.
  r.cursor = size > 0 ? static_cast<int32_t>(text_bom_length(buffer, static_cast<size_t>(size))) : 0;
  r.total = size;
  r.in_memory = 1;
}

}  // namespace

int confman_open(confman_table* table) {
  confman_close(table);
  const char* folder = table->folder ? table->folder : "";
  char name[NAME_CAP] = "";
  uint8_t* buffer = nullptr;
  int32_t size = -1;
  if (table->key && ini_flag(table->key)) {
    const char* configured = ini_get(table->key);
    if (join_name(name, folder, configured, false)) size = read_table(name, &buffer);
    if (size < 0) log_line("%s: can't open config: %s defined by '%s'", table->name, name, table->key);
  }
  if (size < 0) {
    if (join_name(name, folder, table->file, false)) size = read_table(name, &buffer);
    if (size < 0) {
      log_line("%s: can't open default config: %s", table->name, name);
      return 0;
    }
  }
  attach(table, buffer, size);
  return 1;
}

int confman_open_memory(confman_table* table, const uint8_t* data, int32_t size) {
  confman_close(table);
  if (size < 0) return 0;
  auto* copy = static_cast<uint8_t*>(malloc(static_cast<size_t>(size) + 1));
  if (!copy) return 0;
  if (size) memcpy(copy, data, static_cast<size_t>(size));
  copy[size] = 0;
  attach(table, copy, size);
  return 1;
}

int confman_load(confman_table* table, confman_column* columns) {
  char line[LINE_MAX_CHARS + 1];
  for (;;) {
    read_result got = next_line(table->reader, line);
    if (got == read_result::end) return 0;
    if (table->row_count >= table->max_rows) return 0;
    if (line[0] == ';' || line[0] == '#') return 0;
    if (got == read_result::too_long) {
      log_line("%s: line longer than %d characters dropped", table->name, static_cast<int>(LINE_MAX_CHARS));
      continue;
    }
    if (parse_row(line, columns) != line_status::row) continue;
    table->row_count++;
    return 1;
  }
}

void confman_close(confman_table* table) {
  free(table->buffer);
  table->buffer = nullptr;
  table->size = 0;
  table->reader = confman_reader{};
  table->reader.fd = -1;
}

int confman_parse_row(const char* line, confman_column* columns) {
  return parse_row(line, columns) == line_status::row ? 1 : 0;
}

void confman_save(confman_table* table, confman_column* columns, int row_count, confman_row_fn row) {
  char name[NAME_CAP];
  // The table is written beside its file and renamed over it once whole, so
  // a failed or cut-off save keeps the old table.
  file_out out;
  if (join_name(name, table->folder ? table->folder : "", table->file, true)) data_replace_begin(name, 1, &out);
  const int fd = out.fd;
  if (fd < 0) {
    log_line("confman: error saving config %s to file %s", table->name, table->file);
    return;
  }
  const int count = column_count(columns);
  bool ok = true;
  for (int i = 0; i < row_count && ok; i++) {
    row(i);
    std::string line;
    for (int j = 0; j < count; j++) {
      const confman_column& col = columns[j];
      if (j) line += ' ';
      const void* v = col.value;
      char number[16];
      switch (col.type) {
        case CONFMAN_BYTE:
          snprintf(number, sizeof number, "%d", v ? *static_cast<const uint8_t*>(v) : 0);
          line += number;
          break;
        case CONFMAN_NUMBER:
          snprintf(number, sizeof number, "%d", v ? *static_cast<const int32_t*>(v) : 0);
          line += number;
          break;
        case CONFMAN_KEY:
          line += v ? *static_cast<const char*>(v) : '?';
          break;
        case CONFMAN_FILE: {
          // Quoted when it holds a space, the form the reader takes whole.
          std::string text = v ? static_cast<const char*>(v) : "";
          line += text.find(' ') != std::string::npos ? "\"" + text + "\"" : text;
          break;
        }
        case CONFMAN_TEXT:
          if (v) line += static_cast<const char*>(v);
          break;
        default:  // an ignored column keeps its place
          line += '-';
          break;
      }
    }
    line += "\r\n";
    ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }
  if (!file_out_finish(&out, ok)) log_line("confman: error saving config %s to file %s", table->name, table->file);
}
