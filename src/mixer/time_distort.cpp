#include "mixer/time_distort.h"

#include <emmintrin.h>

#include <cstring>
#include <mutex>

#include "core/frames.h"
#include "core/simd_lanes.h"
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

// The plane from a fader map scaled by the level, rebuilt only when the level
// or the map changed.
void plane_build(int32_t level) {
  if (tdistort_plane_key[0] == level && tdistort_plane_key[1] == m.time_distort_map) return;
  const int64_t n = static_cast<int64_t>(frame_width) * frame_height;
  // An index past the loaded maps reads a plane of zeros: the previous frame.
  if (const uint8_t* map = fader_map_plane(m.time_distort_map))
    plane_scale(map, 2 * (level % 256), n);
  else
    memset(tdistort_plane, 0, static_cast<size_t>(n));
  tdistort_plane_key[0] = level;
  tdistort_plane_key[1] = m.time_distort_map;
}

// Pixels pushed and rebuilt together: the pushed copy of a chunk is still in
// the cache when its current-frame pixels are read back.
constexpr int64_t CHUNK = 2048;
// How far ahead (in pixels) the lines of the frames a plane byte will pick
// are asked for: the map sends neighbouring pixels to different frames, a
// pattern the memory's own stream detection follows poorly.
constexpr int64_t PREFETCH_AHEAD = 1024;

// The ring is filled with the first frame pushed after a switch-on lazily:
// a slot not written since that push holds, as far as any reader can tell,
// that first frame, so it is read from the slot that frame went to.
uint64_t fill_generation = 0;
uint64_t slot_generation[TDISTORT_FRAMES] = {};
int32_t fill_slot = 0;

// Copies len pixels into a ring slot past the cache: the slot is read again
// a frame or more later, long after it would have left the cache.
void copy_to_ring(uint32_t* dst, const uint32_t* src, int64_t len) {
  int64_t i = 0;
  for (; i < len && (reinterpret_cast<uintptr_t>(dst + i) & 15) != 0; ++i) dst[i] = src[i];
  for (; i + 4 <= len; i += 4)
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
  for (; i < len; ++i) dst[i] = src[i];
}

// The four plane bytes of pixels i..i+3 as the lanes of their pixels' bytes:
// lo gets pixels 0 and 1, hi pixels 2 and 3, each value in all four lanes.
inline void spread_bytes4(uint32_t four, __m128i& lo, __m128i& hi) {
  __m128i w = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(four)), _mm_setzero_si128());
  __m128i pairs = _mm_unpacklo_epi16(w, w);
  lo = _mm_unpacklo_epi32(pairs, pairs);
  hi = _mm_unpackhi_epi32(pairs, pairs);
}

// The grey plane of a chunk of the frame scaled by factor, each byte
// ((luma * factor) & 0xFFFF) >> 8 as the 16-bit plane operations give it.
void grey_plane(uint8_t* out, const uint32_t* px, int64_t len, int32_t factor) {
  const __m128i f = _mm_set1_epi16(static_cast<int16_t>(factor));
  int64_t i = 0;
  for (; i + 8 <= len; i += 8) {
    __m128i a = simd::luma4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i)));
    __m128i b = simd::luma4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i + 4)));
    __m128i v = _mm_srli_epi16(_mm_mullo_epi16(_mm_packs_epi32(a, b), f), 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(v, v));
  }
  for (; i < len; ++i) out[i] = static_cast<uint8_t>((static_cast<uint32_t>(pixel_luma(px[i]) * factor) & 0xFFFF) >> 8);
}

