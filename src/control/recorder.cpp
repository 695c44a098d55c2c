#include "control/recorder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/clock_state.h"
#include "core/data_files.h"
#include "core/engine_settings.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/memory.h"
#include "picture/avi_writer.h"
#include "picture/tga.h"

uint8_t record_failed = 0;

namespace {

bool recording_open = false;

void folder_make(const std::string& folder) {
  char path[1024];
  if (data_disk_path(path, sizeof path, folder.c_str(), 0)) mkdir(path, 0700);
}

// "vexa-<time>.<ext>" inside folder (made when missing), a separator added.
std::string stamped_name(std::string folder, const char* ext) {
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  if (!folder.empty()) folder_make(folder);
  char stamp[32];
  timestamp_text(stamp);
  return (folder.empty() ? std::string() : folder + "\\") + "vexa-" + stamp + "." + ext;
}

// Back to live time: the clock goes on from where the fixed steps left it.
void recording_end() {
  recording_open = false;
  record_mode = 0;
  engine_clock_rebase();
}

void recording_fail(const char* what) {
  log_line("ERROR (record) >> %s %s: recording stopped", what, avi_write_name());
  // The frames before the failure are kept when the file can be finished;
  // a file that cannot be finished goes.
  if (recording_open && !avi_write_index()) avi_write_discard();
  record_failed = 1;
  recording_end();
}

bool recording_start() {
  record_failed = 0;
  record_frame_count = 0;
  std::string name = stamped_name(engine_settings.avi_folder[0] ? engine_settings.avi_folder : "avi", "avi");
  if (!avi_write_open(name.c_str(), frame_width, frame_height, clock_video_fps())) {
    log_line("ERROR (record) >> can't create %s: recording stopped", name.c_str());
    record_failed = 1;
    recording_end();
    return false;
  }
  recording_open = true;
  log_line("> RECORD < %s", avi_write_name());
  return true;
}

// A snapshot that could not be written names the folder it was for, as it
// stands on the disk, and the reason (a read-only or full disk).
void snapshot_fail_log(const std::string& name, int error) {
  const size_t sep = name.find_last_of("\\/");
  const std::string folder = sep == std::string::npos ? std::string(".") : name.substr(0, sep);
  char path[1024], here[1024];
  std::string shown = data_disk_path(path, sizeof path, folder.c_str(), 0) ? path : folder.c_str();
  // A folder under the working folder is named in full: the performer looks
  // for it outside the program.
  if (shown[0] != '/' && getcwd(here, sizeof here)) shown = std::string(here) + "/" + shown;
  log_line("ERROR (snapshot) >> can't write into the snapshot folder %s: %s", shown.c_str(),
           error ? strerror(error) : "not written");
}

}  // namespace

const uint32_t* shown_frame() { return frame_out; }

int screen_snapshot_save(const uint32_t* frame) {
  if (!frame || frame_width <= 0 || frame_height <= 0) return 0;
  std::string asked = stamped_name(snap_dir[0] ? snap_dir : "snap", "tga");
  // The name is taken by creating the file, so the picture never lands on
  // someone's file; the writer then fills that new file.
  char name[1024];
  int fd = data_create_as(asked.c_str(), 0, 0, name, sizeof name);
  if (fd < 0) {
    snapshot_fail_log(asked, errno);
    return 0;
  }
  close(fd);
  errno = 0;
  if (tga_write(name, frame, frame_width, frame_height, 2, 0) != 0) {
    const int error = errno;
    data_remove_made(name);
    snapshot_fail_log(name, error);
    return 0;
  }
  log_line("> SNAPSHOT < %s", name);
  return 1;
}

void recording_request() {
  if (record_mode == 0) {
    record_frame_count = 0;
    record_mode = 1;
  }
}

void recording_step(const uint32_t* frame) {
  const uint8_t state = record_mode;
  if (state == 0) return;
  if (state == 2) {
    recording_close();
    return;
  }
  // Before the first frame is shown there is nothing to record yet.
  if (!frame) return;
  if (!recording_open && !recording_start()) return;
  if (!avi_write_frame(frame, static_cast<int64_t>(frame_width) * 4)) {
    recording_fail("can't write");
    return;
  }
  record_frame_count++;
}

void recording_close() {
  if (recording_open) {
    int frames = record_frame_count;
    if (avi_write_index()) {
      log_line("> RECORD < %d frames", frames);
    } else {
      recording_fail("can't finish");
      return;
    }
  }
  if (record_mode != 0 || recording_open) recording_end();
}
