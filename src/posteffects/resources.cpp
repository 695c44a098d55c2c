// The effects' start-up resources: per-slot buffers, the lens and twirl
// tables, the FONT effect's fonts, OFFSET's maps, the row offsets, the
// kernels' own tables and the list of pictures the panels offer. Made once
// by command 0 on the engine thread before any chain renders; a failed
// allocation is logged by the allocator and the start-up goes on, leaving
// the effects that need the missing block to pass their frames through.
// OFFSET's full-strength tables and the 3D SPHERE tables are built here
// too, so that no frame makes or fills a table.
#include "posteffects/pfx_resources.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/gui_shared.h"
#include "core/config_store.h"
#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/parallel_load.h"
#include "core/table_files.h"
#include "picture/image_cache.h"
#include "picture/resample.h"
#include "draw/warps.h"
#include "posteffects/autochange.h"
#include "posteffects/kernels/kernels.h"
#include "posteffects/kernels/mosaic.h"
#include "posteffects/kernels/zoom_lanczos.h"
#include "posteffects/pfx_hooks.h"
#include "posteffects/posteffects.h"

uint8_t grey_sum_table[768];
int32_t* pfx_row_offsets = nullptr;
int32_t picture_choice_list[PICTURE_CHOICE_MAX];
int32_t picture_choice_count = 0;
char pfx_font_names[PFX_MOSAIC_FONT_MAX][9];
int32_t* pfx_offset_full_tables[PFX_OFFSET_PAIR_MAX];
picture pfx_offset_previews[PFX_OFFSET_PAIR_MAX];
int32_t pfx_lens_built_level[4];
int32_t pfx_twirl_built_level[4];

