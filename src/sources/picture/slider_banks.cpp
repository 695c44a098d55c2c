/*
 * Loading runs from slider\list.txt downwards: slider_banks_load empties the tables and gives each
 * line to bank_line, which fills one bank row and then reads that bank's own picture list. The
 * pictures of all banks share one table, appended in reading order and tagged with their row.
 * Thumbnails come last, because bank_thumb searches that table for a row's first picture; it takes
 * a fitting cached TGA or has thumb_make scale and store a new one. A refused line is logged and
 * passed over, so the lines after it still load.
 */
#include "sources/picture/slider_banks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>

#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/data_text.h"
#include "core/log.h"
#include "core/text_fields.h"
#include "picture/colour_tables.h"
#include "picture/scaling.h"
#include "picture/tga.h"
#include "sources/picture/slider_source.h"

namespace {

constexpr int LINE_SIZE = 128;  // 127 characters a line

bool is_comment(const char* line) { return line[0] == '#' || line[0] == ';'; }

// A list file's text, inflated from the pack or read from dat/. A descriptor
// opened on a pack entry would give its stored bytes: the scrambled, deflated
// record, and past its end the pack's other entries.
struct list_text {
  uint8_t* bytes = nullptr;
  int32_t length = 0;
  int32_t cursor = 0;
  // A failed read shows as null bytes, which is what callers test. Nulling them on a negative
  // length also leaves the destructor a harmless free(nullptr).
  explicit list_text(const char* name) {
    length = data_read_pack_or_disk(name, &bytes);
    data_text_refused(&bytes, &length, name);
    if (length < 0) bytes = nullptr;
  }
  ~list_text() { free(bytes); }
  // The object owns its buffer; a copy would free the same memory twice.
  list_text(const list_text&) = delete;
  list_text& operator=(const list_text&) = delete;
  // The cursor is passed by address, so each call carries on where the last one ended.
  bool next(char* line, int capacity) { return read_line_mem(bytes, &length, &cursor, line, capacity, 1) != 0; }
};

// A folder or file name from a list that stays inside its bank folder: no
// climbing, no absolute or drive names, no folder separators at its ends.
bool name_is_plain(const char* name) {
  // Two dots are refused anywhere, so a harmless name such as "a..b" is turned away too.
  if (strstr(name, "..") || strchr(name, ':')) return false;
  return name[0] != '/' && name[0] != '\\';
}

// Returns a row to its unused state. The pixels are freed first, since clearing the thumb at the
// end drops the last pointer to them; a zero key marks the row as free for bank_line.
void bank_reset(slider_bank& b) {
  if (b.thumb.pixels) picture_free(&b.thumb);
  b.key = 0;
  b.has_pictures = 0;
  memset(b.name, 0, sizeof b.name);
  b.count = 0;
  b.still_ms.store(0, std::memory_order_relaxed);
  b.cross_ms.store(0, std::memory_order_relaxed);
  b.blend.store(0, std::memory_order_relaxed);
  b.random.store(0, std::memory_order_relaxed);
  memset(b.thumb_path, 0, sizeof b.thumb_path);
  b.thumb = {};
}

// Parses one space-separated bank line: key, folder, still time, cross time and an optional
// "rand". For example "q sea 4000 1000 rand" gives key Q, folder sea, still_ms 4000, cross_ms 1000
// and random 1.
void bank_line(const char* line) {
  char key[LINE_SIZE];
  text_field_nth(line, key, 0, ' ', 0, sizeof key);
  const int row = slider_bank_of_key(key[0]);
  if (row < 0) return;
  slider_bank& b = slider_banks[row];
  // A second line for one key would count the first line's pictures under
  // the second's count; the first line keeps the row.
  if (b.key) {
    log_line("!slider! bank key %c given twice, line ignored: %s", b.key, line);
    return;
  }
  char name[LINE_SIZE];
  text_field_nth(line, name, 1, ' ', 0, sizeof name);
  // The test leaves room for the terminator. Without it the snprintf below would cut the name, and
  // the bank would look in a different folder.
  if (strlen(name) >= sizeof b.name) {
    log_line("!slider! bank folder name too long: %s", name);
    return;
  }
  if (!name_is_plain(name)) {
    log_line("!slider! bank folder refused: %s", name);
    return;
  }
  // Stored in upper case ('q', 113, becomes 'Q', 81), the form the panel's key grid compares with.
  // It is set after the refusals above, so a refused line leaves the row open to a later one.
  b.key = static_cast<char>(key[0] >= 'a' && key[0] <= 'z' ? key[0] - 32 : key[0]);
  snprintf(b.name, sizeof b.name, "%s", name);
  b.still_ms.store(text_field_nth_int(line, 2, ' '), std::memory_order_relaxed);
  b.cross_ms.store(text_field_nth_int(line, 3, ' '), std::memory_order_relaxed);
  char flag[LINE_SIZE];
  text_field_nth(line, flag, 4, ' ', 0, sizeof flag);
  b.random.store(!strcmp(flag, "rand") ? 1 : 0, std::memory_order_relaxed);
  // A bank whose list adds nothing keeps its key and name but has_pictures stays 0, so no
  // thumbnail is sought for it.
  b.count = slider_bank_list_load(b.name, row);
  if (b.count) b.has_pictures = 1;
}

// Writing the thumbnail must never replace a user's file: whatever lies at
// the path is replaced only when it reads as a TGA.
bool thumb_may_write(const char* disk) {
  struct stat st;
  if (lstat(disk, &st) != 0) return true;  // nothing there yet
  // lstat describes a link itself and not its target, so a symbolic link is refused here along
  // with folders and devices.
  if (!S_ISREG(st.st_mode)) return false;
  picture old = {};
  const bool is_tga = tga_read(disk, &old) == 0;
  picture_free(&old);
  free(old.palette_planes);
  free(old.palette_rgb);
  return is_tga;
}

// Scales a picture to 36x27 for the bank and tries to store it on disk. The thumb is in memory
// before any disk step, so a path or write that fails still leaves the panel something to show.
void thumb_make(slider_bank& b, const char* picture_path) {
  picture pic = {};
  if (data_read_picture(picture_path, &pic, -1, -1) != 0) {
    log_line("SLIDER PIC %s CORRUPTED ? can't create thumbnail..", picture_path);
    return;
  }
  // The scaler reads the pixels as 32-bit words, so type 1 is converted first and whatever is not
  // type 2 afterwards is rejected.
  if (pic.type == 1) picture_to32(&pic);
  if (!pic.pixels || pic.type != 2) {
    picture_free(&pic);
    log_line("SLIDER PIC %s CORRUPTED ? can't create thumbnail..", picture_path);
    return;
  }
  picture_thumb36x27(reinterpret_cast<const uint32_t*>(pic.pixels), pic.width, pic.height, &b.thumb, 0);
  picture_free(&pic);
  if (!b.thumb.pixels) return;
  char disk[512];
  if (!data_disk_path(disk, sizeof disk, b.thumb_path, 1)) return;
  if (!thumb_may_write(disk)) {
    log_line("!slider! %s is not a thumbnail, left alone", b.thumb_path);
    return;
  }
  // Pictures read from the pack have no folder on disk yet.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(disk).parent_path(), ec);
  tga_write(b.thumb_path, b.thumb.pixels, 36, 27, 2, 1);
}

// Gives a row its thumbnail, named after the row's first picture. Changing which picture comes
// first in a list therefore changes the cache file looked for.
void bank_thumb(int row) {
  slider_bank& b = slider_banks[row];
  const slider_picture* first = nullptr;
  for (int32_t i = 0; i < slider_picture_count && !first; ++i)
    if (slider_pictures[i].bank == row) first = &slider_pictures[i];
  if (!first) return;
  if (!slider_thumb_path(b.thumb_path, sizeof b.thumb_path, first->path)) {
    log_line("!slider! thumbnail path too long for %s", first->path);
    return;
  }
  char disk[512];
  if (data_disk_path(disk, sizeof disk, b.thumb_path, 1)) {
    picture t = {};
    if (tga_read(disk, &t) == 0) {
      // On a match b.thumb takes over the pixels, so t must not be freed. A TGA of another size or
      // type is freed, and thumb_make then makes a new one, which may replace it.
      if (t.width == 36 && t.height == 27 && t.type == 2) {
        b.thumb = t;
        return;
      }
      picture_free(&t);
    }
  }
  thumb_make(b, first->path);
}

}  // namespace

