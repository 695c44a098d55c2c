// Vectvid: plays one of two triangle videos as flat grey triangles over a
// spinning model; from 5.5 s after a start the triangles drift onto the
// model's faces.
#pragma once
#include <cstdint>

#include "render3d/scene3d.h"
#include "sources/media/vector_video.h"

struct source_ctx;

struct vectvid_params {
  int32_t frame;
  int32_t file;      // 0 or 1
  float position;    // frames
  int32_t start;     // engine_now of the last start
};

struct vectvid_index_entry {
  const uint8_t* first;  // the frame's first triangle
  int32_t count;         // its triangles, the frame end not counted
};

struct vectvid_video {
  uint8_t* data;
  int32_t size;
  int32_t frame_count;
  vectvid_index_entry index[VEC_MAX_FRAMES];
};

constexpr int VECTVID_SLOTS = 4;

extern vectvid_video vectvid_videos[2];
extern vectvid_params vectvid_static;
// One model per slot: every render rewrites its object, and slots render at once.
extern scene3d vectvid_models[VECTVID_SLOTS];

void vectvid_dispatch(uint8_t command, source_ctx* ctx);
// Indexes a video's bytes in 7-byte steps (at most 512 frames).
void vectvid_vec_index(vectvid_video* video);

// The shade a record is drawn with (video 1 lifts it).
uint8_t vectvid_shade(int file, uint8_t stored);
// The model's depth and the morph factor t ms after a start.
float vectvid_model_z(int32_t t);
float vectvid_morph(int32_t t);
// The face a record's stored shade picks: the first visible face from
// stored mod face count on, wrapping; -1 when no face is visible.
int32_t vectvid_face_pick(const object3d* object, uint8_t stored);
// Draws the count triangles of one frame, each corner moved by m toward its
// face (object may be null: drawn unmorphed).
void vectvid_draw_triangles(uint32_t* target, int slot, const vectvid_index_entry& entry, int file,
                            const object3d* object, float m);

// Frees the videos and models (tests).
void vectvid_reset();
