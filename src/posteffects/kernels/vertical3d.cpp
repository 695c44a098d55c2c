// VERTICAL 3D: every pixel lifted upward by a number of rows that grows
// with its brightness (or each colour byte by its own value), drawn as solid
// lines, wire dots on every fourth row, or fading blended lines.
#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "core/memory.h"
#include "picture/colour_tables.h"
#include "posteffects/kernels/kernels.h"

namespace {

struct lifts {
  int luma[768];
  int colour[256];
  explicit lifts(int a) {
    for (int s = 0; s < 768; s++) luma[s] = (s / 3) * a / 255;
    for (int v = 0; v < 256; v++) colour[v] = v * a / 255;
  }
};

inline int sum3(uint32_t p) { return int((p & 255) + (p >> 8 & 255) + (p >> 16 & 255)); }

bool ready(uint32_t** frame, uint8_t slot, uint8_t amount) { return amount && spare_pass_ready(frame, slot); }

}  // namespace

namespace {

// s / 3 for s up to 765 as mulhi(s, THIRD), and x / 255 for x up to 255 * 255
// as mulhi(x, DIV255) >> 7 (checked for every value below).
constexpr uint16_t THIRD = 21846, DIV255 = 32897;
constexpr bool lift_division_exact() {
  for (uint32_t v = 0; v <= 765; v++)
    if ((v * THIRD) >> 16 != v / 3) return false;
  for (uint32_t x = 0; x <= 255 * 255; x++)
    if ((x * DIV255) >> 23 != x / 255) return false;
  return true;
}
static_assert(lift_division_exact());

// v * amount / 255 in eight 16-bit lanes, v a luma of 0..255: times holds
// the amount, div the exact reciprocal of 255 checked above.
inline __m128i lift_of(__m128i v, __m128i times, __m128i div) {
  return _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(v, times), div), 7);
}

// Lifts up to this many rows take the row by row form of the solid lines.
constexpr int ROW_FORM_MAX_LIFT = 32;

// The solid lines row by row: target pixel (r, x) shows the lowest source
// pixel (r + d, x) whose line reaches up to it (lift >= d), which is the
// pixel the column sweep writes there last. Sixteen columns at a time pick
// that d among 0 .. the largest lift, bytes of lifts against bytes of d.
void line_rows(const uint32_t* s, uint32_t* t, const int* luma_lift, int amount) {
  const int most = amount;  // white lifts the most
  const int w = frame_width, h = frame_height;
  thread_local std::vector<uint8_t> lift;
  lift.resize(size_t(w) * h);
  const size_t n = size_t(w) * h;
  size_t i = 0;
  {
    // (B + G + R) / 3 * amount / 255 eight pixels at a time.
    const __m128i z = _mm_setzero_si128(), low = _mm_set1_epi32(255), third = _mm_set1_epi16(int16_t(THIRD));
    const __m128i times = _mm_set1_epi16(int16_t(amount)), div = _mm_set1_epi16(int16_t(DIV255));
    auto sums = [&](const uint32_t* at) {
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      return _mm_add_epi32(_mm_add_epi32(_mm_and_si128(p, low), _mm_and_si128(_mm_srli_epi32(p, 8), low)),
                           _mm_and_si128(_mm_srli_epi32(p, 16), low));
    };
    for (; i + 8 <= n; i += 8) {
      const __m128i sum = _mm_packs_epi32(sums(s + i), sums(s + i + 4));
      const __m128i luma = _mm_mulhi_epu16(sum, third);
      const __m128i l = lift_of(luma, times, div);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(&lift[i]), _mm_packus_epi16(l, z));
    }
  }
  for (; i < n; i++) lift[i] = uint8_t(luma_lift[sum3(s[i])]);
  thread_local std::vector<uint8_t> pick;
  pick.resize(size_t(w) + 16);
  for (int r = 0; r < h; r++) {
    const int deepest = std::min(most, h - 1 - r);
    int x = 0;
    for (; x + 16 <= w; x += 16) {
      __m128i best = _mm_setzero_si128();
      for (int d = 1; d <= deepest; d++) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&lift[size_t(r + d) * w + x]));
        const __m128i dv = _mm_set1_epi8(char(d));
        const __m128i reach = _mm_cmpeq_epi8(_mm_max_epu8(l, dv), l);
        best = _mm_max_epu8(best, _mm_and_si128(reach, dv));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&pick[size_t(x)]), best);
    }
    for (; x < w; x++) {
      int best = 0;
      for (int d = 1; d <= deepest; d++)
        if (lift[size_t(r + d) * w + x] >= d) best = d;
      pick[size_t(x)] = uint8_t(best);
    }
    uint32_t* out = t + size_t(r) * w;
    const uint32_t* in = s + size_t(r) * w;
    for (x = 0; x < w; x++) out[x] = in[size_t(pick[size_t(x)]) * w + x];
  }
}

// The frame goes down in bands of 32 columns where a target pixel's value
// comes from the last source row whose line reaches it. A line copies into
// the rows from its top up to its own row, so the last writer of target row
// r is the largest row whose top is at most r: each row puts its number at
// its lines' tops (larger rows come later and win), and a running maximum
// down the rows finds it.
constexpr int BAND = 32;
constexpr int AHEAD = 12;  // rows a band's reads and writes are asked for ahead

// The band's source rows run down the frame a row's stride apart, which the
// processor does not fetch ahead by itself.
inline void fetch_ahead(const uint32_t* row, int y, int h, bool write) {
  if (y + AHEAD >= h) return;
  const uint32_t* at = row + AHEAD * size_t(frame_width);
  if (write) {
    __builtin_prefetch(at, 1), __builtin_prefetch(at + BAND - 1, 1);
  } else {
    _mm_prefetch(reinterpret_cast<const char*>(at), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(at + BAND - 1), _MM_HINT_T0);
  }
}

// A band's row (up to BAND words, on up to three cache lines) asked for
// into the second-level cache, to be written or read soon.
inline void fetch_band_row(const uint32_t* row, int lanes, bool write) {
  for (int at : {0, BAND / 2, BAND - 1}) {
    if (at >= lanes) break;
    if (write)
      __builtin_prefetch(row + at, 1, 2);
    else
      _mm_prefetch(reinterpret_cast<const char*>(row + at), _MM_HINT_T1);
  }
}

