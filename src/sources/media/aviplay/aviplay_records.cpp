/*
 * Storage for the clip table, bank state and previews the player shares.
 */
#include "sources/media/aviplay/aviplay_records.h"

avi_clip clips[AVI_CLIPS_MAX];
// The entry at this index is scratch until its list line is accepted.
int32_t clip_count = 0;
uint32_t list_hash = 0;
std::mutex clip_lock;
int32_t bank_counts[AVI_BANKS];
int32_t into_bank = -1;
int32_t bank_free = 0;
aviplay_params aviplay_static;

picture aviplay_previews[AVI_PREVIEWS];
std::atomic<uint8_t> aviplay_preview_valid[AVI_PREVIEWS];
int32_t aviplay_live_cell = -1;
int32_t aviplay_live_time = 0;
picture aviplay_live_picture;
