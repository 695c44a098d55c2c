#include "core/frame_pool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/records.h"
#include "core/config_store.h"
#include "core/crand.h"
#include "core/data_files.h"
#include "core/clock_state.h"
#include "core/engine_settings.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/memory.h"

uint32_t* frame_pool[FRAME_POOL_SIZE];
uint32_t* fade_from_frame = nullptr;
uint32_t* fade_work_frame = nullptr;
frame_pool_hooks_t frame_pool_hooks;

bool script_path_inside(const char* name) {
  char path[1024];
  if (data_name_is_absolute(name) || !data_disk_path(path, sizeof path, name, 0)) {
    log_line("ERROR (script) >> %s is outside the data folder", name);
    return false;
  }
  return true;
}

namespace {

void replay_load() {
  const char* file = ini_get("replay");
  log_line("> REPLAY < %s", file);
  // The start-up check takes an absolute name as it stands, and the script
  // reader opens one so (as it does an inserted script's): the performer's
  // own file names it. A relative name still never climbs out of the data root.
  const bool readable = data_name_is_absolute(file) || script_path_inside(file);
  if (readable && frame_pool_hooks.records_load) frame_pool_hooks.records_load(file);
  int32_t t = clock_time_clamp(records_find_command("start"));
  engine_now = t;
  engine_time_exact = t;
  engine_time_base = t == -1 ? 0 : t;
  if (ini_has("restart")) {
    if (ini_has("restart_time")) {
      engine_time_base = clock_time_clamp(ini_get_int("restart_time"));
      record_event(engine_time_base, "restart", nullptr, 1);
      log_line(">> RESTART = %d", engine_time_base);
    } else {
      log_line("!! NO_RESTART_TIME !!");
    }
  }
  if (engine_time_base > 0) records_mark_done_until(engine_time_base - 1);
}

void recording_settings() {
  engine_settings_record& es = engine_settings;
  if (ini_has("avi_dir")) {
    snprintf(es.avi_folder, sizeof es.avi_folder - 1, "%s", ini_get("avi_dir"));
    size_t n = strlen(es.avi_folder);
    if (n == 0 || es.avi_folder[n - 1] != '\\') {
      es.avi_folder[n] = '\\';
      es.avi_folder[n + 1] = 0;
    }
  } else {
    snprintf(es.avi_folder, sizeof es.avi_folder, "avi\\");
  }
  if (es.avi_folder[0] && es.avi_folder[1] == ':' && es.avi_folder[2] == '\\')
    es.avi_drive = es.avi_folder[0];
  else
    es.avi_drive = es.working_folder[0];
  es.saveavi = ini_has("saveavi");
  es.saveavi_nosplit = ini_has("saveavi_nosplit");
  es.saveavi_pal = ini_has("saveavi_pal");
  es.saveavi_wide = ini_has("saveavi_16:9");
  int px = ini_has("saveavi_pal_x") ? ini_get_int_clamped("saveavi_pal_x", 0, 79) : 0;
  int py = ini_has("saveavi_pal_y") ? ini_get_int_clamped("saveavi_pal_y", 0, 95) : 0;
  es.pal_offset = px + 720 * py;
  if (es.pal_offset == 0) es.pal_offset = 34600;
  int w = frame_width, h = frame_height;
  es.capture_x = ini_has("saveavi_x") ? ini_get_int_clamped("saveavi_x", 0, w - 1) : 0;
  es.capture_y = ini_has("saveavi_y") ? ini_get_int_clamped("saveavi_y", 0, h - 1) : 0;
  es.capture_width = ini_has("saveavi_wid") ? ini_get_int_clamped("saveavi_wid", 1, w) : w;
  es.capture_height = ini_has("saveavi_hei") ? ini_get_int_clamped("saveavi_hei", 1, h) : h;
  if (es.capture_x + es.capture_width > w) es.capture_width = w - es.capture_x;
  if (es.capture_y + es.capture_height > h) es.capture_height = h - es.capture_y;
  bool whole = es.capture_x == 0 && es.capture_y == 0 && es.capture_width == w && es.capture_height == h;
  es.capture_offset = whole ? 0 : es.capture_x + w * es.capture_y;
}

}  // namespace

void frames_alloc() {
  csrand(static_cast<uint32_t>(system_ms()));
  int32_t size = frame_buffer_bytes();
  if (size < 0) {
    // Refused like a failed allocation: no frame, the start-up ends.
    log_line("ALLOC_MEM ERROR [size:%d]", size);
    error_flag = 1;
  }
  // The working and output frames are drawn every frame from the first on;
  // the rest (slot spares, the render store, the transition's and the blur's
  // frames) only by the effects and stores a show uses.
  for (int i = 0; i < FRAME_POOL_SIZE; ++i) {
    if (frame_pool[i] || size < 0) continue;
    if (i < 2)
      alloc_frame_zeroed(&frame_pool[i], size);
    else
      alloc_frame_reserved(&frame_pool[i], size);
  }
  if (ini_has("replay")) replay_load();
  recording_settings();
  frame_work = frame_pool[0];
  frame_out = frame_pool[1];
  for (int s = 0; s < SLOT_COUNT; ++s) slot_spare_frame[s] = frame_pool[2 + s];
  for (int s = 0; s < 4; ++s) slot_spare_frame2[s] = frame_pool[7 + s];
}

void frames_free() {
  for (auto& f : frame_pool) {
    free(f);
    f = nullptr;
  }
  frame_work = nullptr;
  frame_out = nullptr;
  // The transition keeps two pool frames of its own; a show started again
  // in this process takes them from the new pool.
  fade_from_frame = nullptr;
  fade_work_frame = nullptr;
  for (auto& s : slot_spare_frame) s = nullptr;
  for (auto& s : slot_spare_frame2) s = nullptr;
  slot_lazy_frames_free();
}