// Down a band's rows: each lane's running maximum of the row numbers put at
// the tops (`ys`, -1 where none), carrying the pixel put with it (`held`).
// Leaves in `ys` the distance from each row down to its last writer and in
// `held` that writer's pixel; done(r) runs once row r is settled.
template <typename Done>
void carry_last_writers(int16_t* ys, uint32_t* held, int h, Done done) {
  __m128i most[BAND / 8], pixel[BAND / 4];
  for (auto& m : most) m = _mm_set1_epi16(-1);
  for (auto& v : pixel) v = _mm_setzero_si128();
  for (int r = 0; r < h; r++) {
    const __m128i rv = _mm_set1_epi16(int16_t(r));
    __m128i* at = reinterpret_cast<__m128i*>(ys + size_t(r) * BAND);
    __m128i* pixels = reinterpret_cast<__m128i*>(held + size_t(r) * BAND);
    for (int i = 0; i < BAND / 8; i++) {
      const __m128i y = _mm_loadu_si128(at + i), later = _mm_cmpgt_epi16(y, most[i]);
      most[i] = _mm_max_epi16(most[i], y);
      _mm_storeu_si128(at + i, _mm_sub_epi16(most[i], rv));
      for (int half = 0; half < 2; half++) {
        const __m128i take = half ? _mm_unpackhi_epi16(later, later) : _mm_unpacklo_epi16(later, later);
        __m128i& v = pixel[2 * i + half];
        v = _mm_or_si128(_mm_and_si128(take, _mm_loadu_si128(pixels + 2 * i + half)), _mm_andnot_si128(take, v));
        _mm_storeu_si128(pixels + 2 * i + half, v);
      }
    }
    done(r);
  }
}

// The same with the band's 32 lanes in one 512-bit register.
template <typename Done>
__attribute__((target("avx512f,avx512bw,avx512vl"))) void carry_last_writers_64(int16_t* ys, uint32_t* held, int h,
                                                                                 Done done) {
  static_assert(BAND == 32);
  __m512i most = _mm512_set1_epi16(-1), low = _mm512_setzero_si512(), high = _mm512_setzero_si512();
  for (int r = 0; r < h; r++) {
    int16_t* at = ys + size_t(r) * BAND;
    uint32_t* pixels = held + size_t(r) * BAND;
    const __m512i y = _mm512_loadu_si512(at);
    const __mmask32 later = _mm512_cmpgt_epi16_mask(y, most);
    most = _mm512_max_epi16(most, y);
    _mm512_storeu_si512(at, _mm512_sub_epi16(most, _mm512_set1_epi16(int16_t(r))));
    low = _mm512_mask_loadu_epi32(low, __mmask16(later), pixels);
    high = _mm512_mask_loadu_epi32(high, __mmask16(later >> 16), pixels + 16);
    _mm512_storeu_si512(pixels, low);
    _mm512_storeu_si512(pixels + 16, high);
    done(r);
  }
}

// The solid lines by bands: a pixel's line reaches from y - lift (at least
// row 0) to y, and the target pixel is its last writer's whole word.
void line_bands(const uint32_t* s, uint32_t* t, const int* luma_lift, int amount) {
  const int w = frame_width, h = frame_height;
  thread_local std::vector<int16_t> ys;
  thread_local std::vector<uint32_t> held;
  ys.resize(size_t(h) * BAND), held.resize(size_t(h) * BAND);
  const __m128i low = _mm_set1_epi32(255), third = _mm_set1_epi16(int16_t(THIRD)), div = _mm_set1_epi16(int16_t(DIV255));
  const __m128i times = _mm_set1_epi16(int16_t(amount)), z = _mm_setzero_si128();
  for (int x0 = 0; x0 < w; x0 += BAND) {
    const int lanes = std::min(BAND, w - x0);
    for (int y = 0; y < h; y++) {
      const uint32_t* in = s + size_t(y) * w + x0;
      fetch_ahead(in, y, h, false);
      // No earlier row's line has its top here (tops are at most their own
      // row), so this row starts empty now.
      std::fill_n(&ys[size_t(y) * BAND], BAND, int16_t(-1));
      alignas(16) int16_t tops[BAND];
      if (lanes == BAND) {
        const __m128i yv = _mm_set1_epi16(int16_t(y));
        for (int l = 0; l < BAND; l += 8) {
          const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + l));
          const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + l + 4));
          auto channel = [&](int shift) {
            return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(w0, shift), low), _mm_and_si128(_mm_srli_epi32(w1, shift), low));
          };
          const __m128i luma = _mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(channel(0), channel(8)), channel(16)), third);
          const __m128i lift = lift_of(luma, times, div);
          _mm_store_si128(reinterpret_cast<__m128i*>(tops + l), _mm_max_epi16(_mm_sub_epi16(yv, lift), z));
        }
      } else {
        for (int l = 0; l < lanes; l++) tops[l] = int16_t(std::max(y - luma_lift[sum3(in[l])], 0));
      }
      for (int l = 0; l < lanes; l++) {
        const size_t at = size_t(tops[l]) * BAND + size_t(l);
        ys[at] = int16_t(y);
        held[at] = in[l];
      }
    }
    carry_last_writers(ys.data(), held.data(), h, [&](int r) {
      uint32_t* out = t + size_t(r) * w + x0;
      fetch_ahead(out, r, h, true);
      std::memcpy(out, &held[size_t(r) * BAND], size_t(lanes) * 4);
    });
  }
}

}  // namespace

void vertical3d_mode0(uint32_t** frame, uint8_t slot, uint8_t amount) {
  if (!ready(frame, slot, amount)) return;
  const lifts lift(amount);
  // The largest lift is the amount (white); small ones sweep rows.
  if (amount <= ROW_FORM_MAX_LIFT)
    line_rows(*frame, slot_spare_frame[slot], lift.luma, amount);
  else
    line_bands(*frame, slot_spare_frame[slot], lift.luma, amount);
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}

