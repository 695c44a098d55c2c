#include "sources/text/about_screen.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "core/data_files.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/source_host.h"
#include "draw/blitters.h"
#include "draw/frame_blends.h"
#include "draw/glyphs.h"
#include "draw/pixels.h"
#include "faders/luma_ops.h"
#include "draw/picture_fonts.h"
#include "picture/scaling.h"
#include "posteffects/kernels/kernels.h"
#include "render3d/matrix4.h"
#include "render3d/model3d_loader.h"
#include "render3d/renderer.h"
#include "render3d/transform.h"
#include "sources/text/about_passes.h"

velmor_state velmor_static;
dot_box velmor_dot_box;
std::vector<line_point> velmor_dot_pixels;
bool velmor_dot_pixels_kept = false;
dot_box velmor_logo_box;
picture velmor_text_picture;
uint8_t* velmor_text_pixels = nullptr;
int32_t velmor_text_rows = 0;

namespace {

constexpr const char* text_name = "vexaline\\velmor\\txt3.tga";
constexpr const char* model_name = "vexaline\\velmor\\velmor.3d";
constexpr const char* font_name = "vexaline\\velmor\\fontterminal12.tga";
constexpr const char* logo_name = "vexaline\\velmor\\vexa_logo.tga";

// The text layer is laid out on this canvas and stretched to the render size.
constexpr int32_t canvas_w = 640;
constexpr int32_t canvas_h = 360;
// The column whose brightness drives the row wave, whatever the frame width.
constexpr int32_t wave_column = 320;

// Tests set this to hold the row-by-row composite to the whole-frame passes.
bool separate_passes = false;

scene3d velmor_scene;
uint32_t* velmor_trail = nullptr;
// The logo and dot passes of the row-by-row composite: frames of their own,
// kept all 0 between frames, so only what a frame drew is cleared.
uint32_t* logo_layer = nullptr;
uint32_t* dot_layer = nullptr;
int32_t trail_w = 0, trail_h = 0;
// Each trail row is 0 outside its span: the row-by-row composite works only
// there. The whole-frame passes do not keep them (then every row is whole).
std::vector<row_span> trail_spans;
bool trail_spans_kept = false;

void trail_spans_empty() {
  trail_spans.assign(size_t(trail_h > 0 ? trail_h : 0), row_span{trail_w, 0});
  trail_spans_kept = true;
}
picture velmor_font;
picture velmor_logo_picture;

struct style_row {
  char code;
  uint8_t rgb[3];
};
constexpr style_row styles[] = {
    {'_', {255, 255, 255}},
    {'!', {255, 192, 0}},
    {'-', {128, 128, 128}},
    {'=', {192, 180, 128}},
};

// First character: style code; the rest is drawn.
const char* const about_lines[] = {
    "_VELMOR    VEXALINE 0.78.9.7 beta",
    "_a real-time video mixing engine for live visual performance",
    "_made by the vexaline developers",
    "_",
    "=contant:",
    "_see the project's own pages",
    "_",
    "=write to:",
    "_the vexaline developers",
    "_through the project's issue list",
    "_",
    "_",
    "_",
    "_",
    "-logo: the vexaline developers",
    "-",
    "-programming: the vexaline developers",
    "-libraries: zlib, libjpeg-turbo, FreeType, SDL2, FFmpeg",
    "-",
    "-greetings to every performer",
    "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_", "_",
    nullptr,
};

const uint8_t* style_colour(char code) {
  for (const style_row& s : styles)
    if (s.code == code) return s.rgb;
  return nullptr;
}

void startup() {
  velmor_reset();
  if (data_read_picture(text_name, &velmor_text_picture, -1, -1) == 0 && velmor_text_picture.pixels &&
      velmor_text_picture.type == 2) {
    velmor_text_pixels = velmor_text_picture.pixels;
    velmor_text_rows = velmor_text_picture.height;
    // The fill moves the window through the strip; every lookup sees 128 rows.
    velmor_text_picture.height = velmor_text_rows < 128 ? velmor_text_rows : 128;
  } else if (velmor_text_picture.pixels) {
    log_line("velmor: %s is not a 32-bit picture", text_name);
    picture_free(&velmor_text_picture);
  }
  load_3d_model(model_name, &velmor_scene);
  int32_t bytes = frame_buffer_bytes();
  // The trail and the logo and dot frames are drawn into and read all over
  // every frame, like the frames every stage draws into: in huge pages, the
  // dots' scattered pixels and the trail's rows miss the address cache once
  // per 2 MB instead of once per 4 KB.
  if (bytes > 0 && alloc_frame_zeroed(&velmor_trail, bytes)) {
    trail_w = frame_width;
    trail_h = frame_height;
    trail_spans_empty();
    if (!alloc_frame_zeroed(&logo_layer, bytes) || !alloc_frame_zeroed(&dot_layer, bytes)) {
      free(logo_layer);
      logo_layer = nullptr;
    }
  }
  data_read_picture(font_name, &velmor_font, -1, -1);
  data_read_picture(logo_name, &velmor_logo_picture, -1, -1);
}

void defaults() {
  velmor_static = velmor_state{};
  if (velmor_trail) {
    memset(velmor_trail, 0, size_t(trail_w) * trail_h * 4);
    trail_spans_empty();
  }
  mat4_identity(velmor_static.camera);
  mat4_translate(velmor_static.camera, 0.0f, 0.0f, -200.0f);
}

void tick(uint8_t e) {
  velmor_state& s = velmor_static;
  s.spin = float(double(s.spin) + e * 0.005);
  s.tilt = float(double(s.tilt) + e * 0.0115);
  s.glow_phase = float(double(s.glow_phase) - e * 0.0075);
  s.pulse_phase = float(double(s.pulse_phase) + e * 0.0245436926015625);
  s.scroll_row = (s.scroll_row + e) % 128;
  s.dot_counter = uint8_t((s.dot_counter + 1) % 32);
}

object3d* logo_object() { return velmor_scene.object_count > 0 ? &velmor_scene.objects[0] : nullptr; }

// Row wave: each row of L is shifted sideways by an amount that follows the
// brightness of C2's column 320 and writes B's buffer X (colour bytes only).
void row_wave(uint32_t* x_buf, const uint32_t* l, const uint32_t* c2) {
  const int32_t w = frame_width, h = frame_height;
  const int32_t amp = 256 - std::abs(int32_t(256.0 * std::sin(double(velmor_static.glow_phase))));
  const int32_t column = wave_column < w ? wave_column : w - 1;
  int32_t v = 0;
  for (int32_t y = 0; y < h; ++y) {
    uint32_t p = c2[size_t(y) * w + column];
    int32_t lum = int32_t((p & 255) + (p >> 8 & 255) + (p >> 16 & 255)) >> 4;
    v = (v - lum + 24) / 2;
    int32_t s = (amp * v) >> 10;
    if (s >= w || s <= -w) s = 0;
    about_shift_colour_row(l + size_t(y) * w, x_buf + size_t(y) * w, s, w);
  }
}

// The trail and glow steps row by row, each row worked while it is in the
// cache: T = D + 125/128 T, T risen (each row from the two below it, faded
// in just before), its border cleared, then P = T + G + G, each a saturating
// crossfade add. P takes D's buffer: row y of D is spent before row y of P is
// written. The whole-frame adds step two pixels at a time and leave the last
// pixel of an odd frame alone; with an even width the rows pair up alike.
void trail_rows(uint32_t* trail, uint32_t* dots, const uint32_t* glow, int32_t w, int32_t h) {
  const size_t row = size_t(w);
  auto fade_in = [&](int32_t y) { mmx_crossfade_add(trail + y * row, dots + y * row, 130, w); };
  fade_in(0);
  if (h > 1) fade_in(1);
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* t = trail + y * row;
    if (y + 2 < h) {
      fade_in(y + 2);
      if (y > 0)
        velmor_rise_row(reinterpret_cast<uint8_t*>(t), reinterpret_cast<const uint8_t*>(t + row),
                        reinterpret_cast<const uint8_t*>(t + 2 * row), row * 4);
    }
    // Rows y - 1 and y - 2, the last to read this one, have risen.
    if (y == 0 || y == h - 1) {
      memset(t, 0, row * 4);
    } else {
      t[0] = 0;
      t[w - 1] = 0;
    }
    uint32_t* out = dots + y * row;
    mmx_crossfade_add_into(out, t, glow + y * row, 128, w);
    mmx_crossfade_add(out, glow + y * row, 128, w);
  }
}

