// The geoplay list: arbitrary bytes as geoplay/list.txt under a private dat/
// folder (no pack), with one small line video that any line may name; the
// source starts, and slot 0 is ticked, stepped through every file and drawn.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/data_pack.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/source_host.h"
#include "picture/colour_tables.h"
#include "sources/media/geoplay/geoplay.h"

namespace {
char folder[] = "/tmp/vexaline-fuzz-geoplay-XXXXXX";
int home_fd = -1;
// Backing store for coltab, which holds a raw pointer into it, so the vector must not be resized
// after prepare().
std::vector<uint8_t> table(384 * 256);

void write_all(const std::string& path, const void* bytes, size_t n) {
  // Mode "wb" truncates, so a list shorter than the previous input's leaves no old tail behind. A
  // failed open returns silently.
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  fwrite(bytes, 1, n, f);
  fclose(f);
}

void leave_folder() {
  if (fchdir(home_fd) != 0) return;
  std::string base(folder);
  // rmdir removes only empty folders, hence the files first, then the folders from the inside out.
  unlink((base + "/dat/geoplay/list.txt").c_str());
  unlink((base + "/dat/geoplay/a.vec").c_str());
  rmdir((base + "/dat/geoplay").c_str());
  rmdir((base + "/dat").c_str());
  rmdir(folder);
}

bool prepare() {
  home_fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home_fd < 0 || !mkdtemp(folder)) return false;
  atexit(leave_folder);
  std::string base(folder);
  mkdir((base + "/dat").c_str(), 0700);
  mkdir((base + "/dat/geoplay").c_str(), 0700);
  frame_width = 64;
  frame_height = 36;
  // Sized for the frame end and the grid, which are put here back to back; each earlier record is
  // copied into vec before rec is reused.
  uint8_t rec[VEC_FRAME_END_SIZE + VEC_GRID_SIZE];
  std::vector<uint8_t> vec;
  const uint8_t rgb[3] = {200, 100, 50};
  size_t n = vec_put_segment(rec, 0, 0, 60, 30, rgb, 255, 64, 36);
  vec.insert(vec.end(), rec, rec + n);
  n = vec_put_point(rec, 10, 30, 64, 36);
  vec.insert(vec.end(), rec, rec + n);
  n = vec_put_frame_end(rec);
  n += vec_put_grid(rec + n, nullptr);
  vec.insert(vec.end(), rec, rec + n);
  write_all(base + "/dat/geoplay/a.vec", vec.data(), vec.size());
  log_set_stderr(false);
  log_stopped = 1;
  coltab_default_rows(table.data());
  coltab = table.data();
  datapack_close();
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = prepare();
  if (!ready || chdir(folder) != 0) return 0;
  write_all("dat/geoplay/list.txt", data, size);
  source_ctx ctx{};
  geoplay_dispatch(cmd_startup, &ctx);
  if (!ctx.failed) {
    geoplay_params block{};
    source_ctx d{};
    geoplay_dispatch(cmd_defaults, &d);
    block = geoplay_static;
    block.disp_type = 1;
    // One row more than the 64 x 36 frame set in prepare().
    std::vector<uint32_t> frame(64 * 37);
    uint32_t* target = frame.data();
    // Runs one pass more than there are files, because file_index is set at the end of a pass.
    // With 3 files, pass 0 uses the default index and passes 1 to 3 use 0, 1 and 2. With no files
    // one pass still runs, and the divisor 1 avoids a modulo by zero.
    for (int32_t i = 0; i <= geoplay_file_count; ++i) {
      source_ctx c{};
      c.slot_buffer = &block;
      c.elapsed = 60;
      geoplay_dispatch(cmd_tick, &c);
      c.frame = &target;
      geoplay_dispatch(cmd_render, &c);
      c.line = "vid,1000";
      geoplay_dispatch(cmd_load, &c);
      block.file_index = i % (geoplay_file_count ? geoplay_file_count : 1);
    }
  }
  geoplay_reset();
  if (fchdir(home_fd) != 0) return 0;
  return 0;
}