namespace {

// The colour bytes' solid lines. A byte of target row r shows its channel's
// byte of the largest source row y whose line reaches up to r (its top,
// y - lift clamped at 0, at most r): the byte the column sweep writes there
// last. Every source byte puts (y, byte) as one key at its top, larger rows
// later; a running maximum down the rows then carries the largest row's key.
// The frame goes in bands of 32 columns, the keys of a band's three
// channels side by side; the fourth byte of the target is left as it was.
constexpr int KEY_BAND = BAND, KEY_COLUMNS = 3 * KEY_BAND;

void colour_lines(const uint32_t* s, uint32_t* t, int amount, const int* colour_lift) {
  const int w = frame_width, h = frame_height;
  thread_local std::vector<uint32_t> keys;
  keys.resize(size_t(h) * KEY_COLUMNS);
  const __m128i low = _mm_set1_epi32(255), times = _mm_set1_epi16(int16_t(amount)), div = _mm_set1_epi16(int16_t(DIV255));
  const __m128i z = _mm_setzero_si128();
  for (int x0 = 0; x0 < w; x0 += KEY_BAND) {
    const int lanes = std::min(KEY_BAND, w - x0);
    for (int y = 0; y < h; y++) {
      const uint32_t* in = s + size_t(y) * w + x0;
      fetch_ahead(in, y, h, false);
      // No earlier row's line has its top here (tops are at most their
      // row), so this row's keys start empty now.
      std::fill_n(&keys[size_t(y) * KEY_COLUMNS], KEY_COLUMNS, 0u);
      alignas(16) int16_t tops[3][KEY_BAND];
      alignas(16) uint32_t key[3][KEY_BAND];
      if (lanes == KEY_BAND) {
        const __m128i yv = _mm_set1_epi16(int16_t(y)), row = _mm_set1_epi32(y << 8);
        for (int l = 0; l < KEY_BAND; l += 8) {
          const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + l));
          const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + l + 4));
          for (int c = 0; c < 3; c++) {
            const __m128i v0 = _mm_and_si128(_mm_srli_epi32(w0, 8 * c), low), v1 = _mm_and_si128(_mm_srli_epi32(w1, 8 * c), low);
            const __m128i v = _mm_packs_epi32(v0, v1);
            const __m128i lift = lift_of(v, times, div);
            _mm_store_si128(reinterpret_cast<__m128i*>(&tops[c][l]), _mm_max_epi16(_mm_sub_epi16(yv, lift), z));
            _mm_store_si128(reinterpret_cast<__m128i*>(&key[c][l]), _mm_or_si128(row, v0));
            _mm_store_si128(reinterpret_cast<__m128i*>(&key[c][l + 4]), _mm_or_si128(row, v1));
          }
        }
      } else {
        for (int l = 0; l < lanes; l++)
          for (int c = 0; c < 3; c++) {
            const uint32_t v = in[l] >> (8 * c) & 255;
            tops[c][l] = int16_t(std::max(y - colour_lift[v], 0));
            key[c][l] = uint32_t(y) << 8 | v;
          }
      }
      for (int c = 0; c < 3; c++)
        for (int l = 0; l < lanes; l++) keys[size_t(tops[c][l]) * KEY_COLUMNS + size_t(c * KEY_BAND + l)] = key[c][l];
    }
    // Keys stay below 2^31, so the signed comparison orders them.
    __m128i most[KEY_COLUMNS / 4];
    for (auto& m : most) m = z;
    const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
    for (int r = 0; r < h; r++) {
      const __m128i* at = reinterpret_cast<const __m128i*>(&keys[size_t(r) * KEY_COLUMNS]);
      for (int i = 0; i < KEY_COLUMNS / 4; i++) {
        const __m128i k = _mm_loadu_si128(at + i), later = _mm_cmpgt_epi32(k, most[i]);
        most[i] = _mm_or_si128(_mm_and_si128(later, k), _mm_andnot_si128(later, most[i]));
      }
      uint32_t* out = t + size_t(r) * w + x0;
      fetch_ahead(out, r, h, true);
      alignas(16) uint32_t words[KEY_BAND];
      for (int i = 0; i < KEY_BAND / 4; i++) {
        const __m128i b = _mm_and_si128(most[i], low), g = _mm_and_si128(most[KEY_BAND / 4 + i], low);
        const __m128i red = _mm_and_si128(most[KEY_BAND / 2 + i], low);
        _mm_store_si128(reinterpret_cast<__m128i*>(words + 4 * i),
                        _mm_or_si128(b, _mm_or_si128(_mm_slli_epi32(g, 8), _mm_slli_epi32(red, 16))));
      }
      if (lanes == KEY_BAND) {
        for (int i = 0; i < KEY_BAND / 4; i++) {
          __m128i* o = reinterpret_cast<__m128i*>(out) + i;
          const __m128i old = _mm_loadu_si128(o);
          _mm_storeu_si128(o, _mm_or_si128(_mm_and_si128(old, alpha), _mm_load_si128(reinterpret_cast<const __m128i*>(words + 4 * i))));
        }
      } else {
        for (int l = 0; l < lanes; l++) out[l] = (out[l] & 0xFF000000u) | words[l];
      }
    }
  }
}

}  // namespace

void vertical3d_mode1(uint32_t** frame, uint8_t slot, uint8_t amount) {
  if (!ready(frame, slot, amount)) return;
  const lifts lift(amount);
  colour_lines(*frame, slot_spare_frame[slot], amount, lift.colour);
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}

namespace {

// Wire dots: every fourth source row, from the top, drops a dot lift + 1 rows
// above itself; later rows overwrite.
template <typename Dot>
void wire(uint32_t** frame, uint8_t slot, Dot dot) {
  const int w = frame_width, h = frame_height;
  uint32_t* t = slot_spare_frame[slot];
  std::memset(t, 0, size_t(w) * h * 4);
  for (int y = 0; y < h; y += 4) {
    const uint32_t* row = *frame + size_t(y) * w;
    for (int x = 0; x < w; x++) dot(row[x], y, t + x);
  }
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}

}  // namespace

void vertical3d_mode2(uint32_t** frame, uint8_t slot, uint8_t amount) {
  if (!ready(frame, slot, amount)) return;
  const lifts lift(amount);
  const size_t w = size_t(frame_width);
  wire(frame, slot, [&](uint32_t p, int y, uint32_t* column) {
    const int top = y - (lift.luma[sum3(p)] + 1);
    if (top >= 0) column[size_t(top) * w] = p;
  });
}

void vertical3d_mode3(uint32_t** frame, uint8_t slot, uint8_t amount) {
  if (!ready(frame, slot, amount)) return;
  const lifts lift(amount);
  const size_t w = size_t(frame_width);
  wire(frame, slot, [&](uint32_t p, int y, uint32_t* column) {
    for (int c = 0; c < 24; c += 8) {
      const uint32_t v = p >> c & 255;
      const int top = y - (lift.colour[v] + 1);
      if (top >= 0) {
        uint32_t& o = column[size_t(top) * w];
        o = (o & ~(0xFFu << c)) | v << c;
      }
    }
  });
}

