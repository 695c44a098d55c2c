#include "control/recorder.h"

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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

// The folder a data name lies in ("." for none), and where that folder lies
// on disk in `disk` (empty when it cannot be told).
std::string folder_of(const std::string& name, char* disk, size_t cap) {
  const size_t sep = name.find_last_of("\\/");
  std::string folder = sep == std::string::npos ? std::string(".") : name.substr(0, sep);
  if (!data_disk_path(disk, cap, folder.c_str(), 0)) disk[0] = 0;
  return folder;
}

// The name the recording asked for: each later file of a long recording asks
// for it again and gets the next free numbered name beside the first.
std::string asked_name;
// Where the recording's folder lies on disk, for the room left there.
char folder_path[1024] = "";

int64_t room_on_disk(const char* path) {
  struct statvfs st;
  if (statvfs(path, &st) != 0) return -1;
  return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

recorder_room_fn room_probe = room_on_disk;

// Kept free beyond the frame and the index: the file system's partly used
// blocks and its own bookkeeping take some room too.
constexpr int64_t room_slack = 64 * 1024;

// "vexa-<time>.<ext>" inside folder (made when missing), a separator added;
// *folder_error gets what data_folder_make said (a file that then cannot be
// created in it fails for that reason, not for the missing folder).
std::string stamped_name(std::string folder, const char* ext, int* folder_error = nullptr) {
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  const int made = data_folder_make(folder.c_str());
  if (folder_error) *folder_error = made;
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

// The room left in the folder, -1 when it cannot be told (the writes then
// tell by failing).
int64_t room_left() { return folder_path[0] ? room_probe(folder_path) : -1; }

// The largest file this process may write (a file-size limit, ulimit -f),
// read as each file of the recording opens; -1 when there is none. A write
// past it would fail part-way (the limit's signal is ignored), so the file
// ends before it, its index included, as on a full disk.
int64_t file_size_cap = -1;

int64_t file_size_cap_now() {
  struct rlimit rl;
  if (getrlimit(RLIMIT_FSIZE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur > INT64_MAX) return -1;
  return static_cast<int64_t>(rl.rlim_cur);
}

bool room_for_next_frame(int64_t* room, bool* capped = nullptr) {
  if (capped) *capped = false;
  if (file_size_cap >= 0) {
    const int64_t left = file_size_cap - static_cast<int64_t>(avi_write_size());
    if (left < 0 || static_cast<uint64_t>(left) < avi_write_next_bytes()) {
      *room = left;
      if (capped) *capped = true;
      return false;
    }
  }
  *room = room_left();
  return *room < 0 || static_cast<uint64_t>(*room) >= avi_write_next_bytes() + room_slack;
}

// The disk cannot take more: the file keeps every frame written so far and
// the recording stops as on a stop, the log saying why.
void recording_out_of_room(const char* why) {
  std::string name = avi_write_name();
  int frames = avi_write_frames();
  if (!avi_write_index()) {
    recording_fail("can't finish");
    return;
  }
  log_line("> RECORD < %s ends with %d frames: %s; recording stopped after %d frames", name.c_str(), frames, why,
           record_frame_count);
  recording_end();
}

// Opens the next file of the recording. Nothing is recorded into a file
// that cannot take its first frame: it goes again.
enum class opened { yes, failed, no_room };
opened recording_open_file() {
  if (!avi_write_open(asked_name.c_str(), frame_width, frame_height, clock_video_fps())) return opened::failed;
  file_size_cap = file_size_cap_now();
  int64_t room = 0;
  if (!room_for_next_frame(&room)) {
    log_line("> RECORD < no room for a frame in %s (%lld bytes left)", avi_write_name(), static_cast<long long>(room));
    avi_write_discard();
    return opened::no_room;
  }
  recording_open = true;
  return opened::yes;
}

bool recording_start() {
  record_failed = 0;
  record_frame_count = 0;
  std::string folder = engine_settings.avi_folder[0] ? engine_settings.avi_folder : "avi";
  int folder_error = 0;
  asked_name = stamped_name(folder, "avi", &folder_error);
  const std::string made_in = folder_of(asked_name, folder_path, sizeof folder_path);
  // One line for one failure: the call that failed and its error. A folder
  // that cannot be made is the cause; the file is not tried in it.
  opened o = opened::failed;
  if (folder_error) {
    log_line("ERROR (record) >> can't make the folder %s: %s; recording stopped", made_in.c_str(),
             strerror(folder_error));
  } else {
    errno = 0;
    o = recording_open_file();
    if (o == opened::failed)
      log_line("ERROR (record) >> can't create %s: %s; recording stopped", asked_name.c_str(),
               errno ? strerror(errno) : "not written");
  }
  if (o != opened::yes) {
    record_failed = 1;
    recording_end();
    return false;
  }
  log_line("> RECORD < %s", avi_write_name());
  return true;
}

// Frames one file takes before the recording goes on in the next: the split
// time at the recording's frame rate, 0 for one file.
int64_t frames_per_file() {
  if (engine_settings.saveavi_nosplit || engine_settings.saveavi_split_seconds < 1) return 0;
  return static_cast<int64_t>(engine_settings.saveavi_split_seconds) * clock_video_fps();
}

// A full file (its size limit or its split time) is finished and the
// recording goes on in the next. False when the recording ended here.
bool recording_roll_over() {
  const int32_t in_file = avi_write_frames();
  const int64_t split = frames_per_file();
  const bool at_limit = avi_write_full();
  if (in_file == 0 || (!at_limit && (split == 0 || in_file < split))) return true;
  std::string name = avi_write_name();
  recording_open = false;
  if (!avi_write_index()) {
    recording_open = true;
    recording_fail("can't finish");
    return false;
  }
  errno = 0;
  opened o = recording_open_file();
  if (o == opened::failed) {
    log_line("ERROR (record) >> can't create the file after %s: %s; recording stopped", name.c_str(),
             errno ? strerror(errno) : "not written");
    record_failed = 1;
    recording_end();
    return false;
  }
  if (o == opened::no_room) {
    log_line("> RECORD < %s ends with %d frames: the disk is full; recording stopped after %d frames", name.c_str(),
             in_file, record_frame_count);
    recording_end();
    return false;
  }
  if (at_limit)
    log_line("> RECORD < %s holds %d frames, its size limit: going on in %s", name.c_str(), in_file, avi_write_name());
  else
    log_line("> RECORD < %s holds %d frames (%d seconds): going on in %s", name.c_str(), in_file,
             engine_settings.saveavi_split_seconds, avi_write_name());
  return true;
}

// A snapshot that could not be written names the folder it was for, as it
// stands on the disk, and the reason (a read-only or full disk).
void snapshot_fail_log(const std::string& name, int error) {
  char path[1024], here[1024];
  const std::string folder = folder_of(name, path, sizeof path);
  std::string shown = path[0] ? path : folder;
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
  int folder_error = 0;
  std::string asked = stamped_name(snap_dir[0] ? snap_dir : "snap", "tga", &folder_error);
  // The name is taken by creating the file, so the picture never lands on
  // someone's file; the writer then fills that new file.
  char name[1024];
  int fd = data_create_as(asked.c_str(), 0, 0, name, sizeof name);
  if (fd < 0) {
    snapshot_fail_log(asked, errno == ENOENT && folder_error ? folder_error : errno);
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
  if (!recording_roll_over()) return;
  int64_t room = 0;
  bool capped = false;
  if (!room_for_next_frame(&room, &capped)) {
    char why[96];
    if (capped)
      snprintf(why, sizeof why, "the file-size limit is reached (%lld bytes)", static_cast<long long>(file_size_cap));
    else
      snprintf(why, sizeof why, "the disk is full (%lld bytes left)", static_cast<long long>(room));
    recording_out_of_room(why);
    return;
  }
  if (!avi_write_frame(frame, static_cast<int64_t>(frame_width) * 4)) {
    // The writer cut the failed frame off again: what was written stays.
    const int err = avi_write_error();
    if (err == ENOSPC || err == EDQUOT || err == EFBIG) {
      char why[96];
      snprintf(why, sizeof why, "a frame did not fit (%s)", strerror(err));
      recording_out_of_room(why);
    } else {
      recording_fail("can't write");
    }
    return;
  }
  record_frame_count++;
}

void recorder_set_room_probe(recorder_room_fn probe) { room_probe = probe ? probe : room_on_disk; }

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
