/*
 * Keeps the table of pictures that the picblur slots choose from and lends their pixels to the
 * slots. Entries come from list files with nested banks, from single load lines and from announced
 * pictures; each is filled in just past the end of the table and becomes visible when the count is
 * raised. On-demand entries hold only type and size until a slot takes them, and their pixels go
 * again with the last release. Selecting releases the old entry first and marks the slot for a
 * rebuild. The per-slot scaled pictures are enlarged here whenever an entry needs more room.
 */
#include "sources/picture/picblur_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config_store.h"
#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/data_text.h"
#include "core/log.h"
#include "core/program_state.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "picture/gif_codec.h"
#include "picture/image_cache.h"
#include "sources/picture/picblur_source.h"

picblur_file picblur_files[PICBLUR_FILE_MAX];
std::atomic<int32_t> picblur_file_count{0};
uint8_t picblur_full_logged = 0;

namespace {

constexpr const char* OWNER = "picblur";
constexpr int LINE_SIZE = 255;   // 254 characters a line
constexpr int DEPTH_MAX = 8;     // banks inside banks
// Counts the bank reads currently running inside each other, so a bank that names itself stops at
// DEPTH_MAX.
int list_depth = 0;

// Visits the parameters of the slots that currently run this source and have a buffer; without a
// source row it does nothing.
void walk_host_slots(void (*fn)(picblur_params* b, void* arg), void* arg) {
  const int row = source_row_find(OWNER);
  if (row < 0) return;
  for (int s = 0; s < SLOT_COUNT; ++s)
    if (source_slots[s].source == row && source_slots[s].buffer)
      fn(reinterpret_cast<picblur_params*>(source_slots[s].buffer), arg);
}

// A name from a list or a load line stays inside the data root.
bool name_safe(const char* name) {
  // Any ".." refuses the name, even inside a word such as "a..b".
  return !strstr(name, "..") && !data_name_is_absolute(name) && name[0] != '\\';
}

// Copies text into a fixed field; false (field untouched) when it does not fit,
// since a cut path names another file.
bool fits(char* field, size_t cap, const char* text) {
  // The terminator needs a place too: a field of 8 takes 7 characters.
  if (strlen(text) >= cap) return false;
  memcpy(field, text, strlen(text) + 1);
  return true;
}

// The next free entry, all zero; null when the list is full.
picblur_file* entry_new() {
  // The count is not raised here. A caller that gives up simply returns, and the next call clears
  // and reuses the same entry.
  const int32_t n = picblur_file_count.load(std::memory_order_relaxed);
  if (n >= PICBLUR_FILE_MAX) return nullptr;
  picblur_file& e = picblur_files[n];
  // Fields are reset one by one because the entry contains a mutex and an atomic, which cannot be
  // assigned as part of a whole struct.
  e.browse = e.animated = e.group = e.on_demand = 0;
  e.picture = {};
  e.gif = nullptr;
  e.frames = nullptr;
  e.frame_count = 0;
  e.key = 0;
  e.name[0] = e.path[0] = e.title[0] = e.folder[0] = 0;
  e.browse_index = 0;
  e.refs.store(0, std::memory_order_relaxed);
  e.cached = nullptr;
  e.owns_pixels = 0;
  return &e;
}

// The release comes last, so a reader that loads the count with acquire never sees a half-filled
// entry.
void entry_commit(picblur_file& e) {
  picblur_scaled_fit(e);
  picblur_file_count.fetch_add(1, std::memory_order_release);
}

// Makes 'a' into 'A' to match the key codes that the input compares with; an empty text gives 0.
char key_of(const char* text) { return static_cast<char>(text[0] >= 'a' && text[0] <= 'z' ? text[0] - 32 : text[0]); }

// A GIF read from the disk file under dat/: its screen size, on demand.
bool gif_entry(picblur_file& e, const char* name) {
  char disk[512];
  if (!data_disk_path(disk, sizeof disk, name, 1)) return false;
  gif_file* gif = gif_decode(disk);
  if (!gif || !gif->screen || gif->screen->width < 1 || gif->screen->height < 1) {
    gif_file_free(gif);
    return false;
  }
  // The entry takes over the decoded GIF, which picblur_take later turns into frames. Until this
  // point the entry is unchanged, so a failure leaves nothing to undo.
  e.gif = gif;
  e.picture.type = 2;
  e.picture.width = gif->screen->width;
  e.picture.height = gif->screen->height;
  e.animated = 1;
  e.on_demand = 1;
  return true;
}

// Whichever way this returns, picture_line commits the entry, so a refused or empty folder still
// keeps its key and place in the table.
void browse_line(const char* line, picblur_file& e, const char* dir) {
  char folder[LINE_SIZE];
  text_field_nth(line, folder, 2, ' ', 0, sizeof folder);
  e.browse = 1;
  char full[LINE_SIZE + 160];
  if (dir[0])
    snprintf(full, sizeof full, "pictures\\%s\\%s", dir, folder);
  else
    snprintf(full, sizeof full, "pictures\\%s", folder);
  if (!name_safe(folder) || !fits(e.folder, sizeof e.folder, full)) {
    log_line("picblur: browse folder refused: %s", folder);
    return;
  }
  char pattern[PICBLUR_FOLDER_SIZE + 8];
  snprintf(pattern, sizeof pattern, "%s\\*.jpg", e.folder);
  if (file_count(pattern, 0) < 1) return;
  const char* first = file_nth(pattern, 0, 0, nullptr);
  if (!first) return;
  char path[PICBLUR_FOLDER_SIZE + 260];
  snprintf(path, sizeof path, "%s\\%s", e.folder, first);
  // The cache record gets its own allocation because e.cached points to it until
  // picblur_list_clear frees it.
  auto* pic = static_cast<::picture*>(calloc(1, sizeof(::picture)));
  if (!pic) return;
  if (data_read_picture(path, pic, -1, -1) != 0) {
    free(pic->pixels);
    free(pic);
    return;
  }
  img_cache_add(pic, path, OWNER);
  e.cached = pic;
  // A shallow copy: the entry and the record share one pixel buffer, which
  // picblur_entry_free_pixels has to recognise.
  e.picture = *pic;
}

// Turns one list line, a key and a name, into an entry. Every refusal returns before entry_commit,
// so the table does not grow.
void picture_line(const char* line, const char* prefix, int noload, const char* dir) {
  picblur_file* e = entry_new();
  if (!e) return;
  e->key = key_of(line);
  char second[LINE_SIZE];
  text_field_nth(line, second, 1, ' ', 0, sizeof second);
  if (!strcmp(second, "<browse>")) {
    browse_line(line, *e, dir);
    entry_commit(*e);
    return;
  }
  char path[LINE_SIZE * 2 + 160];
  if (dir[0])
    snprintf(path, sizeof path, "pictures\\%s\\%s%s", dir, prefix, second);
  else
    snprintf(path, sizeof path, "pictures\\%s%s", prefix, second);
  if (!name_safe(second)) {
    log_line("picblur: picture name refused: %s", second);
    return;
  }
  if (!fits(e->name, sizeof e->name, second) || !fits(e->path, sizeof e->path, path)) {
    log_line("picblur: picture path too long: %s", path);
    return;
  }
  if (strstr(e->path, ".gif")) {
    if (!gif_entry(*e, e->path)) return;
  } else if (noload) {
    // With noload only the type and size are read now, and the first take loads the pixels.
    if (data_read_picture_info(e->path, &e->picture) != 0) return;
    e->picture.pixels = nullptr;
    e->on_demand = 1;
  } else {
    if (data_read_picture(e->path, &e->picture, -1, -1) != 0) {
      picture_free(&e->picture);
      return;
    }
    // These pixels are loaded for good and not counted by refs; the flag tells picblur_list_clear
    // to free them.
    e->owns_pixels = 1;
    img_cache_add(&e->picture, e->path, OWNER);
  }
  entry_commit(*e);
}

void bank_line(const char* line) {
  char group[LINE_SIZE], folder[LINE_SIZE], flag[LINE_SIZE];
  text_field2(line, group, sizeof group);
  text_field3(line, folder, sizeof folder);
  text_field4(line, flag, sizeof flag);
  if (!name_safe(folder) || strlen(folder) > PICBLUR_NAME_SIZE) {
    log_line("picblur: bank folder refused: %s", folder);
    return;
  }
  if (list_depth >= DEPTH_MAX) {
    log_line("picblur: banks nested too deep at %s", folder);
    return;
  }
  // The folder replaces the outer bank's prefix and is not added to it: bank "b" named inside bank
  // "a" is looked up beside "a", not under it.
  char prefix[LINE_SIZE + 2];
  snprintf(prefix, sizeof prefix, "%s\\", folder);
  ++list_depth;
  // Only the low 8 bits of the group are kept, so 258 becomes group 2.
  picblur_list_read(prefix, static_cast<uint8_t>(text_atoi(group) & 0xFF), !strcmp(flag, "noload"));
  --list_depth;
}

}  // namespace