namespace {

// The fading lines with the computed weight rows. Pixel (x, y) with line
// length n = lift + 1 writes target rows y - j, j = 0 .. n, at weight
// k = j * (127 / n): o' = p (127 - k) / 127 + o k / 127, each term rounded
// down, in ascending source rows. At k = 0 that is a plain copy: step 0 of
// every pixel, and every step of a line longer than 127 (its step is 0). So
// a target pixel holds the copy of its last copying writer, then the blends
// of the short lines below it that reach it, in order: whatever came before
// that copy is lost and is left out. The last step of a line of 1 or 127
// keeps the old value whole (k = 127) and is left out too.
//
// The frame goes in bands of 32 columns. A band's source rows are laid out
// as 16-bit lanes with every target pixel's last copying row, and each
// target row of the band keeps its pixels in registers through all of its
// blends.

// floor(v k / 127) for v up to 255 and k up to 126 is mulhi(v, M(k)), and
// M(127 - k) is 1 - M(k) in 16 bits for k from 1 to 127 (checked below).
constexpr uint32_t fade_mul(uint32_t k) { return 516 * k + ((k + 32) >> 5); }
constexpr bool fade_mul_exact() {
  for (uint32_t k = 0; k <= 126; k++)
    for (uint32_t v = 0; v <= 255; v++)
      if ((v * fade_mul(k)) >> 16 != v * k / 127) return false;
  for (uint32_t k = 1; k <= 127; k++)
    if (((1 - fade_mul(k)) & 0xFFFF) != fade_mul(127 - k) % 65536) return false;
  return true;
}
static_assert(fade_mul_exact());

// One source row of a band: the pixels' channels, their step and 516 times
// it (the step's share of M(k), k = j * step), and the last j whose blend
// changes anything (0: none, as for the long lines).
struct band_row {
  uint16_t b[BAND], g[BAND], r[BAND], step[BAND], weight[BAND], last[BAND];
};

struct fade_band {
  std::vector<band_row> rows;
  std::vector<int16_t> copy;  // per target row and lane: the j of its last copying writer
  std::vector<uint32_t> held;  // per target row and lane: the pixel that writer copies
  std::vector<int> reach;     // per target row: the largest j of any blend reaching it, 0 none
};

// Per sum of the three channels: line length, step and last blending j.
struct fade_tables {
  uint16_t length[768], step[768], last[768];
  explicit fade_tables(const int* luma_lift) {
    for (int s = 0; s < 768; s++) {
      const int n = luma_lift[s] + 1, step = 127 / n;
      length[s] = uint16_t(n);
      this->step[s] = uint16_t(step);
      last[s] = uint16_t(step == 0 ? 0 : n * step == 127 ? n - 1 : n);
    }
  }
};

// A whole band's row eight pixels at a time: the lifts as the solid lines
// take them (exact multiply-highs), the step 127 / n in floats (exact: a
// quotient that is not whole is at least 1 / n away from the next whole
// number), and the top of each line. Returns the row's longest blend.
int lay_out_lanes(const uint32_t* in, int y, int amount, band_row& row, int16_t* tops) {
  const __m128i low = _mm_set1_epi32(255), third = _mm_set1_epi16(int16_t(THIRD)), div = _mm_set1_epi16(int16_t(DIV255));
  const __m128i times = _mm_set1_epi16(int16_t(amount)), z = _mm_setzero_si128(), one = _mm_set1_epi16(1);
  const __m128i longest_short = _mm_set1_epi16(127), yv = _mm_set1_epi16(int16_t(y));
  const __m128 num = _mm_set1_ps(127.0f);
  __m128i longest = z;
  for (int l = 0; l < BAND; l += 8) {
    const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + l));
    const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + l + 4));
    auto channel = [&](int shift) {
      return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(w0, shift), low), _mm_and_si128(_mm_srli_epi32(w1, shift), low));
    };
    const __m128i b = channel(0), g = channel(8), r = channel(16);
    const __m128i luma = _mm_mulhi_epu16(_mm_add_epi16(_mm_add_epi16(b, g), r), third);
    const __m128i n = _mm_add_epi16(lift_of(luma, times, div), one);
    const __m128i q0 = _mm_cvttps_epi32(_mm_div_ps(num, _mm_cvtepi32_ps(_mm_unpacklo_epi16(n, z))));
    const __m128i q1 = _mm_cvttps_epi32(_mm_div_ps(num, _mm_cvtepi32_ps(_mm_unpackhi_epi16(n, z))));
    const __m128i is_long = _mm_cmpgt_epi16(n, longest_short);
    // The last step of a line of 1 or 127 changes nothing; long lines only copy.
    const __m128i whole = _mm_or_si128(_mm_cmpeq_epi16(n, one), _mm_cmpeq_epi16(n, longest_short));
    const __m128i last = _mm_andnot_si128(is_long, _mm_add_epi16(n, whole));
    const __m128i top = _mm_or_si128(_mm_and_si128(is_long, _mm_max_epi16(_mm_sub_epi16(yv, n), z)), _mm_andnot_si128(is_long, yv));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row.b + l), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row.g + l), g);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row.r + l), r);
    const __m128i step = _mm_packs_epi32(q0, q1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row.step + l), step);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row.weight + l), _mm_mullo_epi16(step, _mm_set1_epi16(516)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row.last + l), last);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(tops + l), top);
    longest = _mm_max_epi16(longest, last);
  }
  longest = _mm_max_epi16(longest, _mm_srli_si128(longest, 8));
  longest = _mm_max_epi16(longest, _mm_srli_si128(longest, 4));
  longest = _mm_max_epi16(longest, _mm_srli_si128(longest, 2));
  return _mm_cvtsi128_si32(longest) & 0xFFFF;
}

// The same for the whole band at once (512-bit lanes): 32 pixels' words, in
// order after the packs, and their steps from two 16-float quotients.
__attribute__((target("avx512f,avx512bw,avx512vl"))) int lay_out_lanes_64(const uint32_t* in, int y, int amount,
                                                                          band_row& row, int16_t* tops) {
  const __m512i low = _mm512_set1_epi32(255), third = _mm512_set1_epi16(int16_t(THIRD)), div = _mm512_set1_epi16(int16_t(DIV255));
  const __m512i times = _mm512_set1_epi16(int16_t(amount)), z = _mm512_setzero_si512(), one = _mm512_set1_epi16(1);
  const __m512i longest_short = _mm512_set1_epi16(127), yv = _mm512_set1_epi16(int16_t(y));
  const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
  const __m512 num = _mm512_set1_ps(127.0f);
  const __m512i w0 = _mm512_loadu_si512(in), w1 = _mm512_loadu_si512(in + 16);
  // (The masked forms with every lane set: the plain ones trip this
  // compiler's uninitialised-value warning in its own header.)
#define CHANNEL(shift)                                                                                                 \
  _mm512_maskz_permutexvar_epi64(0xFF, order,                                                                          \
                                 _mm512_packs_epi32(_mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, w0, shift), low), \
                                                    _mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, w1, shift), low)))
  const __m512i b = CHANNEL(0), g = CHANNEL(8), r = CHANNEL(16);
#undef CHANNEL
  const __m512i luma = _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_add_epi16(b, g), r), third);
  const __m512i n = _mm512_add_epi16(
      _mm512_srli_epi16(_mm512_mulhi_epu16(_mm512_mullo_epi16(luma, times), div), 7), one);
  // Each 128-bit quarter's words widened, divided and packed back in place.
#define QUOTIENT(half) \
  _mm512_maskz_cvttps_epi32(0xFFFF, _mm512_maskz_div_ps(0xFFFF, num, _mm512_maskz_cvtepi32_ps(0xFFFF, half)))
  const __m512i step = _mm512_packs_epi32(QUOTIENT(_mm512_unpacklo_epi16(n, z)), QUOTIENT(_mm512_unpackhi_epi16(n, z)));
