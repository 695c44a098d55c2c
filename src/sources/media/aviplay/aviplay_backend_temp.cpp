// TEMPORARY: idle stand-ins until the clip player's file access, lists, selection and stepping land.
#include "sources/media/aviplay/aviplay_backend_temp.h"

#include <cstring>

void avi_init() {}
void avi_exit() {}
int avi_open(const char*, avi_reader* reader) {
  memset(reader, 0, sizeof *reader);
  return -1;
}
void avi_close(avi_reader* reader) {
  if (reader->is_open) memset(reader, 0, sizeof *reader);
}
const uint32_t* avi_frame_fetch(avi_reader*, int32_t) { return nullptr; }
void aviplay_list_load() {}
void aviplay_list_line(const char*, const char*, const char*) {}
void aviplay_select(source_ctx*, int32_t) {}
void aviplay_scale_tables(int32_t) {}
void aviplay_tick(source_ctx*, aviplay_params*) {}
