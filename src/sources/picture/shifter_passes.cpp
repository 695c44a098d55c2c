// The shifter's displacement maps and its chain of whole-frame passes.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/frames.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/simd_lanes.h"
#include "core/data_files.h"
#include "draw/pixels.h"
#include "core/mixer_state.h"
#include "picture/colour_tables.h"
#include "posteffects/kernels/kernels.h"
#include "sources/picture/picblur_render.h"
#include "sources/picture/shifter.h"

picture shifter_twirl_x, shifter_twirl_y;
int32_t* shifter_twirl_map;
uint8_t* shifter_shift_map;
int32_t shifter_map_width, shifter_map_height;

namespace {

picture shift_picture;  // holds shifter_shift_map's bytes

// Rows of the colour table: 256 stored rows and 128 mirrored ones.
constexpr int COLTAB_ROWS = 384;

// One byte per pixel of a read field: an 8-bit picture gives its own bytes, a
// 32-bit one (a field saved in colour) its blue bytes. Null when the read did
// not give w x h pixels.
uint8_t* field_bytes(picture* pic, int32_t w, int32_t h) {
  if (!pic->pixels || pic->width != w || pic->height != h) return nullptr;
  if (pic->type != 2) return pic->pixels;
  const int64_t n = static_cast<int64_t>(w) * h;
  for (int64_t i = 0; i < n; i++) pic->pixels[i] = pic->pixels[i * 4];
  pic->type = 1;
  return pic->pixels;
}

bool read_field(const char* name, picture* pic, int32_t w, int32_t h) {
  *pic = {};
  if (data_read_picture(name, pic, w, h) != 0 || !field_bytes(pic, w, h)) {
    log_line("shifter: %s unusable, its pass stays off", name);
    picture_free(pic);
    return false;
  }
  return true;
}

// A float move reduced into an int: the value's integer part taken toward
// zero, reduced by the frame side first so that any float converts.
int32_t move_of(float v, int32_t side) {
  if (!std::isfinite(v)) return 0;
  double t = std::trunc(static_cast<double>(v));
  if (std::fabs(t) >= 1e9) t = std::fmod(t, static_cast<double>(side));
  int32_t m = static_cast<int32_t>(t) % side;
  return m < 0 ? m + side : m;
}

// dst = the fade of src through coltab row `row` (dst may be src); computed:
// the row holds the computed weights (row < 128 and coltab_weights_computed()).
void fade_into(uint32_t* dst, const uint32_t* src, int64_t n, int row, bool computed) {
  const uint8_t* t = coltab + row * 256;
  int64_t i = 0;
  if (computed) {
    // A computed row r maps v to floor(v r / 127): four pixels at a time, the
    // division by 127 exact as a multiply by 33027 / 2^22 for v r <= 32385.
    const __m128i r = _mm_set1_epi16(int16_t(row)), k = _mm_set1_epi16(int16_t(33027));
    const __m128i z = _mm_setzero_si128(), a = _mm_set1_epi32(int32_t(0xFF000000u));
    auto scaled = [&](__m128i v) { return _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(v, r), k), 6); };
    for (; i + 4 <= n; i += 4) {
      const __m128i p = simd::load16(src + i);
      const __m128i c = _mm_packus_epi16(scaled(_mm_unpacklo_epi8(p, z)), scaled(_mm_unpackhi_epi8(p, z)));
      simd::store16(dst + i, _mm_or_si128(_mm_andnot_si128(a, c), _mm_and_si128(p, a)));
    }
  }
  for (; i < n; i++) {
    const uint32_t p = src[i];
    dst[i] = (p & 0xFF000000u) | (uint32_t(t[(p >> 16) & 255]) << 16) | (uint32_t(t[(p >> 8) & 255]) << 8) |
             t[p & 255];
  }
}

