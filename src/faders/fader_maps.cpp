// The fader set-up: fader maps from their list, layer buffers, the slots'
// level tables and the colour-key table.
#include "faders/fader_maps.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/config_store.h"
#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/data_text.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/parallel_load.h"
#include "core/text_fields.h"
#include "draw/frame_convert.h"
#include "draw/pixels.h"
#include "faders/layer_buffers.h"
#include "faders/level_tables.h"
#include "faders/mode_handlers.h"
#include "picture/jpeg.h"
#include "picture/scaling.h"
#include "picture/tga.h"

uint32_t* layer_buffers[LAYER_BUFFER_COUNT];
fader_map_entry fader_maps[FADER_MAP_MAX];
uint8_t* colorkey_table = nullptr;
int32_t fader_map_count = 0;

namespace {

constexpr char MAP_FOLDER[] = "vexaline\\fadermaps\\";

// The all-zero plane read for a map index beyond the loaded rows.
uint8_t* zero_plane = nullptr;
int64_t zero_plane_size = 0;

// A 32-bit picture (a JPEG map) becomes 8-bit grey by the luma rule.
bool picture_to_grey8(picture* pic) {
  if (pic->type == 1) return true;
  const int64_t n = static_cast<int64_t>(pic->width) * pic->height;
  uint8_t* grey = static_cast<uint8_t*>(malloc(n > 0 ? n : 1));
  if (!grey) return false;
  const uint32_t* px = reinterpret_cast<const uint32_t*>(pic->pixels);
  for (int64_t i = 0; i < n; i++) grey[i] = static_cast<uint8_t>(pixel_luma(px[i]));
  free(pic->pixels);
  pic->pixels = grey;
  pic->type = 1;
  return true;
}

// A map saved under dat/ (the painter's edits) before the pack's copy.
int read_map_picture(const char* name, picture* pic, int width, int height) {
  char path[512];
  char lower[256];
  if (data_name_lower(lower, sizeof lower, name) && data_disk_path(path, sizeof path, lower, 1) &&
      access(path, R_OK) == 0) {
    picture disk = {};
    const size_t n = strlen(path);
    const bool jpeg = n > 4 && (strcmp(path + n - 4, ".jpg") == 0 || strcmp(path + n - 5, ".jpeg") == 0);
    const bool ok = jpeg ? jpeg_decode_file(path, 0, &disk) == 1 : tga_read(path, 0, &disk) == 0;
    if (ok) {
      *pic = disk;
      return 0;
    }
    picture_free(&disk);
    log_line("FILEREAD ERROR: %s", path);
  }
  return data_read_picture(name, pic, width, height);
}

void row_free(fader_map_entry& row) {
  picture_free(&row.map);
  picture_free(&row.thumbnail);
  free(row.name);
  row = fader_map_entry{};
}

bool comment_or_empty(const char* line) { return !line[0] || line[0] == '#' || line[0] == ';'; }

// The blank row used when no list row could be made.
void add_fallback_row() {
  fader_map_entry& row = fader_maps[0];
  row_free(row);
  row.key = 'q';
  picture_alloc8(&row.map, frame_width, frame_height);
  row.name = strdup("missing-fader");
  fader_map_thumbnail(&row);
  fader_map_count = 1;
}

void make_zero_plane() {
  const int64_t size = static_cast<int64_t>(frame_width) * (frame_height + 1);
  if (zero_plane && zero_plane_size == size) {
    memset(zero_plane, 0, size);
    return;
  }
  free(zero_plane);
  zero_plane = nullptr;
  zero_plane_size = 0;
  if (alloc_zeroed(&zero_plane, static_cast<int32_t>(size))) zero_plane_size = size;
}

}  // namespace

const uint8_t* fader_map_plane(int32_t index) {
  if (index >= 0 && index < fader_map_count && fader_maps[index].map.pixels &&
      fader_maps[index].map.width == frame_width && fader_maps[index].map.height >= frame_height)
    return fader_maps[index].map.pixels;
  return zero_plane;
}

void fader_map_thumbnail(fader_map_entry* row) {
  if (!row->thumbnail.pixels && !picture_alloc8(&row->thumbnail, 32, 24)) return;
  if (row->map.pixels && row->map.width == frame_width && row->map.height >= frame_height)
    map8_sample32x24(row->map.pixels, row->thumbnail.pixels);
}

