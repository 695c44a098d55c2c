// The picblur source's input: file steps within the slot's group, group
// digits, key letters, browse steps, and the picture's position, motion,
// persistence and colour switches from keys, the pointer, two relative MIDI
// knobs and the touch pad.
#include <cstdio>
#include <cstring>

#include "control/midi_map.h"
#include "control/touchpad.h"
#include "core/crand.h"
#include "core/data_files.h"
#include "core/input_record.h"
#include "core/log.h"
#include "picture/gif_codec.h"
#include "sources/picture/picblur_list.h"
#include "sources/picture/picblur_source.h"
#include "sources/picture/picture_source.h"

namespace {

// The acquire pairs with the release in entry_commit, so every entry below the returned count is
// completely filled in.
int32_t files() { return picblur_file_count.load(std::memory_order_acquire); }

// At either end of the group there is no neighbour, and the current selection stays.
void step_file(picblur_params* b, bool forward) {
  const int32_t f = picblur_group_step(b, forward);
  if (f >= 0) picblur_select(b, f);
}

// The guards keep blur within 1 to 126 once it is there: Z works only above 4 and X only below
// 123, so 122 becomes 126 and stops. color_cut stays within 0 to 7 and color_cut_type cycles
// through 0, 1 and 2.
void letter(picblur_params* b, uint8_t key) {
  switch (key) {
    case 'A': if (b->rand_size != 0) b->rand_size -= 2; break;
    case 'S': b->rand_size += 2; break;
    case 'D': if (b->rot_size != 0) b->rot_size -= 2; break;
    case 'F': b->rot_size += 2; break;
    case 'G': if (b->shift_size != 0) b->shift_size -= 1; break;
    case 'H': b->shift_size += 1; break;
    case 'Z': if (b->blur > 4) b->blur -= 4; break;
    case 'X': if (b->blur < 123) b->blur += 4; break;
    case 'N': if (b->color_cut != 0) b->color_cut -= 1; break;
    case 'M': if (b->color_cut < 7) b->color_cut += 1; break;
    case 'B': b->color_cut_type = (b->color_cut_type + 1) % 3; break;
    case 'C': b->blur_flash ^= 1; break;
    case 'E': b->fire = !b->fire; break;
    case 'R': b->flash = !b->flash; break;
    case 'V': b->color_cut_rand = !b->color_cut_rand; break;
    case 'J': b->red = !b->red; break;
    case 'K': b->green = !b->green; break;
    case 'L': b->blue = !b->blue; break;
    case 'T':
      b->shift_size = b->rand_size = b->rot_size = 0;
      b->pos_x = b->pos_y = 0.5f;
      break;
    case 'Y': {
      const int r1 = crand() % 256, r2 = crand() % 256;
      // A draw of 0 gives 0.1 and 255 gives about 0.897, so the random position stays about a
      // tenth away from the edges.
      b->pos_x = static_cast<float>(r1 / 320.0 + 0.1);
      b->pos_y = static_cast<float>(r2 / 320.0 + 0.1);
      break;
    }
    case 'W': step_file(b, true); break;
    case 'Q': step_file(b, false); break;
    default: break;
  }
}

void key_event(picblur_params* b, const input_record* e) {
  if (e->right_ctrl || e->right_alt) return;
  const uint8_t key = e->key;
  const int32_t n = files();
  // Left Ctrl with a key picks the first entry of the current group that carries this key. List
  // keys are stored in upper case by key_of, which is why a plain comparison is enough for
  // letters.
  if (e->left_ctrl && n > 0) {
    for (int32_t i = 0; i < n; ++i)
      if (picblur_files[i].key == static_cast<char>(key) && picblur_files[i].group == b->group) {
        picblur_select(b, i);
        break;
      }
  }
  // The index is checked before the table is read, since the selection may be -1 or lie past the
  // end of the current list.
  if (e->left_alt && (key == 'W' || key == 'Q') && b->file_index >= 0 && b->file_index < n &&
      picblur_files[b->file_index].browse)
    picblur_browse_step(b->file_index, key == 'W');
  // Letters act as commands only without a modifier; with Ctrl or Alt they belong to the
  // selections above.
  if (!e->left_ctrl && !e->left_alt && key >= 'A' && key <= 'Z') letter(b, key);
  if (key >= '0' && key <= '9') {
    // Ctrl adds 10 and Alt adds 20, so digit 5 reaches group 5, 15, 25 or 35. A group without
    // entries is not switched to, as the change happens only on a match.
    const int g = (key - '0') + (e->left_ctrl ? 10 : 0) + (e->left_alt ? 20 : 0);
    for (int32_t i = 0; i < n; ++i)
      if (picblur_files[i].group == g) {
        b->group = static_cast<uint8_t>(g);
        picblur_select(b, i);
        break;
      }
  }
}

void midi(picblur_params* b, const input_record* e, int slot) {
  if (slot < 4) {
    // The first four slots each own eight knobs: slot 2 steps files with knob 16 and scales with
    // knob 18.
    const int base = slot * 8;
    const int d0 = e->midi_knob_delta[base + 0];
    // The sign of the delta gives the direction and its size the number of calls, so -3 calls
    // step_file three times backwards.
    if (e->midi_knob_changed[base + 0] && d0 != 0)
      for (int i = 0; i < (d0 < 0 ? -d0 : d0); ++i) step_file(b, d0 > 0);
    // Ctrl makes the step four times as large. The sum is formed in 64 bits before clamping: 250
    // with a delta of 3 would be 262 and becomes 255.
    if (e->midi_knob_changed[base + 2])
      b->scale = clamp_i32(static_cast<int64_t>(b->scale) + (e->left_ctrl ? 16 : 4) * e->midi_knob_delta[base + 2], 0,
                           255);
  }
  // The touch pad part is outside the slot test, so it also serves slots that have no knobs.
  if (!touchpad_targets_row(slot)) return;
  if (midi_control_enabled("midi_touchpad_x"))
    b->pos_x = static_cast<float>(midi_control_value("midi_touchpad_x") / 127.0);
  // The vertical axis is flipped: value 127 gives 0 and value 0 gives 1.
  if (midi_control_enabled("midi_touchpad_y"))
    b->pos_y = static_cast<float>(1.0 - midi_control_value("midi_touchpad_y") / 127.0);
}

// A browse step replaces the entry's picture under every slot showing it:
// each gives up its hold and remakes its copy at its next render.
void drop_hold(picblur_params* b, void* arg) {
  if (b->file_index != *static_cast<int32_t*>(arg)) return;
  // Cleared directly and not through picblur_release, because picblur_browse_step itself resets
  // the count and frees the pixels once all slots have been visited.
  b->holds_ref = 0;
  b->rebuild = 1;
  b->load_failed = 0;
}

// Runs in a second walk, when the new file is in place: slots on this entry take over its animated
// flag and start at the first frame.
void follow_entry(picblur_params* b, void* arg) {
  const int32_t index = *static_cast<int32_t*>(arg);
  if (b->file_index != index) return;
  b->is_anim = picblur_files[index].animated;
  b->gif_pos = 0.0f;
  b->gif_frame = 0;
}

}  // namespace

