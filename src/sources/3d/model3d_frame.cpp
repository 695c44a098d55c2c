// The model viewer's frame: background steps, each object's transform from
// its oscillators and the master values, and the drawing passes (texture,
// flat, lines, dots) with the merge of the two objects.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/clock_state.h"
#include "core/frames.h"
#include "core/source_host.h"
#include "draw/frame_convert.h"
#include "draw/lines.h"
#include "draw/pixels.h"
#include "draw/triangles.h"
#include "faders/layer_buffers.h"
#include "core/mixer_state.h"
#include "picture/alpha_blits.h"
#include "picture/colour_tables.h"
#include "render3d/matrix4.h"
#include "render3d/renderer.h"
#include "render3d/transform.h"
#include "sources/3d/model3d.h"
#include "gui/shared_colours.h"

namespace {

// Builds a frame in layers: the kept or cleared background, object 1, object 2, the merge between
// them, and the final level. For an object, draw_object sets the matrix, transforms and projects
// the vertices, then runs up to four passes over the same faces. A pass writes its settings to the
// slot's render state and installs a fill callback, which reads them back by slot number, so the
// settings must be in place before the pass starts. The dot callback only collects; its list is
// drawn once the faces are done. Dots and merges need the buffers made by model3d_render_setup.
constexpr double TWO_PI = 6.283185306;

// Per slot: the settings the fill callbacks read.
struct render_state {
  // Opacity of the running pass: the object's own value at first, replaced by the dot value before
  // the dot pass.
  int32_t alpha;
  int32_t line_step;
  uint8_t colour[3];
  // Effect 3 folds the corners in the line pass and 4 shatters the faces in the texture pass; the
  // level sets the strength of both.
  int32_t effect, effect_level;
  int32_t flat_level;
  dot_style dots;
  int32_t now;
  uint32_t* frame;
};

// The dot list of a slot, with a table that finds an equal item at once.
constexpr int DOT_HASH_SIZE = 32768;  // a power of two, twice the list
// The hash table stores positions in items, so the items stay in the order they were added and are
// drawn in that order.
struct dot_list {
  model3d_dot_item items[MODEL3D_DOT_ITEMS];
  int32_t count;
  uint32_t stamp;  // hash entries of other stamps are empty
  uint32_t hash_stamp[DOT_HASH_SIZE];
  int32_t hash_item[DOT_HASH_SIZE];
};

render_state states[MODEL3D_SLOTS];
dot_list* dot_lists[MODEL3D_SLOTS];
// Texture pictures a slot hands to its faces: its own frame and other slots' outputs.
picture frame_textures[MODEL3D_SLOTS];

// Converting a double outside the integer range is undefined in C++, so NaN becomes 0 and large
// values stop at one thousand million either way. The fraction is dropped towards zero: -2.7 gives
// -2.
int32_t to_int(double v) {
  if (!(v == v)) return 0;
  if (v > 1e9) return 1000000000;
  if (v < -1e9) return -1000000000;
  return static_cast<int32_t>(v);
}

// The wave of a period: sin(2 pi (t mod period) / period), 0 for period 0.
double wave(int64_t t, int32_t period) {
  if (period == 0) return 0.0;
  // Taking the remainder before the conversion to float keeps precision when the clock is large.
  // With period 1000, t = 1250 leaves 250, a quarter of the wave, and gives 1.
  int64_t r = t % period;
  return sin(TWO_PI * static_cast<float>(r) / period);
}


// Raising the stamp empties the hash table without touching its 32768 entries. When the stamp
// wraps to 0, old entries could match again, so they are cleared and counting restarts at 1.
void dots_begin(dot_list* d) {
  d->count = 0;
  if (++d->stamp == 0) {
    memset(d->hash_stamp, 0, sizeof d->hash_stamp);
    d->stamp = 1;
  }
}

// Appends the dot unless an equal one is listed; a full list drops it.
void dot_add(dot_list* d, int32_t x, int32_t y, uint8_t colour, uint8_t alpha, uint8_t size) {
  // Unsigned arithmetic lets negative coordinates wrap in a defined way. Colour stays below 32, so
  // it fits in the five bits under the size. Alpha is left out because it is the same for the
  // whole pass.
  uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
               (static_cast<uint32_t>(size) << 5 | colour) * 83492791u;
  // The walk ends because the list takes at most 16384 items, leaving at least half the entries
  // empty.
  for (uint32_t k = h & (DOT_HASH_SIZE - 1);; k = (k + 1) & (DOT_HASH_SIZE - 1)) {
    if (d->hash_stamp[k] != d->stamp) {
      if (d->count >= MODEL3D_DOT_ITEMS) return;
      d->hash_stamp[k] = d->stamp;
      d->hash_item[k] = d->count;
      d->items[d->count++] = {x, y, 0, colour, alpha, size};
      return;
    }
    const model3d_dot_item& it = d->items[d->hash_item[k]];
    // Different dots can meet in one entry, so the values themselves are compared. Without this
    // test a corner shared by several faces would be blended several times.
    if (it.x == x && it.y == y && it.size == size && it.colour == colour) return;
  }
}

void dots_draw(uint32_t* frame, const dot_list* d) {
  for (int32_t i = 0; i < d->count; i++) {
    const model3d_dot_item& it = d->items[i];
    // The test is on the dot's centre: in a 1920 by 1080 frame x may be 2 to 1917 and y 1 to 1077.
    if (!(it.x > 1 && it.x < frame_width - 2 && it.y > 0 && it.y < frame_height - 2)) continue;
    const picture& s = dot_sprites[it.colour][it.size];
    if (!s.pixels) continue;
    blit_alpha_lut(frame, it.x - s.width / 2, it.y - s.height / 2, -1, -1, &s, 0, 0, 1, 0, it.alpha);
  }
}

// ------------------------------------------------------------ fill callbacks

void fill_textured(uint32_t* frame, int slot, face3d* face) {
  const render_state& st = states[slot];
  if (st.effect != 4) {
    poly_fill_textured(frame, slot, face, 0);
    return;
  }
  // The shatter moves a copy, so the object keeps its own screen points.
  face3d f = *face;
  // The face holds pointers, so copying the face alone would still move the object's own vertices.
  vertex3d v[3] = {*face->a, *face->b, *face->c};
  f.a = &v[0];
  f.b = &v[1];
  f.c = &v[2];
  const float L = static_cast<float>(st.effect_level) / 10.0f;
  const int32_t i = face->index;
  const float k = static_cast<float>(i) * L;
  // Read before the loop moves corner a, so the three corners get the same vertical shift.
  const int32_t ax = v[0].sx;
  // Adding 2 keeps the divisor above zero for face 0. The integer division makes the shift grow in
  // steps of 128 faces: at L = 5, face 256 has the factor 5 + 2 = 7.
  const double d = sin(5.0 * L / (i + 2.0)) * (L + i / 128);
  for (vertex3d& p : v) {
    p.sx = to_int(p.sx + d);
    p.sy = to_int(static_cast<float>(p.sy) - L / 8.0f - (static_cast<float>(ax) + k) / 512.0f);
  }
  // The centre is taken after the shift. The sums need 64 bits, since three coordinates at the
  // limit of to_int would overflow 32.
  const int64_t cx = (static_cast<int64_t>(v[0].sx) + v[1].sx + v[2].sx) / 3;
  const int64_t cy = (static_cast<int64_t>(v[0].sy) + v[1].sy + v[2].sy) / 3;
  // The turn about the face's own centre grows with its index: face 2048 at L = 10 gives 20480 /
  // 204800 = 0.1 radian.
  const double theta = k / 204800.0;
  const double c = cos(theta), s = sin(theta);
  for (vertex3d& p : v) {
    // Both offsets are taken before either coordinate is written, as the new y also needs the old
    // x.
    double dx = static_cast<double>(p.sx - cx), dy = static_cast<double>(p.sy - cy);
    p.sx = to_int(cx + dx * c - dy * s);
    p.sy = to_int(cy + dx * s + dy * c);
  }
  poly_fill_textured(frame, slot, &f, 0);
}

// A face darkens as its transformed normal turns towards the x axis, on either side. With level
// 128 the factor is 254 for a normal across the axis and 127 for one along it, so a colour value
// of 200 becomes 198 or 99. Level 0 removes the dependence on the normal.
void shade(const render_state& st, const face3d* face, uint8_t* out) {
  const int32_t L = st.flat_level;
  int32_t s = std::abs(to_int(static_cast<float>(face->normal->tx) * 255.0f));
  int32_t f = 255 - L + ((L * (255 - s)) >> 8);
  for (int c = 0; c < 3; c++) out[c] = static_cast<uint8_t>((st.colour[c] * f) >> 8);
}

void fill_flat(uint32_t* frame, int slot, face3d* face) {
  uint8_t rgb[3];
  shade(states[slot], face, rgb);
  poly_fill_flat(frame, slot, face, rgb);
}

void fill_flat_tint(uint32_t* frame, int slot, face3d* face) {
  uint8_t rgb[3];
  shade(states[slot], face, rgb);
  poly_fill_tint(frame, slot, face, rgb);
}

// Measured from the fixed screen point (1000, 500), whatever the frame size; the fold uses the
// same centre.
double distance(const vertex3d* v) {
  double dx = v->sx - 1000.0, dy = v->sy - 500.0;
  return sqrt(dx * dx + dy * dy);
}

// The fold moves the corners themselves: later faces, passes and the merge
// of this frame see the moved points.
void fold(face3d* face, float L) {
  vertex3d *a = face->a, *b = face->b, *c = face->c;
  // The three distances are taken before a corner moves, so the tests below use the original
  // positions even where a coordinate has already changed.
  const double da = distance(a), db = distance(b), dc = distance(c);
  // Reflects the coordinate through the centre and shrinks its offset by L: x = 1200 at L = 4
  // passes the limit 1024 and becomes 1000 - 50 = 950.
  if (a->sx > a->sx / 50 + 1000 || da < 150) a->sx = to_int(1000.0f - static_cast<float>(a->sx - 1000) / L);
  if (a->sy > a->sy / 100 + 500 || da < 100) a->sy = to_int(500.0f - static_cast<float>(a->sy - 500) / L);
  if (b->sx > 968 || db < 50) b->sx = to_int(static_cast<float>(2000 - b->sx) - static_cast<float>(b->sy) / L);
  // Uses the x just written above. With L = 10, corner (1100, 600) first gets x = 900 - 60 = 840,
  // then y = 400 - 84 = 316.
  if (b->sy > 468 || db < 100) b->sy = to_int(static_cast<float>(1000 - b->sy) - static_cast<float>(b->sx) / L);
  if (c->sx > 936 || dc < 100) c->sx = to_int(1000.0f - static_cast<float>(c->sx - 1000) / L);
  if (c->sy > 436 || dc < 100) c->sy = to_int(500.0f - static_cast<float>(c->sy - 500) / L);
}

void fill_lines(uint32_t* frame, int slot, face3d* face) {
  const render_state& st = states[slot];
  // The fold divides by its level: level 0 leaves the corners alone.
  if (st.effect == 3 && st.effect_level != 0) fold(face, static_cast<float>(st.effect_level));
  if (st.line_step == 1)
    gfx_triangle_outline_alpha(frame, face, st.colour, st.alpha);
  else
    gfx_triangle_outline_blend(frame, face, st.line_step, st.colour, st.alpha);
}

// Colour and size are picked per face, from its index and the depth of its first corner, so a
// corner shared by two faces can yield two different dots. The slot's list must exist; draw_object
// checks that before installing this callback.
void fill_dots(uint32_t*, int slot, face3d* face) {
  const render_state& st = states[slot];
  uint8_t colour = 0, size = 0;
  model3d_dot_pick(st.dots, st.now, face->index, face->index, face->a->tz, &colour, &size);
  dot_list* d = dot_lists[slot];
  const vertex3d* corners[3] = {face->a, face->b, face->c};
  for (const vertex3d* v : corners) dot_add(d, v->sx, v->sy, colour, static_cast<uint8_t>(st.alpha), size);
}

// ------------------------------------------------------------ one object

struct object_fields {
  // Gives both objects one shape, so draw_object needs no separate code for object 2.
  int32_t txt, line;
  uint8_t tmap, on, flat, dots;
  int32_t flat_level, alfa, dots_alfa;
  int32_t effect, effect_level;
  uint8_t master_obj_on;
  // Points into the parameter block, so that ending the show effect there lasts beyond this frame.
  uint8_t* show;
  int32_t show_time, show_start;
  // Points at the red byte; green and blue must follow it directly in the block, as three bytes
  // are copied from here.
  const uint8_t* line_colour;
  const uint8_t* flat_colour;
};

// The values are matched to the struct by position, so a change to the order of its fields must be
// made in both lists as well.
object_fields fields_of(model3d_params* p, int o) {
  if (o == 0)
    return {p->model_txt,        p->model_line,       p->model_tmap,         p->model_on,
            p->model_flat,       p->model_dots,       p->model_flat_level,   p->model_alfa,
            p->model_dots_alfa,  p->render_effect,    p->render_effect_level, p->master_obj1_on,
            &p->show_effect_obj1, p->show_effect_obj1_time, p->show_effect_obj1_start, &p->col1_r,
            &p->col4_r};
  return {p->model2_txt,        p->model2_line,       p->model2_tmap,         p->model2_on,
          p->model2_flat,       p->model2_dots,       p->model2_flat_level,   p->model2_alfa,
          p->model2_dots_alfa,  p->render2_effect,    p->render2_effect_level, p->master_obj2_on,
          &p->show_effect_obj2, p->show_effect_obj2_time, p->show_effect_obj2_start, &p->col2_r,
          &p->col5_r};
}

// The texture the object's code names, or null (the texture pass is then skipped).
picture* texture_choice(int32_t code, int slot, uint32_t* frame) {
  // Codes from 0 up are positions in the texture list; -1 to -4 stand for the pictures of slots 0
  // to 3.
  if (code >= 0) return code < model3d_texture_count ? model3d_textures[code] : nullptr;
  if (code < -4) return nullptr;
  const int s = -code - 1;
  // Both objects use this one record. That works because object 1's passes are finished before
  // object 2 chooses its texture.
  picture* pic = &frame_textures[slot];
  *pic = {};
  pic->type = 2;
  pic->width = frame_width;
  pic->height = frame_height;
  if (s == slot) {
    // The frame as drawn so far, copied so the faces do not read what they write.
    uint32_t* spare = slot_spare_frame[slot];
    if (!spare) return nullptr;
    memcpy(spare, frame, static_cast<size_t>(frame_width) * static_cast<size_t>(frame_height) * 4);
    pic->pixels = reinterpret_cast<uint8_t*>(spare);
    return pic;
  }
  // Marks slot s as an input of this slot; the mark stays until the release command clears it.
  mixer_state.slot_input_use[slot][s] = 1;
  if (!layer_buffers[4 + s]) return nullptr;
  pic->pixels = reinterpret_cast<uint8_t*>(layer_buffers[4 + s]);
  return pic;
}

}  // namespace

