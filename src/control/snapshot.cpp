#include "control/snapshot.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "control/launcher.h"
#include "control/launchpad.h"
#include "core/config_store.h"
#include "control/control_hooks.h"
#include "control/recorder.h"
#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/engine_settings.h"
#include "core/file_write.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/source_host.h"
#include "core/mixer_state.h"
#include "core/text_fields.h"
#include "picture/picture.h"
#include "picture/resample.h"
#include "picture/tga.h"

char state_snapshot_name[256] = "";
uint8_t screen_snapshot_failed = 0;
uint32_t screen_snapshot_failures = 0;

namespace {

int snapshot_file = -1;
bool snapshot_ok = true;
// An update replaces its slot through a temporary beside it, renamed over the
// slot once whole: a link there is replaced rather than written through, and
// a save cut off leaves the slot as it was.
file_out snapshot_out;
std::string snapshot_prefix;
const char* const slot_words[4] = {"down", "up", "right", "master"};

void raw_write(const std::string& text) {
  if (snapshot_file < 0) return;
  if (write(snapshot_file, text.data(), text.size()) != static_cast<ssize_t>(text.size())) snapshot_ok = false;
}

void line_write(const char* line) { raw_write(std::string(line) + "\r\n"); }

void state_line_write(const char* line) { raw_write(snapshot_prefix + "," + line + "\r\n"); }

// Whether a name is taken on disk, by a link too (even one that leads
// nowhere), as the data files name it (lower-case unless absolute).
bool disk_taken(const std::string& name) {
  char lowered[FILE_OUT_PATH_CAP], path[FILE_OUT_PATH_CAP];
  if (data_name_is_absolute(name.c_str())) {
    snprintf(lowered, sizeof lowered, "%s", name.c_str());
  } else if (!data_name_lower(lowered, sizeof lowered, name.c_str())) {
    return false;
  }
  struct stat st;
  return data_disk_path(path, sizeof path, lowered, 0) && lstat(path, &st) == 0;
}

// A new snapshot never replaces a file: a taken name gets "%s%03d.%s", and
// a name is taken when its icon's name is.
std::string free_name(const std::string& base, const char* ext) {
  std::string stem = base;
  for (int n = 1; (disk_taken(stem + "." + ext) || disk_taken(stem + ".tga")) && n < 1000; ++n) {
    char number[12];
    snprintf(number, sizeof number, "%03d", n);
    stem = base + number;
  }
  return stem + "." + ext;
}

// The preset's icon: 40 x 40 from the middle square of the frame. A new
// snapshot's icon is a new file too, never one already there, and one not
// written whole is removed by the writer. True when the icon is on disk
// whole, or when there is no frame to take it from; false with errno set.
bool icon_write(const char* name, const uint32_t* frame, bool fresh) {
  if (!frame || frame_width <= 0 || frame_height <= 0) return true;
  picture icon{};
  if (!picture_alloc32(&icon, 40, 40)) {
    errno = ENOMEM;
    return false;
  }
  int side = frame_height < frame_width ? frame_height : frame_width;
  const uint32_t* square = frame + (frame_width - side) / 2 + static_cast<int64_t>(frame_height - side) / 2 * frame_width;
  image_scale_bilinear(reinterpret_cast<uint32_t*>(icon.pixels), 40, 40, square, side, side, frame_width);
  const int r = fresh ? tga_write_new(name, icon.pixels, 40, 40, 2, 0) : tga_write(name, icon.pixels, 40, 40, 2, 0);
  const int why = errno;
  picture_free(&icon);
  errno = why;
  return r == 0;
}

// Faders 1 and 2 with their sequences, fader 3 without, then the blur mode
// and its sequence.
void mixer_lines() {
  const char* words[3][4] = {{"fader", "fader_param", "fader_seq", "fader_param_seq"},
                             {"fader2", "fader2_param", "fader2_seq", "fader2_param_seq"},
                             {"fader3", "fader3_param", nullptr, nullptr}};
  char line[256];
  for (int f = 0; f < 3; ++f) {
    snprintf(line, sizeof line, "%s,%s", words[f][0], mixer_state.fader_mode[f].mode_name);
    line_write(line);
    snprintf(line, sizeof line, "%s,%s", words[f][1], mixer_state.fader_mode[f].param_text);
    line_write(line);
    if (!words[f][2]) continue;
    for (int i = 0; i < FADER_HISTORY; ++i) {
      snprintf(line, sizeof line, "%s,%d,%s", words[f][2], i, mixer_state.fader_opt[f].history_mode[i]);
      line_write(line);
    }
    for (int i = 0; i < FADER_HISTORY; ++i) {
      snprintf(line, sizeof line, "%s,%d,%s", words[f][3], i, mixer_state.fader_opt[f].history_param[i]);
      line_write(line);
    }
  }
  snprintf(line, sizeof line, "blur,%s", mixer_state.blur_mode_name);
  line_write(line);
  for (int i = 0; i < BLUR_SEQ_ROWS; ++i) {
    snprintf(line, sizeof line, "blur_seq,%d,%s", i, mixer_state.blur_seq_rows[i]);
    line_write(line);
  }
}

void slot_lines(int slot) {
  char line[256];
  int row = source_slots[slot].source;
  if (row < 0 || row >= SOURCE_ROW_COUNT || !sources_table[row].name) {
    snprintf(line, sizeof line, "source,%s,<none>", slot_words[slot]);
    line_write(line);
    return;
  }
  snprintf(line, sizeof line, "source,%s,%s", slot_words[slot], sources_table[row].name);
  line_write(line);
  snapshot_prefix = std::string("state,") + slot_words[slot];
  source_ctx ctx{};
  ctx.line_writer = state_line_write;
  slot_dispatch(slot, cmd_save, &ctx);
}

}  // namespace