namespace {

const char FONT_FOLDER[] = "vexaline\\posteffects\\font\\";
const char OFFSET_FOLDER[] = "vexaline\\posteffects\\offset\\";
// The factors the tables are built with at start-up, and the level that
// counts as built for them.
constexpr float START_LENS_STRENGTH = 0.25f;   // k = 1
constexpr float START_TWIRL_STRENGTH = 0.5f;   // a = 2
constexpr int32_t START_LEVEL = 64;

std::mutex missing_lock;
std::set<std::string> missing_logged;

// The stages are spaced so the loader thread gets to draw the splash.
void pause_stage() { usleep(1000); }

int32_t pixel_bytes() { return frame_width * frame_height * 4; }

void slot_buffers_alloc() {
  const int32_t frame = frame_buffer_bytes();  // the layer's shape: one spare row
  const int32_t table = pixel_bytes();
  for (int s = 0; s < PFX_CHAIN_COUNT; ++s) {
    pfx_slot_buffers& b = pfx_buffers[s];
    alloc_zeroed(&b.hold_frame, frame);
    alloc_zeroed(&pfx_zoom_maps[s], table);
    alloc_zeroed(&b.feedback_frame, frame);
    alloc_zeroed(&b.merge_frame, frame);
    alloc_zeroed(&b.emboss_light_map, 512 * 512);
    alloc_zeroed(&b.gapper_frames_pair[0], frame);
    alloc_zeroed(&b.gapper_frames_pair[1], frame);
    alloc_zeroed(&b.offset_table, table);
  }
  pfx_buffers_fresh();
}

void lens_twirl_tables_alloc() {
  const int32_t bytes = LENS_PIXELS * 4;
  for (int s = 0; s < PFX_CHAIN_COUNT; ++s) {
    alloc_zeroed(&pfx_twirl_maps[s], bytes);
    alloc_zeroed(&pfx_lens_maps[s], bytes);
    pfx_lens_built_level[s] = START_LEVEL;
    pfx_twirl_built_level[s] = START_LEVEL;
  }
  // Every slot starts with the same tables: built once, copied. The two
  // builds are cut into bands of rows, built on a few threads.
  int first = -1;
  for (int s = 0; s < PFX_CHAIN_COUNT; ++s) {
    if (!pfx_twirl_maps[s] || !pfx_lens_maps[s]) continue;
    if (first < 0) {
      constexpr int BANDS = 16;
      constexpr int32_t BAND_ROWS = (LENS_SIDE + BANDS - 1) / BANDS;
      parallel_load(2 * BANDS, parallel_load_workers(2 * BANDS), [s](int i) {
        const int32_t y0 = (i % BANDS) * BAND_ROWS;
        if (i < BANDS)
          twirl_map_build(s, LENS_SIDE, LENS_SIDE, START_TWIRL_STRENGTH, y0, y0 + BAND_ROWS);
        else
          lens_map_build(s, LENS_SIDE, LENS_SIDE, START_LENS_STRENGTH, y0, y0 + BAND_ROWS);
      });
      first = s;
      continue;
    }
    memcpy(pfx_twirl_maps[s], pfx_twirl_maps[first], size_t(bytes));
    memcpy(pfx_lens_maps[s], pfx_lens_maps[first], size_t(bytes));
  }
}

// Opens the list.txt table of a resource folder; false when it cannot be read.
bool list_open(confman_table* table, const char* name, const char* folder, uint32_t max_rows) {
  *table = {};
  table->name = name;
  table->folder = folder;
  table->file = "list.txt";
  table->max_rows = max_rows;
  return confman_open(table) != 0;
}

void fonts_load() {
  char file[261] = "";
  char size[257] = "";
  confman_column cols[] = {
      {CONFMAN_FILE, "file", file, 0, 0, sizeof file},
      {CONFMAN_TEXT, "size", size, 0, 0, sizeof size},
      {CONFMAN_END, nullptr, nullptr, 0, 0, 0},
  };
  confman_table table;
  if (!list_open(&table, "POSTEFFECTS-FONT", FONT_FOLDER, PFX_MOSAIC_FONT_MAX)) return;
  while (pfx_font_count < PFX_MOSAIC_FONT_MAX && confman_load(&table, cols)) {
    int32_t w = 0, h = 0;
    if (!pfx_font_size_word(size, &w, &h)) continue;
    char name[600];
    snprintf(name, sizeof name, "%s%s", FONT_FOLDER, file);
    uint8_t* bytes = nullptr;
    int32_t n = data_read_pack_or_disk(name, &bytes);
    if (n >= 0 && pfx_font_adopt(pfx_font_count, bytes, n, w, h, file)) pfx_font_count++;
    free(bytes);
  }
  confman_close(&table);
}

// Reads one of a map's pictures at the frame size; false, logged, when it
// cannot be read or is not an 8-bit picture of exactly that size.
bool offset_picture_read(const char* file, picture* pic) {
  char name[600];
  snprintf(name, sizeof name, "%s%s", OFFSET_FOLDER, file);
  if (data_read_picture(name, pic, frame_width, frame_height) != 0 || !pic->pixels || pic->type != 1 ||
      pic->width != frame_width || pic->height != frame_height) {
    log_line("WARNING (posteffects) >> offset map %s is not an 8-bit picture of the frame size", name);
    picture_free(pic);
    return false;
  }
  return true;
}

// The 32 x 24 picture the panels show for a pair; out is left without
// pixels when it cannot be allocated.
void offset_preview_make(const picture& px, const picture& py, picture* out) {
  if (!px.pixels || !py.pixels) return;
  if (!picture_alloc8(out, 32, 24)) return;
  // The sample points of the standard sizes all lie inside; a smaller frame
  // takes its nearest edge pixel.
  auto at = [](const picture& p, int32_t c, int32_t r) -> int32_t {
    c = c < p.width ? c : p.width - 1;
    r = r < p.height ? r : p.height - 1;
    return p.pixels[size_t(r) * size_t(p.width) + size_t(c)];
  };
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      int32_t u = (31 * at(px, 20 * x, 20 * y) / 255 + 31 * at(px, 20 * x + 10, 20 * y + 10) / 255) / 2;
      int32_t v = (23 * at(py, 20 * x, 20 * y) / 255 + 23 * at(py, 20 * x + 10, 20 * y + 10) / 255) / 2;
      int32_t a = u % 16;
      if (a >= 8) a = 15 - a;
      int32_t b = v >= 12 ? 23 - v : v;
      out->pixels[y * 32 + x] = uint8_t(128 * a / 7 + 127 * b / 11);
    }
}

// One row of the offset list on its way to becoming a map: what its list
// line logged, its two pictures and its preview.
struct offset_row {
  char file1[261];
  char file2[261];
  std::vector<std::string> list_lines;
  picture pair[2];
  picture preview;
  bool ok;
};

// Both pictures are checked before the preview is made, so a bad row costs
// nothing; the second is not read when the first fails.
void offset_row_load(offset_row& row) {
  log_held_add(row.list_lines);
  if (!offset_picture_read(row.file1, &row.pair[0])) return;
  if (!offset_picture_read(row.file2, &row.pair[1])) {
    picture_free(&row.pair[0]);
    return;
  }
  offset_preview_make(row.pair[0], row.pair[1], &row.preview);
  row.ok = true;
}

