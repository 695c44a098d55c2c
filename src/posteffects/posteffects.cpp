// The post-effects module: the effect table, the dispatch of the host's
// commands, the chain run, the chain reset and the panel queries.
#include "posteffects/posteffects.h"

#include <atomic>
#include <cstring>
#include <utility>

#include "core/frames.h"
#include "core/source_host.h"
#include "draw/offset_warps.h"
#include "core/gui_shared.h"
#include "posteffects/autochange.h"
#include "posteffects/pfx_effects.h"
#include "posteffects/pfx_hooks.h"
#include "posteffects/pfx_keys.h"
#include "posteffects/pfx_resources.h"

// Takes the host's commands for a chain slot and turns them into work on two things: the slot's
// settings record and its frame buffers. A render command sorts the record's rows by rank and
// applies those whose active test passes, each working through the same context. Copy, swap and
// rotate commands bring the buffers in line with records that change slots, and stale cache stamps
// are set to -1. A reset writes defaults to the shared edit block, which every command hands back
// to the host through the context. A list of blocks known to be zero spares the reset needless
// clearing, so code that writes such a block must report it first.
pfx_params pfx_edit_block;
// Swap and rotate exchange the pointers in here, so a block does not stay with one slot. Code that
// remembers a block has to go by its address.
pfx_slot_buffers pfx_buffers[PFX_CHAIN_COUNT];
// One level for all chains, while the level a lens table was last built for is kept per slot.
int32_t pfx_lens_level = 64;
int32_t pfx_twirl_level = 64;
int32_t posteffects_gens_all = 0;
// Raised by the chain reset and by the copy, swap, rotate and refresh commands, which all change
// what a panel shows.
uint8_t pfx_gui_dirty = 0;
int32_t pfx_font_count = 0;
int32_t pfx_offset_map_count = 0;

namespace {

// A level of 0 still counts when a selector is set, because the generator can move the value away
// from 0 during the frame.
bool level_or_gen(int32_t level, uint8_t gen) { return level != 0 || gen != 0; }

}  // namespace

