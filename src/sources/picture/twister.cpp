/*
 * Draws a textured, twisting tunnel from lookup tables. Startup loads the texture list and the
 * noise, allocates the two maps and builds the tables; the tick then advances one phase shared by
 * the slots, and the render combines phase, tables and the slot's chosen texture for each pixel.
 * The render relies on the list holding only 1024 x 1024 32-bit pictures, as it does not check
 * sizes itself. Without a picture or the maps it clears the frame.
 */
#include "sources/picture/twister.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/data_files.h"
#include "core/clock_state.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "draw/pixels.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "picture/image_cache.h"
#include "sources/picture/list_file.h"
#include "gui/panel_parts.h"
#include "sources/picture/param_lines.h"
#include "sources/picture/picture_source.h"
#include "sources/picture/picture_steps.h"

twister_params twister_static;
picture_list twister_pictures{{}, {0}, TWISTER_LIST_MAX};
int32_t twister_orbit_x[TWISTER_TABLE];
int32_t twister_orbit_y[TWISTER_TABLE];
int32_t twister_depth[TWISTER_TABLE];
int32_t twister_wobble[TWISTER_TABLE];
int32_t* twister_angle_map;
int32_t* twister_radius_map;
float twister_phase;
int32_t twister_phase_step;
gui_window twister_window;

namespace {

constexpr const char* OWNER = "twister";
constexpr int64_t MAP_CELLS = static_cast<int64_t>(TWISTER_MAP_SIDE) * TWISTER_MAP_SIDE;

widget_custom header;
widget_slider gain_bar;

// The render reads a texture as 1024 x 1024 32-bit pixels: nothing else is listed.
bool texture_fits(const picture* pic) {
  return pic && pic->pixels && pic->type == 2 && pic->width == TWISTER_TEXTURE_SIDE &&
         pic->height == TWISTER_TEXTURE_SIDE;
}

// The check the list file's loader is given for each picture. Other sizes are refused, not scaled.
bool texture_prepare(picture* pic, const char* path) {
  if (texture_fits(pic)) return true;
  log_line("twister: %s is not a 1024x1024 32-bit texture, skipped", path);
  return false;
}

const list_file_spec list_spec = {"twister\\list.txt", "twister\\%s", OWNER, 511, false,
                                  "error loading twister picture %s", texture_prepare};

// The noise bytes: the first 1536 x 1536 bytes of the picture's pixels. A
// missing or smaller picture gives none (noise 0).
void noise_read(picture* noise) {
  *noise = {};
  if (data_read_picture("twister\\d.tga", noise, -1, -1) != 0) {
    log_line("twister: no noise picture, the rings stay smooth");
    return;
  }
  // Counts bytes, not pixels, so a 768 x 768 32-bit picture is just enough: 768 * 768 * 4 = 1536 *
  // 1536.
  const int64_t bytes = static_cast<int64_t>(noise->width) * noise->height * (noise->type == 2 ? 4 : 1);
  if (!noise->pixels || bytes < MAP_CELLS) {
    log_line("twister: noise picture smaller than 1536x1536, the rings stay smooth");
    picture_free(noise);
  }
}

void list_foreign() {
  // Only the first 64 foreign pictures are looked at.
  const int32_t n = img_cache_count_foreign(OWNER);
  // A picture that fails the check still uses up one of the 64 looked at.
  for (int32_t i = 0; i < n && i < TWISTER_LIST_MAX; i++) {
    picture* pic = img_cache_nth_foreign(i, OWNER);
    if (texture_fits(pic)) picture_list_append(&twister_pictures, pic);
  }
}


void input(twister_params* p, uint8_t key) {
  if (key == 'F') p->fft = !p->fft;
  if (key == 'Q' || key == 'W') picture_index_step(&twister_pictures, &p->pic, key == 'Q');
}

void load(twister_params* p, const char* line) {
  param_line l;
  param_line_split(line, &l);
  if (!strcmp(l.key, "fft")) {
    p->fft = 1;
  } else if (!strcmp(l.key, "pic")) {
    picture_index_load(&twister_pictures, l.value, &p->pic, nullptr);  // no message of its own
  }
}

void save(const twister_params* p, line_writer_fn write) {
  picture_index_save(&twister_pictures, "pic", p->pic, write);
}

void panel(source_ctx* ctx) {
  panel_window_begin(&twister_window, "BLACK", &header);
  gain_bar = panel_slider("hi", 2, 8, 0, 255, &twister_static.fft_gain);
  window_add_item(&twister_window, 38, 0, &gain_bar, item_slider);
  ctx->panel = &twister_window;
  window_create_items(&twister_window);
}

}  // namespace