picblur_slot_walk picblur_slots_walk = walk_host_slots;

void picblur_entry_free_pixels(picblur_file& e) {
  if (e.frames) {
    // Needs the frame_count that belongs to these frames; null places in the array are skipped.
    for (int32_t i = 0; i < e.frame_count; ++i)
      if (e.frames[i]) {
        free(e.frames[i]->pixels);
        free(e.frames[i]);
      }
    free(e.frames);
    e.frames = nullptr;
  }
  // A browse folder's first picture is the cache's record: never freed here.
  const bool shared = e.cached && e.picture.pixels && e.cached->pixels == e.picture.pixels;
  if (!shared) {
    free(e.picture.pixels);
    free(e.picture.palette_planes);
    free(e.picture.palette_rgb);
  }
  // Type, width and height stay, so an on-demand entry can still be measured and loaded again.
  e.picture.pixels = nullptr;
  e.picture.palette_planes = e.picture.palette_rgb = nullptr;
}

void picblur_list_clear() {
  const int32_t n = picblur_file_count.load(std::memory_order_relaxed);
  for (int32_t i = 0; i < n; ++i) {
    picblur_file& e = picblur_files[i];
    // Announced pictures belong to their announcer.
    if (e.on_demand || e.browse || e.owns_pixels) picblur_entry_free_pixels(e);
    // Comes after the entry's own pixels are dealt with, because the sharing test there compares
    // against the cached record.
    if (e.cached) {
      picture_free(e.cached);
      free(e.cached);
      e.cached = nullptr;
    }
    gif_file_free(e.gif);
    e.gif = nullptr;
    // For an announced picture this only forgets the pointers and frees nothing.
    e.picture = {};
  }
  picblur_file_count.store(0, std::memory_order_release);
  picblur_full_logged = 0;
}