// Every map's full-strength table, made in map order, then built in bands
// of rows on a few threads (some 8 MB and 2 million smoothed look-ups each
// at 1920x1080). A table that cannot be made leaves its map's full strength
// passing the layer through.
void offset_full_tables_build() {
  const int32_t maps = pfx_offset_map_count;
  for (int32_t m = 0; m < maps; m++) alloc_zeroed(&pfx_offset_full_tables[m], pixel_bytes());
  constexpr int BANDS = 8;
  const int32_t band_rows = (frame_height + BANDS - 1) / BANDS;
  const int items = maps * BANDS;
  parallel_load(items, parallel_load_workers(items), [band_rows](int i) {
    const int32_t m = i / BANDS, y0 = (i % BANDS) * band_rows;
    offset_map_build(m, pfx_offset_full_tables[m], 255, 1, y0, y0 + band_rows);
  });
}

void offset_maps_load() {
  char file1[261] = "";
  char file2[261] = "";
  confman_column cols[] = {
      {CONFMAN_FILE, "file1", file1, 0, 0, sizeof file1},
      {CONFMAN_FILE, "file2", file2, 0, 0, sizeof file2},
      {CONFMAN_END, nullptr, nullptr, 0, 0, 0},
  };
  confman_table table;
  if (!list_open(&table, "POSTEFFECTS-OFFSET", OFFSET_FOLDER, PFX_OFFSET_PAIR_MAX)) return;
  // The list is read first, what each line logged held with its row; the
  // rows' pictures are then read on a few threads and the rows taken in
  // list order, so the maps and the log come out as on one thread. The list
  // holds no more rows than there are maps.
  std::vector<offset_row> rows;
  std::vector<std::string> list_lines;
  for (;;) {
    std::vector<std::string>* outer = log_hold(&list_lines);
    const bool got = confman_load(&table, cols) != 0;
    log_hold(outer);
    if (!got) break;
    offset_row& row = rows.emplace_back();
    snprintf(row.file1, sizeof row.file1, "%s", file1);
    snprintf(row.file2, sizeof row.file2, "%s", file2);
    row.list_lines.swap(list_lines);
  }
  confman_close(&table);
  const int count = static_cast<int>(rows.size());
  const int run =
      parallel_load_until_stop(count, parallel_load_workers(count), [&rows](int i) { offset_row_load(rows[i]); });
  for (int i = 0; i < run; i++) {
    offset_row& row = rows[i];
    if (!row.ok || pfx_offset_map_count >= PFX_OFFSET_PAIR_MAX) {
      picture_free(&row.pair[0]);
      picture_free(&row.pair[1]);
      picture_free(&row.preview);
      continue;
    }
    const int32_t m = pfx_offset_map_count;
    picture_free(&pfx_offset_pictures[m][0]);
    picture_free(&pfx_offset_pictures[m][1]);
    picture_free(&pfx_offset_previews[m]);
    pfx_offset_pictures[m][0] = row.pair[0];
    pfx_offset_pictures[m][1] = row.pair[1];
    pfx_offset_previews[m] = row.preview;
    pfx_offset_map_count++;
  }
  // Lines the list logged after its last row; a stop leaves them out with
  // the rows not begun.
  if (run == count) log_held_add(list_lines);
  offset_full_tables_build();
}

void row_offsets_fill() {
  free(pfx_row_offsets);
  pfx_row_offsets = nullptr;
  if (!alloc_zeroed(&pfx_row_offsets, frame_height * 4)) return;
  for (int32_t y = 0; y < frame_height; ++y) pfx_row_offsets[y] = y * frame_width * 4;
}

template <typename T>
void release(T*& p) {
  free(p);
  p = nullptr;
}

}  // namespace

bool pfx_font_size_word(const char* word, int32_t* w, int32_t* h) {
  static const struct {
    const char* word;
    int32_t w, h;
  } sizes[] = {{"8x8", 8, 8}, {"16x16", 16, 16}, {"8x16", 8, 16}};
  for (const auto& s : sizes)
    if (strcmp(word, s.word) == 0) {
      *w = s.w;
      *h = s.h;
      return true;
    }
  return false;
}