// Row order is the default run order; the row keys are what "pipeline" lines
// name.
pfx_effect pfx_effects_table[PFX_ROW_COUNT] = {
    {"ROTATE 90", "rotate_90", pfx_rotate_90_apply, [](pfx_params* r) { return r->rotate_90 != 0; }},
    {"SCREENSHOT", "screenshot", pfx_screenshot_apply,
     [](pfx_params* r) { return r->screenshot_held != 0 || r->screenshot_take != 0; }},
    {"MERGE IN", "merge_in", pfx_merge_in_apply, [](pfx_params* r) { return r->merge != 0; }},
    {"MEDIAN", "median", pfx_median_apply, [](pfx_params* r) { return r->median != 0; }},
    {"FEEDBACK OUT", "feedback_out", pfx_feedback_out_apply,
     [](pfx_params* r) { return r->feedback && level_or_gen(r->feedback_level, r->feedback_level_gen); }},
    {"RASTER", "raster", pfx_raster_apply, [](pfx_params* r) { return r->raster != 0; }},
    {"LENS/TWIRL", "lens_twirl", pfx_lens_twirl_apply, [](pfx_params* r) { return r->lens_twirl != 0; }},
    {"FLIP", "flip", pfx_flip_apply, [](pfx_params* r) { return r->flip_hor || r->flip_ver; }},
    {"MIRROR", "mirror", pfx_mirror_apply, [](pfx_params* r) { return r->mirror_hor || r->mirror_ver; }},
    {"MIRROR SMOOTH", "mirror_smooth", pfx_mirror_smooth_apply,
     [](pfx_params* r) { return r->mirror_hor_cross || r->mirror_ver_cross; }},
    {"ZOOM2X", "zoom2x", pfx_zoom2x_apply, [](pfx_params* r) { return r->zoom2x || r->zoom2x_step; }},
    {"ZOOM", "zoom", pfx_zoom_apply,
     [](pfx_params* r) { return r->zoom && level_or_gen(r->zoom_size, r->zoom_size_gen); }},
    {"MOSAIC", "mosaic", pfx_mosaic_apply,
     [](pfx_params* r) { return r->mosaic && level_or_gen(r->mosaic_size, r->mosaic_size_gen); }},
    {"MOSAIC 8/16", "mosaic_8/16", pfx_mosaic816_apply, [](pfx_params* r) { return r->mosaic816 != 0; }},
    {"VECTORIZE", "vectorize", pfx_vectorize_apply, [](pfx_params* r) { return r->vectorize != 0; }},
    {"BLUR", "blur", pfx_blur_apply, [](pfx_params* r) { return r->blur != 0; }},
    {"GAUSIAN", "gausian", pfx_gausian_apply,
     [](pfx_params* r) { return r->gausian && level_or_gen(r->gausian_size, r->gausian_size_gen); }},
    {"GRAY", "gray", pfx_gray_apply, [](pfx_params* r) { return r->gray != 0; }},
    {"EMBOSS", "emboss", pfx_emboss_apply, [](pfx_params* r) { return r->emboss != 0; }},
    {"NEGA", "nega", pfx_nega_apply, [](pfx_params* r) { return r->nega != 0; }},
    {"STROBO", "strobo", pfx_strobo_apply, [](pfx_params* r) { return r->strobo || r->strobo_ramp; }},
    {"MERGE SWAP", "merge_swap", pfx_merge_swap_apply, [](pfx_params* r) { return r->merge_swap != 0; }},
    {"THRESHOLD", "threshold", pfx_threshold_apply, [](pfx_params* r) { return r->trashhold != 0; }},
    {"POSTERIZE", "posterize", pfx_posterize_apply,
     [](pfx_params* r) { return r->posterize && level_or_gen(r->posterize_level, r->posterize_level_gen); }},
    {"DITHER", "dither", pfx_dither_apply, [](pfx_params* r) { return r->dither != 0; }},
    {"FONT", "font", pfx_font_apply, [](pfx_params* r) { return r->font != 0; }},
    {"MODULO", "modulo", pfx_modulo_apply, [](pfx_params* r) { return r->modulo != 0; }},
    {"VERTICAL 3D", "vertical3d", pfx_vertical3d_apply,
     [](pfx_params* r) { return r->vertical3d && level_or_gen(r->vertical3d_size, r->vertical3d_size_gen); }},
    {"LUMA PIXEL", "luma_pixel", pfx_luma_pixel_apply,
     [](pfx_params* r) { return r->luma_pixel && level_or_gen(r->luma_pixel_size, r->luma_pixel_size_gen); }},
    {"LUMA BLUR", "luma_blur", pfx_luma_blur_apply,
     [](pfx_params* r) { return r->luma_blur && level_or_gen(r->luma_blur_size, r->luma_blur_size_gen); }},
    {"EMBOSS BLUR", "emboss_blur", pfx_emboss_blur_apply,
     [](pfx_params* r) { return r->emboss_blur && level_or_gen(r->emboss_blur_size, r->emboss_blur_size_gen); }},
    {"PIX. INTERPOL", "pixelate_interpol", pfx_pixelate_interpol_apply,
     [](pfx_params* r) {
       return r->pixelate_interpol && level_or_gen(r->pixelate_interpol_size, r->pixelate_interpol_size_gen);
     }},
    {"OFFSET", "offset", pfx_offset_apply,
     [](pfx_params* r) { return r->offset && level_or_gen(r->offset_level, r->offset_level_gen); }},
    {"TILE", "tile", pfx_tile_apply,
     [](pfx_params* r) { return r->tile && level_or_gen(r->tile_size, r->tile_size_gen); }},
    {"SHIFT", "shift", pfx_shift_apply, [](pfx_params* r) { return r->pos_x || r->pos_y || r->pos_gen; }},
    {"DIFFERENCE", "difference", pfx_difference_apply, [](pfx_params* r) { return r->difference != 0; }},
    {"HUE", "hue", pfx_hue_apply,
     [](pfx_params* r) { return r->hue && level_or_gen(r->hue_level, r->hue_level_gen); }},
    {"SATURATION", "saturation", pfx_saturation_apply,
     [](pfx_params* r) { return r->saturation && (r->saturation_level != 64 || r->saturation_level_gen); }},
    {"LEVELS", "levels", pfx_levels_apply,
     [](pfx_params* r) {
       // 255 leaves a channel as it is, so one lower level is enough. A selector counts too, since
       // it can pull a channel down from 255.
       return r->red_level < 255 || r->green_level < 255 || r->blue_level < 255 || r->red_level_gen ||
              r->green_level_gen || r->blue_level_gen;
     }},
    {"3D SPHERE", "3dsphere", pfx_3dsphere_apply,
     [](pfx_params* r) { return r->sphere3d && level_or_gen(r->sphere3d_size, r->sphere3d_size_gen); }},
    {"3D PLANE", "3dplane", pfx_3dplane_apply, [](pfx_params* r) { return r->plane3d != 0; }},
    {"STRETCH", "stretch", pfx_stretch_apply,
     [](pfx_params* r) { return r->stretch && (r->stretch_level != 128 || r->stretch_level_gen); }},
    {"COUNTOUR", "countour", pfx_countour_apply,
     [](pfx_params* r) { return r->countour && level_or_gen(r->countour_step, r->countour_step_gen); }},
    {"HISTO DIST", "histo_dist", pfx_histo_dist_apply,
     [](pfx_params* r) { return r->histodistort && level_or_gen(r->histodistort_level, r->histodistort_level_gen); }},
    {"FEEDBACK IN", "feedback_in", pfx_feedback_in_apply, [](pfx_params* r) { return r->feedback != 0; }},
    {"GAPPER", "gapper", pfx_gapper_apply,
     [](pfx_params* r) {
       if (r->gapper) return true;
       // This test also writes to the record: while the effect is off, the next count follows the
       // setting, so switching it on starts from the current value. The panel queries run the same
       // test and have the same side effect.
       r->gapper_frames_next = r->gapper_frames;
       return false;
     }},
    {"ANAGLYPH", "anaglyph", pfx_anaglyph_apply, [](pfx_params* r) { return r->anaglyph != 0; }},
    {"GAMMA", "gamma", pfx_gamma_apply, [](pfx_params* r) { return r->gamma && r->gamma_level != 128; }},
    {"KALEIDO", "kaleido", pfx_kaleido_apply, [](pfx_params* r) { return r->kaleido != 0; }},
    {"COPPER", "copper", pfx_copper_apply,
     [](pfx_params* r) { return r->copper && level_or_gen(r->copper_level, r->copper_level_gen); }},
    {"CRT", "crt", pfx_crt_apply, [](pfx_params* r) { return r->crt != 0; }},
    {"RGB SPLIT", "rgb_split", pfx_rgb_split_apply, [](pfx_params* r) { return r->rgb_split != 0; }},
    {"BLOCK SWAP", "block_swap", pfx_block_swap_apply, [](pfx_params* r) { return r->block_swap != 0; }},
    {"PIXEL SORT", "pixel_sort", pfx_pixel_sort_apply, [](pfx_params* r) { return r->pixel_sort != 0; }},
    {"MERGE OUT", "merge_out", pfx_merge_out_apply,
     [](pfx_params* r) { return r->merge && level_or_gen(r->merge_level, r->merge_level_gen); }},
    {"FADER SNAP", "fader_snap", pfx_fader_snap_apply, [](pfx_params* r) { return r->fader_snap != 0; }},
    {"SHARPEN", "sharpen", pfx_sharpen_apply, [](pfx_params* r) { return r->sharpen != 0; }},
    {"GRAP MAP", "grad_map", pfx_grad_map_apply, [](pfx_params* r) { return r->grad_map != 0; }},
    {"OVERLAY", "overlay", pfx_overlay_apply, [](pfx_params* r) { return r->overlay != 0; }},
    {"hologram", "hologram", pfx_hologram_apply, [](pfx_params* r) { return r->hologram != 0; }},
};