namespace {

// One list row on its way to becoming a fader map row.
struct pending_row {
  uint8_t key;
  char name[sizeof MAP_FOLDER + FADER_MAP_LINE];
  fader_map_entry row;
  bool ok;
};

// Reads a row's picture, makes it grey, fits it to the frame and takes its
// thumbnail; a row that fails at any step keeps nothing.
void pending_row_load(pending_row& p, fader_picture_reader reader) {
  fader_map_entry& row = p.row;
  if (reader(p.name, &row.map, frame_width, frame_height) != 0 || !row.map.pixels) {
    row_free(row);
    return;
  }
  if (!picture_to_grey8(&row.map)) {
    log_line("ALLOC_MEM ERROR (fader map) %s", p.name);
    row_free(row);
    return;
  }
  picture_fit_frame(&row.map);
  if (row.map.width != frame_width || row.map.height < frame_height) {
    row_free(row);
    return;
  }
  row.key = static_cast<uint8_t>(toupper(p.key));
  row.name = strdup(p.name);
  fader_map_thumbnail(&row);
  p.ok = true;
}

}  // namespace

int fader_maps_load_list(const uint8_t* text, int32_t size, fader_picture_reader reader, int workers) {
  if (!reader) reader = read_map_picture;
  int32_t length = size, cursor = 0;
  char line[FADER_MAP_LINE];
  // The lines are read in rounds of as many rows as are still free, so no
  // picture is read that the rows one after another would not have read:
  // each line gives at most one row.
  bool more = true;
  while (more && fader_map_count < FADER_MAP_MAX) {
    const size_t room = static_cast<size_t>(FADER_MAP_MAX - fader_map_count);
    std::vector<pending_row> round;
    while (round.size() < room && (more = read_line_mem(text, &length, &cursor, line, sizeof line, 1))) {
      if (comment_or_empty(line)) continue;
      char key[FADER_MAP_LINE], file[FADER_MAP_LINE];
      text_field_nth(line, key, 0, ' ', 1, sizeof key);
      text_field_nth(line, file, 1, ' ', 1, sizeof file);
      pending_row& p = round.emplace_back();
      p.key = static_cast<unsigned char>(key[0]);
      snprintf(p.name, sizeof p.name, "%s%s", MAP_FOLDER, file);
    }
    if (round.empty()) break;
    const int count = static_cast<int>(round.size());
    const int threads = workers > 0 ? std::min(workers, PARALLEL_LOAD_MAX) : parallel_load_workers(count);
    const int run = parallel_load_until_stop(count, threads, [&](int i) { pending_row_load(round[i], reader); });
    for (int i = 0; i < run; i++) {
      fader_map_entry& slot = fader_maps[fader_map_count];
      row_free(slot);
      if (!round[i].ok) continue;
      slot = round[i].row;
      fader_map_count++;
    }
    // A stop ends the load: the rows not begun are left out.
    if (run < count) break;
  }
  return fader_map_count;
}

void fader_maps_free() {
  for (auto& row : fader_maps) row_free(row);
  fader_map_count = 0;
}

void faders_init() {
  log_line("> faders < init");
  mode_inputs_reset();
  fader_maps_free();
  make_zero_plane();

  char list[300];
  const char* custom = ini_has("fader_list") ? ini_get("fader_list") : nullptr;
  snprintf(list, sizeof list, "%s%s", MAP_FOLDER, custom ? custom : "list.txt");
  uint8_t* text = nullptr;
  int32_t size = -1;
  char path[512];
  char lower[300];
  // An edited list under dat/ before the pack's copy; a list saved as UTF-16
  // is one that cannot be read.
  if (data_name_lower(lower, sizeof lower, list) && data_disk_path(path, sizeof path, lower, 1) &&
      access(path, R_OK) == 0) {
    size = data_read_file(path, &text, 1);
    data_text_refused(&text, &size, list);
  }
  if (size < 0) {
    size = data_read_file(list, &text, 0);
    data_text_refused(&text, &size, list);
  }
  if (size < 0) {
    log_line("faders: load error");
    // Read as before, but only the blank row is used: nothing may keep it.
    picture mask = {};
    data_read_picture("vexaline\\motionblur\\mask.tga", &mask, -1, -1);
    picture_free(&mask);
  } else {
    fader_maps_load_list(text, size, nullptr, 0);
  }
  free(text);
  // The mixer indexes row 0 from its start on: a list that gave no row gets
  // the blank row too.
  if (fader_map_count == 0) add_fallback_row();

  const int32_t frame_bytes = frame_width * (frame_height + 1) * 4;
  // A slot the show leaves empty never draws its layers.
  for (auto& b : layer_buffers) {
    free(b);
    b = nullptr;
    alloc_frame_reserved(&b, frame_bytes);
  }
  for (int set = 0; set < 4; set++) level_tables_build(set, 0);
  free(colorkey_table);
  colorkey_table = nullptr;
  alloc_zeroed(&colorkey_table, COLORKEY_ENTRIES);
}
