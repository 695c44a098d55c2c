#include "mixer/time_distort.h"

#include <emmintrin.h>

#include <cstring>
#include <mutex>

#include "core/frames.h"
#include "core/log.h"
#include "draw/frame_convert.h"
#include "faders/fader_maps.h"
#include "core/generators.h"
#include "mixer/mixer_setup.h"
#include "core/mixer_state.h"

int32_t tdistort_pos = 0;
int32_t tdistort_plane_key[2] = {-1, -1};
int32_t tdistort_filled = 0;

namespace {

mixer_state_record& m = mixer_state;
// The copper source pushes from render workers while the master stage may run
// later on the engine thread; a push is one unit under this lock.
std::mutex ring_lock;
bool buffers_missing_logged = false;

int32_t level_now() {
  int32_t l = m.time_distort;
  if (m.time_distort_gen) l = value_step(l, &m.master_gen, 0, 127, 0);
  return l < 0 ? 0 : l > 255 ? 255 : l;
}

// mmx_scale8 over the whole plane: its 8-byte groups, then the tail of a
// width that is not a multiple of 8.
void plane_scale(const uint8_t* src, int32_t factor, int64_t n) {
  mmx_scale8(tdistort_plane, src, factor);
  for (int64_t i = static_cast<int64_t>(frame_width / 8) * 8 * frame_height; i < n; ++i)
    tdistort_plane[i] = static_cast<uint8_t>((static_cast<uint32_t>(src[i] * factor) & 0xFFFF) >> 8);
}

void plane_build(int32_t level, const uint32_t* pushed, int64_t n) {
  int32_t factor = 2 * (level % 256);
  if (m.time_distort_type == 3) {
    mmx_to_grey8(tdistort_grey, pushed);
    for (int64_t i = static_cast<int64_t>(frame_width / 8) * 8 * frame_height; i < n; ++i)
      tdistort_grey[i] = static_cast<uint8_t>(pixel_luma(pushed[i]));
    plane_scale(tdistort_grey, factor, n);
    tdistort_plane_key[0] = tdistort_plane_key[1] = -1;
    return;
  }
  if (tdistort_plane_key[0] == level && tdistort_plane_key[1] == m.time_distort_map) return;
  // An index past the loaded maps reads a plane of zeros: the previous frame.
  if (const uint8_t* map = fader_map_plane(m.time_distort_map))
    plane_scale(map, factor, n);
  else
    memset(tdistort_plane, 0, static_cast<size_t>(n));
  tdistort_plane_key[0] = level;
  tdistort_plane_key[1] = m.time_distort_map;
}

// a + floor((b - a) * lo / 16) for each of the four bytes, as
// (a * (16 - lo) + b * lo) >> 4 on two byte lanes at a time.
inline uint32_t blend16(uint32_t a, uint32_t b, uint32_t lo) {
  uint32_t rb = (((a & 0x00FF00FFu) * (16 - lo) + (b & 0x00FF00FFu) * lo) >> 4) & 0x00FF00FFu;
  uint32_t ga = ((((a >> 8) & 0x00FF00FFu) * (16 - lo) + ((b >> 8) & 0x00FF00FFu) * lo) >> 4) & 0x00FF00FFu;
  return rb | ga << 8;
}

void tdistort_apply(int32_t level, uint32_t* frame, int32_t written) {
  const int64_t n = static_cast<int64_t>(frame_width) * frame_height;
  plane_build(level, tdistort_ring + written * n, n);
  // Age table: P[j] is j + 1 frames old for j 0..15, P[16] the current frame.
  const uint32_t* p[TDISTORT_FRAMES];
  for (int j = 0; j < TDISTORT_FRAMES; ++j) p[j] = tdistort_ring + ((written + 16 - j) % TDISTORT_FRAMES) * n;
  const uint8_t* plane = tdistort_plane;
  const bool fast = m.time_distort_type == 2;
  const __m128i zero = _mm_setzero_si128(), sixteen = _mm_set1_epi16(16);
  int64_t i = 0;
  // Four pixels at once where they look back to the same pair of frames (the
  // common case of a smooth map); one by one elsewhere.
  for (; i + 4 <= n; i += 4) {
    uint32_t v0 = plane[i], v1 = plane[i + 1], v2 = plane[i + 2], v3 = plane[i + 3];
    uint32_t hi = v0 >> 4;
    if ((v1 >> 4) != hi || (v2 >> 4) != hi || (v3 >> 4) != hi) {
      for (int64_t j = i; j < i + 4; ++j) {
        uint32_t v = plane[j];
        frame[j] = fast ? p[v >> 4][j] : blend16(p[v >> 4][j], p[(v >> 4) + 1][j], v & 15);
      }
      continue;
    }
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[hi] + i));
    if (fast) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + i), a);
      continue;
    }
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[hi + 1] + i));
    short l0 = short(v0 & 15), l1 = short(v1 & 15), l2 = short(v2 & 15), l3 = short(v3 & 15);
    __m128i w01 = _mm_set_epi16(l1, l1, l1, l1, l0, l0, l0, l0);
    __m128i w23 = _mm_set_epi16(l3, l3, l3, l3, l2, l2, l2, l2);
    auto mix = [&](__m128i x, __m128i y, __m128i w) {
      __m128i sum = _mm_add_epi16(_mm_mullo_epi16(x, _mm_sub_epi16(sixteen, w)), _mm_mullo_epi16(y, w));
      return _mm_srli_epi16(sum, 4);
    };
    __m128i lo = mix(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), w01);
    __m128i hi4 = mix(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), w23);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + i), _mm_packus_epi16(lo, hi4));
  }
  for (; i < n; ++i) {
    uint32_t v = plane[i];
    frame[i] = fast ? p[v >> 4][i] : blend16(p[v >> 4][i], p[(v >> 4) + 1][i], v & 15);
  }
}

}  // namespace

void tdistort_push(uint32_t* frame, int32_t* filled) {
  std::lock_guard<std::mutex> hold(ring_lock);
  // Without its buffers (their allocation failed at set-up) the stage leaves
  // the frame as it is.
  if (!tdistort_ring || !tdistort_plane || !tdistort_grey || !frame || !filled) {
    if (!buffers_missing_logged) log_line("! time distortion off: no ring or plane");
    buffers_missing_logged = true;
    return;
  }
  const int32_t level = level_now();
  const int64_t n = static_cast<int64_t>(frame_width) * frame_height;
  const size_t bytes = static_cast<size_t>(n) * 4;
  if (tdistort_pos < 0 || tdistort_pos >= TDISTORT_FRAMES) tdistort_pos = 0;
  if (!*filled) {
    for (int k = 0; k < TDISTORT_FRAMES; ++k) memcpy(tdistort_ring + k * n, frame, bytes);
    *filled = 1;
  }
  memcpy(tdistort_ring + tdistort_pos * n, frame, bytes);
  if (level != 0) tdistort_apply(level, frame, tdistort_pos);
  tdistort_pos = (tdistort_pos + 1) % TDISTORT_FRAMES;
}

void tdistort_stage() {
  if (m.time_distort_type == 0) {
    tdistort_filled = 0;
    return;
  }
  tdistort_push(frame_out, &tdistort_filled);
}