namespace {

// Four bytes per pixel: 1920 x 1080 gives 8294400. The casts come before the multiplication so
// that it is done in size_t and not in 32 bits.
size_t frame_bytes() { return static_cast<size_t>(frame_width) * static_cast<size_t>(frame_height) * 4; }

void clear_block(void* p, size_t n) {
  if (p) memset(p, 0, n);
}

// The blocks the reset clears that are still as the allocator handed them
// out (all zero): an effect that writes one, or takes it as its frame, drops
// it from the list first. Clearing them would only write zeros over zeros
// and make every page resident: four chains' worth is some 100 MB at
// 1920x1080, for effects most shows never use. Render workers drop blocks
// while the engine thread resets, hence the atomics.
constexpr int RESET_BLOCKS = 3;
// Entries are matched by address, not by position, so the list stays right when swap or rotate
// hands a block to another slot. A null entry means the block was dropped.
std::atomic<const void*> zero_blocks[PFX_CHAIN_COUNT * RESET_BLOCKS] = {};

// The acquire load pairs with the release store that lists a block.
bool known_zero(const void* p) {
  for (const auto& z : zero_blocks)
    if (z.load(std::memory_order_acquire) == p) return true;
  return false;
}

// A null p may match a dropped entry. That does no harm, as clear_block ignores null as well.
void reset_clear(void* p, size_t n) {
  if (!known_zero(p)) clear_block(p, n);
}

// The test for equal pointers is needed because memcpy must not be given overlapping blocks.
void copy_block(void* to, const void* from, size_t n) {
  if (to && from && to != from) memcpy(to, from, n);
}

bool chain_slot(int slot) { return slot >= 0 && slot < PFX_CHAIN_COUNT; }

// Command 8: this slot's record was just copied from the source slot's; the
// effects that carry history take the source slot's frames with it.
void attach_buffers(int slot, int from, const pfx_params* r) {
  // The source comes from the context, so it is checked like the slot. Copying a slot to itself
  // has nothing to do.
  if (!chain_slot(slot) || !chain_slot(from) || slot == from) return;
  const pfx_slot_buffers& s = pfx_buffers[from];
  pfx_slot_buffers& d = pfx_buffers[slot];
  size_t n = frame_bytes();
  // r is the target's record and already holds the source's switches, so it tells which frames
  // matter. Effects that are off cost no copy.
  if (r->screenshot_held) copy_block(d.hold_frame, s.hold_frame, n);
  if (r->feedback) {
    // Has to come before the copy: once the block holds a picture, a later reset must really clear
    // it. The hold and gapper frames need no such call, as the reset does not clear them.
    pfx_block_written(d.feedback_frame);
    copy_block(d.feedback_frame, s.feedback_frame, n);
  }
  if (r->merge) {
    pfx_block_written(d.merge_frame);
    copy_block(d.merge_frame, s.merge_frame, n);
  }
  if (r->gapper) {
    copy_block(d.gapper_frames_pair[0], s.gapper_frames_pair[0], n);
    copy_block(d.gapper_frames_pair[1], s.gapper_frames_pair[1], n);
  }
}

// Command 10: every per-slot buffer of the two slots changes places.
void swap_buffers(int a, int b) {
  if (!chain_slot(a) || !chain_slot(b) || a == b) return;
  std::swap(pfx_buffers[a], pfx_buffers[b]);
  // The zoom maps live outside pfx_buffers. They must move too, or a slot's zoom stamp would
  // describe the other slot's map.
  std::swap(pfx_zoom_maps[a], pfx_zoom_maps[b]);
}

// Command 15 for slot 0: the frames with history move one slot on.
void rotate_buffers(bool with_master) {
  // Without the master the first three slots rotate and the fourth keeps its frames.
  int count = with_master ? 4 : 3;
  auto rotate = [count](auto pick) {
    auto last = pick(pfx_buffers[count - 1]);
    // Runs from the top down so that each pointer is read before it is overwritten. With three
    // slots, 0 goes to 1, 1 to 2, and the saved one from 2 to 0. Only pointers move, no pixels.
    for (int s = count - 1; s > 0; --s) pick(pfx_buffers[s]) = pick(pfx_buffers[s - 1]);
    pick(pfx_buffers[0]) = last;
  };
  rotate([](pfx_slot_buffers& b) -> uint32_t*& { return b.hold_frame; });
  rotate([](pfx_slot_buffers& b) -> uint32_t*& { return b.feedback_frame; });
  rotate([](pfx_slot_buffers& b) -> uint32_t*& { return b.merge_frame; });
  rotate([](pfx_slot_buffers& b) -> uint32_t*& { return b.gapper_frames_pair[0]; });
  rotate([](pfx_slot_buffers& b) -> uint32_t*& { return b.gapper_frames_pair[1]; });
}

}  // namespace