void model3d_dot_pick(const dot_style& ds, int32_t now, int32_t colour_index, int32_t size_index, float depth,
                      uint8_t* colour, uint8_t* size) {
  // Half the amplitude is added as an offset, so the wave runs upward from the base value: colour
  // 4 with amplitude 10 moves between 4 and 14.
  const int32_t A = ds.amp / 2, B = ds.size_amp / 2;
  // The index shifts the wave in time, so neighbouring faces or vertices show different phases and
  // the colours travel over the object.
  double cw = wave(static_cast<int64_t>(now) - static_cast<int64_t>(ds.mul) * colour_index, ds.sin);
  int64_t c = to_int(ds.colour + A + cw * A);
  c %= 32;
  // The remainder keeps the sign of its operand, so -3 is brought to 29. The result must lie in 0
  // to 31, as it indexes the sprite table.
  if (c < 0) c += 32;
  double sw = wave(static_cast<int64_t>(now) - static_cast<int64_t>(ds.size_mul) * size_index, ds.size_sin);
  int64_t s = to_int(ds.size + B + sw * B - ds.zsub / 1024.0 * depth);
  // Sizes outside 0 to 39 are either held at the ends or wrapped: 42 becomes 39 or 2, and -3
  // becomes 0 or 37.
  if (ds.size_wrap == 0) {
    s = s < 0 ? 0 : (s > 39 ? 39 : s);
  } else {
    s %= 40;
    if (s < 0) s += 40;
  }
  *colour = static_cast<uint8_t>(c);
  *size = static_cast<uint8_t>(s);
}