// The frame moved by (mx, my) (0 <= mx < w, 0 <= my < h) as frame_copy_shifted
// moves it, faded on the way: the fade of each pixel does not depend on where
// it lands, so fading first and moving after gives the same frame.
void faded_shifted_copy(uint32_t* dst, const uint32_t* src, int32_t mx, int32_t my, int row, bool computed) {
  const int32_t w = frame_width, h = frame_height;
  for (int32_t r = 0, s = my; r < h; r++, s = s + 1 == h ? 0 : s + 1) {
    const uint32_t* from = src + int64_t(s) * w;
    uint32_t* to = dst + int64_t(r) * w;
    fade_into(to + mx, from, w - mx, row, computed);
    if (mx) fade_into(to, from + (w - mx), mx, row, computed);
  }
}

// Rows r0 .. r1 - 1 of the frame a move pass writes into dst: pixel i is
// edge(i) for the first 256 pixels (the shift map reaches up to 255 pixels
// back, before the frame there) and inner(i) after them. With fire, each row
// is fired once the three rows below it are written, as the whole-frame
// fire pass after the move would fire it: a row reads only the unfired rows
// below it.
template <typename Edge, typename Inner>
void moved_rows(uint32_t* dst, int32_t r0, int32_t r1, bool fire, Edge edge, Inner inner) {
  const int32_t w = frame_width, h = frame_height;
  const int64_t n = static_cast<int64_t>(w) * h, head = n < 256 ? n : 256;
  for (int32_t r = r0; r < r1; r++) {
    const int64_t end = static_cast<int64_t>(r + 1) * w;
    int64_t i = static_cast<int64_t>(r) * w;
    for (; i < head && i < end; i++) dst[i] = edge(i);
    for (; i < end; i++) dst[i] = inner(i);
    if (fire && r >= 3) picblur_fire_rows(dst, r - 3, r - 2);
  }
}

// The fade and the wrapped move of the frame, as the passes before the
// twirl and shift make them.
struct move_fade {
  int32_t mx, my;
  bool fading;
  int row;
  bool computed;
};

// Row r of the moved, faded frame of src into `to`.
void moved_row(uint32_t* to, const uint32_t* src, int32_t r, const move_fade& m) {
  const int32_t w = frame_width, h = frame_height;
  const int32_t s = r + m.my >= h ? r + m.my - h : r + m.my;
  const uint32_t* from = src + static_cast<int64_t>(s) * w;
  if (m.fading) {
    fade_into(to + m.mx, from, w - m.mx, m.row, m.computed);
    if (m.mx) fade_into(to, from + (w - m.mx), m.mx, m.row, m.computed);
  } else {
    memcpy(to + m.mx, from, static_cast<size_t>(w - m.mx) * 4);
    if (m.mx) memcpy(to, from + (w - m.mx), static_cast<size_t>(m.mx) * 4);
  }
}

// Rows of output a band of the fused step makes at a time.
constexpr int32_t MOVE_BAND = 32;

// Rows r0 .. r1 - 1 of the twirl, the shift or both into dst, the frame's
// pixel k read at base[k - at] (at 0 when base is the whole frame). Both
// moves in one pass: the shift reads the twirled frame at i - s[i], which is
// the source pixel the twirl map names there. The shift's first pixels would
// read before the frame: they take pixel 0.
void moves_into(uint32_t* dst, int32_t r0, int32_t r1, bool fire, bool twirl, bool shift, const uint32_t* base,
                int64_t at) {
  if (twirl && shift) {
    const int32_t* map = shifter_twirl_map;
    const uint8_t* s = shifter_shift_map;
    moved_rows(
        dst, r0, r1, fire, [=](int64_t i) { return base[map[i - s[i] < 0 ? 0 : i - s[i]] - at]; },
        [=](int64_t i) { return base[map[i - s[i]] - at]; });
  } else if (twirl) {
    const int32_t* map = shifter_twirl_map;
    moved_rows(
        dst, r0, r1, fire, [=](int64_t i) { return base[map[i] - at]; }, [=](int64_t i) { return base[map[i] - at]; });
  } else {
    const uint8_t* map = shifter_shift_map;
    moved_rows(
        dst, r0, r1, fire, [=](int64_t i) { return base[(i - map[i] < 0 ? 0 : i - map[i]) - at]; },
        [=](int64_t i) { return base[i - map[i] - at]; });
  }
}

