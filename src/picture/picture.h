// The picture record (8-bit grey or 32-bit B,G,R,A pixels, top row first) and
// its basic operations.
#pragma once
#include <cstdint>

// The record itself lives in core, where shared records that hold a picture
// (the engine settings) can name it.
#include "core/picture_record.h"

int picture_alloc32(picture* pic, int32_t width, int32_t height);
int picture_alloc8(picture* pic, int32_t width, int32_t height);
void picture_free(picture* pic);
void picture_to32(picture* pic);
void picture_set_alpha(picture* pic, uint8_t value);
void picture_alpha_from8(picture* pic32, picture* pic8, uint8_t keep);
void frame_channel_to8(uint8_t* plane, const uint32_t* frame, int channel);
// Nothing calls this yet; the show keeps it.
void picture_invert(picture* pic);
// Nothing calls this yet; the show keeps it.
void planes_split3(uint8_t* source, uint8_t* dest);
// Nothing calls this yet; the show keeps it.
void plane_fill_white(uint8_t* plane, int width, int height);