void model3d_object_matrix(const model3d_params* p, int o, int slot, int32_t now, object3d* obj, int32_t* near_out,
                           int32_t* far_out) {
  // Works on a copy, so the morph below does not change the parameter block.
  model3d_motion m = model3d_motion_of(p, o);
  // The master morph blends nine fields from the slot's stored values.
  if (p->master_morph_start != -1 && p->master_morph_time > 0 &&
      static_cast<int64_t>(now) < static_cast<int64_t>(p->master_morph_start) + p->master_morph_time &&
      slot >= 0 && slot < MODEL3D_SLOTS) {
    const int32_t* stored = &model3d_morph_store[slot][o * MODEL3D_MOTION_FIELDS];
    int32_t* cur = reinterpret_cast<int32_t*>(&m);
    // Positions in model3d_motion of the scale, the two plane distances, and the base positions
    // and rotations. Periods and amplitudes are not blended and take their new values at once. A
    // stored 100 and a current 300 give 150 after a quarter of the morph time.
    static const int blended[9] = {0, 3, 4, 5, 8, 11, 14, 18, 22};
    const int64_t t = static_cast<int64_t>(now) - p->master_morph_start;
    for (int f : blended)
      cur[f] = static_cast<int32_t>(t * (static_cast<int64_t>(cur[f]) - stored[f]) / p->master_morph_time + stored[f]);
  }
  const int32_t mo = o == 0 ? p->master_obj1_on : p->master_obj2_on;
  // Only object 1 has this steady drift: one unit per add milliseconds since its start, so 1000 ms
  // at add 50 moves it by 20. A negative add moves it the other way.
  int64_t steps[3] = {0, 0, 0};
  if (o == 0) {
    const int32_t add[3] = {p->pos_x_add, p->pos_y_add, p->pos_z_add};
    const int32_t start[3] = {p->pos_x_add_start, p->pos_y_add_start, p->pos_z_add_start};
    for (int a = 0; a < 3; a++)
      if (add[a] != 0) steps[a] = (static_cast<int64_t>(now) - start[a]) / add[a];
  }
  const int32_t base[3] = {m.pos_x, m.pos_y, m.pos_z};
  const int32_t period[3] = {m.pos_xs, m.pos_ys, m.pos_zs};
  const int32_t amp[3] = {m.pos_xa, m.pos_ya, m.pos_za};
  const int32_t master[3] = {p->master_pos_x, p->master_pos_y, p->master_pos_z};
  float pos[3];
  for (int a = 0; a < 3; a++) {
    // The base position is in tenths, so 125 means 12.5, while the drift, the wave and the master
    // position count in whole units.
    double v = static_cast<double>(static_cast<float>(base[a]) / 10.0f) + static_cast<double>(steps[a]) +
               wave(now, period[a]) * amp[a] + static_cast<double>(static_cast<int64_t>(master[a]) * mo);
    pos[a] = static_cast<float>(v);
  }
  // A stored 2048 means scale 1. The master scale is added before the division, not multiplied in.
  double sw = m.scale_time != 0 ? wave(now, m.scale_time) * m.scale_amp / 2048.0 : 0.0;
  float s = static_cast<float>(sw + static_cast<float>(static_cast<int64_t>(m.scale) + static_cast<int64_t>(mo) * p->master_scale) /
                                        2048.0f);
  const int32_t rbase[3] = {m.rot_x, m.rot_y, m.rot_z};
  const int32_t rper[3] = {m.rot_xs, m.rot_ys, m.rot_zs};
  const int32_t ramp[3] = {m.rot_xa, m.rot_ya, m.rot_za};
  const int32_t radd[3] = {m.rot_xadd, m.rot_yadd, m.rot_zadd};
  const int32_t rmaster[3] = {p->master_rot_x, p->master_rot_y, p->master_rot_z};
  float angle[3];
  for (int a = 0; a < 3; a++) {
    double spin = 0.0;
    // One full turn takes radd milliseconds: at 4000, a clock of 1000 gives a quarter turn. A
    // negative value turns backwards, and the zero test prevents a division by zero.
    if (radd[a] != 0) spin = static_cast<float>((now % radd[a]) * 2) * 3.141592653 / radd[a];
    double w = wave(now, rper[a]);
    // The units differ: 1024 is a full turn for the base angle, 8192 for the master angle, and a
    // wave amplitude of 1024 swings by one radian.
    angle[a] = static_cast<float>(spin + (rbase[a] * TWO_PI + w * ramp[a]) / 1024.0 +
                                  mo * 0.0007669903937988281 * rmaster[a]);
  }
  // The identity must come first because it wipes the matrix. The order of the rest is part of the
  // result, since moves, scaling and turns do not commute.
  mat4_identity(obj->matrix);
  mat4_translate(obj->matrix, pos[0], pos[1], pos[2]);
  mat4_scale(obj->matrix, s);
  mat4_rotate_x(obj->matrix, angle[0]);
  mat4_rotate_y(obj->matrix, angle[1]);
  mat4_rotate_z(obj->matrix, angle[2]);
  // With the master active, the larger near distance wins: 100 against a master value of 300 gives
  // 300. The far distance has no master value.
  int32_t near_plane = m.hor_s;
  if (mo && near_plane <= p->master_hor_s) near_plane = p->master_hor_s;
  *near_out = near_plane;
  *far_out = m.hor_e;
}