void draw_text(uint32_t* x_buf) {
  for (int i = 0; about_lines[i]; ++i) {
    const uint8_t* rgb = style_colour(about_lines[i][0]);
    if (rgb) picfont_print(x_buf, &velmor_font, 10, 10 + 15 * i, about_lines[i] + 1, rgb);
  }
  blit_add(x_buf, 58, 7, -1, -1, &velmor_logo_picture, 0, 0);
}

void render(source_ctx* ctx) {
  if (!ctx->frame || !*ctx->frame) return;
  const int slot = ctx->slot < 4 ? ctx->slot : 0;
  const int32_t w = frame_width, h = frame_height;
  uint32_t** f = ctx->frame;
  uint32_t* s1 = slot_spare_frame[slot];
  uint32_t* s2 = slot_spare_frame2[slot];
  // Without the scratch frames or the trail only the logo passes are shown.
  const bool scratch = s1 && s2 && velmor_trail && trail_w == w && trail_h == h && h >= 2;
  // Frames of even height (every render size) are composed row by row; the
  // glow band of an odd height leaves the scratch frame's last row as it was,
  // which only the whole-frame passes reproduce.
  const bool by_rows = scratch && !separate_passes && logo_layer && dot_layer && w % 2 == 0 && h % 2 == 0 &&
                       h >= 4 && s1 != *f && s2 != *f && s1 != s2;
  uint32_t* target = by_rows ? logo_layer : *f;
  velmor_logo_box = dot_box{w, h, 0, 0};
  if (!by_rows) gfx_clear_frame(*f);
  velmor_state& s = velmor_static;
  object3d* obj = logo_object();
  if (obj) {
    mat4_identity(obj->matrix);
    mat4_rotate_z(obj->matrix, s.spin);
    mat4_scale(obj->matrix, 0.1f);
    mat4_translate(obj->matrix, 0.0f, 0.0f, 100.0f);
    mat4_rotate_x(obj->matrix, s.tilt);
    set_near_plane(slot, 100);
    set_far_plane(slot, 1000);
    render_object3d(slot, obj, s.camera);
    object3d_transform(obj, s.camera);
    object3d_project(obj);
    set_fill_fn(slot, about_texture_fill);
    render_object3d_clipped(target, slot, obj, 0, 0);
    set_fill_fn(slot, about_pulse_outline);
    render_object3d_clipped(target, slot, obj, 0, 0);
  }
  if (!scratch) return;
  uint32_t* l = *f;
  const uint8_t level = uint8_t(int32_t((0.5 + 0.5 * std::sin(double(s.glow_phase))) * 64.0 + 32.0));
  if (by_rows) {
    velmor_dot_box = dot_box{w, h, 0, 0};
    velmor_dot_pixels.clear();
    velmor_dot_pixels_kept = true;
    if (obj) {
      set_fill_fn(slot, about_dotted_outline);
      render_object3d_clipped(dot_layer, slot, obj, 0, 0);
    }
    if (!trail_spans_kept) trail_spans.assign(size_t(h), row_span{0, w}), trail_spans_kept = true;
    const dot_box& box = velmor_dot_box;
    const about_compose_in in{w,
                              h,
                              logo_layer,
                              dot_layer,
                              velmor_trail,
                              s1,
                              s2,
                              canvas_w < w ? canvas_w : w,
                              canvas_h < h ? canvas_h : h,
                              level,
                              std::clamp(box.x0, 0, w),
                              std::clamp(box.y0, 0, h),
                              std::clamp(box.x1, 0, w),
                              std::clamp(box.y1, 0, h),
                              std::clamp(velmor_logo_box.x0, 0, w),
                              std::clamp(velmor_logo_box.y0, 0, h),
                              std::clamp(velmor_logo_box.x1, 0, w),
                              std::clamp(velmor_logo_box.y1, 0, h),
                              trail_spans.data(),
                              velmor_dot_pixels_kept ? velmor_dot_pixels.data() : nullptr,
                              int32_t(velmor_dot_pixels.size())};
    about_wave_rows(in, wave_column < w ? wave_column : w - 1, double(s.glow_phase));
    draw_text(s1);
    about_compose(in);
    swap_buffer_ptrs(f, &slot_spare_frame2[slot]);
    return;
  }
  trail_spans_kept = false;
  // Glow band G in S1 from L's middle row.
  const int32_t half = h / 2;
  const uint32_t* mid = l + size_t(half - 1) * w;
  gradient_copy(s1, mid, half, 1);
  gradient_copy(s1 + size_t(half) * w, mid, half, 2);
  // Dot image D in S2.
  gfx_clear_frame(s2);
  velmor_dot_pixels.clear();
  velmor_dot_pixels_kept = false;
  if (obj) {
    set_fill_fn(slot, about_dotted_outline);
    render_object3d_clipped(s2, slot, obj, 0, 0);
  }
  // Trail: T = D + 125/128 T, risen; then P (in S2) = T plus G twice.
  uint32_t* p = s2;
  if (w % 2 == 0) {
    trail_rows(velmor_trail, s2, s1, w, h);
  } else {
    mmx_crossfade_add(velmor_trail, s2, 130, -1);
    velmor_trail_rise(velmor_trail, w, h);
    memcpy(s2, velmor_trail, size_t(w) * h * 4);
    mmx_crossfade_add(p, s1, 128, -1);
    mmx_crossfade_add(p, s1, 128, -1);
  }
  // Blurred logo: L in the frame pointer, G (spent) in the slot's spare frame.
  luma_blur_pass(f, uint8_t(slot), 0, level);
  uint32_t* b = *f;
  l = slot_spare_frame[slot];
  if (w % 2 == 0) {
    for (int32_t y = 0; y < h; ++y) {
      const size_t at = size_t(y) * w;
      mmx_crossfade_add(p + at, b + at, 128, w);
      mmx_crossfade_add(p + at, l + at, 128, w);
    }
  } else {
    mmx_crossfade_add(p, b, 128, -1);
    mmx_crossfade_add(p, l, 128, -1);
  }
  // Row wave and text into X (B's buffer), then stretch the canvas into Y
  // (L's buffer).
  uint32_t* x_buf = b;
  row_wave(x_buf, l, p);
  draw_text(x_buf);
  uint32_t* y_buf = l;
  scale_bilinear(y_buf, w, h, x_buf, canvas_w < w ? canvas_w : w, canvas_h < h ? canvas_h : h, w, w);
  luma_outline(p, y_buf, 250, 0);
  luma_over_copy(p, y_buf, 250);
  // The composite is the result: hand its buffer out through the frame pointer.
  swap_buffer_ptrs(f, &slot_spare_frame2[slot]);
}

}  // namespace