#undef QUOTIENT
  const __mmask32 is_long = _mm512_cmpgt_epi16_mask(n, longest_short);
  // The last step of a line of 1 or 127 changes nothing; long lines only copy.
  const __mmask32 whole = _mm512_cmpeq_epi16_mask(n, one) | _mm512_cmpeq_epi16_mask(n, longest_short);
  const __m512i last = _mm512_maskz_mov_epi16(~is_long, _mm512_mask_sub_epi16(n, whole, n, one));
  const __m512i top = _mm512_mask_max_epi16(yv, is_long, _mm512_sub_epi16(yv, n), z);
  _mm512_storeu_si512(row.b, b);
  _mm512_storeu_si512(row.g, g);
  _mm512_storeu_si512(row.r, r);
  _mm512_storeu_si512(row.step, step);
  _mm512_storeu_si512(row.weight, _mm512_mullo_epi16(step, _mm512_set1_epi16(516)));
  _mm512_storeu_si512(row.last, last);
  _mm512_storeu_si512(tops, top);
  __m512i longest = _mm512_max_epi16(last, _mm512_maskz_shuffle_i64x2(0xFF, last, last, 0x4E));
  longest = _mm512_max_epi16(longest, _mm512_maskz_shuffle_i64x2(0xFF, longest, longest, 0xB1));
  __m128i most = _mm512_maskz_extracti32x4_epi32(0xF, longest, 0);
  most = _mm_max_epi16(most, _mm_srli_si128(most, 8));
  most = _mm_max_epi16(most, _mm_srli_si128(most, 4));
  most = _mm_max_epi16(most, _mm_srli_si128(most, 2));
  return _mm_cvtsi128_si32(most) & 0xFFFF;
}

// The band's rows from the source columns x0 .. x0 + lanes - 1, with every
// target pixel's last copying row (carry_last_writers: a long line's top is
// y - n, a short one copies only into its own row) and the pixel it copies.
// The band's longest blend of each row gives the largest j reaching a row
// the same way.
void lay_out_band(const uint32_t* s, uint32_t* t, int x0, int lanes, int amount, const fade_tables& tab, fade_band& fb) {
  const int w = frame_width, h = frame_height;
  std::fill(fb.reach.begin(), fb.reach.end(), -1);
  const bool wide = cpu_lane_bytes() >= 64;
  for (int y = 0; y < h; y++) {
    band_row& row = fb.rows[size_t(y)];
    const uint32_t* in = s + size_t(y) * w + x0;
    fetch_ahead(in, y, h, false);
    // Unless the band's target rows go out in whole lines (`t` null), each
    // is asked for now, into the second-level cache: it is written once the
    // band is laid out, and its stores then do not wait.
    if (t) fetch_band_row(t + size_t(y) * w + x0, lanes, true);
    alignas(16) int16_t tops[BAND];
    int longest = 0;
    if (lanes == BAND) {
      longest = wide ? lay_out_lanes_64(in, y, amount, row, tops) : lay_out_lanes(in, y, amount, row, tops);
    } else {
      for (int l = 0; l < BAND; l++) {
        const uint32_t p = l < lanes ? in[l] : 0;
        const int sum = sum3(p), n = tab.length[sum];
        row.b[l] = uint16_t(p & 255), row.g[l] = uint16_t(p >> 8 & 255), row.r[l] = uint16_t(p >> 16 & 255);
        row.step[l] = tab.step[sum];
        row.weight[l] = uint16_t(tab.step[sum] * 516);
        row.last[l] = l < lanes ? tab.last[sum] : 0;
        longest = std::max(longest, int(row.last[l]));
        tops[l] = int16_t(n > 127 ? std::max(y - n, 0) : y);
      }
    }
    // Row y's entries are written here first (no earlier row's line has its
    // top below itself), so they need no clearing: y where a line's top is
    // this row, -1 elsewhere. The long lines' tops above come after.
    int16_t* copy = &fb.copy[size_t(y) * BAND];
    uint32_t* held = &fb.held[size_t(y) * BAND];
    const __m128i yv = _mm_set1_epi16(int16_t(y)), none = _mm_set1_epi16(-1), colour = _mm_set1_epi32(0xFFFFFF);
    uint64_t above = 0;  // two bits for each lane whose top is above this row
    for (int l = 0; l < BAND; l += 8) {
      const __m128i here = _mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(tops + l)), yv);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + l), _mm_or_si128(_mm_and_si128(here, yv), _mm_andnot_si128(here, none)));
      above |= uint64_t(~_mm_movemask_epi8(here) & 0xFFFF) << (2 * l);
    }
    if (lanes == BAND) {
      for (int l = 0; l < BAND; l += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(held + l),
                         _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + l)), colour));
    } else {
      for (int l = 0; l < BAND; l++) held[l] = l < lanes ? in[l] & 0xFFFFFFu : 0;
    }
    for (uint64_t left = above & 0x5555555555555555ull; left; left &= left - 1) {
      const int l = __builtin_ctzll(left) / 2;
      const size_t at = size_t(tops[l]) * BAND + size_t(l);
      fb.copy[at] = int16_t(y);
      fb.held[at] = l < lanes ? in[l] & 0xFFFFFFu : 0;
    }
    if (longest) fb.reach[size_t(std::max(y - longest, 0))] = y;
  }
  int reach = -1;
  auto reaching = [&](int r) {
    reach = std::max(reach, fb.reach[size_t(r)]);
    fb.reach[size_t(r)] = std::max(reach - r, 0);
  };
  if (wide)
    carry_last_writers_64(fb.copy.data(), fb.held.data(), h, reaching);
  else
    carry_last_writers(fb.copy.data(), fb.held.data(), h, reaching);
}