namespace {

// Draws object o; returns its object when it was drawn (for the merge).
object3d* draw_object(model3d_params* p, int o, int slot, uint32_t* frame, int32_t now) {
  scene3d* copy = model3d_shape(p, o, slot, now);
  object3d* obj = model3d_object(copy);
  if (!obj) return nullptr;
  object_fields f = fields_of(p, o);
  picture* texture = nullptr;
  if (f.tmap && model3d_texture_count > 0) {
    // When the slot uses its own picture, the copy is taken here, so object 2's texture already
    // shows object 1.
    texture = texture_choice(f.txt, slot, frame);
    if (texture) object3d_set_texture(obj, texture);
  }
  // The camera stays at identity, so the object's matrix alone decides where it appears.
  float camera[16];
  mat4_identity(camera);
  int32_t near_plane = 0, far_plane = 0;
  model3d_object_matrix(p, o, slot, now, obj, &near_plane, &far_plane);
  // The planes, transform and projection come before the passes, whose callbacks read screen
  // points, depth and normals.
  set_near_plane(slot, near_plane);
  set_far_plane(slot, far_plane);
  render_object3d(slot, obj, camera);
  object3d_transform(obj, camera);
  object3d_project(obj);

  int32_t mode = *f.show, progress = 0;
  if (mode != 0) {
    const int64_t end = static_cast<int64_t>(f.show_start) + f.show_time;
    if (f.show_time > 0 && now < end) {
      // Progress counts in ten-thousandths of the show time: 500 of 2000 ms gives 2500.
      progress = static_cast<int32_t>((static_cast<int64_t>(now) - f.show_start) * 10000 / f.show_time);
    } else {
      *f.show = 0;
      mode = 0;
    }
  }
  render_state& st = states[slot];
  st.alpha = f.alfa;
  st.effect = f.effect;
  st.effect_level = f.effect_level;
  st.now = now;
  st.frame = frame;
  if (texture) {
    set_fill_fn(slot, fill_textured);
    render_object3d_clipped(frame, slot, obj, mode, progress);
  }
  if (f.flat) {
    st.flat_level = f.flat_level;
    memcpy(st.colour, f.flat_colour, 3);
    // Over a texture the shade is applied as a tint, so the texture drawn by the previous pass
    // remains visible.
    set_fill_fn(slot, texture ? fill_flat_tint : fill_flat);
    render_object3d_clipped(frame, slot, obj, mode, progress);
  }
  if (f.on) {
    memcpy(st.colour, f.line_colour, 3);
    // A step below 1 would never advance along the line: it draws as 1.
    st.line_step = f.line < 1 ? 1 : f.line;
    set_fill_fn(slot, fill_lines);
    render_object3d_clipped(frame, slot, obj, mode, progress);
  }
  if (f.dots) {
    dot_list* d = dot_lists[slot];
    if (d) {
      st.alpha = f.dots_alfa;
      st.dots = dot_styles[o];
      dots_begin(d);
      set_fill_fn(slot, fill_dots);
      // The dots ignore the show effect: mode and progress are passed as 0.
      render_object3d_clipped(frame, slot, obj, 0, 0);
      dots_draw(frame, d);
      d->count = 0;
    }
  }
  // Returned even if no pass was switched on, so the merge can join objects that are themselves
  // invisible.
  return obj;
}

// Per slot: for every vertex index the first position in object 2's list, and
// the next position with the same index.
struct merge_map {
  // Indexed by vertex index, with first_size entries; next is indexed by list position instead. In
  // both, -1 means no further position.
  int32_t* first;
  int32_t first_size;
  int32_t next[RENDER3D_LIST_MAX];
};
merge_map* merge_maps[MODEL3D_SLOTS];

// The slot's map when it has room for the indices (made at start-up).
merge_map* merge_map_of(int slot, int32_t indices) {
  // A map that is too small gives null, and the merge is skipped instead of writing past the end
  // of first.
  merge_map* m = merge_maps[slot];
  return m && m->first_size >= indices ? m : nullptr;
}

// Joins vertices of the two objects that carry the same index. The chains avoid comparing each
// vertex of one list with the whole of the other.
void merge(const model3d_params* p, int slot, uint32_t* frame, object3d* o1, object3d* o2, int32_t now) {
  const int32_t n1 = o1->rot_vertex_num, n2 = o2->rot_vertex_num;
  if (n1 <= 0 || n2 <= 0) return;
  int32_t indices = 1;
  for (int32_t j = 0; j < n2; j++)
    if (o2->rot_vertices[j]->index >= indices) indices = o2->rot_vertices[j]->index + 1;
  merge_map* map = merge_map_of(slot, indices);
  if (!map) return;
  const int32_t skip = p->merge_skip > 0 ? p->merge_skip : 0;
  // The direction decides which object's list is thinned. A skip of 2 takes every third position:
  // ten entries of object 2 are entered as 9, 6, 3, 0.
  const int32_t j_step = p->merge_dir ? skip + 1 : 1;
  const int32_t i_step = p->merge_dir ? 1 : skip + 1;
  for (int32_t k = 0; k < indices; k++) map->first[k] = -1;
  // Built from the end so each chain runs in list order; only the positions
  // the walk of object 2's list stops at are entered.
  for (int32_t j = ((n2 - 1) / j_step) * j_step; j >= 0; j -= j_step) {
    int32_t idx = o2->rot_vertices[j]->index;
    if (idx < 0) continue;
    // Puts the position at the head of its chain: if 2 and 5 share an index, 5 is entered first
    // and the walk then gives 2, 5.
    map->next[j] = map->first[idx];
    map->first[idx] = j;
  }
  const uint8_t col3[3] = {p->col3_r, p->col3_g, p->col3_b};
  const int32_t step = p->merge_line < 1 ? 1 : p->merge_line;
  for (int32_t i = 0; i < n1; i += i_step) {
    const vertex3d* v1 = o1->rot_vertices[i];
    if (v1->index < 0 || v1->index >= indices) continue;
    for (int32_t j = map->first[v1->index]; j >= 0; j = map->next[j]) {
      const vertex3d* v2 = o2->rot_vertices[j];
      if (p->merge_on) {
        // The value -1 selects the plain line; other values are a step, raised to at least 1
        // above.
        if (p->merge_line == -1)
          gfx_line_aa(frame, v1->sx, v1->sy, v2->sx, v2->sy, col3, p->merge_alfa, 0);
        else
          gfx_line_aa_alpha(frame, v1->sx, v1->sy, v2->sx, v2->sy, step, col3, p->merge_alfa, 0);
      }
      if (p->merge_dots) {
        uint8_t colour = 0, size = 0;
        // One pick serves both ends of the pair: colour follows the position in object 1's list,
        // size the position in object 2's, and depth comes from object 1.
        model3d_dot_pick(dot_styles[2], now, i, j, v1->tz, &colour, &size);
        const picture& s = dot_sprites[colour][size];
        if (!s.pixels) continue;
        const uint8_t level = static_cast<uint8_t>(p->merge_dots_alfa);
        blit_alpha_lut(frame, v1->sx - s.width / 2, v1->sy - s.height / 2, -1, -1, &s, 0, 0, 1, 0, level);
        blit_alpha_lut(frame, v2->sx - s.width / 2, v2->sy - s.height / 2, -1, -1, &s, 0, 0, 1, 0, level);
      }
    }
  }
}

}  // namespace