void twister_tables_build(const uint8_t* noise) {
  for (int32_t i = 0; i < TWISTER_TABLE; i++) {
    const float so = static_cast<float>(std::sin(i * 0.006135923150390625));
    const float co = static_cast<float>(std::sin(i * 0.006135923150390625 + 1.5707963265));
    // The factor is 2 pi / 1024, so the centre makes one full turn in 1024 entries, 128 pixels
    // around (640, 360). Entry 256 is (768, 360).
    twister_orbit_x[i] = 640 + static_cast<int32_t>(128.0f * so);
    twister_orbit_y[i] = 360 + static_cast<int32_t>(128.0f * co);
    const float quarter = static_cast<float>(i / 4);
    // The square root makes depth fall quickly for small radii and slowly for large ones: entry 0
    // gives 1023, entry 1024 gives 1023 - 511 = 512. The integer i / 4 gives four neighbouring
    // entries the same depth.
    twister_depth[i] = 1023 - static_cast<int32_t>(std::sqrt(1023.0 * static_cast<double>(quarter)));
    const float sw = static_cast<float>(std::sin(i * 0.0030679615751953125));
    // A sine with a period of 2048 entries on top of a steady rise of one half: entry 512 gives
    // 128 + 256 = 384.
    twister_wobble[i] = static_cast<int32_t>(128.0f * sw) + i / 2;
  }
  // The small tables above are complete even when a map could not be allocated.
  if (!twister_angle_map || !twister_radius_map) return;
  for (int32_t y = 0; y < TWISTER_MAP_SIDE; y++)
    for (int32_t x = 0; x < TWISTER_MAP_SIDE; x++) {
      const int64_t c = static_cast<int64_t>(y) * TWISTER_MAP_SIDE + x;
      // Angles are taken around the map's middle, (768, 768), so the render adds 768 to its signed
      // distances.
      twister_angle_map[c] = vector_angle_1024(768, 768, x, y);
      const float sq = static_cast<float>(x * x + y * y);
      // Radii are measured from the corner (0, 0), since the render looks them up by absolute
      // distance. The noise is therefore mirrored in the four quadrants around the centre. Halving
      // the root keeps the index into the small tables low.
      twister_radius_map[c] = static_cast<int32_t>(std::sqrt(static_cast<double>(sq))) / 2 + (noise ? noise[c] : 0);
    }
}

void twister_tick(uint8_t elapsed) {
  float phase = static_cast<float>(static_cast<double>(twister_phase) + elapsed * 0.2);
  // One subtraction is enough: elapsed is at most 255, which adds no more than 51. At 0.2 per ms a
  // full round takes about 5115 ms.
  if (phase > 1023.0f) phase -= 1023.0f;
  twister_phase = phase;
  twister_phase_step = static_cast<int32_t>(phase);
}

int32_t twister_spectrum_shift(const twister_params* p) {
  if (!p->fft) return 0;
  const float* values = fft_values();
  float s = 0.0f;
  for (int i = 0; i < FFT_VALUE_COUNT; i++) s += values[i];
  const float f = static_cast<float>(p->fft_gain) * s;
  // A NaN or infinite sum has no usable remainder and gives no shift.
  if (!std::isfinite(f)) return 0;
  // Reduced while still a double, because converting a float outside the int32_t range is
  // undefined. Gain 255 and a sum of 2.5 give 637.5, cut to 637, then 125.
  const double whole = std::fmod(std::trunc(static_cast<double>(f)), 256.0);
  const int32_t m = static_cast<int32_t>(whole);
  // fmod keeps the sign, so -3 becomes 253 and the shift stays in 0..255.
  return m < 0 ? m + 256 : m;
}

