// The model viewer ("zt-3d"): two objects, each one model of the list in
// 3dview\list.txt, moved by oscillators, reshaped by sequences, morphs and the
// sound spectrum, and drawn as textured faces, shaded faces, outlines and dot
// sprites, joined by merge lines.
//
// Everything a render writes belongs to its slot: the slot's three copies of
// each model, its render state, dot list and morph store. The one write that
// slots share is a sequence's start time (an atomic set from -1 only).
#pragma once
#include <atomic>
#include <cstdint>

#include "render3d/scene3d.h"
#include "gui/shared_colours.h"

struct source_ctx;
struct picture;
struct gui_window;

constexpr int MODEL3D_SLOTS = 4;
constexpr int MODEL3D_MODELS_MAX = 100;
constexpr int MODEL3D_SEQUENCES_MAX = 20;
constexpr int MODEL3D_MEMBERS_MAX = 20;
constexpr int MODEL3D_TEXTURES_MAX = 256;
constexpr int MODEL3D_DOT_ITEMS = 16384;
constexpr int MODEL3D_MOTION_FIELDS = 26;

// The motion fields of one object, in block order.
struct model3d_motion {
  int32_t scale, scale_time, scale_amp;
  int32_t hor_s, hor_e;
  int32_t pos_x, pos_xs, pos_xa, pos_y, pos_ys, pos_ya, pos_z, pos_zs, pos_za;
  int32_t rot_x, rot_xs, rot_xa, rot_xadd, rot_y, rot_ys, rot_ya, rot_yadd, rot_z, rot_zs, rot_za, rot_zadd;
};
static_assert(sizeof(model3d_motion) == MODEL3D_MOTION_FIELDS * 4, "26 packed fields");

// The parameter block, in the order the system's saved states rely on.
struct model3d_params {
  // Object 1.
  int32_t model, model_txt, model_line;
  uint8_t model_tmap, model_on, model_flat;
  int32_t model_flat_level;
  uint8_t model_dots;
  int32_t model_alfa, model_dots_alfa;
  int32_t scale, scale_time, scale_amp;
  int32_t hor_s, hor_e;
  int32_t pos_x, pos_xs, pos_xa, pos_y, pos_ys, pos_ya, pos_z, pos_zs, pos_za;
  int32_t rot_x, rot_xs, rot_xa, rot_xadd, rot_y, rot_ys, rot_ya, rot_yadd, rot_z, rot_zs, rot_za, rot_zadd;
  int32_t pos_x_add, pos_y_add, pos_z_add;
  int32_t pos_x_add_start, pos_y_add_start, pos_z_add_start;
  // Object 2.
  int32_t model2, model2_txt, model2_line;
  uint8_t model2_tmap, model2_on, model2_flat;
  int32_t model2_flat_level;
  uint8_t model2_dots;
  int32_t model2_alfa, model2_dots_alfa;
  int32_t scale2, scale_time2, scale_amp2;
  int32_t hor_s2, hor_e2;
  int32_t pos_x2, pos_xs2, pos_xa2, pos_y2, pos_ys2, pos_ya2, pos_z2, pos_zs2, pos_za2;
  int32_t rot_x2, rot_xs2, rot_xa2, rot_xadd2, rot_y2, rot_ys2, rot_ya2, rot_yadd2, rot_z2, rot_zs2, rot_za2,
      rot_zadd2;
  // Both objects and the layer.
  int32_t render_effect, render2_effect, render_effect_level, render2_effect_level;
  uint8_t merge_on, merge_dir;
  int32_t merge_line, merge_skip, merge_alfa;
  uint8_t merge_dots;
  int32_t merge_dots_alfa;
  uint8_t keep_bg, clear_bg;
  int32_t levels;
  uint8_t col1_r, col1_g, col1_b, col2_r, col2_g, col2_b, col3_r, col3_g, col3_b, col4_r, col4_g, col4_b, col5_r,
      col5_g, col5_b;
  uint8_t overlay;
  uint8_t fft_distort;
  int32_t distort_level, distort_type, distort_style;
  uint8_t distort_component, distort_dir;
  uint8_t obj_morph;
  int32_t obj_morph_type, obj_morph_level, obj_morph_speed, obj_morph_start;
  uint8_t fft2_distort;
  int32_t distort2_level, distort2_type, distort2_style;
  uint8_t distort2_component, distort2_dir;
  uint8_t obj2_morph;
  int32_t obj2_morph_type, obj2_morph_level, obj2_morph_speed, obj2_morph_start;
  int32_t master_rot_x, master_rot_y, master_rot_z;
  int32_t master_pos_x, master_pos_y, master_pos_z;
  int32_t master_scale, master_morph_time, master_morph_start, master_hor_s;
  uint8_t master_on, master_obj1_on, master_obj2_on;
  uint8_t show_effect_obj1, show_effect_obj2;
  int32_t show_effect_obj1_time, show_effect_obj2_time;
  int32_t show_effect_obj1_start, show_effect_obj2_start;
  int32_t fft_bins, fft_gain, fft_threshold;
};