void model3d_render(source_ctx* ctx) {
  model3d_params* p = static_cast<model3d_params*>(ctx->slot_buffer);
  const int slot = ctx->slot;
  uint32_t* frame = *ctx->frame;
  const int32_t now = engine_now;
  const size_t bytes = static_cast<size_t>(frame_width) * static_cast<size_t>(frame_height) * 4;
  // Null when keeping is off or the slot has no such buffer; both the restore and the save are
  // then skipped.
  uint32_t* keep = p->keep_bg ? slot_keep_frame(slot) : nullptr;
  if (keep) memcpy(frame, keep, bytes);
  if (p->clear_bg) gfx_clear_frame(frame);
  if (p->master_on) {
    object3d* o1 = draw_object(p, 0, slot, frame, now);
    // The merge needs object 2's projected vertices, so it is processed for a merge even when its
    // own passes are off.
    if (p->merge_on || p->merge_dots || p->model2_tmap || p->model2_flat || p->model2_on || p->model2_dots) {
      object3d* o2 = draw_object(p, 1, slot, frame, now);
      if ((p->merge_on || p->merge_dots) && o1 && o2) merge(p, slot, frame, o1, o2, now);
    }
  }
  if (p->levels < 255) {
    // Repeats the level in three colour bytes: 128 gives 0x808080.
    const uint32_t l = static_cast<uint32_t>(p->levels < 0 ? 0 : p->levels);
    mmx_tint(frame, l * 65536 + l * 256 + l);
  }
  // Saved after the tint, so with a level below 255 and no clearing, older drawing is tinted again
  // frame after frame.
  if (keep) memcpy(keep, frame, bytes);
}