void twister_render(const twister_params* p, uint32_t* frame) {
  const int32_t n = picture_list_count(&twister_pictures);
  if (n <= 0 || !twister_angle_map || !twister_radius_map) {
    gfx_clear_frame(frame);
    return;
  }
  // The stored index may lie outside the current list, so it is held to the nearest entry.
  const int32_t index = p->pic < 0 ? 0 : p->pic >= n ? n - 1 : p->pic;
  const uint32_t* texture = reinterpret_cast<const uint32_t*>(picture_list_at(&twister_pictures, index)->pixels);
  const int32_t shift = twister_spectrum_shift(p);
  const int32_t step = twister_phase_step < 0 ? 0 : twister_phase_step > 1023 ? 1023 : twister_phase_step;
  const int32_t fw = frame_width, fh = frame_height;
  // The columns array has FRAME_SIDE_MAX places, so a wider frame is left undrawn.
  if (fw < 1 || fh < 1 || fw > FRAME_SIDE_MAX) return;
  // At another render size each frame pixel samples the 1280 x 720 image:
  // column X takes x = X x 1280 / W, row Y takes y = Y x 720 / H.
  int32_t columns[FRAME_SIDE_MAX];
  for (int32_t col = 0; col < fw; col++)
    columns[col] = static_cast<int32_t>(static_cast<int64_t>(col) * TWISTER_WIDTH / fw);
  // Carries each pixel's wobble to the next one, across row ends too, and starts at 0 for each
  // frame. Pixels must therefore be computed in this order; splitting or reordering the loops
  // would change the image.
  int32_t w = 0;
  uint32_t* out = frame;
  for (int32_t row = 0; row < fh; row++) {
    const int32_t y = static_cast<int32_t>(static_cast<int64_t>(row) * TWISTER_HEIGHT / fh);
    for (int32_t col = 0; col < fw; col++) {
      const int32_t k = w + step;
      // The centre's x runs from 512 to 768 and the column from 0 to 1279, so dx stays in
      // -768..767 and dx + 768 within the map's 0..1535.
      const int32_t dx = columns[col] - twister_orbit_x[k], dy = y - twister_orbit_y[k];
      const int32_t r = twister_radius_map[(dy < 0 ? -dy : dy) * TWISTER_MAP_SIDE + (dx < 0 ? -dx : dx)];
      // Depth gives the texture column and the angle its row. The mask wraps the column when the
      // spectrum shift pushes it past 1023.
      const int32_t u = (shift + twister_depth[r]) & 1023;
      const int32_t a = twister_angle_map[(dy + 768) * TWISTER_MAP_SIDE + dx + 768];
      *out++ = texture[a * TWISTER_TEXTURE_SIDE + u];
      w = twister_wobble[r];
    }
  }
}

void twister_reset() {
  free(twister_angle_map);
  free(twister_radius_map);
  // Null pointers make the next startup allocate the maps again, and until then the render clears
  // its frame.
  twister_angle_map = twister_radius_map = nullptr;
  twister_pictures.count.store(0);
  twister_phase = 0;
  twister_phase_step = 0;
}

namespace {

using P = twister_params;

void startup() {
  list_file_load(&twister_pictures, list_spec);
  picture noise;
  noise_read(&noise);
  if (!twister_angle_map) alloc_zeroed(&twister_angle_map, static_cast<int32_t>(MAP_CELLS * 4));
  if (!twister_radius_map) alloc_zeroed(&twister_radius_map, static_cast<int32_t>(MAP_CELLS * 4));
  // The maps must exist before this call to be filled, and the noise is added into the radius map
  // here, so its picture can be freed right after.
  twister_tables_build(noise.pixels);
  picture_free(&noise);
}

const source_module twister_module = {
    .block = &twister_static, .block_size = sizeof(twister_params), .needs = PICTURE_SOURCE_NEEDS,
    .startup = [](source_ctx*) { startup(); },
    .defaults = [](source_ctx*) {
      twister_static.fft_gain = 255;
      twister_static.fft = 0;
    },
    .tick = [](source_ctx* ctx) { twister_tick(ctx->elapsed); },
    .input = [](source_ctx* ctx) { if (const uint8_t key = source_key_of(ctx)) input(slot_params_of<P>(ctx), key); },
    .render = [](source_ctx* ctx) { twister_render(slot_params_of<P>(ctx), *ctx->frame); },
    .save = [](source_ctx* ctx) { save(slot_params_of<P>(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) { load(slot_params_of<P>(ctx), ctx->line); },
    .release = source_release_inputs,
    .panel = panel,
    .piclist = [](source_ctx*) { list_foreign(); },
};

}  // namespace

void twister_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(twister_module, command, ctx); }
