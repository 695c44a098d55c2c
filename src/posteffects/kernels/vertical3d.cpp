// VERTICAL 3D: every pixel lifted upward by a number of rows that grows
// with its brightness (or each colour byte by its own value), drawn as solid
// lines, wire dots on every fourth row, or fading blended lines. The frame
// is swept row by row with one fill mark per column.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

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

// Solid lines: pixel (x, y) covers rows max(y - lift, 0) .. mark - 1 of its
// column, lower pixels first; bytes selects the bytes written (mask).
template <typename Lift>
void line_fill(const uint32_t* s, uint32_t* t, uint32_t bytes, Lift lift) {
  const int w = frame_width, h = frame_height;
  std::vector<int> mark(size_t(w), h);
  for (int y = h - 1; y >= 0; y--) {
    const uint32_t* row = s + size_t(y) * w;
    for (int x = 0; x < w; x++) {
      const uint32_t p = row[x];
      int top = y - lift(p);
      if (top < 0) top = 0;
      int& m = mark[size_t(x)];
      if (top >= m) continue;
      const uint32_t v = p & bytes;
      for (int r = top; r < m; r++) {
        uint32_t& o = t[size_t(r) * w + x];
        o = (o & ~bytes) | v;
      }
      m = top;
    }
  }
}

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
      const __m128i l = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(luma, times), div), 7);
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

}  // namespace

void vertical3d_mode0(uint32_t** frame, uint8_t slot, uint8_t amount) {
  if (!ready(frame, slot, amount)) return;
  const lifts lift(amount);
  // The largest lift is the amount (white); small ones sweep rows.
  if (amount <= ROW_FORM_MAX_LIFT)
    line_rows(*frame, slot_spare_frame[slot], lift.luma, amount);
  else
    line_fill(*frame, slot_spare_frame[slot], 0xFFFFFFFFu, [&](uint32_t p) { return lift.luma[sum3(p)]; });
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}

