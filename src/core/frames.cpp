#include "core/frames.h"

int32_t frame_width = 640;
int32_t frame_height = 480;
uint32_t* frame_work = nullptr;
uint32_t* frame_out = nullptr;
uint32_t* slot_spare_frame[SLOT_COUNT] = {};
uint32_t* slot_spare_frame2[SLOT_COUNT] = {};