// Object o's (0 or 1) motion fields as the block holds them.
model3d_motion model3d_motion_of(const model3d_params* p, int o);

// A model sequence: members played one after another, each blended into the
// next over its duration.
struct model3d_sequence {
  std::atomic<int32_t> start;  // engine time of the start; -1 = at the next frame that draws it
  int32_t count;
  int32_t durations[MODEL3D_MEMBERS_MAX];
  int32_t members[MODEL3D_MEMBERS_MAX];
  int32_t loop;
};

// The model table: per model and slot the unchanged copies object 1 and
// object 2 read and the working copy the shape changes write.
struct model3d_model_table {
  int32_t count;
  scene3d model_base[MODEL3D_MODELS_MAX][MODEL3D_SLOTS];
  scene3d model_base2[MODEL3D_MODELS_MAX][MODEL3D_SLOTS];
  scene3d model_work[MODEL3D_MODELS_MAX][MODEL3D_SLOTS];
};

struct model3d_dot_item {
  int32_t x, y;
  uint8_t kind;  // always a dot
  uint8_t colour, alpha, size;
};

extern model3d_model_table model3d_models;
extern model3d_sequence model3d_sequences[MODEL3D_SEQUENCES_MAX];
extern int32_t model3d_sequence_count;
extern int32_t model3d_sequence_of[MODEL3D_MODELS_MAX];
extern picture* model3d_textures[MODEL3D_TEXTURES_MAX];
extern int32_t model3d_texture_count;
extern int32_t model3d_morph_store[MODEL3D_SLOTS][2 * MODEL3D_MOTION_FIELDS];
extern model3d_params model3d_static;
extern gui_window model3d_panel;

void model3d_dispatch(uint8_t command, source_ctx* ctx);

// The list file's text (size bytes) read into the model table and sequences.
void model3d_list_parse(const uint8_t* text, int32_t size);
// Position vertices of a copy's first object (0 when it has none).
int32_t model3d_vertex_count(const scene3d* scene);
// The first object of a copy, or null when it loaded nothing.
object3d* model3d_object(scene3d* scene);
// The name a model goes by (its slot-0 base copy's name).
const char* model3d_model_name(int32_t model);

void model3d_defaults(model3d_params* p);
void model3d_load_line(source_ctx* ctx);
void model3d_save_lines(source_ctx* ctx);
void model3d_input(source_ctx* ctx);
void model3d_render(source_ctx* ctx);
void model3d_panel_build(source_ctx* ctx);
// The panel's links.
void model3d_colours_from_tool();
void model3d_stop_turn1();
void model3d_stop_turn2();
// The ranges the panel's model and texture numbers offer (for tests).
void model3d_panel_ranges(int32_t* model_max, int32_t* texture_min, int32_t* texture_max);

// Shape of one object: the copy it is drawn from this frame (Part of the frame).
scene3d* model3d_shape(const model3d_params* p, int o, int slot, int32_t now);
void model3d_fft_distort(const model3d_params* p, int role, int32_t model, int slot, int from_copy);
// Twist (type 0) or pulse (type 1) of src into dst.
void model3d_morph(const object3d* src, object3d* dst, int32_t type, int32_t level, int32_t speed, int32_t start,
                   int32_t now);
// The spectrum bin a vertex reads (kept inside 0..1023).
int32_t model3d_distort_bin(int32_t style, int32_t bins, float y, float ymin, float yrange, int32_t index,
                            int32_t now);

// The colour and size index of a dot of style ds (colour wave from
// colour_index, size wave from size_index, size reduced with depth).
void model3d_dot_pick(const dot_style& ds, int32_t now, int32_t colour_index, int32_t size_index, float depth,
                      uint8_t* colour, uint8_t* size);
// Object o's matrix for this frame, and its near and far planes.
void model3d_object_matrix(const model3d_params* p, int o, int slot, int32_t now, object3d* obj, int32_t* near_out,
                           int32_t* far_out);
// The slots' dot lists and merge tables, for vertex indices below the count;
// false when memory ran out (those passes are then skipped).
bool model3d_render_setup(int32_t vertex_indices);
void model3d_render_free();

// Frees every model and empties the lists (tests; the program never calls it).
void model3d_reset();