namespace {

// The rise sixty-four bytes at a time on machines with the widest lanes,
// the same sums again (each 128-bit quarter unpacks and packs within
// itself). Returns the first byte left to do.
__attribute__((target("avx512f,avx512bw"))) size_t rise_row_widest(uint8_t* __restrict out,
                                                                   const uint8_t* __restrict q1,
                                                                   const uint8_t* __restrict q2, size_t row) {
  const __m512i z = _mm512_setzero_si512();
  size_t i = 4;
  for (; i + 68 <= row; i += 64) {
#define RISE_LOAD(p) _mm512_loadu_si512(static_cast<const void*>(p))
    const __m512i a = RISE_LOAD(q1 + i - 4), b = RISE_LOAD(q1 + i + 4);
    const __m512i c = RISE_LOAD(q2 + i), d = RISE_LOAD(q2 + i - 4), e = RISE_LOAD(q2 + i + 4);
#undef RISE_LOAD
#define RISE_SUM(widen)                                                                                            \
  _mm512_srli_epi16(                                                                                               \
      _mm512_add_epi16(_mm512_add_epi16(widen(a, z), widen(b, z)),                                                 \
                       _mm512_slli_epi16(_mm512_add_epi16(_mm512_add_epi16(widen(c, z), widen(d, z)), widen(e, z)), 1)), \
      3)
    const __m512i lo = RISE_SUM(_mm512_unpacklo_epi8), hi = RISE_SUM(_mm512_unpackhi_epi8);
#undef RISE_SUM
    _mm512_storeu_si512(static_cast<void*>(out + i), _mm512_packus_epi16(lo, hi));
  }
  return i;
}

// The rise thirty-two bytes at a time on machines that have the lanes for
// it, from byte i: the same sums as the sixteen-byte form (each 128-bit half
// unpacks and packs within itself, so the bytes stay in order). Returns the
// first byte left to do.
__attribute__((target("avx2"))) size_t rise_row_wide(uint8_t* __restrict out, const uint8_t* __restrict q1,
                                                     const uint8_t* __restrict q2, size_t i, size_t row) {
  const __m256i z = _mm256_setzero_si256();
  for (; i + 36 <= row; i += 32) {
#define RISE_LOAD(p) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
    const __m256i a = RISE_LOAD(q1 + i - 4), b = RISE_LOAD(q1 + i + 4);
    const __m256i c = RISE_LOAD(q2 + i), d = RISE_LOAD(q2 + i - 4), e = RISE_LOAD(q2 + i + 4);
#undef RISE_LOAD
#define RISE_SUM(widen)                                                                                            \
  _mm256_srli_epi16(                                                                                               \
      _mm256_add_epi16(_mm256_add_epi16(widen(a, z), widen(b, z)),                                                 \
                       _mm256_slli_epi16(_mm256_add_epi16(_mm256_add_epi16(widen(c, z), widen(d, z)), widen(e, z)), 1)), \
      3)
    const __m256i lo = RISE_SUM(_mm256_unpacklo_epi8), hi = RISE_SUM(_mm256_unpackhi_epi8);
#undef RISE_SUM
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
  }
  return i;
}

}  // namespace