// Rebuilds frame[0..len) from the ring: each pixel from the frame its plane
// byte's high nibble names, blended (norm) a + floor((b - a) * lo / 16) with
// the next one by the low nibble, as (a * (16 - lo) + b * lo) >> 4.
// plane holds `ready` bytes from the chunk's start, at least len. Gather
// fetches every group of four pixel by pixel: for a plane (the frame's own
// grey) whose neighbours seldom pick the same frames, a branch on it would
// mostly guess wrong.
template <bool Fast, bool Gather>
void rebuild(uint32_t* frame, const uint8_t* plane, const uint32_t* const* p, int64_t base, int64_t len,
             int64_t ready) {
  const __m128i zero = _mm_setzero_si128(), sixteen = _mm_set1_epi16(16), low = _mm_set1_epi16(15);
  auto pixel = [&](int64_t k) {
    const uint32_t v = plane[k], hi = v >> 4;
    const uint32_t a = p[hi][base + k];
    if (Fast) return a;
    const uint32_t b = p[hi + 1][base + k], lo = v & 15;
    uint32_t rb = (((a & 0x00FF00FFu) * (16 - lo) + (b & 0x00FF00FFu) * lo) >> 4) & 0x00FF00FFu;
    uint32_t ga = ((((a >> 8) & 0x00FF00FFu) * (16 - lo) + ((b >> 8) & 0x00FF00FFu) * lo) >> 4) & 0x00FF00FFu;
    return rb | ga << 8;
  };
  int64_t k = 0;
  for (; k + 4 <= len; k += 4) {
    if ((k & 15) == 0 && k + PREFETCH_AHEAD + 16 <= ready) {
      // The lines of every frame the plane picks for 16 pixels further on.
      const int64_t ahead = k + PREFETCH_AHEAD;
      const __m128i bands =
          _mm_and_si128(_mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(plane + ahead)), 4),
                        _mm_set1_epi8(15));
      __m128i lo_band = _mm_min_epu8(bands, _mm_srli_si128(bands, 8));
      __m128i hi_band = _mm_max_epu8(bands, _mm_srli_si128(bands, 8));
      lo_band = _mm_min_epu8(lo_band, _mm_srli_si128(lo_band, 4));
      hi_band = _mm_max_epu8(hi_band, _mm_srli_si128(hi_band, 4));
      lo_band = _mm_min_epu8(lo_band, _mm_srli_si128(lo_band, 2));
      hi_band = _mm_max_epu8(hi_band, _mm_srli_si128(hi_band, 2));
      lo_band = _mm_min_epu8(lo_band, _mm_srli_si128(lo_band, 1));
      hi_band = _mm_max_epu8(hi_band, _mm_srli_si128(hi_band, 1));
      const int first = _mm_cvtsi128_si32(lo_band) & 15, last = (_mm_cvtsi128_si32(hi_band) & 15) + (Fast ? 0 : 1);
      for (int h = first; h <= last; ++h) _mm_prefetch(reinterpret_cast<const char*>(p[h] + base + ahead), _MM_HINT_T0);
    }
    uint32_t four;
    memcpy(&four, plane + k, 4);
    const uint32_t hi = (four >> 4) & 15;
    const bool same = ((four >> 4) & 0x0F0F0F0Fu) == hi * 0x01010101u;
    __m128i a, b;
    if (!Gather && same) {
      a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[hi] + base + k));
      if (Fast) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + k), a);
        continue;
      }
      b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p[hi + 1] + base + k));
    } else {
      const uint32_t h0 = four >> 4 & 15, h1 = four >> 12 & 15, h2 = four >> 20 & 15, h3 = four >> 28;
      const int64_t at = base + k;
      a = _mm_set_epi32(static_cast<int32_t>(p[h3][at + 3]), static_cast<int32_t>(p[h2][at + 2]),
                        static_cast<int32_t>(p[h1][at + 1]), static_cast<int32_t>(p[h0][at]));
      if (Fast) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + k), a);
        continue;
      }
      b = _mm_set_epi32(static_cast<int32_t>(p[h3 + 1][at + 3]), static_cast<int32_t>(p[h2 + 1][at + 2]),
                        static_cast<int32_t>(p[h1 + 1][at + 1]), static_cast<int32_t>(p[h0 + 1][at]));
    }
    __m128i w01, w23;
    spread_bytes4(four, w01, w23);
    w01 = _mm_and_si128(w01, low);
    w23 = _mm_and_si128(w23, low);
    auto mix = [&](__m128i x, __m128i y, __m128i w) {
      __m128i sum = _mm_add_epi16(_mm_mullo_epi16(x, _mm_sub_epi16(sixteen, w)), _mm_mullo_epi16(y, w));
      return _mm_srli_epi16(sum, 4);
    };
    __m128i lo4 = mix(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), w01);
    __m128i hi4 = mix(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), w23);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + k), _mm_packus_epi16(lo4, hi4));
  }
  for (; k < len; ++k) frame[k] = pixel(k);
}