// Reads one list file and adds its entries; bank lines call back into this function with their own
// prefix, group and noload flag.
void picblur_list_read(const char* prefix, uint8_t group, int noload) {
  const char* dir = ini_has("picblur_dir") ? ini_get("picblur_dir") : "";
  char list[LINE_SIZE * 2 + 64];
  if (dir[0])
    snprintf(list, sizeof list, "pictures\\%s\\%slist.txt", dir, prefix);
  else
    snprintf(list, sizeof list, "pictures\\%slist.txt", prefix);
  uint8_t* buffer = nullptr;
  int32_t length = data_read_pack_or_disk_max(list, &buffer, DATA_LIST_MAX);
  if (data_text_refused(&buffer, &length, list) || length < 0 || !buffer) {
    log_line("picblur access error: %s", list);
    return;
  }
  int32_t cursor = 0;
  char line[LINE_SIZE];
  // A stop of the program ends a long list between lines.
  while (picblur_file_count.load(std::memory_order_relaxed) < PICBLUR_FILE_MAX &&
         quit_state.load(std::memory_order_relaxed) != 2 &&
         read_line_mem(buffer, &length, &cursor, line, sizeof line, 1)) {
    if (!line[0] || line[0] == '#' || line[0] == ';') continue;
    char first[LINE_SIZE];
    text_field_first(line, first, sizeof first);
    if (!strcmp(first, "bank")) {
      bank_line(line);
      continue;
    }
    // picture_line reports nothing, so a grown count is the sign that entry number before was
    // added and may receive the group.
    const int32_t before = picblur_file_count.load(std::memory_order_relaxed);
    picture_line(line, prefix, noload, dir);
    if (picblur_file_count.load(std::memory_order_relaxed) > before)
      picblur_files[before].group = group;
  }
  free(buffer);
}