bool model3d_render_setup(int32_t vertex_indices) {
  model3d_render_free();
  // A request for zero entries may return null from calloc, which would look like a failure.
  if (vertex_indices < 1) vertex_indices = 1;
  bool ok = true;
  // Goes on after a failed allocation, so slots that did get their memory can still draw dots and
  // merges.
  for (int s = 0; s < MODEL3D_SLOTS; s++) {
    dot_lists[s] = static_cast<dot_list*>(calloc(1, sizeof(dot_list)));
    merge_maps[s] = static_cast<merge_map*>(calloc(1, sizeof(merge_map)));
    if (merge_maps[s]) {
      merge_maps[s]->first = static_cast<int32_t*>(calloc(static_cast<size_t>(vertex_indices), sizeof(int32_t)));
      if (merge_maps[s]->first) merge_maps[s]->first_size = vertex_indices;
    }
    ok = ok && dot_lists[s] && merge_maps[s] && merge_maps[s]->first;
  }
  return ok;
}

// Pointers are set to null after freeing, so a second call does no harm and the passes find no
// buffer. It must not run while a slot is rendering.
void model3d_render_free() {
  for (int s = 0; s < MODEL3D_SLOTS; s++) {
    free(dot_lists[s]);
    dot_lists[s] = nullptr;
    if (merge_maps[s]) free(merge_maps[s]->first);
    free(merge_maps[s]);
    merge_maps[s] = nullptr;
  }
}
