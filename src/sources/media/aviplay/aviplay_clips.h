// The clip player's back end: the clip-line reader and list loading with the
// thumbnail caches, clip selection and release, the clips' scale maps, the
// parameter lines and the play clock. The front (dispatcher, panel, render,
// controls) calls these; all run on the engine thread unless said otherwise.
#pragma once
#include <cstdint>

#include "sources/media/aviplay/aviplay.h"
#include "sources/media/aviplay/aviplay_records.h"

struct source_ctx;

// ---- clip lists ----
// Reads one list line into the record at clip_count and appends it when it
// names a clip (key_order is bank_keys). name_override, when not null, is a
// bare file name replacing the last part of the file word (wildcard matches).
// The caller guarantees clip_count < AVI_CLIPS_MAX.
void aviplay_list_line(const char* line, const char* name_override, const char* key_order);
// Folds bytes into a running list hash in place.
void avi_list_hash(uint32_t* hash, const char* bytes, int32_t length);
// Reads a whole list from a descriptor (comments, block comments, wildcard
// lines, the clip limit), hashing every line into list_hash. -1 does nothing.
// Nothing calls this yet; the show keeps it.
void aviplay_hd_list_read(int fd);
// Start-up: the lists from the configuration, then the thumbnails (only
// when the GUI is shown) through the list's thumbnail cache.
void aviplay_list_load();
// Builds the cache picture from the clips' thumbnails and writes it under
// dat\ as list_path + ".thumbcache".
void thumbcache_save(const char* list_path);

// ---- selection ----
// Puts clip i into the context's slot: releases the old clip, opens the new
// one, builds its shared buffers for the first user, works out its range.
void aviplay_select(source_ctx* ctx, int32_t i);
// (Re)builds clip i's field buffer and scale map under clip_lock; both must
// be null on entry.
void aviplay_scale_tables(int32_t i);
// Frees clip i's scale map and field buffer (both set to null).
void aviplay_clip_buffers_free(avi_clip* clip);
// Fills a scale map of frame_width x frame_height entries for a clip of
// w x h (w, h >= 1): cover-scaled, overflow cut equally at both ends.
void scale_map_fill(int32_t* map, int32_t w, int32_t h, int32_t frame_w, int32_t frame_h);
// Whether a clip of w x h on the render size gets a map.
bool scale_map_needed(const avi_clip* clip, int32_t frame_w, int32_t frame_h);

// ---- parameter lines and the play clock ----
// cmd_tick body, only for a slot that holds a clip.
void aviplay_tick(source_ctx* ctx, aviplay_params* p);
// Random group play: selects a random clip of the slot's group.
void aviplay_group_shuffle(source_ctx* ctx, aviplay_params* p);
// Stops the slot's clip: released, its vector recording closed, pause and
// fast wind cleared; group play picks the group's next clip.
void aviplay_stop(source_ctx* ctx, aviplay_params* p);
// Play goes on from the current frame from now.
void aviplay_anchor_here(aviplay_params* p);
// Pauses on the current frame, or plays on from it.
void aviplay_pause_toggle(aviplay_params* p);
// Ends the slot's vector-video recording (the next recorded frame starts a
// new file).
void aviplay_vec_close(int slot);