// Target row r, lanes lane0 .. lane0 + 7 (words in `o`, their last copies
// on entry): the blends of source rows r + j, j = from .. to.
void blend_lanes_16(const fade_band& fb, int r, int lane0, int from, int to, uint32_t* o) {
  const __m128i lo = _mm_set1_epi32(255), one = _mm_set1_epi16(1),
                round = _mm_set1_epi16(32);
  const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o));
  const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + 4));
  __m128i b = _mm_packs_epi32(_mm_and_si128(w0, lo), _mm_and_si128(w1, lo));
  __m128i g = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(w0, 8), lo), _mm_and_si128(_mm_srli_epi32(w1, 8), lo));
  __m128i red = _mm_packs_epi32(_mm_srli_epi32(w0, 16), _mm_srli_epi32(w1, 16));
  const __m128i copy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&fb.copy[size_t(r) * BAND + size_t(lane0)]));
  for (int j = from; j <= to; j++) {
    const band_row& row = fb.rows[size_t(r + j)];
    auto at = [&](const uint16_t* lanes) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + lane0)); };
    const __m128i jv = _mm_set1_epi16(int16_t(j)), below = _mm_set1_epi16(int16_t(j - 1));
    // Lanes whose line reaches row r with a blend after their last copy.
    const __m128i on = _mm_and_si128(_mm_cmpgt_epi16(at(row.last), below), _mm_cmpgt_epi16(jv, copy));
    const __m128i k = _mm_mullo_epi16(jv, at(row.step));
    const __m128i old = _mm_add_epi16(_mm_mullo_epi16(jv, at(row.weight)), _mm_srli_epi16(_mm_add_epi16(k, round), 5));
    const __m128i fresh = _mm_sub_epi16(one, old);
    auto fade = [&](__m128i& v, const uint16_t* p) {
      const __m128i nv = _mm_add_epi16(_mm_mulhi_epu16(at(p), fresh), _mm_mulhi_epu16(v, old));
      v = _mm_or_si128(_mm_and_si128(on, nv), _mm_andnot_si128(on, v));
    };
    fade(b, row.b), fade(g, row.g), fade(red, row.r);
  }
  const __m128i bg = _mm_or_si128(b, _mm_slli_epi16(g, 8));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi16(bg, red));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4), _mm_unpackhi_epi16(bg, red));
}

// The same for sixteen lanes (256-bit lanes). The packs work within
// 128-bit halves, so the pixels are put in order once on the way in and out.
// (Macros: a lambda would not take this function's wider target.)
__attribute__((target("avx2"))) void blend_lanes_32(const fade_band& fb, int r, int lane0, int from, int to,
                                                    uint32_t* o) {
  const __m256i lo = _mm256_set1_epi32(255), one = _mm256_set1_epi16(1),
                round = _mm256_set1_epi16(32);
  const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o));
  const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o + 8));
#define IN_ORDER(v) _mm256_permute4x64_epi64(v, 0xD8)
  __m256i b = IN_ORDER(_mm256_packs_epi32(_mm256_and_si256(w0, lo), _mm256_and_si256(w1, lo)));
  __m256i g = IN_ORDER(_mm256_packs_epi32(_mm256_and_si256(_mm256_srli_epi32(w0, 8), lo),
                                          _mm256_and_si256(_mm256_srli_epi32(w1, 8), lo)));
  __m256i red = IN_ORDER(_mm256_packs_epi32(_mm256_srli_epi32(w0, 16), _mm256_srli_epi32(w1, 16)));
#undef IN_ORDER
#define LANES_AT(p) _mm256_loadu_si256(reinterpret_cast<const __m256i*>((p) + lane0))
  const __m256i copy = LANES_AT(&fb.copy[size_t(r) * BAND]);
  for (int j = from; j <= to; j++) {
    const band_row& row = fb.rows[size_t(r + j)];
    const __m256i jv = _mm256_set1_epi16(int16_t(j)), below = _mm256_set1_epi16(int16_t(j - 1));
    const __m256i on = _mm256_and_si256(_mm256_cmpgt_epi16(LANES_AT(row.last), below), _mm256_cmpgt_epi16(jv, copy));
    const __m256i k = _mm256_mullo_epi16(jv, LANES_AT(row.step));
    const __m256i old =
        _mm256_add_epi16(_mm256_mullo_epi16(jv, LANES_AT(row.weight)), _mm256_srli_epi16(_mm256_add_epi16(k, round), 5));
    const __m256i fresh = _mm256_sub_epi16(one, old);
#define FADE(v, p) \
  v = _mm256_blendv_epi8(v, _mm256_add_epi16(_mm256_mulhi_epu16(LANES_AT(p), fresh), _mm256_mulhi_epu16(v, old)), on)
    FADE(b, row.b);
    FADE(g, row.g);
    FADE(red, row.r);
#undef FADE
  }
#undef LANES_AT
  const __m256i bg = _mm256_or_si256(b, _mm256_slli_epi16(g, 8));
  const __m256i first = _mm256_unpacklo_epi16(bg, red), second = _mm256_unpackhi_epi16(bg, red);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_permute2x128_si256(first, second, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 8), _mm256_permute2x128_si256(first, second, 0x31));
}

// The same for 32 lanes (512-bit lanes), the lanes chosen by mask registers.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void blend_lanes_64(const fade_band& fb, int r, int lane0,
                                                                          int from, int to, uint32_t* o) {
  const __m512i lo = _mm512_set1_epi32(255), one = _mm512_set1_epi16(1),
                round = _mm512_set1_epi16(32);
  const __m512i w0 = _mm512_loadu_si512(o), w1 = _mm512_loadu_si512(o + 16);
  // packs works within 128-bit quarters; a permute of 64-bit pieces puts the
  // pixels back in order, and the unpacks at the end are undone the same way.
  // (The masked forms with every lane set: the plain ones trip this
  // compiler's uninitialised-value warning in its own header.)
  const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
#define WORDS(v0, v1) _mm512_maskz_permutexvar_epi64(0xFF, order, _mm512_packs_epi32(v0, v1))
#define SHIFT(v, n) _mm512_maskz_srli_epi32(0xFFFF, v, n)
  __m512i b = WORDS(_mm512_and_si512(w0, lo), _mm512_and_si512(w1, lo));
  __m512i g = WORDS(_mm512_and_si512(SHIFT(w0, 8), lo), _mm512_and_si512(SHIFT(w1, 8), lo));
  __m512i red = WORDS(SHIFT(w0, 16), SHIFT(w1, 16));
#undef SHIFT
#undef WORDS
#define LANES_AT(p) _mm512_loadu_si512((p) + lane0)
  const __m512i copy = LANES_AT(&fb.copy[size_t(r) * BAND]);
  for (int j = from; j <= to; j++) {
    const band_row& row = fb.rows[size_t(r + j)];
    const __m512i jv = _mm512_set1_epi16(int16_t(j)), below = _mm512_set1_epi16(int16_t(j - 1));
    const __mmask32 on = _mm512_mask_cmpgt_epi16_mask(_mm512_cmpgt_epi16_mask(jv, copy), LANES_AT(row.last), below);
    const __m512i k = _mm512_mullo_epi16(jv, LANES_AT(row.step));
    const __m512i old =
        _mm512_add_epi16(_mm512_mullo_epi16(jv, LANES_AT(row.weight)), _mm512_srli_epi16(_mm512_add_epi16(k, round), 5));
    const __m512i fresh = _mm512_sub_epi16(one, old);
#define FADE(v, p) v = _mm512_mask_add_epi16(v, on, _mm512_mulhi_epu16(LANES_AT(p), fresh), _mm512_mulhi_epu16(v, old))
    FADE(b, row.b);
    FADE(g, row.g);
    FADE(red, row.r);
#undef FADE
  }
#undef LANES_AT
  const __m512i bg = _mm512_or_si512(b, _mm512_slli_epi16(g, 8));
  const __m512i first = _mm512_unpacklo_epi16(bg, red), second = _mm512_unpackhi_epi16(bg, red);
  _mm512_storeu_si512(o, _mm512_permutex2var_epi64(first, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), second));
  _mm512_storeu_si512(o + 16, _mm512_permutex2var_epi64(first, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), second));
}

