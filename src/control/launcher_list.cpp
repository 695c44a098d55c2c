/*
 * Fills the launch pad's cells with script texts, first from a list file and then, if configured,
 * from the saved states folder. In the list, $scene and $line lines move a position of section,
 * line, column and folder, and each line starting with an underscore names a file for the cell at
 * that position. The records sections count their cells in launchpad_state.record_count, which
 * caps each table at 64 and is recounted from the filled cells once loading is done.
 */
#include "control/launcher_list.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/launchpad.h"
#include "core/config_store.h"
#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/data_text.h"
#include "core/log.h"
#include "core/text_fields.h"
#include "picture/tga.h"

namespace {

// The three records sections must stay adjacent and in this order: item_handle works out their
// table from the distance to the first.
enum class section { sources, samples, records, records2, records3, mixer };

struct section_row {
  const char* word;
  section which;
  const char* folder;  // null: the folder is unchanged
  bool count_restarts;
};

const section_row section_rows[] = {
    {"sources", section::sources, "vexaline\\launcher\\sources\\", false},
    {"samples", section::samples, nullptr, false},
    {"records", section::records, "vexaline\\launcher\\records\\", false},
    {"records2", section::records2, "vexaline\\launcher\\records\\", true},
    {"records3", section::records3, "vexaline\\launcher\\records\\", true},
    {"mixer", section::mixer, nullptr, false},
};

struct list_position {
  section which = section::sources;
  int line = 1;
  int column = 0;
  std::string folder;

  void advance() {
    if (++column > 7) {
      column = 0;
      line++;
    }
  }
};

bool is_records(section s) { return s == section::records || s == section::records2 || s == section::records3; }

// What the program wrote under dat/ first, then the pack's copy; a text
// saved as UTF-16 is one it cannot read.
int32_t list_data_read(const char* name, uint8_t** out) {
  char path[1024];
  struct stat st;
  // Anything but a regular file, such as a folder of that name, falls through to the pack. A disk
  // file that exists but fails to read does not.
  int32_t size = data_disk_path(path, sizeof path, name, 1) && stat(path, &st) == 0 && S_ISREG(st.st_mode)
                     ? data_read_file(path, out, 1)
                     : data_read_file(name, out, 0);
  data_text_refused(out, &size, name);
  return size;
}

void item_handle(list_position& pos, const char* name) {
  std::atomic<int32_t>& count = launchpad_state.record_count;
  if (pos.line < 0 || pos.line > 15) return;
  if (pos.which == section::samples) {
    log_line("launcher samples: error initializing sample %s", name);
    return;
  }
  if (pos.which == section::mixer) {
    // A mixer item loads nothing but still takes up its place.
    pos.advance();
    return;
  }
  const bool records = is_records(pos.which);
  if (records && count.load() >= 64) {
    pos.advance();
    return;
  }
  const int table = records ? 4 + static_cast<int>(pos.which) - static_cast<int>(section::records) : pos.line / 8;
  const int row = pos.line % 8, col = pos.column;
  const std::string path = pos.folder + name;
  const char* what = records ? "records" : "source";
  if (launchpad_state.targets[table][row][col]) {
    log_line("launcher %s: assigning %s on already taken target", what, path.c_str());
    return;
  }
  uint8_t* text = nullptr;
  // Overlong names are refused before any read. A failed load leaves the position alone, so the
  // next item gets this cell.
  if (strlen(name) > LAUNCHER_LIST_TEXT_MAX || path.size() > LAUNCHER_LIST_TEXT_MAX ||
      list_data_read(path.c_str(), &text) < 0) {
    log_line("launcher %s: error loading target %s", what, path.c_str());
    return;
  }
  // The text is handed to the cell and so not freed here.
  launchpad_cell_fill(table, row, col, reinterpret_cast<char*>(text), records ? path.c_str() : nullptr);
  if (!records) {
    pos.advance();
    return;
  }
  // A records section that reaches 64 targets goes on in the next table.
  if (count.fetch_add(1) + 1 == 64 && pos.which != section::records3) {
    // Reached when the count goes from 63 to 64. The next table starts its own count at its first
    // cell, with the folder unchanged. After records3 there is no further table: its count stays
    // at 64 and the check above passes over later items.
    count.store(0);
    pos.which = pos.which == section::records ? section::records2 : section::records3;
    pos.line = 0;
    pos.column = 0;
    return;
  }
  pos.advance();
}

void line_handle(list_position& pos, const char* line) {
  if (!line[0] || line[0] == '#' || line[0] == ';') return;
  char first[TEXT_FIELD_MAX], second[TEXT_FIELD_MAX];
  text_field_nth(line, first, 0, ',', 1);
  text_field_nth(line, second, 1, ',', 1);
  if (strcmp(first, "$scene") == 0) {
    for (const section_row& row : section_rows) {
      if (strcmp(row.word, second) != 0) continue;
      pos.which = row.which;
      if (row.folder) pos.folder = row.folder;
      if (row.count_restarts) launchpad_state.record_count.store(0);
      break;
    }
    // An unknown section word also rewinds to the first cell, but keeps the former section and
    // folder.
    pos.line = 0;
    pos.column = 0;
  } else if (strcmp(first, "$line") == 0) {
    pos.line = text_atoi(second);
    pos.column = 0;
  } else if (strcmp(first, "$load") == 0) {
  } else if (line[0] == '_') {
    char name[TEXT_FIELD_MAX];
    // The name is the second field between spaces: "_1 kick.vxs" gives "kick.vxs".
    text_field_nth(line, name, 1, ' ', 0);
    item_handle(pos, name);
  }
}

}  // namespace

