// The thin drivers of image kernels: MOSAIC, MOSAIC 8/16, BLUR, GAUSIAN,
// EMBOSS and VECTORIZE work out their parameters and call one kernel.
#include "core/frames.h"
#include "draw/lines.h"
#include "draw/pixels.h"
#include "draw/triangles.h"
#include "posteffects/kernels/kernels.h"
#include "posteffects/kernels/mosaic.h"
#include "posteffects/pfx_effect_support.h"
#include "posteffects/pfx_effects.h"
#include "posteffects/pfx_resources.h"
#include "posteffects/posteffects.h"
#include "render3d/scene3d.h"

void pfx_mosaic_apply(source_ctx* ctx) {
  pfx_job job;
  if (!pfx_job_of(ctx, &job)) return;
  const int32_t n = pfx_level(job, &job.r->mosaic_size, job.r->mosaic_size_gen, 0, 255);
  if (n != 0) mosaic_repeat(job.frame, job.r->mosaic_type, n);
}

void pfx_mosaic816_apply(source_ctx* ctx) {
  pfx_job job;
  if (!pfx_job_of(ctx, &job)) return;
  switch (job.r->mosaic816_type) {
    case 0: mosaic816_type0(job.frame); break;
    case 1: mosaic816_type1(job.frame, job.slot); break;
    case 2: mosaic816_type2(job.frame, job.slot); break;
    case 3: mosaic816_type3(job.frame); break;
    case 4: mosaic816_type4(job.frame, job.slot); break;
    case 5: mosaic816_type5(job.frame, job.slot); break;
    default: break;
  }
}

void pfx_blur_apply(source_ctx* ctx) {
  pfx_job job;
  if (!pfx_job_of(ctx, &job)) return;
  static const struct {
    void (*kernel)(uint32_t** frame, uint8_t slot);
    int border;
  } sizes[] = {{blur3x3_a, 1}, {blur3x3_b, 1}, {blur5x5_b, 2}, {blur5x5_a, 2}, {blur7x7, 3}, {blur9x9, 4}};
  const int32_t size = job.r->blur_size;
  // Sizes 1..6 pick entries 0..5, and other values leave the picture as it is. Size 5, for
  // example, runs blur7x7 with a border of 3, the reach of a 7-pixel window to either side.
  if (size < 1 || size > 6) return;
  sizes[size - 1].kernel(job.frame, uint8_t(job.slot));
  frame_border_mirror(*job.frame, sizes[size - 1].border);
}

void pfx_gausian_apply(source_ctx* ctx) {
  pfx_job job;
  if (!pfx_job_of(ctx, &job)) return;
  int32_t n = pfx_level(job, &job.r->gausian_size, job.r->gausian_size_gen, 0, 255);
  // At this width 100 becomes 66 and 1 becomes 0, so the zero test has to follow the scaling.
  if (frame_width == 1280) n = 2 * n / 3;
  if (n == 0) return;
  switch (job.r->gausian_type) {
    case 0: box_blur_pass1(job.frame, n, job.slot); break;
    case 1: box_blur_pass2(job.frame, n, job.slot); break;
    case 2: box_blur_pass3(job.frame, n, job.slot); break;
    default: break;
  }
}

void pfx_emboss_apply(source_ctx* ctx) {
  pfx_job job;
  if (!pfx_job_of(ctx, &job)) return;
  pfx_params* r = job.r;
  uint8_t* map = pfx_buffers[job.slot].emboss_light_map;
  // Checked before the emboss_light fields are stored, otherwise they would describe a table that
  // was not built.
  if (pfx_missing(map, "emboss light map")) return;
  // The emboss_light fields hold the settings the map was last built from, so the table is rebuilt
  // only when one differs. emboss_type is left out because only the kernel takes it.
  if (r->emboss_x != r->emboss_light_x || r->emboss_y != r->emboss_light_y ||
      r->emboss_level != r->emboss_light_level) {
    r->emboss_light_x = r->emboss_x;
    r->emboss_light_y = r->emboss_y;
    r->emboss_light_level = r->emboss_level;
    emboss_light_table(map, r->emboss_x, r->emboss_y, r->emboss_level);
  }
  emboss_kernel(job.frame, uint8_t(job.slot), map, r->emboss_type, r->emboss_level);
}

void pfx_vectorize_apply(source_ctx* ctx) {
  pfx_job job;
  if (!pfx_job_of(ctx, &job)) return;
  pfx_params* r = job.r;
  const int32_t n = pfx_level(job, &r->vectorize_level, r->vectorize_level_gen, 200, 1000);
  vectorize_triangle* tris = nullptr;
  vectorize_vertex* points = nullptr;
  int32_t tri_count = 0, point_count = 0;
  // Each slot triangulates in buffers of its own, so render threads never
  // share them.
  if (!vectorize_triangulate(job.slot, *job.frame, frame_width, &tris, &tri_count, &points, &point_count, n)) return;
  uint32_t* f = *job.frame;
  // Cleared only after triangulation has had the picture; on failure the return above skips this.
  gfx_clear_frame(f);
  vertex3d corners[3] = {};
  poly3 tri = {};
  // tri keeps pointing at these corners, so the loop only rewrites their screen coordinates.
  tri.a = &corners[0];
  tri.b = &corners[1];
  tri.c = &corners[2];
  for (int32_t i = 0; i < tri_count; ++i) {
    const int32_t idx[3] = {tris[i].p1, tris[i].p2, tris[i].p3};
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
      // One bad index drops the whole triangle. Corners already overwritten do no harm, since a
      // triangle is drawn only after all three are set.
      if (idx[k] < 0 || idx[k] >= point_count) {
        inside = false;
        break;
      }
      corners[k].sx = int32_t(points[idx[k]].x);
      corners[k].sy = int32_t(points[idx[k]].y);
    }
    if (!inside) continue;
    const uint32_t c = tris[i].colour;
    // Red comes first: 0x00FF8040 gives 255, 128, 64.
    const uint8_t rgb[3] = {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
    if (r->vectorize_type == 0)
      gfx_triangle_outline(f, &tri, rgb);
    else
      poly_fill_flat(f, job.slot, &tri, rgb);
  }
}
