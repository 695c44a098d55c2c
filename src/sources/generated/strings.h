// The strings source: strings stretched in depth, seen in perspective, shaped
// by a running history of the sound spectrum. Type 0 draws five strings in
// tubes of rings; any other type a wave mesh and one hairy string.
#pragma once
#include <cstdint>

struct source_ctx;

constexpr int STRINGS_COUNT = 5;
constexpr int STRINGS_HISTORY = 256;
constexpr int STRING_POINTS = 98;
constexpr int STRING_CONTROL_POINTS = 191;
constexpr int STRING_SEGMENTS = 95;

struct string_curve {
  float segments;  // 95 once built
  float control_points[STRING_CONTROL_POINTS][3];  // x right, y up, z depth
};

struct strings_params {
  int32_t type;       // 0 five strings, else mesh and hairy string
  int32_t type_time;  // engine_now of the defaults or the last "type" line
  int32_t fade;       // hairs: 0 revealed by a sweep, else growing
  float spectrum_history[STRINGS_COUNT][STRINGS_HISTORY];  // newest first
  string_curve string_curves[STRINGS_COUNT];
};

enum string_variant : uint8_t { STRING_VARIANT_A, STRING_VARIANT_B };

extern strings_params strings_static;

void strings_dispatch(uint8_t command, source_ctx* ctx);
void strings_render(source_ctx* ctx);
void strings_make(const float* history, float x_offset, float y_offset, float c, string_variant variant,
                  string_curve* out);

// One point of a walk along a string: model point and projected screen point.
struct string_walk_point {
  float x, y, z;     // model space
  float sx, sy, sz;  // screen x, y and depth after projection (focal 1024)
};
// Walks the curve from its far end (u = segments - 0.01) down to u = 0 by
// step, calling visit(point, first) at every point.
template <typename Visit>
void string_walk(const string_curve& curve, float step, Visit visit);

// A ring of the strings, skipped when it lies wholly outside the frame (the
// primitive would only skip its pixels one by one).
void strings_ring(uint32_t* frame, int32_t x, int32_t y, int32_t radius, const uint8_t* rgb, int32_t opacity);

// The second look (mesh and hairy string), drawn after the frame was cleared.
void strings_mesh_render(uint32_t* frame, int slot, const strings_params& p);

#include "sources/generated/strings_walk.inl"