// The fade and move, then the twirl and shift, then fire, in one pass from
// src into dst (dst != src): the moved frame is made a band of rows at a
// time into a window of this thread's own, rows the moves read included (the
// shift reaches up to 255 pixels back, the twirl up to 7 rows down), and
// read there while in the cache rather than through a whole frame.
void fused_moves(uint32_t* dst, const uint32_t* src, const move_fade& m, bool twirl, bool shift, bool fire) {
  const int32_t w = frame_width, h = frame_height;
  const int32_t back = shift ? (255 + w - 1) / w : 0, ahead = twirl ? 7 : 0;
  thread_local std::vector<uint32_t> window;
  window.resize(static_cast<size_t>(w) * static_cast<size_t>(MOVE_BAND + back + ahead));
  uint32_t* const win = window.data();
  int32_t held0 = 0, held1 = 0;  // frame rows the window holds, from its start
  for (int32_t y0 = 0; y0 < h; y0 += MOVE_BAND) {
    const int32_t y1 = h - y0 < MOVE_BAND ? h : y0 + MOVE_BAND;
    const int32_t need0 = y0 - back < 0 ? 0 : y0 - back, need1 = y1 + ahead > h ? h : y1 + ahead;
    if (need0 < held1)
      memmove(win, win + static_cast<int64_t>(need0 - held0) * w, static_cast<size_t>(held1 - need0) * w * 4);
    else
      held1 = need0;
    for (int32_t r = held1; r < need1; r++) moved_row(win + static_cast<int64_t>(r - need0) * w, src, r, m);
    held0 = need0, held1 = need1;
    // Frame pixel k is at k - at in the window.
    moves_into(dst, y0, y1, fire, twirl, shift, win, static_cast<int64_t>(need0) * w);
  }
}

bool maps_fit() { return shifter_map_width == frame_width && shifter_map_height == frame_height; }

}  // namespace

void shifter_twirl_build(int32_t* map, const uint8_t* field_x, const uint8_t* field_y, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) {
      const int64_t i = static_cast<int64_t>(y) * w + x;
      int32_t ny = y + (field_y[i] >> 5);
      if (ny > h - 1) ny = h - 1;
      int32_t nx = x + (field_x[i] >> 5) - 4;
      if (nx < 0) nx = 0;
      if (nx > w - 1) nx = w - 1;
      map[i] = ny * w + nx;
    }
}

void shifter_reset() {
  picture_free(&shifter_twirl_x);
  picture_free(&shifter_twirl_y);
  free(shifter_twirl_map);
  shifter_twirl_map = nullptr;
  picture_free(&shift_picture);
  shifter_shift_map = nullptr;
  shifter_map_width = shifter_map_height = 0;
}

void shifter_startup() {
  shifter_reset();
  const int32_t w = frame_width, h = frame_height;
  if (w < 1 || h < 1) return;
  shifter_map_width = w;
  shifter_map_height = h;
  const bool fx = read_field("shifter\\twirl_x.tga", &shifter_twirl_x, w, h);
  const bool fy = read_field("shifter\\twirl_y.tga", &shifter_twirl_y, w, h);
  if (fx && fy && alloc_zeroed(&shifter_twirl_map, static_cast<int32_t>(static_cast<int64_t>(w) * h * 4)))
    shifter_twirl_build(shifter_twirl_map, shifter_twirl_x.pixels, shifter_twirl_y.pixels, w, h);
  if (read_field("shifter\\shift.tga", &shift_picture, w, h)) shifter_shift_map = shift_picture.pixels;
}