// Returns the record inside the slot's raw chain storage, not a copy, so writes through it change
// the chain. Callers must expect null for a slot out of range.
pfx_params* pfx_chain(int slot) {
  if (!chain_slot(slot)) return nullptr;
  return reinterpret_cast<pfx_params*>(pfx_chains[slot]);
}

// A stamp describes cached data of one slot, and a copied or rotated record brings along the stamp
// of another. -1 stands for nothing cached; 0 would not do, since it can be a real setting.
void pfx_stamps_clear(pfx_params* r) {
  r->zoom_map_size = -1;
  r->emboss_light_level = -1;
  r->emboss_light_x = -1;
  r->emboss_light_y = -1;
  r->offset_level_last = -1;
  r->offset_map_last = -1;
}

// The order matters: the memset wipes everything, so the key defaults, the stamps and the run
// order have to follow it. The frame size must already be known, because the ZOOM2X position is
// taken from it.
void pfx_reset(pfx_params* r) {
  memset(r, 0, sizeof *r);
  pfx_key_defaults(r);
  r->zoom2x_pos_x = frame_width / 2;
  r->zoom2x_pos_y = frame_height / 2;
  pfx_stamps_clear(r);
  for (generator& g : r->generators) generator_clear(&g);
  for (int i = 0; i < PFX_ROW_COUNT; ++i) r->order[i] = i;
}

