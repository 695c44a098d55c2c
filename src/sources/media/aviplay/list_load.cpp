// Clip list loading: the list files, the list hash, and the thumbnails with
// their two caches (one file beside each clip, one cache picture per list).
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/config_store.h"
#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/data_text.h"
#include "core/engine_settings.h"
#include "core/log.h"
#include "core/program_state.h"
#include "core/text_fields.h"
#include "gui/gui_state.h"
#include "picture/scaling.h"
#include "picture/tga.h"
#include "sources/media/aviplay/avi_file.h"
#include "sources/media/aviplay/aviplay_clips.h"

namespace {

constexpr int LINE_CAP = 511;
constexpr int THUMB_BYTES = AVI_THUMB_W * AVI_THUMB_H * 4;

bool starts(const char* s, const char* prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

// Reads one list, a line at a time from next_line: every line hashed,
// comments and blocks dropped, wildcard lines expanded into one clip per
// matching file.
template <typename NextLine>
void list_read_lines(NextLine next_line) {
  char line[LINE_CAP];
  bool block = false;
  // A stop of the program ends a long list between lines.
  while (quit_state.load(std::memory_order_relaxed) != 2 && next_line(line)) {
    if (clip_count >= AVI_CLIPS_MAX) break;
    int32_t n = static_cast<int32_t>(strlen(line));
    if (n) avi_list_hash(&list_hash, line, n);
    if (!n || line[0] == '#' || line[0] == ';') continue;
    if (starts(line, "/*")) {
      block = true;
      continue;
    }
    if (starts(line, "*/")) {
      block = false;
      continue;
    }
    if (block) continue;
    char word[LINE_CAP];
    text_field_nth(line, word, 2, ' ', 1, sizeof word);
    if (!strchr(word, '*')) {
      aviplay_list_line(line, nullptr, bank_keys);
      continue;
    }
    const bool absolute = strchr(word, ':') != nullptr;
    std::string pattern = absolute ? word : std::string("aviplay\\") + word;
    const int count = file_count(pattern.c_str(), absolute);
    for (int i = 0; i < count && clip_count < AVI_CLIPS_MAX; ++i) {
      int is_dir = 0;
      const char* name = file_nth(pattern.c_str(), i, absolute, &is_dir);
      if (!name || is_dir || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
      std::string match = name;  // file_nth's buffer is overwritten by the next call
      aviplay_list_line(line, match.c_str(), bank_keys);
    }
  }
}

void list_read(int fd) {
  if (fd < 0) return;
  list_read_lines([fd](char* line) { return read_line_fd(fd, line, LINE_CAP, 1); });
}

// The list path named by a configuration key: "aviplay\" + value, or empty
// for "<none>".
std::string list_path(const char* key, const char* absent) {
  if (!ini_has(key)) return absent;
  const char* v = ini_get(key);
  if (strcmp(v, "<none>") == 0) return "";
  return std::string("aviplay\\") + v;
}

// Reads a list file by its data name; false when it cannot be read. The
// pack keeps its entries compressed, so a packed list is read whole through
// the pack reader (a descriptor into the pack would give its stored bytes).
bool read_list_file(const std::string& path) {
  uint8_t* text = nullptr;
  int32_t size = data_read_pack_or_disk_max(path.c_str(), &text, DATA_LIST_MAX);
  if (data_text_refused(&text, &size, path.c_str()) || size < 0 || !text) {
    free(text);
    return false;
  }
  int32_t cursor = 0;
  list_read_lines([&](char* line) { return read_line_mem(text, &size, &cursor, line, LINE_CAP, 1); });
  free(text);
  return true;
}

// The header row of a cache picture: hash and clip count in blue bytes.
uint32_t sheet_word(const picture& sheet, int first, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(sheet.pixels[(first + i) * 4]) << (8 * i);
  return v;
}

// Whether the control GUI is shown: the engine's set-up decides it from the
// displays and the windowed GUI before the sources start, while gui_shown
// is only set once the GUI screen opens after them (with it alone a show
// would never get thumbnails).
bool gui_will_show() { return gui_shown || engine_settings.gui_on_display || engine_settings.gui_windowed; }

// Writes a clip's new thumbnail beside it, unless a picture of another kind
// already holds that name (a user's file is never replaced).
void thumb_file_write(avi_clip* c) {
  char disk[512];
  if (!data_disk_path(disk, sizeof disk, c->thumb_file, 0)) return;
  if (access(disk, F_OK) == 0) {
    picture head{};
    if (tga_read_header(c->thumb_file, &head) != 0 || head.width != AVI_THUMB_W || head.height != AVI_THUMB_H) {
      log_line("aviplay: %s is not a thumbnail, kept as it is", c->thumb_file);
      return;
    }
  }
  tga_write(c->thumb_file, c->thumb.pixels, AVI_THUMB_W, AVI_THUMB_H, 2, 0);
}

// The thumbnail of one clip: its own file when it holds a 36 x 27 picture,
// else the clip's middle frame (written beside the clip). False when the
// clip could not be read for want of the media libraries.
bool thumb_make(avi_clip* c) {
  picture_free(&c->thumb);
  if (c->thumb_file[0] && tga_read(c->thumb_file, &c->thumb) == 0) {
    if (c->thumb.type == 2 && c->thumb.width == AVI_THUMB_W && c->thumb.height == AVI_THUMB_H) return true;
    picture_free(&c->thumb);
  }
  avi_reader reader{};
  const int opened = avi_open(c->file, &reader);
  if (!reader.is_open) {
    if (avi_unreadable(opened, c->file)) return false;
    log_line("AVI %s CORRUPTED ? can't create thumbnail..", c->file);
    return true;
  }
  {
    std::lock_guard<std::mutex> hold(clip_lock);
    const uint32_t* px = avi_frame_fetch(&reader, reader.length / 2);
    if (px) picture_thumb36x27(px, reader.width, reader.height, &c->thumb, 1);
  }
  if (c->thumb.pixels) {
    thumb_file_write(c);
  } else {
    log_line("AVI %s CORRUPTED ? can't create thumbnail..", c->file);
  }
  avi_close(&reader);
  return true;
}

}  // namespace

void avi_list_hash(uint32_t* hash, const char* bytes, int32_t length) {
  uint32_t h = *hash;
  for (int32_t i = 0; i < length; ++i) {
    uint32_t s = ((h << 8) | static_cast<uint8_t>(bytes[i])) ^ (h >> 24);
    h = static_cast<uint32_t>(static_cast<int32_t>(s) >> 1) ^ (s << 1);
  }
  *hash = h;
}

void aviplay_hd_list_read(int fd) { list_read(fd); }

void thumbcache_save(const char* list_path_name) {
  picture sheet{};
  const int32_t n = clip_count;
  if (!picture_alloc32(&sheet, AVI_THUMB_W, 1 + AVI_THUMB_H * n)) return;
  for (int i = 0; i < 4; ++i) sheet.pixels[i * 4] = static_cast<uint8_t>(list_hash >> (8 * i));
  for (int i = 0; i < 2; ++i) sheet.pixels[(4 + i) * 4] = static_cast<uint8_t>(static_cast<uint32_t>(n) >> (8 * i));
  for (int i = 0; i < n; ++i) {
    const picture& t = clips[i].thumb;
    if (t.pixels && t.type == 2 && t.width == AVI_THUMB_W && t.height == AVI_THUMB_H)
      memcpy(sheet.pixels + static_cast<size_t>(AVI_THUMB_W * 4) * (1 + AVI_THUMB_H * i), t.pixels, THUMB_BYTES);
  }
  std::string name = std::string(list_path_name) + ".thumbcache";
  data_delete(name.c_str());
  tga_write(name.c_str(), sheet.pixels, sheet.width, sheet.height, 2, 1);
  picture_free(&sheet);
  log_line("aviplay: thumb cache saving");
}

void aviplay_list_load() {
  avi_init();
  clip_count = 0;
  list_hash = 0;
  into_bank = -1;
  std::fill(std::begin(bank_counts), std::end(bank_counts), 0);

  std::string hd = list_path("aviplay_hd_list", "");
  if (!hd.empty()) {
    log_line("AVIPLAY loading HD list %s", hd.c_str());
    if (!read_list_file(hd)) log_line("AVIPLAY_HD_LIST file %s NOT found!", hd.c_str());
  }
  std::string main_list = list_path("aviplay_list", "aviplay\\list.txt");
  if (!main_list.empty() && !read_list_file(main_list)) log_line("AVIPLAY_LIST file %s NOT found!", main_list.c_str());

  if (!gui_will_show()) return;
  const std::string& named = main_list.empty() ? hd : main_list;
  if (named.empty()) return;
  const std::string cache = named + ".thumbcache";

  // Trust test: a readable cache 36 wide whose rows match its own count.
  picture sheet{};
  uint32_t stored = 0;
  int32_t cached = 0;
  const std::string on_disk = std::string("dat\\") + cache;
  if (data_open_raw(cache.c_str()) && tga_read(on_disk.c_str(), &sheet) == 0 && sheet.type == 2 &&
      sheet.width == AVI_THUMB_W && sheet.height > 0) {
    cached = static_cast<int32_t>(sheet_word(sheet, 4, 2));
    if ((sheet.height - 1) / AVI_THUMB_H == cached) stored = sheet_word(sheet, 0, 4);
  }
  if (stored == list_hash) {
    log_line("aviplay: thumb cache loading");
    // Clips past the cache's own count keep no thumbnail.
    for (int32_t i = 0; i < clip_count && i < cached && sheet.pixels; ++i) {
      if (!picture_alloc32(&clips[i].thumb, AVI_THUMB_W, AVI_THUMB_H)) break;
      memcpy(clips[i].thumb.pixels, sheet.pixels + static_cast<size_t>(AVI_THUMB_W * 4) * (1 + AVI_THUMB_H * i),
             THUMB_BYTES);
    }
    picture_free(&sheet);
    return;
  }
  picture_free(&sheet);
  bool read_all = true;
  for (int32_t i = 0; i < clip_count; ++i) read_all = thumb_make(&clips[i]) && read_all;
  // Thumbnails left empty only because the libraries were missing would be
  // trusted by every later start, the libraries back or not: no cache then.
  if (read_all) thumbcache_save(named.c_str());
}
