// OFFSET, SHIFT, VERTICAL 3D, 3D SPHERE, 3D PLANE, KALEIDO and TILE: the
// layer's pixels moved through a stored displacement table, scrolled with
// wrap-around, lifted, laid on a turned plane, mirrored into a kaleidoscope
// or repeated.
#include "core/show_shared.h"
#include "core/memory.h"
#include "draw/frame_convert.h"
#include "draw/offset_warps.h"
#include "draw/pixels.h"
#include "core/generators.h"
#include "picture/picture.h"
#include "posteffects/kernels/kernels.h"
#include "posteffects/pfx_call.h"
#include "posteffects/pfx_effects.h"
#include "posteffects/pfx_resources.h"
#include "posteffects/posteffects.h"

namespace {

int32_t wrap_into(int64_t v, int32_t n) {
  int64_t m = v % n;
  return int32_t(m < 0 ? m + n : m);
}

// The previous frame (now the spare) as a 32-bit picture of the frame size.
picture frame_picture(uint32_t* pixels) {
  picture p{};
  p.type = 2;
  p.width = frame_width;
  p.height = frame_height;
  p.pixels = reinterpret_cast<uint8_t*>(pixels);
  return p;
}

}  // namespace

void pfx_offset_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  pfx_params* r = c.r;
  int32_t l = c.value(&r->offset_level, r->offset_level_gen, 0, 255);
  if (l == 0) return;
  const int32_t m = r->offset_map;
  // No map at that place: the layer stays as it is.
  if (m < 0 || m >= pfx_offset_map_count || m >= PFX_OFFSET_PAIR_MAX || !pfx_offset_pictures[m][0].pixels ||
      !pfx_offset_pictures[m][1].pixels)
    return;
  const int32_t* table = nullptr;
  if (l == 255) {
    table = pfx_offset_full_table(m);  // the map's own table, whatever the stamps say
  } else {
    int32_t* own = c.buffers().offset_table;
    if (!own) return;
    if (l != r->offset_level_last || m != r->offset_map_last) {
      pfx_block_written(own);
      offset_map_build(m, own, l, r->offset_antialias);
      r->offset_level_last = l;
      r->offset_map_last = m;
    }
    table = own;
  }
  if (!table) return;
  mmx_copy_offset_map(*c.frame, *c.spare(), table);
  swap_buffer_ptrs(c.frame, c.spare());
}

void pfx_shift_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  pfx_params* r = c.r;
  const int w = frame_width, h = frame_height;
  r->pos_x = wrap_into(r->pos_x, w);
  r->pos_y = wrap_into(r->pos_y, h);
  int32_t x = r->pos_x, y = r->pos_y;
  generator_offset_wrap(r->pos_gen, &x, &y, r->generators, 0, w - 1);
  x = wrap_into(x, w);
  y = wrap_into(y, h);
  if (x == 0 && y == 0) return;
  frame_copy_shifted(*c.spare(), *c.frame, x, y);
  swap_buffer_ptrs(c.frame, c.spare());
}

void pfx_vertical3d_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  int32_t v = c.value(&c.r->vertical3d_size, c.r->vertical3d_size_gen, 0, 255);
  if (v <= 0) return;
  using mode_fn = void (*)(uint32_t**, uint8_t, uint8_t);
  static constexpr mode_fn MODES[5] = {vertical3d_mode0, vertical3d_mode1, vertical3d_mode2, vertical3d_mode3,
                                       vertical3d_mode4};
  const uint8_t type = c.r->vertical3d_type;
  if (type < 5) MODES[type](c.frame, uint8_t(c.slot), uint8_t(v > 255 ? 255 : v));
}

void pfx_3dsphere_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  int32_t v = c.value(&c.r->sphere3d_size, c.r->sphere3d_size_gen, 0, 255);
  if (v > 0) sphere3d_kernel(c.frame, uint8_t(c.slot), uint8_t(v > 255 ? 255 : v), c.r->sphere3d_type);
}

void pfx_3dplane_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  pfx_params* r = c.r;
  swap_buffer_ptrs(c.frame, c.spare());
  gfx_clear_frame(*c.frame);
  picture source = frame_picture(*c.spare());
  int32_t angle[3] = {r->plane3d_angle_x, r->plane3d_angle_y, r->plane3d_angle_z};
  const uint8_t sel = r->plane3d_angle_gen;
  if (sel != 0 && r->plane3d_angle_control < 3) {
    int32_t& a = angle[r->plane3d_angle_control];
    // The touch pad sets the copy and is used at once; the stored angles
    // never change here.
    if (!touchpad_param_value(c.slot, &a, sel, 0, 511)) a = c.generator_value(a, sel, 0, 511);
  }
  float rad[3];
  for (int k = 0; k < 3; k++) rad[k] = float(double(angle[k] - 256) / 162.9746617566972);
  const float scale = float(r->plane3d_scale) * 0.015625f;
  plane3d_kernel(*c.frame, c.slot, &source, rad[0], rad[1], rad[2], scale, 5 * r->plane3d_pos_x,
                 5 * r->plane3d_pos_y);
}

void pfx_kaleido_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  pfx_params* r = c.r;
  const int h = frame_height;
  int32_t v = c.value(&r->kaleido_size, r->kaleido_size_gen, 32, h > 32 ? h : 32);
  if (v < 32) v = 32;
  if (v > h) v = h;  // never larger than the frame is high
  swap_buffer_ptrs(c.frame, c.spare());
  picture source = frame_picture(*c.spare());
  if (r->kaleido_type == 0)
    kaleido_kernel(*c.frame, c.slot, &source, v, r->kaleido_pos_x, r->kaleido_pos_y, r->kaleido_rot);
  else
    kaleido_kernel_b(*c.frame, c.slot, &source, v, r->kaleido_pos_x, r->kaleido_pos_y, r->kaleido_rot);
}

void pfx_tile_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  int32_t v = c.value(&c.r->tile_size, c.r->tile_size_gen, 0, 255);
  if (v > 0) tile_kernel(*c.frame, v > 255 ? 255 : v);
}