// One row of the trail's rise, sixteen bytes at a time: the weighted sum
// of five bytes is at most 2040, so 16-bit lanes hold it.
void velmor_rise_row(uint8_t* __restrict out, const uint8_t* __restrict q1, const uint8_t* __restrict q2,
                     size_t row) {
  const __m128i z = _mm_setzero_si128();
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  auto sum = [](__m128i a, __m128i b, __m128i c, __m128i d, __m128i e) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(a, b), _mm_slli_epi16(_mm_add_epi16(_mm_add_epi16(c, d), e), 1)),
                          3);
  };
  const int lanes = cpu_lane_bytes();
  size_t i = lanes >= 64 ? rise_row_widest(out, q1, q2, row) : 4;
  if (lanes >= 32) i = rise_row_wide(out, q1, q2, i, row);
  for (; i + 20 <= row; i += 16) {
    const __m128i a = load(q1 + i - 4), b = load(q1 + i + 4);
    const __m128i c = load(q2 + i), d = load(q2 + i - 4), e = load(q2 + i + 4);
    const __m128i lo = sum(_mm_unpacklo_epi8(a, z), _mm_unpacklo_epi8(b, z), _mm_unpacklo_epi8(c, z),
                           _mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(e, z));
    const __m128i hi = sum(_mm_unpackhi_epi8(a, z), _mm_unpackhi_epi8(b, z), _mm_unpackhi_epi8(c, z),
                           _mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(e, z));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
  for (; i + 4 < row; ++i) {
    uint32_t v = q1[i - 4] + q1[i + 4] + 2u * (q2[i] + q2[i - 4] + q2[i + 4]);
    out[i] = uint8_t(v >> 3);
  }
}

