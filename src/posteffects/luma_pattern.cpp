// LUMA PIXEL, LUMA BLUR, EMBOSS BLUR, PIX. INTERPOL, COUNTOUR, DIFFERENCE,
// MODULO and FONT: each hands the layer to one kernel, after turning its
// settings into the kernel's arguments.
#include "draw/offset_warps.h"
#include "posteffects/kernels/kernels.h"
#include "posteffects/pfx_call.h"
#include "posteffects/pfx_effect_support.h"
#include "posteffects/pfx_effects.h"

namespace {

// Clamps before narrowing, because a bare cast keeps only the low eight bits: 300 gives 255 here,
// where the cast alone would give 44, and -5 gives 0.
uint8_t as_byte(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

using luma_kernel = void (*)(uint32_t** frame, uint8_t slot, uint8_t mode, uint8_t level);

// Types 0/1 (light/dark luma) use the first kernel, 2/3 (rgb) the second.
void luma_call(source_ctx* ctx, int32_t* size, uint8_t gen, uint8_t type, luma_kernel luma, luma_kernel rgb) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  int32_t v = c.value(size, gen, 0, 255);
  // A level of 0 or a type above 3 leaves the layer as it is. Below, bit 1 of the type chooses the
  // kernel and bit 0 becomes its mode, so type 3 runs the rgb kernel with mode 1.
  if (v == 0 || type > 3) return;
  (type < 2 ? luma : rgb)(c.frame, uint8_t(c.slot), uint8_t(type & 1), as_byte(v));
}

}  // namespace

void pfx_luma_pixel_apply(source_ctx* ctx) {
  // The null test on ctx has to come first here, since the addresses and fields passed to
  // luma_call are read through r before luma_call makes its own check of ctx.
  pfx_params* r = static_cast<pfx_params*>(ctx ? ctx->slot_buffer : nullptr);
  if (r)
    luma_call(ctx, &r->luma_pixel_size, r->luma_pixel_size_gen, r->luma_pixel_type, luma_pixel_kernel,
              luma_pixel_kernel_b);
}

void pfx_luma_blur_apply(source_ctx* ctx) {
  pfx_params* r = static_cast<pfx_params*>(ctx ? ctx->slot_buffer : nullptr);
  if (r) luma_call(ctx, &r->luma_blur_size, r->luma_blur_size_gen, r->luma_blur_type, luma_blur_pass, luma_blur_pass_b);
}

void pfx_emboss_blur_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  int32_t v = c.value(&c.r->emboss_blur_size, c.r->emboss_blur_size_gen, 0, 255);
  if (v != 0) emboss_blur_kernel(c.frame, uint8_t(c.slot), as_byte(v));
}

void pfx_pixelate_interpol_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  int32_t v = c.value(&c.r->pixelate_interpol_size, c.r->pixelate_interpol_size_gen, 0, 255);
  if (v != 0) pixelate_interpol(*c.frame, as_byte(v));
}

void pfx_countour_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  int32_t v = c.value(&c.r->countour_step, c.r->countour_step_gen, 16, 255);
  // A stored step of 0 (the MIDI outline control can leave one) would never
  // end the level loop.
  const uint8_t step = v < 1 ? 1 : as_byte(v);
  // Types 0 to 2 go to contour_edges unchanged, and 3 to 5 go to contour_levels renumbered from 0,
  // so 4 becomes mode 1. From 6 up neither kernel runs.
  const uint8_t k = c.r->countour_type;
  if (k < 3)
    contour_edges(c.frame, uint8_t(c.slot), step, k);
  else if (k < 6)
    contour_levels(c.frame, uint8_t(c.slot), step, uint8_t(k - 3));
}

void pfx_difference_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  // Tested before delux_copy, so without a hold frame the effect ends with no pixels touched.
  uint32_t* hold = c.buffers().hold_frame;
  if (!hold) return;
  // Read once so that delux_copy and delux_blend get the same direction. They bracket the
  // difference kernel and share the spare frame, so nothing in between may reuse it.
  const uint8_t dir = c.r->delux_dir[DELUX_DIFFERENCE];
  delux_copy(dir, *c.frame, *c.spare());
  if (c.r->gray)
    difference_kernel_b(hold, c.r->difference_type, *c.frame);
  else
    difference_kernel(hold, c.r->difference_type, *c.frame);
  delux_blend(ctx, *c.spare(), dir);
}

void pfx_modulo_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  modulo_kernel(*c.frame, c.r->modulo_type);
}

void pfx_font_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  // Checked against both the font count and the array size before the face is used as an index.
  const int face = c.r->font_face;
  // No font at that place: the layer stays as it is.
  if (face >= pfx_font_count || face >= PFX_MOSAIC_FONT_MAX) return;
  const pfx_mosaic_font& font = pfx_mosaic_fonts[face];
  if (!font.glyphs) return;
  const bool rgb = c.r->font_mix == 1;
  uint32_t* f = *c.frame;
  // Only exact 8 x 8 and 16 x 16 glyphs are matched; every other size falls to the 8x16 kernels,
  // which are not passed the glyph's dimensions.
  if (font.glyph_width == 8 && font.glyph_height == 8)
    (rgb ? font_mosaic8_rgb : font_mosaic8)(f, font.glyphs, font.brightness);
  else if (font.glyph_width == 16 && font.glyph_height == 16)
    (rgb ? font_mosaic16_rgb : font_mosaic16)(f, font.glyphs, font.brightness);
  else
    (rgb ? font_mosaic8x16_rgb : font_mosaic8x16)(f, font.glyphs, font.brightness);
}