constexpr int ROWS_AT_ONCE = 4;
using group_lanes = __m512i[ROWS_AT_ONCE];

// Source rows from .. to over a group's running channels (row r0 + i of
// the group in row_of[i], its last copy's row in copy_at[i]); COPIES where a
// row's last copy may still be at or below y.
template <bool COPIES>
__attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) inline void blend_group_span(
    const fade_band& fb, int from, int to, group_lanes& b, group_lanes& g, group_lanes& red, const group_lanes& row_of,
    const group_lanes& copy_at) {
  const __m512i one = _mm512_set1_epi16(1), round = _mm512_set1_epi16(32);
  __m512i yv = _mm512_set1_epi16(int16_t(from));
  for (int y = from; y <= to; y++, yv = _mm512_add_epi16(yv, one)) {
    const band_row& row = fb.rows[size_t(y)];
    const __m512i step = _mm512_loadu_si512(row.step), weight = _mm512_loadu_si512(row.weight);
    const __m512i pb = _mm512_loadu_si512(row.b), pg = _mm512_loadu_si512(row.g), pr = _mm512_loadu_si512(row.r);
    const __m512i top = _mm512_sub_epi16(yv, _mm512_loadu_si512(row.last)), j = _mm512_sub_epi16(yv, row_of[0]);
    __m512i kr = _mm512_add_epi16(_mm512_mullo_epi16(j, step), round), jw = _mm512_mullo_epi16(j, weight);
#pragma GCC unroll 4
    for (int i = 0; i < ROWS_AT_ONCE; i++) {
      __mmask32 on = _mm512_cmple_epi16_mask(top, row_of[i]);
      if (COPIES) on = _mm512_mask_cmpgt_epi16_mask(on, yv, copy_at[i]);
      const __m512i old = _mm512_add_epi16(jw, _mm512_srli_epi16(kr, 5));
      const __m512i fresh = _mm512_sub_epi16(one, old);
      b[i] = _mm512_mask_add_epi16(b[i], on, _mm512_mulhi_epu16(pb, fresh), _mm512_mulhi_epu16(b[i], old));
      g[i] = _mm512_mask_add_epi16(g[i], on, _mm512_mulhi_epu16(pg, fresh), _mm512_mulhi_epu16(g[i], old));
      red[i] = _mm512_mask_add_epi16(red[i], on, _mm512_mulhi_epu16(pr, fresh), _mm512_mulhi_epu16(red[i], old));
      kr = _mm512_sub_epi16(kr, step), jw = _mm512_sub_epi16(jw, weight);
    }
  }
}

// A group of target rows of a whole band at once (512-bit lanes): each
// source row's lanes are read once for the whole group, whose j are one
// apart, and the group's running channels make chains that do not wait on
// each other. k = j * step and j * weight go down by step and weight from
// one row to the next, the same 16-bit values the products give. A lane of
// row r blends source row y (from .. to) when its line reaches up to r
// (y - last <= r) and y is below the row's last copy (r + copy < y), the
// blends of blend_lanes_64; past the group's last copies only the first
// test is left. The rows are stored in the target frame, `stride` words
// apart (not back into `held`: reading a wide store back in narrower pieces
// waits for it to reach the cache), streamed when `stream` (each row's
// words then fill two whole cache lines).
__attribute__((target("avx512f,avx512bw,avx512vl"))) void blend_row_group_64(const fade_band& fb, int r0, int from, int to,
                                                                              const uint32_t* held, uint32_t* out,
                                                                              size_t stride, bool stream) {
  const __m512i lo = _mm512_set1_epi32(255);
  const __m512i order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
  group_lanes b, g, red, row_of, copy_at;
  __m512i copies_end = _mm512_set1_epi16(-1);
#pragma GCC unroll 4
  for (int i = 0; i < ROWS_AT_ONCE; i++) {
    const uint32_t* o = held + size_t(i) * BAND;
    const __m512i w0 = _mm512_loadu_si512(o), w1 = _mm512_loadu_si512(o + 16);
#define WORDS(v0, v1) _mm512_maskz_permutexvar_epi64(0xFF, order, _mm512_packs_epi32(v0, v1))
#define SHIFT(v, n) _mm512_maskz_srli_epi32(0xFFFF, v, n)
    b[i] = WORDS(_mm512_and_si512(w0, lo), _mm512_and_si512(w1, lo));
    g[i] = WORDS(_mm512_and_si512(SHIFT(w0, 8), lo), _mm512_and_si512(SHIFT(w1, 8), lo));
    red[i] = WORDS(SHIFT(w0, 16), SHIFT(w1, 16));
#undef SHIFT
#undef WORDS
    row_of[i] = _mm512_set1_epi16(int16_t(r0 + i));
    copy_at[i] = _mm512_add_epi16(row_of[i], _mm512_loadu_si512(&fb.copy[size_t(r0 + i) * BAND]));
    copies_end = _mm512_max_epi16(copies_end, copy_at[i]);
  }
  copies_end = _mm512_max_epi16(copies_end, _mm512_maskz_shuffle_i64x2(0xFF, copies_end, copies_end, 0x4E));
  copies_end = _mm512_max_epi16(copies_end, _mm512_maskz_shuffle_i64x2(0xFF, copies_end, copies_end, 0xB1));
  __m128i most = _mm512_maskz_extracti32x4_epi32(0xF, copies_end, 0);
  most = _mm_max_epi16(most, _mm_srli_si128(most, 8));
  most = _mm_max_epi16(most, _mm_srli_si128(most, 4));
  most = _mm_max_epi16(most, _mm_srli_si128(most, 2));
  const int last_copy = int16_t(_mm_cvtsi128_si32(most));  // no copy of the group at or below this row
  blend_group_span<true>(fb, from, std::min(to, last_copy), b, g, red, row_of, copy_at);
  blend_group_span<false>(fb, std::max(from, last_copy + 1), to, b, g, red, row_of, copy_at);
#pragma GCC unroll 4
  for (int i = 0; i < ROWS_AT_ONCE; i++) {
    const __m512i bg = _mm512_or_si512(b[i], _mm512_slli_epi16(g[i], 8));
    const __m512i first = _mm512_unpacklo_epi16(bg, red[i]), second = _mm512_unpackhi_epi16(bg, red[i]);
    uint32_t* o = out + size_t(i) * stride;
    const __m512i low = _mm512_permutex2var_epi64(first, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), second);
    const __m512i high = _mm512_permutex2var_epi64(first, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), second);
    if (stream) {
      _mm512_stream_si512(reinterpret_cast<__m512i*>(o), low);
      _mm512_stream_si512(reinterpret_cast<__m512i*>(o + 16), high);
    } else {
      _mm512_storeu_si512(o, low);
      _mm512_storeu_si512(o + 16, high);
    }
  }
}