int32_t about_dot_step(uint8_t counter) { return (counter < 16 ? counter : 31 - counter) + 2; }

void velmor_trail_rise(uint32_t* trail, int32_t width, int32_t height) {
  if (width < 1 || height < 1) return;
  uint8_t* t = reinterpret_cast<uint8_t*>(trail);
  const size_t row = size_t(width) * 4;
  for (int32_t y = 0; y + 2 < height; ++y) velmor_rise_row(t + y * row, t + (y + 1) * row, t + (y + 2) * row, row);
  memset(t, 0, row);
  memset(t + size_t(height - 1) * row, 0, row);
  for (int32_t y = 0; y < height; ++y) {
    trail[size_t(y) * width] = 0;
    trail[size_t(y) * width + width - 1] = 0;
  }
}

void velmor_separate_passes(bool on) { separate_passes = on; }

void velmor_reset() {
  // The texture fill moves the strip's pixel pointer; free the block as read.
  if (velmor_text_pixels) velmor_text_picture.pixels = velmor_text_pixels;
  picture_free(&velmor_text_picture);
  velmor_text_picture = picture{};
  velmor_text_pixels = nullptr;
  velmor_text_rows = 0;
  scene3d_free(&velmor_scene);
  velmor_scene = scene3d{};
  free(velmor_trail);
  velmor_trail = nullptr;
  trail_spans.clear();
  trail_spans_kept = false;
  velmor_dot_pixels.clear();
  velmor_dot_pixels.shrink_to_fit();
  velmor_dot_pixels_kept = false;
  free(logo_layer);
  logo_layer = nullptr;
  free(dot_layer);
  dot_layer = nullptr;
  trail_w = trail_h = 0;
  picture_free(&velmor_font);
  velmor_font = picture{};
  picture_free(&velmor_logo_picture);
  velmor_logo_picture = picture{};
}

namespace {

const source_module velmor_module = {
    .block = &velmor_static, .block_size = sizeof(velmor_static),
    .startup = [](source_ctx*) { startup(); },
    .defaults = [](source_ctx*) { defaults(); },
    .tick = [](source_ctx* ctx) { tick(ctx->elapsed); },
    .render = render,
};

}  // namespace

void velmor_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(velmor_module, command, ctx); }
