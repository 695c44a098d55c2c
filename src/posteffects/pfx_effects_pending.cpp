// TEMPORARY: the effects are not built yet; every apply leaves the frame as
// it is. Each effect's own file replaces its line here.
#include "posteffects/pfx_effects.h"

// Gives the post-effects listed here empty bodies, so that code naming them links and a call
// returns with the frame untouched. The context parameter is unnamed because nothing reads it, and
// even a null context has no effect here. A program may hold just one definition of each function:
// a working body added elsewhere clashes at link time until its line here is removed, and a line
// removed with no such body leaves its callers unresolved.
void pfx_rotate_90_apply(source_ctx*) {}
void pfx_merge_in_apply(source_ctx*) {}
void pfx_median_apply(source_ctx*) {}
void pfx_feedback_out_apply(source_ctx*) {}
void pfx_merge_swap_apply(source_ctx*) {}
void pfx_font_apply(source_ctx*) {}
void pfx_modulo_apply(source_ctx*) {}
void pfx_vertical3d_apply(source_ctx*) {}
void pfx_luma_pixel_apply(source_ctx*) {}
void pfx_luma_blur_apply(source_ctx*) {}
void pfx_emboss_blur_apply(source_ctx*) {}
void pfx_pixelate_interpol_apply(source_ctx*) {}
void pfx_offset_apply(source_ctx*) {}
void pfx_tile_apply(source_ctx*) {}
void pfx_shift_apply(source_ctx*) {}
void pfx_difference_apply(source_ctx*) {}
void pfx_hue_apply(source_ctx*) {}
void pfx_saturation_apply(source_ctx*) {}
void pfx_levels_apply(source_ctx*) {}
void pfx_3dsphere_apply(source_ctx*) {}
void pfx_3dplane_apply(source_ctx*) {}
void pfx_stretch_apply(source_ctx*) {}
void pfx_countour_apply(source_ctx*) {}
void pfx_histo_dist_apply(source_ctx*) {}
void pfx_feedback_in_apply(source_ctx*) {}
void pfx_gapper_apply(source_ctx*) {}
void pfx_anaglyph_apply(source_ctx*) {}
void pfx_gamma_apply(source_ctx*) {}
void pfx_kaleido_apply(source_ctx*) {}
void pfx_copper_apply(source_ctx*) {}
void pfx_crt_apply(source_ctx*) {}
void pfx_rgb_split_apply(source_ctx*) {}
void pfx_block_swap_apply(source_ctx*) {}
void pfx_pixel_sort_apply(source_ctx*) {}
void pfx_merge_out_apply(source_ctx*) {}
void pfx_fader_snap_apply(source_ctx*) {}
void pfx_sharpen_apply(source_ctx*) {}
void pfx_grad_map_apply(source_ctx*) {}
void pfx_overlay_apply(source_ctx*) {}
void pfx_hologram_apply(source_ctx*) {}
