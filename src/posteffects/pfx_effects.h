// The apply operations of the 60 post-effects, one per row of the effect
// table, each named after its row. An apply works on the slot's frame
// (ctx->frame) with the chain record in ctx->slot_buffer.
#pragma once

struct source_ctx;

void pfx_rotate_90_apply(source_ctx* ctx);
void pfx_screenshot_apply(source_ctx* ctx);
void pfx_merge_in_apply(source_ctx* ctx);
void pfx_median_apply(source_ctx* ctx);
void pfx_feedback_out_apply(source_ctx* ctx);
void pfx_raster_apply(source_ctx* ctx);
void pfx_lens_twirl_apply(source_ctx* ctx);
void pfx_flip_apply(source_ctx* ctx);
void pfx_mirror_apply(source_ctx* ctx);
void pfx_mirror_smooth_apply(source_ctx* ctx);
void pfx_zoom2x_apply(source_ctx* ctx);
void pfx_zoom_apply(source_ctx* ctx);
void pfx_mosaic_apply(source_ctx* ctx);
void pfx_mosaic816_apply(source_ctx* ctx);
void pfx_vectorize_apply(source_ctx* ctx);
void pfx_blur_apply(source_ctx* ctx);
void pfx_gausian_apply(source_ctx* ctx);
void pfx_gray_apply(source_ctx* ctx);
void pfx_emboss_apply(source_ctx* ctx);
void pfx_nega_apply(source_ctx* ctx);
void pfx_strobo_apply(source_ctx* ctx);
void pfx_merge_swap_apply(source_ctx* ctx);
void pfx_threshold_apply(source_ctx* ctx);
void pfx_posterize_apply(source_ctx* ctx);
void pfx_dither_apply(source_ctx* ctx);
void pfx_font_apply(source_ctx* ctx);
void pfx_modulo_apply(source_ctx* ctx);
void pfx_vertical3d_apply(source_ctx* ctx);
void pfx_luma_pixel_apply(source_ctx* ctx);
void pfx_luma_blur_apply(source_ctx* ctx);
void pfx_emboss_blur_apply(source_ctx* ctx);
void pfx_pixelate_interpol_apply(source_ctx* ctx);
void pfx_offset_apply(source_ctx* ctx);
void pfx_tile_apply(source_ctx* ctx);
void pfx_shift_apply(source_ctx* ctx);
void pfx_difference_apply(source_ctx* ctx);
void pfx_hue_apply(source_ctx* ctx);
void pfx_saturation_apply(source_ctx* ctx);
void pfx_levels_apply(source_ctx* ctx);
void pfx_3dsphere_apply(source_ctx* ctx);
void pfx_3dplane_apply(source_ctx* ctx);
void pfx_stretch_apply(source_ctx* ctx);
void pfx_countour_apply(source_ctx* ctx);
void pfx_histo_dist_apply(source_ctx* ctx);
void pfx_feedback_in_apply(source_ctx* ctx);
void pfx_gapper_apply(source_ctx* ctx);
void pfx_anaglyph_apply(source_ctx* ctx);
void pfx_gamma_apply(source_ctx* ctx);
void pfx_kaleido_apply(source_ctx* ctx);
void pfx_copper_apply(source_ctx* ctx);
void pfx_crt_apply(source_ctx* ctx);
void pfx_rgb_split_apply(source_ctx* ctx);
void pfx_block_swap_apply(source_ctx* ctx);
void pfx_pixel_sort_apply(source_ctx* ctx);
void pfx_merge_out_apply(source_ctx* ctx);
void pfx_fader_snap_apply(source_ctx* ctx);
void pfx_sharpen_apply(source_ctx* ctx);
void pfx_grad_map_apply(source_ctx* ctx);
void pfx_overlay_apply(source_ctx* ctx);
void pfx_hologram_apply(source_ctx* ctx);

// FADER SNAP's snapshot of the slot, staged by the render, written into its
// fader map by the chain's tick on the engine thread.
void pfx_fader_snap_commit(int slot);