bool picblur_load_line(const char* value) {
  // Checked before entry_new, whose result is then used without a null test. The message appears
  // once until the list is cleared.
  if (picblur_file_count.load(std::memory_order_relaxed) >= PICBLUR_FILE_MAX) {
    if (!picblur_full_logged) log_line("Picblur: max files reached (%d)", PICBLUR_FILE_MAX);
    picblur_full_logged = 1;
    return false;
  }
  char first[LINE_SIZE], name[LINE_SIZE], field[LINE_SIZE];
  text_field_nth(value, first, 0, ' ', 0, sizeof first);
  text_field_nth(value, name, 1, ' ', 0, sizeof name);
  if (!name[0] || !name_safe(name)) {
    log_line("Picblur: load name refused: %s", name);
    return false;
  }
  picblur_file* e = entry_new();
  e->key = key_of(first);
  if (!fits(e->name, sizeof e->name, name)) {
    log_line("Picblur: load name too long: %s", name);
    return false;
  }
  // Fields after the name are read until an empty one. "name=sky" sets the title to "sky", and a
  // later one replaces it; a title that is too long is cut, unlike a path.
  for (int n = 2;; ++n) {
    text_field_nth(value, field, n, ' ', 0, sizeof field);
    if (!field[0]) break;
    if (const char* t = strstr(field, "name=")) snprintf(e->title, sizeof e->title, "%s", t + 5);
  }
  if (strstr(name, ".gif")) {
    if (!gif_entry(*e, name)) return false;
  } else {
    // The name is used as given, without the "pictures\" folder that list lines get.
    if (data_read_picture(name, &e->picture, -1, -1) != 0) {
      picture_free(&e->picture);
      return false;
    }
    e->owns_pixels = 1;
    img_cache_add(&e->picture, name, OWNER);
  }
  entry_commit(*e);
  return true;
}

bool picblur_add_announced(const ::picture* pic) {
  if (!pic) return false;
  picblur_file* e = entry_new();
  if (!e) return false;
  // Shares the announcer's pixels; owns_pixels stays 0, so clearing the list leaves them alone.
  e->picture = *pic;
  entry_commit(*e);
  return true;
}

bool picblur_select(picblur_params* b, int32_t index, bool force) {
  // While a rebuild is waiting, further selections are refused unless forced, so the slot does not
  // move on before its last choice has been handled.
  if (b->rebuild && !force) return false;
  // Must happen before file_index changes, since the release finds the entry through it.
  picblur_release(b);
  b->file_index = index;
  const bool anim = index >= 0 && index < picblur_file_count.load(std::memory_order_acquire) &&
                    picblur_files[index].animated;
  b->is_anim = anim ? 1 : 0;
  if (anim) {
    b->gif_pos = 0.0f;
    b->gif_frame = 0;
  }
  b->rebuild = 1;
  b->load_failed = 0;
  b->holds_ref = 0;
  return true;
}