bool state_snapshot_save(const char* name, const uint32_t* frame) {
  bool update = name && name[0];
  std::string file, icon;
  if (update) {
    file = name;
    char with_ext[1024];
    snprintf(with_ext, sizeof with_ext, "%s", name);
    path_set_ext(with_ext, sizeof with_ext, ".tga");
    icon = with_ext;
  } else {
    char stamp[32];
    timestamp_text(stamp);
    std::string folder = state_dir[0] ? state_dir : "state";
    data_folder_make(folder.c_str());
    file = free_name(folder + "\\vexa-" + stamp, "vxs");
  }
  if (update) {
    snapshot_file = data_replace_begin(file.c_str(), 0, &snapshot_out) ? snapshot_out.fd : -1;
  } else {
    // The file made may be a numbered variant of the name asked for (a name
    // taken meanwhile): the icon, the log and the preset follow the file.
    char made[FILE_OUT_PATH_CAP];
    snapshot_file = data_create_as(file.c_str(), 0, 0, made, sizeof made);
    if (snapshot_file >= 0) {
      file = made;
      icon = file.substr(0, file.size() - 3) + "tga";
    }
  }
  if (snapshot_file < 0) {
    log_line("ERROR (state_snap) >> can't create %s file", file.c_str());
    return false;
  }
  snapshot_ok = true;
  log_line("> STATE %s < %s", update ? "UPDATE" : "SAVE", file.c_str());
  for (int slot = 0; slot < 4; ++slot) slot_lines(slot);
  mixer_lines();
  char line[256];
  const input_record& e = input_event;
  snprintf(line, sizeof line, "mouse_position,%d,%d", e.x, e.y);
  line_write(line);
  snprintf(line, sizeof line, "mouse_buttons,%d,%d", e.left, e.right);
  line_write(line);
  line_write_int(line_write, "mouse_wheel", e.wheel);
  line_write(e.middle ? "mouse_wheel_button,1" : "mouse_wheel_button,0");
  for (const mixer_var* row = mixer_var_table; row->name; ++row) {
    snprintf(line, sizeof line, "value,%s,%d", row->name, row->value ? *row->value : 0);
    line_write(line);
  }
  for (int slot = 0; slot < 4; ++slot) {
    snapshot_prefix = std::string("posteffect,") + slot_words[slot];
    source_ctx ctx{};
    ctx.line_writer = state_line_write;
    slot_posteffects_run(slot, cmd_save, &ctx);
  }
  if (update)
    snapshot_ok = file_out_finish(&snapshot_out, snapshot_ok);
  else if (close(snapshot_file) != 0)
    snapshot_ok = false;
  snapshot_file = -1;
  // The icon follows a whole script only, so a failed update keeps the old
  // pair as it was and a failed new script leaves nothing. A whole script is
  // the state itself: when only its icon cannot be written it is kept and
  // filed all the same, and the lists show it as a preset without an icon
  // (an update keeps the icon it had).
  if (snapshot_ok && !icon_write(icon.c_str(), frame, !update)) {
    const int why = errno;
    log_line("WARNING (state_snap) >> can't write icon %s: %s; the state is kept without it", icon.c_str(),
             why ? strerror(why) : "not written");
  }
  if (!snapshot_ok) {
    if (!update) {
      data_remove_made(file.c_str());
      log_line("ERROR (state_snap) >> can't write %s file, nothing kept", file.c_str());
    } else {
      log_line("ERROR (state_snap) >> can't write %s file, the old one kept", file.c_str());
    }
    // A preset that did not land is never offered for playing.
    return false;
  }
  if (update) {
    launchpad_record_reload(file.c_str());
    launcher_add_preset(file.c_str(), 1);
  } else {
    launchpad_record_add(file.c_str());
    launcher_add_preset(file.c_str(), 0);
  }
  // The presets panel shows the new or changed icon.
  if (control_hooks.presets_grid_redraw) control_hooks.presets_grid_redraw();
  return true;
}

void snapshot_requests_serve() {
  if (screen_snapshot_request) {
    screen_snapshot_request = 0;
    screen_snapshot_failed = screen_snapshot_save(shown_frame()) ? 0 : 1;
    screen_snapshot_failures += screen_snapshot_failed;
  }
  recording_step(shown_frame());
  if (!state_snapshot_request) return;
  state_snapshot_request = 0;
  state_snapshot_save(state_snapshot_name, shown_frame());
  state_snapshot_name[0] = 0;
}