// Returns the nearest entry of the slot's group in the given direction, or -1. It does not wrap
// around.
int32_t picblur_group_step(const picblur_params* b, bool forward) {
  const int32_t n = files();
  if (forward) {
    for (int32_t i = b->file_index + 1; i < n; ++i)
      if (i >= 0 && picblur_files[i].group == b->group) return i;
  } else {
    // A selection past the end is pulled back to the count first: with 5 entries and file_index 9
    // the search starts at entry 4.
    for (int32_t i = (b->file_index < n ? b->file_index : n) - 1; i >= 0; --i)
      if (picblur_files[i].group == b->group) return i;
  }
  return -1;
}

void picblur_browse_step(int32_t index, bool forward) {
  if (index < 0 || index >= files()) return;
  picblur_file& e = picblur_files[index];
  char pattern[PICBLUR_FOLDER_SIZE + 8];
  snprintf(pattern, sizeof pattern, "%s\\*.jpg", e.folder);
  const int n = e.folder[0] ? file_count(pattern, 0) : 0;
  if (n < 1) return;
  // Wraps at both ends: with 3 files, forward from 2 goes to 0 and back from 0 goes to 2.
  e.browse_index = forward ? (e.browse_index + 1 >= n ? 0 : e.browse_index + 1)
                           : (e.browse_index - 1 < 0 ? n - 1 : e.browse_index - 1);
  // Every slot's hold goes first, then the old pixels (never the cache's).
  int32_t at = index;
  picblur_slots_walk(drop_hold, &at);
  // Has to come before frame_count is zeroed, since it frees the frames by that count.
  picblur_entry_free_pixels(e);
  e.refs.store(0, std::memory_order_release);
  gif_file_free(e.gif);
  e.gif = nullptr;
  e.frame_count = 0;
  const char* name = file_nth(pattern, e.browse_index, 0, nullptr);
  char path[PICBLUR_FOLDER_SIZE + 260];
  // snprintf returns the full length even when it cuts the text, so this also rejects a path that
  // e.path could not hold.
  if (!name || snprintf(path, sizeof path, "%s\\%s", e.folder, name) >= static_cast<int>(sizeof e.path)) {
    log_line("picblur: browse file refused in %s", e.folder);
    return;
  }
  picture info = {};
  bool ok = false;
  if (strstr(path, ".gif")) {
    char disk[512];
    gif_file* gif = data_disk_path(disk, sizeof disk, path, 1) ? gif_decode(disk) : nullptr;
    if (gif && gif->screen && gif->screen->width > 0 && gif->screen->height > 0) {
      e.gif = gif;
      e.picture = {};
      e.picture.type = 2;
      e.picture.width = gif->screen->width;
      e.picture.height = gif->screen->height;
      e.animated = 1;
      ok = true;
    } else {
      gif_file_free(gif);
    }
  } else if (data_read_picture_info(path, &info) == 0) {
    // Only type and size are taken over; the pixels stay null until picblur_take reads the file.
    e.picture = {};
    e.picture.type = info.type;
    e.picture.width = info.width;
    e.picture.height = info.height;
    e.animated = 0;
    ok = true;
  }
  if (!ok) {
    // The file stepped to cannot be shown: the entry shows a cleared layer
    // until a later step reaches a readable one.
    e.picture = {};
    // With on_demand off, picblur_take returns at once and does not try to load the emptied path.
    e.on_demand = 0;
    e.animated = 0;
    e.path[0] = 0;
    return;
  }
  // From here the pixels are loaded by the first slot that takes the entry and freed when the last
  // one releases it.
  e.on_demand = 1;
  memcpy(e.path, path, strlen(path) + 1);  // its length was checked above
  // The slots' scaled copies are enlarged for the new size before the walk lets slots follow the
  // entry.
  picblur_scaled_fit(e);
  picblur_slots_walk(follow_entry, &at);
}

void picblur_input(picblur_params* b, const source_ctx* ctx) {
  const input_record* e = ctx->input;
  if (!e) return;
  switch (e->kind) {
    case INPUT_KEY_DOWN: key_event(b, e); break;
    case INPUT_POINTER:
      // The pointer moves the picture only while a button is held. The position is a fraction of
      // the frame: x = 480 in a frame of 1920 gives 0.25.
      if (e->left || e->right) {
        b->pos_x = static_cast<float>(static_cast<uint16_t>(e->x)) / static_cast<float>(frame_width);
        b->pos_y = static_cast<float>(static_cast<uint16_t>(e->y)) / static_cast<float>(frame_height);
      }
      break;
    case INPUT_MIDI: midi(b, e, ctx->slot); break;
    default: break;
  }
}
