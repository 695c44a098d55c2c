// Clip lists: the input is split at its first 0xFE byte (and the rest at the
// next one) into list text, parameter lines and thumbnail-cache bytes. The
// list is loaded with the cache under a private dat/ folder (no pack), then
// every parameter line is applied to one slot and the slot is ticked.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/config_store.h"
#include "core/data_pack.h"
#include "engine/engine_clock.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/source_host.h"
#include "gui/gui_state.h"
#include "sources/media/aviplay/avi_file.h"
#include "sources/media/aviplay/aviplay_clips.h"

namespace {
// A writable array, since mkdtemp replaces the X characters in place; leave_folder() later removes
// the path it then holds.
char folder[] = "/tmp/vexaline-fuzz-cliplists-XXXXXX";
int home_fd = -1;

void write_all(const std::string& path, const void* bytes, size_t n) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  fwrite(bytes, 1, n, f);
  fclose(f);
}

// Runs at exit. It returns to the starting directory before deleting the private one, and the
// error_code overload reports a failed removal without throwing.
void leave_folder() {
  if (home_fd < 0 || fchdir(home_fd) != 0) return;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

// The setup runs once and its result is kept: after a failure every later input is skipped. On
// success the relative dat/ paths resolve inside the private folder.
bool enter_folder() {
  static bool ready = [] {
    log_set_stderr(false);
    log_stopped = 1;
    home_fd = open(".", O_RDONLY | O_DIRECTORY);
    if (!mkdtemp(folder) || chdir(folder) != 0) return false;
    mkdir("dat", 0700);
    mkdir("dat/aviplay", 0700);
    write_all("dat/aviplay/a.avi", "RIFF", 4);
    write_all("dat/aviplay/b.avi", "RIFF", 4);
    atexit(leave_folder);
    datapack_close();
    frame_width = 64;
    frame_height = 48;
    ini_add_line("aviplay_list=fuzz.txt");
    return true;
  }();
  return ready;
}

void free_table() {
  // Walks the whole table, however many clips the list filled.
  for (int i = 0; i < AVI_CLIPS_MAX; ++i) {
    aviplay_clip_buffers_free(&clips[i]);
    picture_free(&clips[i].thumb);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!enter_folder()) return 0;
  const uint8_t* end = data + size;
  // For the bytes A B FE C FE D the list is "AB", the lines are "C" and the cache is "D". Without
  // a separator everything is list text and the other two parts are empty.
  const uint8_t* cut1 = static_cast<const uint8_t*>(memchr(data, 0xFE, size));
  const uint8_t* list_end = cut1 ? cut1 : end;
  const uint8_t* lines = cut1 ? cut1 + 1 : end;
  const uint8_t* cut2 = static_cast<const uint8_t*>(memchr(lines, 0xFE, static_cast<size_t>(end - lines)));
  const uint8_t* lines_end = cut2 ? cut2 : end;
  const uint8_t* cache = cut2 ? cut2 + 1 : end;
  // Both files are truncated and rewritten even when their part is empty, so nothing of the
  // previous input remains when the list is loaded.
  write_all("dat/aviplay/fuzz.txt", data, static_cast<size_t>(list_end - data));
  write_all("dat/aviplay/fuzz.txt.thumbcache", cache, static_cast<size_t>(end - cache));
  gui_shown = 1;
  aviplay_list_load();

  aviplay_params slot{};
  slot.clip = -1;
  slot.reader_clip = -1;
  slot.fps_scale_seen = -1;
  slot.group_period = 100;
  source_ctx ctx{};
  ctx.slot = 0;
  ctx.slot_buffer = &slot;
  ctx.elapsed = 40;
  std::string text(reinterpret_cast<const char*>(lines), static_cast<size_t>(lines_end - lines));
  size_t at = 0;
  // The test includes at == size, where substr still gives an empty string: empty text applies one
  // empty line, and "a\n" applies "a" and then an empty one.
  while (at <= text.size()) {
    size_t nl = text.find('\n', at);
    std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    aviplay_load_line(&ctx, &slot, line.c_str());
    // The clock moves by the same 40 as ctx.elapsed for each line, whether or not the slot is
    // ticked.
    engine_now += 40;
    if (slot.clip != -1) aviplay_tick(&ctx, &slot);
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  // The slot gives up its clip and reader before free_table() frees the buffers in the shared
  // table.
  aviplay_clip_release(&slot);
  avi_close(&slot.reader);
  free_table();
  return 0;
}