bool pfx_font_adopt(int32_t index, const uint8_t* bytes, int32_t size, int32_t w, int32_t h, const char* file) {
  if (index < 0 || index >= PFX_MOSAIC_FONT_MAX || !bytes || w < 8 || h < 1) return false;
  const int32_t glyph_bytes = (w / 8) * h;
  const int32_t count = size / glyph_bytes;
  if (count < 1) return false;  // less than one glyph: nothing to draw with
  pfx_mosaic_font& font = pfx_mosaic_fonts[index];
  release(font.glyphs);
  if (!alloc_zeroed(&font.glyphs, count * glyph_bytes)) return false;
  memcpy(font.glyphs, bytes, size_t(count) * size_t(glyph_bytes));
  font_brightness_table(index, count, w, h);
  char* name = pfx_font_names[index];
  size_t n = 0;
  while (file && file[n] && file[n] != '.' && n < 8) {
    name[n] = file[n];
    ++n;
  }
  name[n] = 0;
  return true;
}

void pfx_offset_preview_build(int32_t m) {
  if (m < 0 || m >= PFX_OFFSET_PAIR_MAX) return;
  offset_preview_make(pfx_offset_pictures[m][0], pfx_offset_pictures[m][1], &pfx_offset_previews[m]);
}

const int32_t* pfx_offset_full_table(int32_t m) {
  if (m < 0 || m >= PFX_OFFSET_PAIR_MAX || m >= pfx_offset_map_count) return nullptr;
  return pfx_offset_full_tables[m];
}

bool pfx_missing(const void* p, const char* what) {
  if (p) return false;
  std::lock_guard<std::mutex> hold(missing_lock);
  if (missing_logged.insert(what).second)
    log_line("WARNING (posteffects) >> %s was not allocated: the effect leaves the frame as it is", what);
  return true;
}

void pfx_init_once() {
  pfx_resources_free();
  slot_buffers_alloc();
  pause_stage();
  for (int i = 0; i < 768; ++i) grey_sum_table[i] = uint8_t(i / 3);
  lens_twirl_tables_alloc();
  pause_stage();
  fonts_load();
  log_line(". posteffects: %d fonts", pfx_font_count);
  pause_stage();
  row_offsets_fill();
  emboss_light_load();
  difference_table_init();
  pfx_kernel_buffers_init();
  div_tables_init();
  pause_stage();
  mosaic_weights_init();
  vectorize_alloc(1000, 0, 0, frame_width - 1, frame_height - 1);
  bilinear_weights_init();
  pause_stage();
  offset_maps_load();
  log_line(". posteffects: %d offset maps", pfx_offset_map_count);
  pause_stage();
  picture_choice_list_rebuild();
  for (int s = 0; s < PFX_CHAIN_COUNT; ++s) autochange_reset(s);
  if (ini_has("posteffects_gens_all")) posteffects_gens_all = 1;
}

void picture_choice_list_rebuild() {
  picture_choice_count = 0;
  int count = img_cache_count();
  for (int i = 0; i < count && picture_choice_count < PICTURE_CHOICE_MAX; ++i)
    picture_choice_list[picture_choice_count++] = i;
  // The OVERLAY picture number follows the list while the panels are up.
  if (gui_shown && pfx_hooks.panel_limits_update) pfx_hooks.panel_limits_update();
}

void pfx_resources_free() {
  for (int s = 0; s < PFX_CHAIN_COUNT; ++s) {
    pfx_slot_buffers& b = pfx_buffers[s];
    release(b.hold_frame);
    release(b.feedback_frame);
    release(b.merge_frame);
    release(b.emboss_light_map);
    release(b.gapper_frames_pair[0]);
    release(b.gapper_frames_pair[1]);
    release(b.offset_table);
    release(pfx_zoom_maps[s]);
    release(pfx_twirl_maps[s]);
    release(pfx_lens_maps[s]);
  }
  pfx_buffers_fresh();
  for (int i = 0; i < PFX_MOSAIC_FONT_MAX; ++i) {
    release(pfx_mosaic_fonts[i].glyphs);
    pfx_mosaic_fonts[i] = {};
    pfx_font_names[i][0] = 0;
  }
  pfx_font_count = 0;
  for (int m = 0; m < PFX_OFFSET_PAIR_MAX; ++m) {
    picture_free(&pfx_offset_pictures[m][0]);
    picture_free(&pfx_offset_pictures[m][1]);
    picture_free(&pfx_offset_previews[m]);
    release(pfx_offset_full_tables[m]);
  }
  pfx_offset_map_count = 0;
  release(pfx_row_offsets);
  pfx_kernel_buffers_free();
  vectorize_free();
  zoom_lanczos_free();
}