void alfa_computed(const uint32_t* s, uint32_t* t, int amount, const int* luma_lift) {
  const int w = frame_width, h = frame_height;
  const fade_tables tab(luma_lift);
  const int bytes = cpu_lane_bytes(), group = bytes / 2;  // lanes a register holds
  void (*blend)(const fade_band&, int, int, int, int, uint32_t*) =
      bytes >= 64 ? blend_lanes_64 : bytes >= 32 ? blend_lanes_32 : blend_lanes_16;
  thread_local fade_band fb;
  fb.rows.resize(size_t(h)), fb.copy.resize(size_t(h) * BAND), fb.held.resize(size_t(h) * BAND);
  fb.reach.resize(size_t(h));
  // When every target row starts at the same place in a cache line, a first
  // narrower band puts the others on whole lines: no line is written by two
  // bands, and whole lines go out without being read in first.
  const uintptr_t misalign = reinterpret_cast<uintptr_t>(t) % 64;
  const bool whole_lines = (size_t(w) * 4) % 64 == 0 && misalign % 4 == 0;
  const int lead = whole_lines && misalign ? std::min(w, int(64 - misalign) / 4) : 0;
  auto band_lanes = [&](int x0) { return x0 < lead ? lead - x0 : std::min(BAND, w - x0); };
  for (int x0 = 0, lanes = 0; x0 < w; x0 += lanes) {
    lanes = band_lanes(x0);
    // Whole lines of the target go straight out to memory (the pass writes
    // them once and reads nothing back).
    const bool stream = lanes == BAND && reinterpret_cast<uintptr_t>(t + x0) % 64 == 0 && whole_lines;
    lay_out_band(s, stream ? nullptr : t, x0, lanes, amount, tab, fb);
    const int next = x0 + lanes < w ? band_lanes(x0 + lanes) : 0;  // the next band's lanes
    // A group's earliest last copy (lanes past the frame's edge copy at 0).
    auto earliest_copy = [&](int r, int l0) {
      const int16_t* copy = &fb.copy[size_t(r) * BAND];
      __m128i least = _mm_loadu_si128(reinterpret_cast<const __m128i*>(copy + l0));
      for (int l = l0 + 8; l < l0 + group; l += 8)
        least = _mm_min_epi16(least, _mm_loadu_si128(reinterpret_cast<const __m128i*>(copy + l)));
      least = _mm_min_epi16(least, _mm_srli_si128(least, 8));
      least = _mm_min_epi16(least, _mm_srli_si128(least, 4));
      least = _mm_min_epi16(least, _mm_srli_si128(least, 2));
      return int(int16_t(_mm_cvtsi128_si32(least)));
    };
    // While this band blends, the next band's source rows come in.
    auto fetch_next = [&](int r) {
      if (next > 0) fetch_band_row(s + size_t(r) * w + x0 + lanes, next, false);
    };
    auto put_row = [&](int r) {
      fetch_next(r);
      uint32_t* out = t + size_t(r) * w + x0;
      const uint32_t* o = &fb.held[size_t(r) * BAND];
      if (stream) {
        for (int l = 0; l < BAND; l += 4)
          _mm_stream_si128(reinterpret_cast<__m128i*>(out + l), _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + l)));
        return;
      }
      fetch_ahead(out, r, h, true);
      if (lanes == BAND)  // whole bands: a copy of known size, made as plain stores
        std::memcpy(out, o, BAND * 4);
      else
        std::memcpy(out, o, size_t(lanes) * 4);
    };
    int r = 0;
    if (group == BAND && lanes == BAND) {
      for (; r + ROWS_AT_ONCE <= h; r += ROWS_AT_ONCE) {
        int from = h, to = -1;
        for (int i = 0; i < ROWS_AT_ONCE; i++) {
          const int first = earliest_copy(r + i, 0), reach = fb.reach[size_t(r + i)];
          if (reach > first) from = std::min(from, r + i + first + 1), to = std::max(to, r + i + reach);
        }
        if (from <= to) {
          for (int i = 0; i < ROWS_AT_ONCE; i++) {
            fetch_next(r + i);
            // The next group's target rows, to be written a group from now.
            if (!stream && r + ROWS_AT_ONCE + i < h) fetch_band_row(t + size_t(r + ROWS_AT_ONCE + i) * w + x0, lanes, true);
          }
          blend_row_group_64(fb, r, from, to, &fb.held[size_t(r) * BAND], t + size_t(r) * w + x0, size_t(w), stream);
        } else {
          for (int i = 0; i < ROWS_AT_ONCE; i++) put_row(r + i);
        }
      }
    }
    for (; r < h; r++) {
      const int reach = fb.reach[size_t(r)];
      uint32_t* o = &fb.held[size_t(r) * BAND];
      for (int l0 = 0; l0 < lanes; l0 += group) {
        const int first = earliest_copy(r, l0);
        if (reach > first) blend(fb, r, l0, first + 1, reach, o + l0);
      }
      put_row(r);
    }
  }
  _mm_sfence();  // the streamed lines are out before the frames swap
}

}  // namespace

void vertical3d_mode4(uint32_t** frame, uint8_t slot, uint8_t amount) {
  if (!ready(frame, slot, amount) || !coltab) return;
  const lifts lift(amount);
  const int w = frame_width, h = frame_height;
  uint32_t* t = slot_spare_frame[slot];
  if (coltab_weights_computed()) {
    alfa_computed(*frame, t, amount, lift.luma);
    swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
    return;
  }
  // Any other table: its rows read pixel by pixel.
  std::memset(t, 0, size_t(w) * h * 4);
  for (int y = 0; y < h; y++) {
    const uint32_t* row = *frame + size_t(y) * w;
    for (int x = 0; x < w; x++) {
      const uint32_t p = row[x];
      const int n = lift.luma[sum3(p)] + 1, step = 127 / n;
      for (int j = 0; j <= n && y - j >= 0; j++) {
        const uint8_t* fresh = coltab + (127 - j * step) * 256;
        const uint8_t* old = coltab + (j * step) * 256;
        uint32_t& o = t[size_t(y - j) * w + x];
        uint32_t v = 0;
        for (int c = 0; c < 24; c += 8) v |= uint32_t(uint8_t(fresh[p >> c & 255] + old[o >> c & 255])) << c;
        o = v;
      }
    }
  }
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}