void vertical3d_mode1(uint32_t** frame, uint8_t slot, uint8_t amount) {
  if (!ready(frame, slot, amount)) return;
  const lifts lift(amount);
  // The three bytes' fills in one sweep, each with a mark of its own.
  const int w = frame_width, h = frame_height;
  const uint32_t* s = *frame;
  uint32_t* t = slot_spare_frame[slot];
  std::vector<int> marks(size_t(w) * 3, h);
  for (int y = h - 1; y >= 0; y--) {
    const uint32_t* row = s + size_t(y) * w;
    for (int x = 0; x < w; x++) {
      const uint32_t p = row[x];
      for (int c = 0; c < 3; c++) {
        const uint32_t v = p >> (8 * c) & 255;
        int top = y - lift.colour[v];
        if (top < 0) top = 0;
        int& m = marks[size_t(x) * 3 + size_t(c)];
        if (top >= m) continue;
        uint8_t* o = reinterpret_cast<uint8_t*>(t + size_t(top) * w + x) + c;
        for (int r = top; r < m; r++, o += size_t(w) * 4) *o = uint8_t(v);
        m = top;
      }
    }
  }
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

// floor(x / 127) for x up to 255 * 127 as mulhi(x, 33027) >> 6 (checked for
// every x below).
constexpr uint16_t DIV127 = 33027;
constexpr bool div127_exact() {
  for (uint32_t x = 0; x <= 255 * 127; x++)
    if ((x * DIV127) >> 22 != x / 127) return false;
  return true;
}
static_assert(div127_exact());

// One fading step of a pixel over a target pixel at weight k (0..127) as the
// computed weight rows give it: fresh weighs (127 - k) / 127, old k / 127.
inline uint32_t fade_px(uint32_t p, uint32_t o, uint32_t k) {
  uint32_t v = 0;
  for (int c = 0; c < 24; c += 8) v |= ((p >> c & 255) * (127 - k) / 127 + (o >> c & 255) * k / 127) << c;
  return v;
}

// Source row data of the fading lines, two pixels to a vector of 16-bit
// lanes B, G, R, A: the pixel's channels (A 0), its step (A 0) and its line
// length n repeated.
struct lanes {
  __m128i v;
};
struct fade_row {
  std::vector<lanes> colour, step, length;
  std::vector<uint32_t> rgb;
  std::vector<int> n;
  std::vector<uint8_t> steps;  // the step of each pixel
  std::vector<int> chunk_max, chunk_min;
  std::vector<uint8_t> chunk_flat;  // every pixel of the chunk steps 0
  std::vector<int> chunk_from;      // the first step whose writes the next row keeps
};

constexpr int CHUNK = 32;  // pixels a chunk of the row skips or copies at once

// The fading lines with the computed weight rows. The frame is swept source
// row by source row from the top; each source row then fades its lines into
// the target rows j = 0 .. n above it, so every target pixel sees its writers
// in the same order as pixel by pixel (ascending source row), while the
// target rows are swept along their length. Step j = 0 writes the pixel
// itself (its old weight is 0), so every target row is whole once its own
// source row has run and no clear is needed. A pixel longer than 127 steps 0:
// its line is the pixel itself, a plain copy.
void alfa_computed(const uint32_t* s, uint32_t* t, const int* luma_lift) {
  const int w = frame_width, h = frame_height;
  const int pairs = (w + 1) / 2, chunks = (w + CHUNK - 1) / CHUNK;
  thread_local fade_row r;
  r.colour.resize(size_t(pairs)), r.step.resize(size_t(pairs)), r.length.resize(size_t(pairs));
  r.rgb.resize(size_t(w)), r.n.resize(size_t(w)), r.steps.resize(size_t(w));
  r.chunk_max.resize(size_t(chunks)), r.chunk_min.resize(size_t(chunks)), r.chunk_flat.resize(size_t(chunks));
  r.chunk_from.resize(size_t(chunks));
  const __m128i z = _mm_setzero_si128(), div = _mm_set1_epi16(int16_t(DIV127));
  const __m128i full = _mm_setr_epi16(127, 127, 127, 0, 127, 127, 127, 0);
  for (int y = 0; y < h; y++) {
    const uint32_t* row = s + size_t(y) * w;
    int row_max = 0;
    for (int x = 0; x < w; x++) {
      const uint32_t p = row[x];
      const int n = luma_lift[sum3(p)] + 1;
      r.rgb[size_t(x)] = p & 0xFFFFFFu;
      r.n[size_t(x)] = n;
      r.steps[size_t(x)] = uint8_t(127 / n);
      if (n > row_max) row_max = n;
    }
    for (int i = 0; i < pairs; i++) {
      const size_t a = size_t(2 * i), b = a + 1 < size_t(w) ? a + 1 : a;
      r.colour[size_t(i)].v = _mm_unpacklo_epi8(_mm_setr_epi32(int32_t(r.rgb[a]), int32_t(r.rgb[b]), 0, 0), z);
      const int16_t sa = r.steps[a], sb = r.steps[b], na = int16_t(r.n[a]), nb = int16_t(r.n[b]);
      r.step[size_t(i)].v = _mm_setr_epi16(sa, sa, sa, 0, sb, sb, sb, 0);
      r.length[size_t(i)].v = _mm_setr_epi16(na, na, na, na, nb, nb, nb, nb);
    }
    for (int c = 0; c < chunks; c++) {
      const int x0 = c * CHUNK, x1 = std::min(w, x0 + CHUNK);
      int mx = 0, mn = 1 << 30;
      bool flat = true;
      for (int x = x0; x < x1; x++) {
        mx = std::max(mx, r.n[size_t(x)]), mn = std::min(mn, r.n[size_t(x)]);
        flat = flat && r.steps[size_t(x)] == 0;
      }
      r.chunk_max[size_t(c)] = mx, r.chunk_min[size_t(c)] = mn, r.chunk_flat[size_t(c)] = flat;
    }
    // A chunk of the next source row whose pixels all step 0 copies itself
    // into its target rows y + 1 - j for every j up to its shortest line,
    // over whatever this row writes there: this row's steps below that
    // shortest line are left out.
    for (int c = 0; c < chunks; c++) r.chunk_from[size_t(c)] = 1;
    if (y + 1 < h) {
      const uint32_t* next = row + w;
      for (int c = 0; c < chunks; c++) {
        const int x0 = c * CHUNK, x1 = std::min(w, x0 + CHUNK);
        int mn = 1 << 30;
        bool flat = true;
        for (int x = x0; x < x1; x++) {
          const int n = luma_lift[sum3(next[x])] + 1;
          flat = flat && n > 127;
          mn = std::min(mn, n);
        }
        if (flat) r.chunk_from[size_t(c)] = mn;
      }
    }
    // Step 0: the row itself.
    std::memcpy(t + size_t(y) * w, r.rgb.data(), size_t(w) * 4);
    const lanes *colour = r.colour.data(), *step = r.step.data(), *length = r.length.data();
    const int *n = r.n.data(), *cmax = r.chunk_max.data(), *cmin = r.chunk_min.data();
    const uint32_t* rgb = r.rgb.data();
    const uint8_t *steps = r.steps.data(), *flat = r.chunk_flat.data();
    const int* from = r.chunk_from.data();
    for (int j = 1; j < row_max + 1 && j <= y; j++) {
      uint32_t* out = t + size_t(y - j) * w;
      const __m128i jv = _mm_set1_epi16(int16_t(j)), below = _mm_set1_epi16(int16_t(j - 1));
      // Two pixels' fading step; Masked leaves the pixels whose lines end
      // before step j as they are.
      auto half = [&]<bool Masked>(__m128i o, int i) {
        const __m128i k = _mm_mullo_epi16(jv, step[i].v);
        const __m128i own = _mm_sub_epi16(full, k);
        const __m128i fresh = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(colour[i].v, own), div), 6);
        const __m128i old = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(o, k), div), 6);
        const __m128i sum = _mm_add_epi16(fresh, old);
        if constexpr (!Masked) return sum;
        const __m128i m = _mm_cmpgt_epi16(length[i].v, below);
        return _mm_or_si128(_mm_and_si128(m, sum), _mm_andnot_si128(m, o));
      };
      auto quads = [&]<bool Masked>(int x, int x1) {
        for (; x + 4 <= x1; x += 4) {
          __m128i* at = reinterpret_cast<__m128i*>(out + x);
          const __m128i o = _mm_loadu_si128(at);
          const __m128i lo = half.template operator()<Masked>(_mm_unpacklo_epi8(o, z), x / 2);
          const __m128i hi = half.template operator()<Masked>(_mm_unpackhi_epi8(o, z), x / 2 + 1);
          _mm_storeu_si128(at, _mm_packus_epi16(lo, hi));
        }
        return x;
      };
      for (int c = 0; c < chunks; c++) {
        if (j > cmax[c] || j < from[c]) continue;
        const int x0 = c * CHUNK, x1 = std::min(w, x0 + CHUNK);
        const bool all = j <= cmin[c];
        if (all && flat[c]) {
          std::memcpy(out + x0, rgb + x0, size_t(x1 - x0) * 4);
          continue;
        }
        int x = all ? quads.template operator()<false>(x0, x1) : quads.template operator()<true>(x0, x1);
        for (; x < x1; x++)
          if (j <= n[x]) out[x] = fade_px(rgb[x], out[x], uint32_t(j * steps[x]));
      }
    }
  }
}

}  // namespace

void vertical3d_mode4(uint32_t** frame, uint8_t slot, uint8_t amount) {
  if (!ready(frame, slot, amount) || !coltab) return;
  const lifts lift(amount);
  const int w = frame_width, h = frame_height;
  uint32_t* t = slot_spare_frame[slot];
  if (coltab_weights_computed()) {
    alfa_computed(*frame, t, lift.luma);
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
