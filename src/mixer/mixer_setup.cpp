/*
 * Allocates the working memory of the blur, time distortion and monoscope, fills the lookup
 * tables, reads the function-key sources from the configuration, and puts the mixer state back to
 * its defaults. Both functions read the frame size, so it must be set before either is called.
 * mixer_init can be repeated, since it releases its earlier buffers first; mixer_reset allocates
 * no buffers and only rewrites mixer_state.
 */
#include "mixer/mixer_setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config_store.h"
#include "core/data_files.h"
#include "core/frame_pool.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/memory.h"
#include "faders/fader_hooks.h"
#include "faders/overlays.h"
#include "faders/transitions.h"
#include "mixer/master_blur.h"
#include "mixer/mix_chain.h"
#include "core/mixer_state.h"
#include "mixer/monoscope.h"
#include "mixer/time_distort.h"

picture motion_mask{};
uint32_t* blur_history = nullptr;
uint32_t* tdistort_ring = nullptr;
uint8_t* tdistort_plane = nullptr;
uint8_t* tdistort_grey = nullptr;
uint8_t blur_clamp_table[512];
uint8_t grey_lut[768];
const char* fkey_source[10];
const char* fkey_source_alt[10];

namespace {
// Caps a 64-bit size at the 32-bit limit instead of letting it wrap negative. A 1920 x 1080 frame
// takes 8294400 bytes, so 258 frames fit and 259 are cut to 2147483647.
int32_t bytes_of(int64_t n) { return n > 0x7fffffff ? 0x7fffffff : static_cast<int32_t>(n); }
}  // namespace

void mixer_init() {
  log_line("> mixer < init");
  // The soft map modes fetch source 3 through the chain's own input.
  fader_hooks.source3 = mix_input_source3;
  // A second set-up (a new render size) replaces what the first one made.
  picture_free(&motion_mask);
  // The blur's history is a pool frame: after the blur has traded it with
  // frame_work, blur_history names some other pool frame, so it is taken
  // afresh from the pool and never freed here.
  blur_history = nullptr;
  blur_active = 0;
  free(tdistort_ring);
  free(tdistort_plane);
  free(tdistort_grey);
  free(monoscope_scratch);
  // Cleared right after the free, so none of these pointers names released memory while the new
  // buffers are made.
  tdistort_ring = monoscope_scratch = nullptr;
  tdistort_plane = tdistort_grey = nullptr;
  data_read_picture("vexaline\\motionblur\\mask.tga", &motion_mask, frame_width, frame_height);
  int64_t pixels = static_cast<int64_t>(frame_width) * frame_height;
  // A reference to the pool's own entry, so a new frame is stored in the pool and one already
  // there is reused.
  uint32_t*& history = frame_pool[FRAME_POOL_BLUR_HISTORY];
  if (!history && frame_buffer_bytes() > 0) alloc_zeroed(&history, frame_buffer_bytes());
  blur_history = history;
  alloc_zeroed(&tdistort_ring, bytes_of(TDISTORT_FRAMES * pixels * 4));
  alloc_zeroed(&tdistort_plane, bytes_of(pixels));
  alloc_zeroed(&tdistort_grey, bytes_of(pixels));
  alloc_zeroed(&monoscope_scratch, MONOSCOPE_WIDTH * MONOSCOPE_HEIGHT * 4);
  // Index 200 gives 200 and 300 gives 255; 512 entries cover the sum of two bytes, at most 510.
  for (int i = 0; i < 512; ++i) blur_clamp_table[i] = static_cast<uint8_t>(i < 256 ? i : 255);
  // Entry k holds k / 3 rounded down, so the sum 200 + 100 + 50 = 350 reads 116.
  for (int i = 0; i < 256; ++i) grey_lut[3 * i] = grey_lut[3 * i + 1] = grey_lut[3 * i + 2] = static_cast<uint8_t>(i);
  char key[8];
  for (int n = 1; n <= 10; ++n) {
    fkey_source[n - 1] = fkey_source_alt[n - 1] = nullptr;
    snprintf(key, sizeof key, "f%d", n);
    if (ini_has(key)) fkey_source[n - 1] = ini_get(key);
    snprintf(key, sizeof key, "cf%d", n);
    if (ini_has(key)) fkey_source_alt[n - 1] = ini_get(key);
  }
  transition_grid_init();
  overlay_snapshot_alloc();
  monoscope_load();
}

void mixer_reset() {
  mixer_state_record& m = mixer_state;
  memset(&m, 0, sizeof m);
  m.cross_fade = 0;
  m.cross_fade2 = 0;
  m.brightness = 64;
  for (fader_options& o : m.fader_opt) {
    o.rotate_add = 32;
    o.rotate_dir = 1;
    o.outline_fade_dir = 1;
  }
  m.time_distort = 0;
  m.time_distort_map = 0;
  m.fader_map = 0;
  m.fader_map_3rd = 0;
  m.fader2_map = 0;
  m.fader3_map = 0;
  for (generator& g : m.fader_gen) g.enable = 1;
  for (int f = 0; f < 3; ++f) {
    mixer_text_copy(m.fader_mode[f].mode_name, "cross");
    m.fader_mode[f].param_text[0] = 0;
    for (auto& row : m.fader_opt[f].history_mode) mixer_text_copy(row, "cross");
  }
  mixer_text_copy(m.blur_mode_name, "motion");
  for (auto& row : m.blur_seq_rows) mixer_text_copy(row, "motion");
  if (ini_has("output_scanline_blank")) m.scanline_blank = 1;
  int32_t half = frame_height / 2;
  // Keeps the range 1..half valid for a frame height of 0 or 1.
  if (half < 1) half = 1;
  m.scanline_blank_top =
      ini_has("output_scanline_blank_top_hei") ? ini_get_int_clamped("output_scanline_blank_top_hei", 1, half) : 60;
  m.scanline_blank_bottom = ini_has("output_scanline_blank_bottom_hei")
                                ? ini_get_int_clamped("output_scanline_blank_bottom_hei", 1, half)
                                : 60;
  m.master_levels = 255;
}