bool slider_thumb_path(char* out, size_t cap, const char* picture_path) {
  if (cap == 0) return false;
  out[0] = 0;
  const char* last = picture_path;
  for (const char* p = picture_path; *p; ++p)
    if (*p == '\\' || *p == '/') last = p + 1;
  // The dot is sought in the last component only, so one in a folder name is not taken for an
  // extension: "slider\a.b\pic.png" keeps its first 14 characters.
  const char* dot = strrchr(last, '.');
  const size_t keep = dot ? static_cast<size_t>(dot - picture_path) : strlen(picture_path);
  static const char suffix[] = "_t.tga";
  // The suffix size of 7 includes the terminator, so those 14 characters need a buffer of at least
  // 21.
  if (keep + sizeof suffix > cap) return false;
  memcpy(out, picture_path, keep);
  memcpy(out + keep, suffix, sizeof suffix);
  return true;
}

// Appends to the shared picture table and returns how many entries it added. The table is not
// cleared here; slider_banks_load does that once for all banks.
int slider_bank_list_load(const char* folder, int row) {
  char list[SLIDER_PATH_SIZE + 16];
  snprintf(list, sizeof list, "slider\\%s\\list.txt", folder);
  list_text text(list);
  if (!text.bytes) return 0;
  int added = 0;
  char line[LINE_SIZE];
  // The room test comes first, so a full table ends the reading before another entry is touched.
  while (slider_picture_count < SLIDER_PICTURE_MAX && text.next(line, sizeof line)) {
    if (is_comment(line)) continue;
    // An empty line ends a picture list, and names below it are not read.
    if (!line[0]) break;
    // This entry lies just past the counted ones. A refused name leaves its path there uncounted,
    // and the next name overwrites it.
    slider_picture& e = slider_pictures[slider_picture_count];
    const int n = snprintf(e.path, sizeof e.path, "slider\\%s\\%s", folder, line);
    // A cut path would name another file.
    if (n < 0 || static_cast<size_t>(n) >= sizeof e.path) {
      log_line("!slider! picture path too long: slider\\%s\\%s", folder, line);
      continue;
    }
    if (!name_is_plain(line)) {
      log_line("!slider! picture name refused: %s", e.path);
      continue;
    }
    if (!data_open_raw(e.path)) {
      log_line("!slider! file %s doesn't exist!", e.path);
      continue;
    }
    e.bank = static_cast<uint8_t>(row);
    // Each slot starts with the playing order equal to the table order: entry 12 gets 12 in every
    // slot.
    for (int s = 0; s < SLOT_COUNT; ++s) e.order[s] = slider_picture_count;
    ++slider_picture_count;
    ++added;
  }
  return added;
}

void slider_bank_thumbs_load() {
  for (int row = 0; row < SLIDER_BANK_COUNT; ++row)
    if (slider_banks[row].has_pictures) bank_thumb(row);
}

void slider_banks_load() {
  // Must be zero before the bank lines are read, as each list appends from this count.
  slider_picture_count = 0;
  for (auto& b : slider_banks) bank_reset(b);
  list_text text("slider\\list.txt");
  if (!text.bytes) {
    log_line("!slider! can't open slider\\list.txt file");
    return;
  }
  char line[LINE_SIZE];
  while (text.next(line, sizeof line)) {
    if (is_comment(line)) continue;
    bank_line(line);
  }
  if (gfxlib_gui_shown) slider_bank_thumbs_load();
}