// Resets the edit block, not the record in the slot's chain storage. The edit block and the panel
// flags are reset even for a slot out of range; only the autochange record and the frames need a
// real slot.
void pfx_chain_reset(int slot) {
  pfx_reset(&pfx_edit_block);
  if (gui_shown) {
    if (pfx_hooks.grid_layout) pfx_hooks.grid_layout();
    gui_values_refresh = 1;
  }
  pfx_gui_dirty = 1;
  if (!chain_slot(slot)) return;
  autochange_reset(slot);
  size_t n = frame_bytes();
  // These three blocks must stay the same ones that pfx_buffers_fresh lists; a block cleared here
  // but not listed there is simply cleared each time.
  reset_clear(pfx_buffers[slot].offset_table, n);
  reset_clear(pfx_buffers[slot].feedback_frame, n);
  reset_clear(pfx_buffers[slot].merge_frame, n);
}

// Call it only while the blocks are still all zero as allocated, before an effect can write them.
// Listing a used block would make the reset skip it and leave old pictures in place.
void pfx_buffers_fresh() {
  for (int s = 0; s < PFX_CHAIN_COUNT; ++s) {
    const pfx_slot_buffers& b = pfx_buffers[s];
    zero_blocks[s * RESET_BLOCKS].store(b.offset_table, std::memory_order_release);
    zero_blocks[s * RESET_BLOCKS + 1].store(b.feedback_frame, std::memory_order_release);
    zero_blocks[s * RESET_BLOCKS + 2].store(b.merge_frame, std::memory_order_release);
  }
}

void pfx_block_written(const void* p) {
  if (!p) return;
  for (auto& z : zero_blocks) {
    // Set again on every pass, because a failed exchange overwrites expected with the entry it
    // found. The exchange clears an entry only if it still holds p, so a dropped block stays off
    // the list until pfx_buffers_fresh runs again.
    const void* expected = p;
    z.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
  }
}

// The range check also protects the run and the panel queries, which pass entries of order
// straight in. The record is not const because a row's test may write to it.
bool pfx_row_active(int row, pfx_params* r) {
  if (row < 0 || row >= PFX_ROW_COUNT) return false;
  return pfx_effects_table[row].active(r);
}

// An insertion sort, which is stable: with ranks 5, 3, 5 for rows 0, 1, 2 the order becomes 1, 0,
// 2. The result stays in the record, so the next frame moves nothing unless a rank changed.
void pfx_order_sort(pfx_params* r) {
  // A row number out of range (a record written by hand) sorts last and is
  // skipped by the run.
  auto rank = [r](int32_t row) {
    return row >= 0 && row < PFX_ROW_COUNT ? r->pipeline[row].b : INT32_MAX;
  };
  for (int i = 1; i < PFX_ROW_COUNT; ++i) {
    int32_t row = r->order[i];
    int32_t key = rank(row);
    int j = i - 1;
    // Strictly greater, so rows of equal rank do not pass each other. With >= they would change
    // places on each frame.
    while (j >= 0 && rank(r->order[j]) > key) {
      r->order[j + 1] = r->order[j];
      --j;
    }
    r->order[j + 1] = row;
  }
}

