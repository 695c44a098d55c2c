// TEMPORARY: the clip player's file access, lists, selection and stepping until their own files land; idle (no clip, no frame).
#pragma once
#include <cstdint>

#include "sources/media/aviplay/aviplay_records.h"

struct source_ctx;

void avi_init();
void avi_exit();
int avi_open(const char* path, avi_reader* reader);
void avi_close(avi_reader* reader);
// Frame k of an open reader (caller holds clip_lock); null: no frame.
const uint32_t* avi_frame_fetch(avi_reader* reader, int32_t k);

void aviplay_list_load();
void aviplay_list_line(const char* line, const char* name, const char* keys);
void aviplay_select(source_ctx* ctx, int32_t index);
void aviplay_scale_tables(int32_t index);
void aviplay_tick(source_ctx* ctx, aviplay_params* p);