// Each call starts from a fresh position, but filled cells stay, so reading the same list twice
// finds its targets taken.
void launcher_list_read_text(const uint8_t* text, int32_t length) {
  list_position pos;
  int32_t cursor = 0;
  char line[256];
  while (read_line_mem(text, &length, &cursor, line, 255, 1)) line_handle(pos, line);
}

int launcher_list_load() {
  static const char list_name[] = "vexaline\\launcher\\list.txt";
  uint8_t* text = nullptr;
  int32_t length = list_data_read(list_name, &text);
  // Without a readable list the saved states aren't loaded either; single items that fail don't
  // change the result.
  if (length < 0) {
    log_line("launcher list access error");
    return 0;
  }
  launcher_list_read_text(text, length);
  free(text);
  // The key's presence is what counts, not its value.
  if (ini_has("launchpad_load_states")) launchpad_states_load();
  // Needed because sections restart the count and the saved states fill cells without adding to
  // it.
  launchpad_state.record_count.store(launchpad_records_filled());
  return 1;
}

void launchpad_states_load() {
  const std::string folder = ini_has("state_dir") ? ini_get("state_dir") : "state";
  const std::string pattern = folder + "\\*.vxs";
  const int files = file_count(pattern.c_str(), 1);
  for (int i = 0; i < files; i++) {
    const char* file = file_nth(pattern.c_str(), i, 1, nullptr);
    if (!file) continue;
    const std::string path = folder + "\\" + file;
    int table, row, col;
    // Asked anew for each file: one that fails to load leaves the cell for the next, and a full
    // pad ends the loop.
    if (!launchpad_records_free_cell(&table, &row, &col)) return;
    uint8_t* text = nullptr;
    // An overlong path gets -1 unread and takes the error branch below. The same limit makes sure
    // the path fits icon_path.
    int32_t size = path.size() > LAUNCHER_STATE_PATH_MAX ? -1 : data_read_file(path.c_str(), &text, 1);
    if (data_text_refused(&text, &size, path.c_str()) || size < 0) {
      log_line("launcher records: error loading target %s", path.c_str());
      continue;
    }
    launchpad_cell_fill(table, row, col, reinterpret_cast<char*>(text), path.c_str());
    char icon_path[LAUNCHER_STATE_PATH_MAX + 8];
    snprintf(icon_path, sizeof icon_path, "%s", path.c_str());
    path_set_ext(icon_path, sizeof icon_path, ".tga");
    picture& icon = launchpad_state.icons[table][row][col];
    if (tga_read(icon_path, 0, &icon) != 0) {
      log_line("presets launcher: error loading icon %s", icon_path);
      // The cell keeps its script and shows an empty icon.
      memset(&icon, 0, sizeof icon);
    }
  }
}