// Pushes frame into ring slot `written` and, with a level, rebuilds it from
// the ring chunk by chunk.
void push_and_rebuild(int32_t level, uint32_t* frame, int32_t written) {
  const int64_t n = static_cast<int64_t>(frame_width) * frame_height;
  uint32_t* slot = tdistort_ring + written * n;
  slot_generation[written] = fill_generation;
  if (level == 0) {
    copy_to_ring(slot, frame, n);
    _mm_sfence();
    return;
  }
  const bool framemap = m.time_distort_type == 3;
  const int32_t factor = 2 * (level % 256);
  if (framemap)
    tdistort_plane_key[0] = tdistort_plane_key[1] = -1;
  else
    plane_build(level);
  // Age table: P[j] is j + 1 frames old for j 0..15, P[16] the current frame;
  // an age not pushed since the ring was filled reads the fill's slot. The
  // slot being pushed is read from the frame itself: each pixel reads only
  // its own place, before it is written.
  const uint32_t* p[TDISTORT_FRAMES];
  for (int j = 0; j < TDISTORT_FRAMES; ++j) {
    int s = (written + 16 - j) % TDISTORT_FRAMES;
    if (slot_generation[s] != fill_generation) s = fill_slot;
    p[j] = s == written ? frame : tdistort_ring + s * n;
  }
  const bool fast = m.time_distort_type == 2;
  // The grey plane runs a chunk ahead of the rebuild, which overwrites the
  // frame it is taken from.
  if (framemap) grey_plane(tdistort_plane, frame, n < CHUNK ? n : CHUNK, factor);
  for (int64_t c = 0; c < n; c += CHUNK) {
    const int64_t len = n - c < CHUNK ? n - c : CHUNK;
    int64_t ready = n - c;
    if (framemap) {
      const int64_t next = c + len, next_len = n - next < CHUNK ? n - next : CHUNK;
      if (next_len > 0) grey_plane(tdistort_plane + next, frame + next, next_len, factor);
      ready = len + next_len;
    }
    copy_to_ring(slot + c, frame + c, len);
    if (fast)
      rebuild<true, false>(frame + c, tdistort_plane + c, p, c, len, ready);
    else if (framemap)
      rebuild<false, true>(frame + c, tdistort_plane + c, p, c, len, ready);
    else
      rebuild<false, false>(frame + c, tdistort_plane + c, p, c, len, ready);
  }
  _mm_sfence();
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
  if (tdistort_pos < 0 || tdistort_pos >= TDISTORT_FRAMES) tdistort_pos = 0;
  if (!*filled) {
    // Every slot now holds this frame: the ones not yet written again are
    // read from the slot it goes to.
    ++fill_generation;
    fill_slot = tdistort_pos;
    *filled = 1;
  }
  push_and_rebuild(level, frame, tdistort_pos);
  tdistort_pos = (tdistort_pos + 1) % TDISTORT_FRAMES;
}

void tdistort_stage() {
  if (m.time_distort_type == 0) {
    tdistort_filled = 0;
    return;
  }
  tdistort_push(frame_out, &tdistort_filled);
}