void shifter_render(shifter_params* p, uint32_t** frame, uint32_t** spare) {
  const int32_t w = frame_width, h = frame_height;
  if (w < 1 || h < 1 || !*frame) return;
  const int64_t n = static_cast<int64_t>(w) * h;
  const int32_t cross = mixer_state.cross_fade;

  if (p->clear_now || (p->clear_count != 0 && p->clear_left == 0)) {
    gfx_clear_frame(*frame);
    p->clear_now = 0;
    if (p->clear_count != 0) p->clear_left = static_cast<uint8_t>(p->clear_count);
  }

  const int64_t f = static_cast<int64_t>(p->fade_speed) + p->fade_satur;
  const bool fading = f != 127 && (cross != 0 || p->hold == 0) && coltab;
  // Loaded values are not limited: the row is held inside the table.
  const int fade_row = static_cast<int>(f < 0 ? 0 : f > COLTAB_ROWS - 1 ? COLTAB_ROWS - 1 : f);
  const bool computed = fading && fade_row < 128 && coltab_weights_computed();

  if (p->pos_x < 0) p->pos_x = p->pos_x + static_cast<float>(w - 1);
  if (p->pos_x > static_cast<float>(w - 1)) p->pos_x = p->pos_x - static_cast<float>(w - 1);
  if (p->pos_y < 0) p->pos_y = p->pos_y + static_cast<float>(h - 1);
  if (p->pos_y > static_cast<float>(h - 1)) p->pos_y = p->pos_y - static_cast<float>(h - 1);

  const float k = static_cast<float>(64 - p->smooth) * 0.015625f;
  const int32_t mx = move_of(p->pos_x + static_cast<float>(p->shift_x) * k, w);
  const int32_t my = move_of(p->pos_y - static_cast<float>(p->shift_y) * k, h);
  const bool have_spare = spare && *spare;
  // A spare that is the frame itself moves nothing (as the plain copy does).
  const bool moving = (mx != 0 || my != 0) && have_spare && *spare != *frame;

  if (p->clear_count != 0) {
    const int32_t left = p->clear_left < p->clear_count ? p->clear_left : p->clear_count;
    p->clear_left = static_cast<uint8_t>(left - 1);
  }

  const bool twirl = p->twirl && (cross != 0 || p->twirl_hold == 0) && shifter_twirl_map && maps_fit() && have_spare;
  const bool shift = p->shift && shifter_shift_map && maps_fit() && have_spare;
  const bool fire = p->fire != 0;
  if ((twirl || shift) && (moving || fading) && *spare != *frame) {
    // Every pass in one: the frame shown is the spare, and the frame left
    // behind is the one before the passes (scratch either way).
    fused_moves(*spare, *frame, {mx, my, fading, fade_row, computed}, twirl, shift, fire);
    swap_buffer_ptrs(frame, spare);
    return;
  }
  // The fade rides along with the move when there is one; the frame left
  // behind as the spare is then unfaded (scratch either way).
  if (fading && !moving) fade_into(*frame, *frame, n, fade_row, computed);
  if (moving) {
    if (fading)
      faded_shifted_copy(*spare, *frame, mx, my, fade_row, computed);
    else
      frame_copy_shifted(*spare, *frame, mx, my);
    swap_buffer_ptrs(frame, spare);
  }
  if (!twirl && !shift) {
    if (fire) picblur_fire(*frame);
    return;
  }
  // Twirl, shift or both make a new frame in the spare, row by row; the
  // fire pass follows three rows behind, on rows still in the cache. One
  // exchange where two passes made two: the frame shown is the other buffer,
  // and the spare keeps the frame before the moves (scratch either way).
  moves_into(*spare, 0, h, fire, twirl, shift, *frame, 0);
  swap_buffer_ptrs(frame, spare);
}
