// The clip player's shared records: the clip table that every slot plays
// from, the per-slot parameter block with its own AVI reader, the banks and
// the lock that serialises every frame fetch and every rebuild of a clip's
// shared buffers. Each file of the player includes this one.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "picture/picture.h"

struct platform_video;

constexpr int AVI_CLIPS_MAX = 2600;
constexpr int AVI_BANKS = 100;
constexpr int AVI_BANK_KEYS = 26;
// The order in which automatic lines hand out keys inside a bank.
inline constexpr char bank_keys[] = "QWERTYUIOPASDFGHJKLZXCVBNM";
constexpr int AVI_THUMB_W = 36;
constexpr int AVI_THUMB_H = 27;
constexpr int AVI_PREVIEW_W = 80;
constexpr int AVI_PREVIEW_H = 60;
constexpr int AVI_PREVIEWS = 4;

// One open clip file of one slot (or of a thumbnail build on the stack).
// The three handles belong to the platform video reader.
struct avi_reader {
  int32_t is_open;
  platform_video* avi_file;
  void* avi_stream;
  void* frame_getter;
  double fps;         // rate / scale, both unsigned
  uint32_t handler;   // codec four-character code
  int32_t start;      // first frame number of the stream
  int32_t length;     // frames in the stream
  int32_t width;
  int32_t height;
  int32_t last_index; // stream frame (from start) fetched last
};

// One clip of the table. Text fields are zero-terminated and lowercase.
struct avi_clip {
  char file[128];       // path the clip is opened with
  uint8_t open;         // a reader was opened and width..frames are valid
  uint8_t failed;       // could not be opened or shorter than 2 frames
  int32_t width, height;
  double fps;           // doubled for a deinterlaced clip
  int32_t frames;
  int32_t shown_frame;  // frame (field units) the render asked for last
  uint8_t bank;         // 0..99
  uint8_t key;          // upper-case key letter
  int32_t midi_note;    // -1 none
  int32_t users;        // slots holding the clip: change only by clip_users_add
  uint8_t preload;
  uint8_t loop;
  uint8_t pingpong;
  int32_t start_frame, end_frame;  // -1 unset
  int32_t start_time, end_time;    // milliseconds, -1 unset
  char name[32];
  char group[32];
  char next[32];
  char prev[32];
  uint8_t has_sound;
  char sound[128];
  uint8_t direct_stream;
  uint8_t deinterlace;
  uint8_t even_field;   // field shown first: 0 odd, 1 even
  uint8_t zoom_all;
  uint8_t nostretch;
  int32_t* scale_map;      // layer pixel -> frame byte offset, owned by the clip
  uint32_t* field_buffer;  // width x height deinterlaced picture, owned by the clip
  char thumb_file[128];
  picture thumb;           // 36 x 27, 32-bit; no pixels until made
};

// Atomic change of a clip's holder count (render workers read the clip while
// the engine thread selects and releases); answers the new count.
inline int32_t clip_users_add(avi_clip* clip, int32_t delta) {
  return std::atomic_ref<int32_t>(clip->users).fetch_add(delta) + delta;
}
inline int32_t clip_users_get(avi_clip* clip) { return std::atomic_ref<int32_t>(clip->users).load(); }

// The parameter block: a static edit copy and one per slot.
struct aviplay_params {
  int32_t gpf;            // the layer is repainted by the generative painter
  int32_t bank;           // 0..99
  int32_t clip;           // -1 none
  avi_reader reader;
  int32_t first_frame;    // clip start_frame, 0 when unset
  int32_t frame_total;    // playable frames
  int32_t anchor_frame;
  int32_t anchor_time;
  int32_t frame;          // relative to first_frame; fields for a deinterlaced clip
  int32_t last_frame;     // frame drawn by the previous render, -1 none
  float position;         // exact play position
  int32_t pause_frame;
  int32_t direction;      // 0 forward, 1 backward
  int32_t range_start, range_end;
  int32_t fps_scale_applied;
  int32_t fps_scale;      // -128..128
  int32_t fps_scale_seen; // -1 none
  uint32_t* pixels;       // frame fetched by the current render
  int32_t rewind_forward, rewind_backward;
  uint8_t rand_frame;
  uint8_t mouse_pos;
  uint8_t paused;
  uint8_t keep_position;
  int32_t step;
  int32_t nudge;
  int32_t group_timer;
  int32_t group_period;
  char group[32];
  uint8_t direct_stream;
  uint8_t crossfade;
  int32_t crossfade_start;  // -1 no fade running
  int32_t crossfade_ms;
  float last_position;
  int32_t vec_record;
  // The clip whose file the slot's reader holds open (-1 none): a reader
  // kept open by a preload clip serves only that clip.
  int32_t reader_clip;
};

// Module state shared by the player's files.
extern avi_clip clips[AVI_CLIPS_MAX];
extern int32_t clip_count;
extern uint32_t list_hash;
extern std::mutex clip_lock;
extern int32_t bank_counts[AVI_BANKS];
extern int32_t into_bank;  // bank that automatic lines fill, -1 search
extern int32_t bank_free;  // first bank the search tries
extern aviplay_params aviplay_static;

// Panel previews, one per slot 0..3, filled by the render of the GUI-selected
// slot; the valid flag says the picture shows the current frame.
extern picture aviplay_previews[AVI_PREVIEWS];
extern std::atomic<uint8_t> aviplay_preview_valid[AVI_PREVIEWS];
// The bank grid's live cell (-1 none), the engine_now it became live and the
// 36 x 27 picture sampled from the preview while it is live.
extern int32_t aviplay_live_cell;
extern int32_t aviplay_live_time;
extern picture aviplay_live_picture;