// Makes sure the entry's pixels or frames are loaded and counts this slot as a holder. file_index
// must be a valid entry, as it is not checked here.
bool picblur_take(picblur_params* b) {
  picblur_file& e = picblur_files[b->file_index];
  if (!e.on_demand || b->holds_ref) return true;
  // A failed load is not tried again on every call; a new selection or a browse step clears the
  // flag.
  if (b->load_failed) return false;
  // Two slots taking the same entry must not both load it: the second waits and then finds the
  // count above 0.
  std::lock_guard<std::mutex> hold(e.lock);
  if (e.refs.load(std::memory_order_acquire) == 0) {
    if (e.animated) {
      if (!e.frames) {
        int n = 0;
        e.frames = gif_to_pictures(&n, e.gif);
        e.frame_count = n;
        if (n < 1) {
          picblur_entry_free_pixels(e);
          b->load_failed = 1;
          return false;
        }
      }
    } else if (!e.picture.pixels) {
      ::picture fresh = {};
      if (data_read_picture(e.path, &fresh, -1, -1) != 0) {
        picture_free(&fresh);
        log_line("picblur: load error %s", e.path);
        b->load_failed = 1;
        return false;
      }
      // The file is read into a separate record first, so a failed read leaves the entry's type
      // and size as they were.
      e.picture = fresh;
    }
  }
  e.refs.fetch_add(1, std::memory_order_acq_rel);
  b->holds_ref = 1;
  return true;
}

void picblur_release(picblur_params* b) {
  const int32_t n = picblur_file_count.load(std::memory_order_acquire);
  // The range check skips entries that a cleared or shorter list no longer has; the slot's own
  // flag is reset in any case.
  if (b->holds_ref && b->file_index >= 0 && b->file_index < n) {
    picblur_file& e = picblur_files[b->file_index];
    if (e.on_demand) {
      std::lock_guard<std::mutex> hold(e.lock);
      // fetch_sub returns the count before the subtraction, so 1 means this was the last holder.
      // The lock keeps a new take from slipping in before the pixels are freed.
      if (e.refs.fetch_sub(1, std::memory_order_acq_rel) == 1) picblur_entry_free_pixels(e);
    }
  }
  b->holds_ref = 0;
}

void picblur_scaled_fit(const picblur_file& e) {
  if (e.animated || e.picture.width < 1 || e.picture.height < 1) return;
  const int64_t fw = frame_width, fh = frame_height, w = e.picture.width, h = e.picture.height;
  int64_t need_w = w, need_h = h;
  // A picture smaller than the frame on either side needs room to be scaled up to the frame's
  // width, and at least the frame's height. For 640 x 480 in a frame of 1280 x 720, the height is
  // 480 x 1280 / 640 = 960, so 1280 x 960 is needed.
  if (w < fw || h < fh) {
    need_w = need_w > fw ? need_w : fw;
    const int64_t hs = h * fw / w;
    need_h = need_h > hs ? need_h : hs;
    need_h = need_h > fh ? need_h : fh;
  }
  for (int s = 0; s < SLOT_COUNT; ++s) {
    picture& p = picblur_scaled[s];
    if (p.pixels && p.width >= need_w && p.height >= need_h) continue;
    // Pictures only grow: each side keeps the larger of its present and its needed length, so
    // entries of different shapes do not undo each other.
    const int64_t nw = p.width > need_w ? p.width : need_w, nh = p.height > need_h ? p.height : need_h;
    picture_free(&p);
    p = {};
    if (nw > INT32_MAX / 4 || nh > INT32_MAX / 4 || !picture_alloc32(&p, static_cast<int32_t>(nw), static_cast<int32_t>(nh)))
      p = {};
    // The new buffer no longer holds the scaled picture, so the slot must not be taken as up to
    // date for any file.
    picblur_scaled_file[s] = -1;  // the copy is gone
  }
}

void picblur_scaled_alloc() {
  for (int s = 0; s < SLOT_COUNT; ++s) {
    picture_free(&picblur_scaled[s]);
    picblur_scaled[s] = {};
    // Starts every slot at a small size; the loop over the entries then enlarges it to what the
    // list needs.
    picture_alloc32(&picblur_scaled[s], 32, 32);
    picblur_scaled_file[s] = -1;
  }
  const int32_t n = picblur_file_count.load(std::memory_order_acquire);
  for (int32_t i = 0; i < n; ++i) picblur_scaled_fit(picblur_files[i]);
}