void pfx_chain_run(source_ctx* ctx) {
  pfx_params* r = static_cast<pfx_params*>(ctx->slot_buffer);
  if (!r) return;
  if (r->allfx || ctx->plus_slot != -1) {
    pfx_order_sort(r);
    for (int i = 0; i < PFX_ROW_COUNT; ++i) {
      int32_t row = r->order[i];
      // Tested right before its turn, so a change that one effect makes to the record counts for
      // the rows after it.
      if (pfx_row_active(row, r)) pfx_effects_table[row].apply(ctx);
    }
  }
  // Outside the block above, so a chain with its effects off still passes its plus position on.
  // Without plusfx_on the context keeps the value it came with.
  if (r->plusfx_on) ctx->plus_slot = r->plusfx_pos;
}

// Counts rows whose own switches are on and does not look at allfx, so the number can be above
// zero for a chain whose run is skipped.
int pfx_count_active(int slot) {
  pfx_params* r = pfx_chain(slot);
  if (!r) return 0;
  int n = 0;
  for (int i = 0; i < PFX_ROW_COUNT; ++i) n += pfx_row_active(r->order[i], r) ? 1 : 0;
  return n;
}

// Writes at most four names, each followed by a line break, in the order left by the last sort.
// The text is terminated after every name, and an unknown slot gives an empty string.
void pfx_active_names(int slot, char* text, size_t cap) {
  if (!text || cap == 0) return;
  text[0] = 0;
  pfx_params* r = pfx_chain(slot);
  if (!r) return;
  size_t used = 0;
  int found = 0;
  for (int i = 0; i < PFX_ROW_COUNT && found < 4; ++i) {
    int32_t row = r->order[i];
    if (!pfx_row_active(row, r)) continue;
    ++found;
    const char* name = pfx_effects_table[row].name;
    size_t len = strlen(name);
    // The 2 is for the line break and the terminator: "ROTATE 90" has 9 characters and needs a cap
    // of at least 11. The first name that does not fit ends the list, even if a shorter one
    // follows.
    if (used + len + 2 > cap) break;
    memcpy(text + used, name, len);
    used += len;
    text[used++] = '\n';
    text[used] = 0;
  }
}

// Several commands can arrive without a record, so each case that needs one tests r itself. The
// render case leaves that test to pfx_chain_run.
void pfx_dispatch(uint8_t message, source_ctx* ctx) {
  int slot = ctx->slot;
  pfx_params* r = static_cast<pfx_params*>(ctx->slot_buffer);
  switch (message) {
    case cmd_startup:
      pfx_init_once();
      break;
    case cmd_defaults:
      pfx_chain_reset(slot);
      break;
    case cmd_tick:
      pfx_fader_snap_commit(slot);
      if (r) combo_autochange_tick(ctx);
      break;
    case cmd_input:
      if (r) pfx_input(ctx);
      break;
    case cmd_render:
      pfx_chain_run(ctx);
      break;
    case cmd_save:
      if (r) pfx_save_lines(ctx);
      break;
    case cmd_load:
      if (r) pfx_parse_line(ctx);
      break;
    case cmd_attach:
      if (r) {
        // The stamps arrived with the record, but the offset table and zoom map are not copied, so
        // the stamps are cleared to match this slot.
        attach_buffers(slot, ctx->copy_source, r);
        pfx_stamps_clear(r);
        pfx_gui_dirty = 1;
      }
      break;
    case cmd_shutdown:
      pfx_resources_free();
      break;
    case cmd_swap:
      // The stamps can stay: the offset table and the zoom maps change places together with the
      // frames.
      swap_buffers(ctx->swap_slot_a, ctx->swap_slot_b);
      pfx_gui_dirty = 1;
      break;
    case cmd_rotate:
      if (r) pfx_stamps_clear(r);
      // Each slot clears its own stamps, but the frames may move only once per command. If slots
      // 0, 1 and 2 each rotated three chains, the frames would end up where they began.
      if (slot == 0) rotate_buffers(ctx->rotate_with_master != 0);
      pfx_gui_dirty = 1;
      break;
    case cmd_refresh:
      if (r) pfx_stamps_clear(r);
      pfx_gui_dirty = 1;
      break;
    default:
      break;
  }
  // Done after every command, unknown ones included, so the host always gets the same shared block
  // whatever the slot.
  ctx->param_block = &pfx_edit_block;
  ctx->param_size = static_cast<int32_t>(sizeof pfx_edit_block);
  ctx->result = pfx_edit_block.screenshot_held;
}
