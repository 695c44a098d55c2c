// The figure source: seven 3DS figures (a head, four poses of a human
// figure, a second head and block-letter titles) drawn as animated line and
// face art in one of eight scenes chosen by the `type` parameter line.
//
// Start-up loads the figures, builds one walk table per figure and the view;
// those stay shared and read-only. Each render slot draws its own copies of
// the figures with its own draw settings and hit arrays, so slots rendered on
// two workers at once share nothing they write.
#pragma once
#include <cstdint>

#include "render3d/scene3d.h"
#include "sources/3d/figure_fills.h"

struct source_ctx;
struct gui_window;
struct widget_custom;

constexpr int EXTRA3D_MODELS = 7;
constexpr int EXTRA3D_HITS = 7;

// The parameter block: seventeen four-byte fields, 68 bytes.
struct extra3d_params {
  int32_t type;        // scene 0..7; above 7 draws nothing
  int32_t phase;       // orientation of scene 5
  int32_t start_time;  // engine ms at the defaults
  float depth[4];      // distance offsets of the four human figures (scene 2)
  float scan_pos[7];   // scan positions, fractional face indexes (scenes 2, 3, 4)
  float swing;         // light band position (scene 5)
  int32_t swing_down;  // 0 rising, 1 falling
  int32_t frame_count; // frames drawn by scenes 1 and 3
};
static_assert(sizeof(extra3d_params) == 68, "parameter block size");

// Shared, read-only after start-up.
extern scene3d extra3d_models[EXTRA3D_MODELS];
extern int32_t* extra3d_walks[EXTRA3D_MODELS];
extern int32_t extra3d_max_faces;
extern float extra3d_camera[16];
extern extra3d_params extra3d_static;

// Per render slot: the figures' copies, the draw settings and hit arrays.
extern scene3d extra3d_slot_models[FX_SLOTS][EXTRA3D_MODELS];
extern face_fx_state extra3d_draw[FX_SLOTS];
extern int32_t* extra3d_hits[FX_SLOTS][EXTRA3D_HITS];

void extra3d_dispatch(uint8_t command, source_ctx* ctx);
void extra3d_setup();
void extra3d_load_line(source_ctx* ctx);
void extra3d_render(source_ctx* ctx);
// Frees the map and art frames the ring scenes (1 and 4) make per slot on
// first use.
void extra3d_ring_frames_free();
// The header-only panel "EXTRA3D" of the 3D scenes, built into window once
// and handed to ctx.
void extra3d_panel_open(gui_window* window, widget_custom* header, source_ctx* ctx);
// The slot's copy of a figure's first object, null when the figure is missing.
object3d* extra3d_object(int slot, int model);
// Faces of a figure's first object, 0 when missing.
int32_t extra3d_face_count(int model);
