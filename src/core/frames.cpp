#include "core/frames.h"

int32_t frame_width = 640;
int32_t frame_height = 480;
uint32_t* frame_work = nullptr;
uint32_t* frame_out = nullptr;
uint32_t* slot_spare_frame[SLOT_COUNT] = {};
uint32_t* slot_spare_frame2[SLOT_COUNT] = {};

int32_t frame_buffer_bytes() {
  if (frame_width < 1 || frame_height < 1 || frame_width > FRAME_SIDE_MAX || frame_height > FRAME_SIDE_MAX) return -1;
  return static_cast<int32_t>(static_cast<int64_t>(frame_width) * (frame_height + 1) * 4);
}
