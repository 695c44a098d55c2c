// PIX. INTERPOL: blocks flattened to their mean per colour channel where the
// channel is even enough, otherwise cut into quarters, down to blocks under
// 3 pixels wide. Each channel is cut on its own, in place.
//
// A block of a given depth below a top block has one size (the sizes halve,
// rounding down, at every cut), and its quarters leave its last column and
// row out when its size is odd. The smallest and largest byte of every block
// that may be cut are found once, from the bottom up: the deepest such
// blocks from their pixels, every other block from its four quarters and
// the column and row they leave out. The blocks are then settled from the
// top down, each one's choice read from those bytes: the upper levels one
// block at a time, the lower ones in rows, all of a level before the next
// (from the third level, which has four blocks to a row, when the level
// setting is a byte; otherwise only the deepest). A channel is never changed inside a block before that block is
// settled, so the bytes are the ones a scan at that moment would find.
// Blocks of one pixel stay as they are (their mean is their pixel), so
// they are skipped.
#include <immintrin.h>

#include <cstring>
#include <vector>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "posteffects/kernels/kernels.h"

namespace {

// The byte-wise least and greatest of a set of pixels (alpha included, never
// read).
struct span {
  uint32_t lo, hi;
};

inline uint32_t min4(uint32_t a, uint32_t b) {
  return uint32_t(_mm_cvtsi128_si32(_mm_min_epu8(_mm_cvtsi32_si128(int(a)), _mm_cvtsi32_si128(int(b)))));
}
inline uint32_t max4(uint32_t a, uint32_t b) {
  return uint32_t(_mm_cvtsi128_si32(_mm_max_epu8(_mm_cvtsi32_si128(int(a)), _mm_cvtsi32_si128(int(b)))));
}
inline span join(span a, span b) { return {min4(a.lo, b.lo), max4(a.hi, b.hi)}; }
constexpr span EMPTY = {0xFFFFFFFFu, 0};

// A span as one 64-bit word in a register's low lanes: least, then greatest.
inline __m128i load_span(const span& s) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&s)); }
inline void store_span(span& s, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(&s), v); }

// The least and greatest bytes of the first w / 16 x 16 columns of a block's
// h rows, sixteen pixels a step where the processor has 64-byte lanes,
// folded into lo and hi. Returns the first column not read.
__attribute__((target("avx512f,avx512bw"))) int scan_widest(const uint32_t* block, size_t pitch, int w, int h,
                                                            __m128i& lo, __m128i& hi) {
  const int cols = w / 16 * 16;
  if (cols == 0) return 0;
  __m512i l = _mm512_set1_epi8(-1), g = _mm512_setzero_si512();
  for (int y = 0; y < h; y++) {
    const uint32_t* p = block + y * pitch;
    // Rows of a wide block lie a frame row apart: their lines are asked for
    // a few rows ahead.
    const uint32_t* ahead = y + 4 < h && w >= 64 ? p + 4 * pitch : nullptr;
    for (int x = 0; x < cols; x += 16) {
      if (ahead) _mm_prefetch(reinterpret_cast<const char*>(ahead + x), _MM_HINT_T0);
      const __m512i v = _mm512_loadu_si512(p + x);
      l = _mm512_min_epu8(l, v), g = _mm512_max_epu8(g, v);
    }
  }
  // The four 128-bit quarters folded into one.
  const __m128i l0 = _mm512_maskz_extracti32x4_epi32(0xF, l, 0), l1 = _mm512_maskz_extracti32x4_epi32(0xF, l, 1);
  const __m128i l2 = _mm512_maskz_extracti32x4_epi32(0xF, l, 2), l3 = _mm512_maskz_extracti32x4_epi32(0xF, l, 3);
  const __m128i g0 = _mm512_maskz_extracti32x4_epi32(0xF, g, 0), g1 = _mm512_maskz_extracti32x4_epi32(0xF, g, 1);
  const __m128i g2 = _mm512_maskz_extracti32x4_epi32(0xF, g, 2), g3 = _mm512_maskz_extracti32x4_epi32(0xF, g, 3);
  lo = _mm_min_epu8(lo, _mm_min_epu8(_mm_min_epu8(l0, l1), _mm_min_epu8(l2, l3)));
  hi = _mm_max_epu8(hi, _mm_max_epu8(_mm_max_epu8(g0, g1), _mm_max_epu8(g2, g3)));
  return cols;
}

// The pixels of a w x h block (any size, none for w or h < 1).
// widest: the processor's 64-byte lanes serve.
span scan(const uint32_t* block, size_t pitch, int w, int h, bool widest) {
  const __m128i z = _mm_setzero_si128();
  __m128i lo = _mm_set1_epi8(-1), hi = z;
  span s = EMPTY;
  const int from = widest ? scan_widest(block, pitch, w, h, lo, hi) : 0;
  for (int y = 0; y < h; y++) {
    const uint32_t* p = block + y * pitch;
    int x = from;
    if (y + 4 < h && w >= 64) {
      // Rows of a wide block lie a frame row apart: their lines are asked
      // for a few rows ahead.
      const uint32_t* ahead = p + 4 * pitch;
      for (; x + 16 <= w; x += 16) {
        _mm_prefetch(reinterpret_cast<const char*>(ahead + x), _MM_HINT_T0);
        for (int k = 0; k < 16; k += 4) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x + k));
          lo = _mm_min_epu8(lo, v), hi = _mm_max_epu8(hi, v);
        }
      }
    }
    for (; x + 4 <= w; x += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
      lo = _mm_min_epu8(lo, v), hi = _mm_max_epu8(hi, v);
    }
    for (; x < w; x++) s = join(s, {p[x], p[x]});
  }
  lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 8));
  lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 4));
  hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 8));
  hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 4));
  return join(s, {uint32_t(_mm_cvtsi128_si32(lo)), uint32_t(_mm_cvtsi128_si32(hi))});
}

// The B, G and R sums of a w x h block (the narrow ones flatten() sums in
// halves of a word).
// The B, G and R sums of the first w / 16 x 16 columns of a block's h rows,
// sixteen pixels a step where the processor has 64-byte lanes, added to
// sb, sg and sr (two 64-bit lanes each). Returns the first column not read.
__attribute__((target("avx512f,avx512bw"))) int sums_widest(const uint32_t* block, size_t pitch, int w, int h,
                                                            __m128i& sb, __m128i& sg, __m128i& sr) {
  const int cols = w / 16 * 16;
  if (cols == 0) return 0;
  const __m512i z = _mm512_setzero_si512();
  const __m512i mb = _mm512_set1_epi32(0xFF), mg = _mm512_set1_epi32(0xFF00);
  const __m512i mr = _mm512_set1_epi32(0xFF0000);
  __m512i b = z, g = z, r = z;
  for (int y = 0; y < h; y++) {
    const uint32_t* p = block + y * pitch;
    for (int x = 0; x < cols; x += 16) {
      const __m512i v = _mm512_loadu_si512(p + x);
      b = _mm512_add_epi64(b, _mm512_sad_epu8(_mm512_and_si512(v, mb), z));
      g = _mm512_add_epi64(g, _mm512_sad_epu8(_mm512_and_si512(v, mg), z));
      r = _mm512_add_epi64(r, _mm512_sad_epu8(_mm512_and_si512(v, mr), z));
    }
  }
  // The four 128-bit quarters folded into one.
  auto fold = [](__m512i v) __attribute__((target("avx512f"))) {
    return _mm_add_epi64(
        _mm_add_epi64(_mm512_maskz_extracti32x4_epi32(0xF, v, 0), _mm512_maskz_extracti32x4_epi32(0xF, v, 1)),
        _mm_add_epi64(_mm512_maskz_extracti32x4_epi32(0xF, v, 2), _mm512_maskz_extracti32x4_epi32(0xF, v, 3)));
  };
  sb = _mm_add_epi64(sb, fold(b)), sg = _mm_add_epi64(sg, fold(g)), sr = _mm_add_epi64(sr, fold(r));
  return cols;
}

void sums(const uint32_t* block, size_t pitch, int w, int h, bool widest, uint32_t sum[3]) {
  const __m128i z = _mm_setzero_si128();
  __m128i sb = z, sg = z, sr = z;
  sum[0] = sum[1] = sum[2] = 0;
  const int from = widest ? sums_widest(block, pitch, w, h, sb, sg, sr) : 0;
  for (int y = 0; y < h; y++) {
    const uint32_t* p = block + y * pitch;
    int x = from;
    for (; x + 4 <= w; x += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
      sb = _mm_add_epi64(sb, _mm_sad_epu8(_mm_and_si128(v, _mm_set1_epi32(0xFF)), z));
      sg = _mm_add_epi64(sg, _mm_sad_epu8(_mm_and_si128(v, _mm_set1_epi32(0xFF00)), z));
      sr = _mm_add_epi64(sr, _mm_sad_epu8(_mm_and_si128(v, _mm_set1_epi32(0xFF0000)), z));
    }
    for (; x < w; x++)
      for (int c = 0; c < 3; c++) sum[c] += p[x] >> (8 * c) & 255;
  }
  auto total = [](__m128i v) { return uint32_t(_mm_cvtsi128_si32(v)) + uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(v, 8))); };
  sum[0] += total(sb), sum[1] += total(sg), sum[2] += total(sr);
}

// A band of bh rows folded into one row of least and greatest bytes, eight
// columns a step where the machine has 256-bit lanes. Returns the first
// column not folded.
__attribute__((target("avx2"))) int fold_band_wide(const uint32_t* rows, size_t pitch, int bh, int span_w, uint32_t* lo,
                                                   uint32_t* hi) {
  int x = 0;
  for (; x + 8 <= span_w; x += 8) {
    __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + x)), g = l;
    for (int y = 1; y < bh; y++) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + y * pitch + x));
      l = _mm256_min_epu8(l, v), g = _mm256_max_epu8(g, v);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lo + x), l);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(hi + x), g);
  }
  return x;
}

// The least and greatest of every three columns of a folded row, eight
// starting columns a step, in place (reading up to seven words past the
// last start). Returns the first start not done.
__attribute__((target("avx2"))) int fold_threes_wide(uint32_t* lo, uint32_t* hi, int span_w) {
  int x = 0;
  for (; x + 2 < span_w; x += 8) {
    const __m256i* l3 = reinterpret_cast<const __m256i*>(lo + x);
    const __m256i* g3 = reinterpret_cast<const __m256i*>(hi + x);
    const __m256i l = _mm256_min_epu8(
        _mm256_min_epu8(_mm256_loadu_si256(l3), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lo + x + 1))),
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lo + x + 2)));
    const __m256i g = _mm256_max_epu8(
        _mm256_max_epu8(_mm256_loadu_si256(g3), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hi + x + 1))),
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hi + x + 2)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lo + x), l);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(hi + x), g);
  }
  return x;
}

// The bytes of mask set to those of value in the first w / 16 x 16 columns
// of a block's h rows, sixteen pixels a step where the processor has
// 64-byte lanes. Returns the first column not written.
__attribute__((target("avx512f,avx512bw"))) int blend_widest(uint32_t* block, size_t pitch, int w, int h,
                                                             uint32_t mask, uint32_t value) {
  const int cols = w / 16 * 16;
  const __m512i m = _mm512_set1_epi32(int(mask)), v = _mm512_set1_epi32(int(value & mask));
  for (int y = 0; cols && y < h; y++) {
    uint32_t* p = block + y * pitch;
    // (p & ~m) | v, v holding no bits outside m.
    for (int x = 0; x < cols; x += 16)
      _mm512_storeu_si512(p + x, _mm512_ternarylogic_epi32(_mm512_loadu_si512(p + x), m, v, 0xBA));
  }
  return cols;
}

// Asks for the next band's rows while this one's blocks settle: the blocks
// flattened are too scattered for the caches to guess.
void prefetch_band(const uint32_t* first, size_t pitch, int w, int h) {
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x += 16) _mm_prefetch(reinterpret_cast<const char*>(first + y * pitch + x), _MM_HINT_T0);
}

// One top block of w x h pixels and the blocks below it.
class block_tree {
 public:
  block_tree(uint32_t* top, int w, int h, int level)
      : top_(top), pitch_(size_t(frame_width)), level_(level), widest_(cpu_lane_bytes() >= 64) {
    // Block sizes by depth; depth `leaf` is the first under 3 pixels wide.
    int d = 0;
    for (;; d++) {
      width_[d] = w >> d, height_[d] = h >> d;
      if (width_[d] < 3) break;
    }
    leaf_ = d;
    for (int e = 0; e <= leaf_; e++) {
      const uint64_t area = uint64_t(width_[e] > 0 ? width_[e] : 0) * uint64_t(height_[e] > 0 ? height_[e] : 0);
      inverse_[e] = area > 1 ? ~uint64_t(0) / area + 1 : 0;
      small_inverse_[e] = area > 1 && area <= 256 ? uint32_t((uint64_t(1) << 32) / area + 1) : 0;
    }
  }

  // Settles the top block for the channels in mask, and the blocks below it.
  void run(unsigned mask);

 private:
  // Block (i, j) of depth d, its top-left pixel at (x0, y0) of the top block.
  void visit(int d, size_t i, size_t j, int x0, int y0, unsigned mask);
  // Flattens the block's even channels of mask; returns those it cuts.
  unsigned settle(int d, int x0, int y0, unsigned mask, span s);
  void flatten(int d, uint32_t* block, unsigned flat);
  template <int W>
  void narrow(uint32_t* block, int h, uint32_t inverse, uint32_t flat_mask, int w = W) const;
  // Flattens the channels of flat in block of depth d (flat not 0).
  void flatten_narrow(int d, uint32_t* block, unsigned flat) const;

  // Spans are kept for the blocks that may be cut and have rows; made when
  // the top block is cut.
  void prepare() {
    // Spans are kept for the blocks that may be cut and have rows.
    deepest_ = -1;
    for (int e = 0; e < leaf_ && height_[e] >= 1; e++) deepest_ = e;
    if (deepest_ < 0) return;
    thread_local std::vector<int> xs_store, ys_store;
    thread_local std::vector<span> spans_store;
    const size_t positions = (size_t(2) << deepest_) - 1;
    xs_store.resize(positions), ys_store.resize(positions);
    spans_store.resize(((size_t(4) << (2 * deepest_)) - 1) / 3);
    xs_ = xs_store.data(), ys_ = ys_store.data(), spans_ = spans_store.data();
    if (deepest_ >= 1) {
      thread_local std::vector<uint8_t> pending_store;
      pending_store.assign(size_t(1) << (2 * deepest_), 0);
      pending_ = pending_store.data();
    }
    // The levels from the third down are settled the same way, four blocks
    // at once (they have four or more to a row), when there are two or more
    // of them above the deepest; only the top two levels are visited.
    rows_from_ = deepest_;
    if (deepest_ >= 3 && level_ >= 0 && level_ <= 255) {
      rows_from_ = 2;
      size_t total = 0;
      for (int e = rows_from_; e < deepest_; e++) total += size_t(1) << (2 * e);
      thread_local std::vector<uint8_t> marks_store;
      marks_store.assign(total, 0);
      for (int e = rows_from_, off = 0; e < deepest_; off += 1 << (2 * e), e++) marks_[e] = marks_store.data() + off;
    }
    marks_[deepest_] = pending_;
    // Left and top offsets of depth e at [2^e - 1 + i].
    xs_[0] = ys_[0] = 0;
    for (int e = 0; e < deepest_; e++) {
      const size_t at = (size_t(1) << e) - 1, below = (size_t(2) << e) - 1;
      for (size_t i = 0; i < (size_t(1) << e); i++) {
        xs_[below + 2 * i] = xs_[at + i], xs_[below + 2 * i + 1] = xs_[at + i] + width_[e + 1];
        ys_[below + 2 * i] = ys_[at + i], ys_[below + 2 * i + 1] = ys_[at + i] + height_[e + 1];
      }
    }
    build();
  }
  span& span_at(int d, size_t i, size_t j) {
    return spans_[((size_t(1) << (2 * d)) - 1) / 3 + (j << d) + i];
  }
  uint32_t* pixel(int x, int y) { return top_ + size_t(y) * pitch_ + size_t(x); }
  void build();

  uint32_t* top_;
  size_t pitch_;
  int level_;
  bool widest_;
  int width_[40] = {}, height_[40] = {};
  int leaf_ = 0, deepest_ = -1;
  // ceil(2^64 / area) of each depth's blocks: a sum of at most 255 x area
  // divided by the area is its product's high word.
  uint64_t inverse_[40] = {};
  // ceil(2^32 / area) for blocks of at most 256 pixels: a sum of at most
  // 255 x area times it, shifted down 32, is the sum divided by the area,
  // rounded down (the error stays under 2^-15; a quotient's fraction stays
  // at least 1/256 short of the next whole number).
  uint32_t small_inverse_[40] = {};
  int* xs_ = nullptr;
  int* ys_ = nullptr;
  span* spans_ = nullptr;
  // Channels still to settle of each deepest kept block, row by row.
  uint8_t* pending_ = nullptr;
  // The first level settled in rows, and each such level's channels still
  // to settle by block (the deepest's is pending_).
  int rows_from_ = 0;
  uint8_t* marks_[40] = {};
  void settle_rows(int e);
  void settle_deepest_threes();
};

void block_tree::build() {
  const int deep = deepest_;
  const size_t count = size_t(1) << deep, at = count - 1;
  const int bw = width_[deep], bh = height_[deep];
  // The deepest blocks: each band of rows folded into one row of columns,
  // then each block's columns folded.
  thread_local std::vector<uint32_t> lo_store, hi_store;
  const int span_w = xs_[at + count - 1] + bw;
  // Words past the band's end: the three-wide folds below read up to nine
  // past the last start, into words no block uses.
  lo_store.resize(size_t(span_w) + 12), hi_store.resize(size_t(span_w) + 12);
  uint32_t* const lo = lo_store.data();
  uint32_t* const hi = hi_store.data();
  const bool wide = cpu_lane_bytes() >= 32;
  for (size_t j = 0; j < count; j++) {
    const uint32_t* rows = pixel(0, ys_[at + j]);
    int x = wide ? fold_band_wide(rows, pitch_, bh, span_w, lo, hi) : 0;
    for (; x + 4 <= span_w; x += 4) {
      __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + x)), g = l;
      for (int y = 1; y < bh; y++) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + y * pitch_ + x));
        l = _mm_min_epu8(l, v), g = _mm_max_epu8(g, v);
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(lo + x), l);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(hi + x), g);
    }
    for (; x < span_w; x++) {
      span s = EMPTY;
      for (int y = 0; y < bh; y++) s = join(s, {rows[y * pitch_ + x], rows[y * pitch_ + x]});
      lo[x] = s.lo, hi[x] = s.hi;
    }
    if (bw == 3) {
      // Blocks three wide: the least and greatest of every three columns in
      // a row, four starting columns a step, then each block's pair read.
      for (int x = span_w; x < span_w + 12; x++) lo[x] = hi[x] = 0;
      for (int x = wide ? fold_threes_wide(lo, hi, span_w) : 0; x + 2 < span_w; x += 4) {
        auto at = [](const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        const __m128i l = _mm_min_epu8(_mm_min_epu8(at(lo + x), at(lo + x + 1)), at(lo + x + 2));
        const __m128i g = _mm_max_epu8(_mm_max_epu8(at(hi + x), at(hi + x + 1)), at(hi + x + 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lo + x), l);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(hi + x), g);
      }
      span* out = &span_at(deep, 0, j);
      for (size_t i = 0; i < count; i++) out[i] = {lo[xs_[at + i]], hi[xs_[at + i]]};
      continue;
    }
    // Each block's least bytes gathered in one register and its greatest in
    // another, stored as one span.
    for (size_t i = 0; i < count; i++) {
      const int x0 = xs_[at + i];
      __m128i l = _mm_cvtsi32_si128(int(lo[x0])), g = _mm_cvtsi32_si128(int(hi[x0]));
      for (int k = 1; k < bw; k++)
        l = _mm_min_epu8(l, _mm_cvtsi32_si128(int(lo[x0 + k]))), g = _mm_max_epu8(g, _mm_cvtsi32_si128(int(hi[x0 + k])));
      store_span(span_at(deep, i, j), _mm_unpacklo_epi32(l, g));
    }
  }
  // Every shallower block from its quarters and the column and row they
  // leave out: least and greatest in the lanes of a register pair, a span
  // (least, greatest) read as one 64-bit word.
  for (int d = deep - 1; d >= 0; d--) {
    const size_t n = size_t(1) << d, first = n - 1;
    const int cw = 2 * width_[d + 1], ch = 2 * height_[d + 1];
    for (size_t j = 0; j < n; j++)
      for (size_t i = 0; i < n; i++) {
        const __m128i a = load_span(span_at(d + 1, 2 * i, 2 * j)), b = load_span(span_at(d + 1, 2 * i + 1, 2 * j));
        const __m128i c = load_span(span_at(d + 1, 2 * i, 2 * j + 1)), e = load_span(span_at(d + 1, 2 * i + 1, 2 * j + 1));
        __m128i l = _mm_min_epu8(_mm_min_epu8(a, b), _mm_min_epu8(c, e));
        __m128i g = _mm_srli_si128(_mm_max_epu8(_mm_max_epu8(a, b), _mm_max_epu8(c, e)), 4);
        const int x0 = xs_[first + i], y0 = ys_[first + j];
        if (width_[d] & 1) {
          const uint32_t* p = pixel(x0 + cw, y0);
          for (int y = 0; y < height_[d]; y++) {
            const __m128i v = _mm_cvtsi32_si128(int(p[y * pitch_]));
            l = _mm_min_epu8(l, v), g = _mm_max_epu8(g, v);
          }
        }
        if (height_[d] & 1) {
          const span r = scan(pixel(x0, y0 + ch), pitch_, cw, 1, widest_);
          l = _mm_min_epu8(l, _mm_cvtsi32_si128(int(r.lo))), g = _mm_max_epu8(g, _mm_cvtsi32_si128(int(r.hi)));
        }
        store_span(span_at(d, i, j), _mm_unpacklo_epi32(l, g));
      }
  }
}

// Byte c set for every channel c of a mask.
constexpr uint32_t SPREAD[8] = {0, 0xFF, 0xFF00, 0xFFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

// The channels in flat_mask of a narrow block (W columns, or w when W is 0)
// set to their means: B and R add up in the two halves of one word, G in
// another (at most 256 bytes a half, so none overflows).
template <int W>
void block_tree::narrow(uint32_t* block, int h, uint32_t inverse, uint32_t flat_mask, int w) const {
  const int cols = W ? W : w;
  uint32_t rb = 0, g = 0;
  for (int y = 0; y < h; y++) {
    const uint32_t* p = block + y * pitch_;
#pragma GCC unroll 4
    for (int x = 0; x < cols; x++) rb += p[x] & 0x00FF00FFu, g += p[x] & 0x0000FF00u;
  }
  const uint64_t inv = inverse;
  const uint32_t mean = uint32_t((rb & 0xFFFF) * inv >> 32) | uint32_t((g >> 8) * inv >> 32) << 8 |
                        uint32_t((rb >> 16) * inv >> 32) << 16;
  const uint32_t flat_value = mean & flat_mask;
  for (int y = 0; y < h; y++) {
    uint32_t* p = block + y * pitch_;
#pragma GCC unroll 4
    for (int x = 0; x < cols; x++) p[x] = (p[x] & ~flat_mask) | flat_value;
  }
}

// Blocks three columns wide in lanes: each row's pixels widened to 16-bit
// lanes and summed per byte (at most 256 bytes of 255 a lane), the three
// sums times the 32-bit inverse in 64-bit lanes, the rows rewritten two
// pixels and one at a time so nothing past the block is touched.
template <>
void block_tree::narrow<3>(uint32_t* block, int h, uint32_t inverse, uint32_t flat_mask, int) const {
  const __m128i z = _mm_setzero_si128();
  __m128i sum = z;
  for (int y = 0; y < h; y++) {
    const uint32_t* p = block + y * pitch_;
    const __m128i pair = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), z);
    sum = _mm_add_epi16(sum, _mm_add_epi16(pair, _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p[2])), z)));
  }
  // [B, G, R, A] sums in 32-bit lanes; B and R times the inverse in one
  // multiply, G in another.
  const __m128i sums = _mm_unpacklo_epi16(_mm_add_epi16(sum, _mm_srli_si128(sum, 8)), z);
  const __m128i inv = _mm_set1_epi32(int(inverse));
  const __m128i br = _mm_srli_epi64(_mm_mul_epu32(sums, inv), 32);
  const __m128i gg = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_si128(sums, 4), inv), 32);
  // br: B in lane 0, R in lane 2; gg: G in lane 0.
  const uint32_t mean = uint32_t(_mm_cvtsi128_si32(br)) | uint32_t(_mm_cvtsi128_si32(gg)) << 8 |
                        uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(br, 8))) << 16;
  const __m128i keep = _mm_set1_epi32(int(~flat_mask)), value = _mm_set1_epi32(int(mean & flat_mask));
  for (int y = 0; y < h; y++) {
    uint32_t* p = block + y * pitch_;
    __m128i* two = reinterpret_cast<__m128i*>(p);
    _mm_storel_epi64(two, _mm_or_si128(_mm_and_si128(_mm_loadl_epi64(two), keep), value));
    p[2] = uint32_t(_mm_cvtsi128_si32(_mm_or_si128(_mm_and_si128(_mm_cvtsi32_si128(int(p[2])), keep), value)));
  }
}

// A narrow block: all three means at once, the channels kept picked by a
// mask rather than a branch each. B and R add up in the two halves of one
// word, G in another (at most 256 bytes a half, so none overflows). The
// widths met (2 and 3) are fixed at compile time, so each row is a few
// straight steps rather than a loop.
inline void block_tree::flatten_narrow(int d, uint32_t* block, unsigned flat) const {
  switch (width_[d]) {
    case 2: narrow<2>(block, height_[d], small_inverse_[d], SPREAD[flat]); break;
    case 3: narrow<3>(block, height_[d], small_inverse_[d], SPREAD[flat]); break;
    default: narrow<0>(block, height_[d], small_inverse_[d], SPREAD[flat], width_[d]); break;
  }
}

// Channels of flat (none, or some) set to their means over the block.
void block_tree::flatten(int d, uint32_t* block, unsigned flat) {
  const int w = width_[d], h = height_[d];
  if (!flat) return;
  if (w < 4 && w * h <= 256) {
    flatten_narrow(d, block, flat);
  } else {
    uint32_t sum[3];
    sums(block, pitch_, w, h, widest_, sum);
    uint32_t flat_value = 0;
    for (int c = 0; c < 3; c++) flat_value |= uint32_t((unsigned __int128)sum[c] * inverse_[d] >> 64) << (8 * c);
    const uint32_t flat_mask = SPREAD[flat];
    flat_value &= flat_mask;
    const int from = widest_ ? blend_widest(block, pitch_, w, h, flat_mask, flat_value) : 0;
    const __m128i keep = _mm_set1_epi32(int(~flat_mask)), value = _mm_set1_epi32(int(flat_value));
    for (int y = 0; y < h; y++) {
      uint32_t* p = block + size_t(y) * pitch_;
      int x = from;
      for (; x + 4 <= w; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x), _mm_or_si128(_mm_and_si128(v, keep), value));
      }
      for (; x < w; x++) p[x] = (p[x] & ~flat_mask) | flat_value;
    }
  }
}

unsigned block_tree::settle(int d, int x0, int y0, unsigned mask, span s) {
  const int w = width_[d], h = height_[d];
  uint32_t* const block = pixel(x0, y0);
  // Per channel byte: the range, then the choices as bit masks (bit c for
  // byte c): cut where the range passes the level in a block of 3 or more
  // columns; otherwise flattened, unless the range is 0 (a channel of one
  // value is its own mean already) or over 64 in a block of 2 columns. No
  // byte of the least exceeds the greatest's, so the ranges subtract
  // without borrows.
  const uint32_t range = s.hi - s.lo;
  unsigned passes = 0, some = 0, wide = 0;
  for (int c = 0; c < 3; c++) {
    const int r = int(range >> (8 * c) & 255);
    passes |= unsigned(r > level_) << c, some |= unsigned(r > 0) << c, wide |= unsigned(r > 64) << c;
  }
  const unsigned split = w >= 3 ? passes & mask : 0u;
  const unsigned flat = mask & ~split & some & ~(w == 2 ? wide : 0u);
  flatten(d, block, flat);
  const int qw = w / 2, qh = h / 2;
  return !split || qh < 1 || qw * qh == 1 ? 0u : split;  // quarters of one pixel, or of no rows, stay
}

void block_tree::visit(int d, size_t i, size_t j, int x0, int y0, unsigned mask) {
  const int w = width_[d], h = height_[d];
  // No rows or columns: nothing to do; one pixel: its mean is itself.
  if (w < 1 || h < 1 || !mask || w * h == 1) return;
  // Where the top block can be cut at all (a channel's range, at most 255,
  // passing the level), the tree below it is made first and its top span
  // read from it: the frame is read once rather than scanned and then
  // folded again. The channels the top block flattens before the tree would
  // otherwise have been made are never cut below it, so their bytes in the
  // spans are never read. Otherwise the top block is only scanned.
  bool built = false;
  if (d == 0 && w >= 3 && level_ < 255) {
    prepare();
    built = deepest_ >= 0;
  }
  const span s = built                     ? span_at(0, 0, 0)
                 : d == 0 || d > deepest_ ? scan(pixel(x0, y0), pitch_, w, h, widest_)
                                          : span_at(d, i, j);
  const unsigned split = settle(d, x0, y0, mask, s);
  if (!split) {
    if (d == 0) pending_ = nullptr;  // nothing below to settle
    return;
  }
  if (d == 0 && !built) prepare();
  const int qw = w / 2, qh = h / 2;
  if (d + 1 == rows_from_) {
    // The blocks below are settled afterwards, level by level and row by
    // row, with no call each: blocks of one level are apart, and a channel
    // a block flattens is never cut below it, so the order changes nothing.
    const int e = d + 1;
    uint8_t* const m = marks_[e];
    m[(2 * j << e) + 2 * i] = uint8_t(split), m[(2 * j << e) + 2 * i + 1] = uint8_t(split);
    m[((2 * j + 1) << e) + 2 * i] = uint8_t(split);
    m[((2 * j + 1) << e) + 2 * i + 1] = uint8_t(split);
    return;
  }
  visit(d + 1, 2 * i, 2 * j, x0, y0, split);
  visit(d + 1, 2 * i + 1, 2 * j, x0 + qw, y0, split);
  visit(d + 1, 2 * i, 2 * j + 1, x0, y0 + qh, split);
  visit(d + 1, 2 * i + 1, 2 * j + 1, x0 + qw, y0 + qh, split);
}

// Four blocks' spans (low and high byte of each channel, two words a block)
// as the byte ranges high - low, a block a 32-bit lane.
inline __m128i ranges_of_four(const span* spans) {
  const __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(spans)));
  const __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(spans + 2)));
  const __m128i lo = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i hi = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
  return _mm_subs_epu8(hi, lo);
}

// Four blocks' channel marks, each spread over its lane's bytes.
inline __m128i wanted_of_four(const uint8_t* marks) {
  return _mm_setr_epi32(int(SPREAD[marks[0]]), int(SPREAD[marks[1]]), int(SPREAD[marks[2]]), int(SPREAD[marks[3]]));
}

// The blocks of a level above the deepest, row by row, four at once: each
// one's split and flattened channels told from its span as settle() tells
// them (these blocks are at least 6 columns wide, so the rule for 2
// columns never applies, and their quarters are at least 3 x 1), the even
// ones flattened and the split ones' quarters marked for the level below.
void block_tree::settle_rows(int e) {
  const size_t count = size_t(1) << e, at = count - 1, next_row = size_t(2) << e;
  const __m128i level = _mm_set1_epi8(char(level_)), z = _mm_setzero_si128();
  for (size_t j = 0; j < count; j++) {
    const uint8_t* marks = marks_[e] + (j << e);
    const span* spans = &span_at(e, 0, j);
    uint32_t* const row = pixel(0, ys_[at + j]);
    uint8_t* const below = marks_[e + 1] + (2 * j << (e + 1));
    for (size_t i = 0; i < count; i += 4) {
      uint32_t m4;
      std::memcpy(&m4, marks + i, 4);
      if (!m4) continue;
      const __m128i range = ranges_of_four(spans + i);
      const __m128i even = _mm_cmpeq_epi8(_mm_subs_epu8(range, level), z);
      const __m128i wanted = wanted_of_four(marks + i);
      // Flattened: wanted, even and not of one value; split: wanted and not even.
      unsigned flat = unsigned(_mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(range, z), _mm_and_si128(even, wanted))));
      unsigned split = unsigned(_mm_movemask_epi8(_mm_andnot_si128(even, wanted)));
      while (flat) {
        const int k = __builtin_ctz(flat) >> 2;
        flatten(e, row + xs_[at + i + size_t(k)], flat >> (4 * k) & 7);
        flat &= ~(15u << (4 * k));
      }
      while (split) {
        const int k = __builtin_ctz(split) >> 2;
        const uint8_t c = uint8_t(split >> (4 * k) & 7);
        const size_t q = 2 * (i + size_t(k));
        below[q] = below[q + 1] = c;
        below[next_row + q] = below[next_row + q + 1] = c;
        split &= ~(15u << (4 * k));
      }
    }
  }
}

// The deepest blocks when they are three columns wide, hold at most 256
// pixels and have no quarters to visit, on 64-byte lanes: a band's blocks are
// told flattened or left four at once, as below; then every column's sums
// down the band in 16-bit lanes (at most 255 x 85 a lane), the means of each
// three columns side by side from them (the same products by the 32-bit
// inverse as a block alone), and sixteen columns a step rewritten with each
// column's block's mean and channels, picked by a table of where each
// column's block starts. Columns of no block keep their bytes.
__attribute__((target("avx512f,avx512bw"))) void block_tree::settle_deepest_threes() {
  const int deep = deepest_, bh = height_[deep];
  const size_t count = size_t(1) << deep, at = count - 1;
  const int span_w = xs_[at + count - 1] + 3, chunks = (span_w + 15) / 16, cols = chunks * 16;
  thread_local std::vector<int32_t> rel_store;
  thread_local std::vector<uint16_t> cover_store;
  thread_local std::vector<uint64_t> sums_store;
  thread_local std::vector<uint32_t> means_store, channels_store;
  rel_store.assign(size_t(cols), 0), cover_store.assign(size_t(chunks), 0);
  sums_store.assign(size_t(cols) + 16, 0);
  means_store.assign(size_t(cols) + 64, 0), channels_store.assign(size_t(cols) + 64, 0);
  int32_t* const rel = rel_store.data();
  uint16_t* const cover = cover_store.data();
  uint64_t* const col_sums = sums_store.data();
  // Sixteen words before column 0: a step reads from two columns left of it.
  uint32_t* const means = means_store.data() + 16;
  uint32_t* const channels = channels_store.data() + 16;
  // Column x's block starts at x0: a step from column s reads its blocks'
  // starts from s - 2 on, so x0 - s + 2 picks one among 32 words.
  for (size_t i = 0; i < count; i++) {
    const int x0 = xs_[at + i];
    for (int x = x0; x < x0 + 3; x++) rel[x] = x0 - (x & ~15) + 2, cover[x >> 4] |= uint16_t(1u << (x & 15));
  }
  const __m128i level = _mm_set1_epi8(char(level_)), z = _mm_setzero_si128();
  const __m512i inverse = _mm512_set1_epi32(int(small_inverse_[deep])), zero = _mm512_setzero_si512();
  for (size_t j = 0; j < count; j++) {
    const uint8_t* marks = pending_ + (j << deep);
    const span* spans = &span_at(deep, 0, j);
    uint32_t* const row = pixel(0, ys_[at + j]);
    if (j + 1 < count) prefetch_band(pixel(0, ys_[at + j + 1]), pitch_, span_w, bh);
    bool any = false;
    for (size_t i = 0; i < count; i += 4) {
      uint32_t m4;
      std::memcpy(&m4, marks + i, 4);
      unsigned flat = 0;
      if (m4) {
        const __m128i range = ranges_of_four(spans + i);
        // Even (range <= level) and not of one value (range > 0).
        const __m128i even =
            _mm_andnot_si128(_mm_cmpeq_epi8(range, z), _mm_cmpeq_epi8(_mm_subs_epu8(range, level), z));
        flat = unsigned(_mm_movemask_epi8(_mm_and_si128(even, wanted_of_four(marks + i))));
      }
      for (int k = 0; k < 4; k++) channels[xs_[at + i + size_t(k)]] = SPREAD[flat >> (4 * k) & 7];
      any |= flat != 0;
    }
    if (!any) continue;
    for (int c = 0; c < chunks; c++) {
      const int left = span_w - 16 * c;
      const __mmask16 live = left >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << left) - 1);
      __m512i a = zero, b = zero;
      for (int y = 0; y < bh; y++) {
        const __m512i v = _mm512_maskz_loadu_epi32(live, row + size_t(y) * pitch_ + 16 * c);
        a = _mm512_add_epi16(a, _mm512_maskz_cvtepu8_epi16(~__mmask32(0), _mm512_maskz_extracti64x4_epi64(0xF, v, 0)));
        b = _mm512_add_epi16(b, _mm512_maskz_cvtepu8_epi16(~__mmask32(0), _mm512_maskz_extracti64x4_epi64(0xF, v, 1)));
      }
      _mm512_storeu_si512(col_sums + 16 * c, a);
      _mm512_storeu_si512(col_sums + 16 * c + 8, b);
    }
    for (int x = 0; x < cols; x += 8) {
      const __m512i s3 = _mm512_add_epi16(
          _mm512_add_epi16(_mm512_loadu_si512(col_sums + x), _mm512_loadu_si512(col_sums + x + 1)),
          _mm512_loadu_si512(col_sums + x + 2));
      // B and R times the inverse in the even 32-bit lanes, G and the fourth
      // byte in the odd ones: the quotients are the products' high words.
      const __m512i lo = _mm512_maskz_cvtepu16_epi32(0xFFFF, _mm512_maskz_extracti64x4_epi64(0xF, s3, 0));
      const __m512i hi = _mm512_maskz_cvtepu16_epi32(0xFFFF, _mm512_maskz_extracti64x4_epi64(0xF, s3, 1));
      auto quotients = [&](__m512i v) __attribute__((target("avx512f"))) {
        const __m512i br = _mm512_maskz_mul_epu32(0xFF, v, inverse);
        const __m512i ga = _mm512_maskz_mul_epu32(0xFF, _mm512_maskz_srli_epi64(0xFF, v, 32), inverse);
        return _mm512_mask_blend_epi32(0xAAAA, _mm512_maskz_srli_epi64(0xFF, br, 32), ga);
      };
      const __m512i m0 = quotients(lo), m1 = quotients(hi);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(means + x), _mm512_maskz_cvtepi32_epi8(0xFFFF, m0));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(means + x + 4), _mm512_maskz_cvtepi32_epi8(0xFFFF, m1));
    }
    for (int c = 0; c < chunks; c++) {
      const int s = 16 * c;
      const __m512i idx = _mm512_loadu_si512(rel + s);
      const __m512i chan = _mm512_maskz_permutex2var_epi32(
          __mmask16(cover[c]), _mm512_loadu_si512(channels + s - 2), idx, _mm512_loadu_si512(channels + s + 14));
      const __mmask16 touched = _mm512_test_epi32_mask(chan, chan);
      if (!touched) continue;
      const __m512i mean = _mm512_permutex2var_epi32(_mm512_loadu_si512(means + s - 2), idx,
                                                     _mm512_loadu_si512(means + s + 14));
      for (int y = 0; y < bh; y++) {
        uint32_t* p = row + size_t(y) * pitch_ + s;
        // Each byte from the mean where the column's channels pick it.
        const __m512i v = _mm512_maskz_loadu_epi32(touched, p);
        _mm512_mask_storeu_epi32(p, touched, _mm512_ternarylogic_epi32(v, chan, mean, 0xB8));
      }
    }
  }
}

void block_tree::run(unsigned mask) {
  visit(0, 0, 0, 0, 0, mask);
  if (!pending_) return;
  for (int e = rows_from_; e < deepest_; e++) settle_rows(e);
  const int deep = deepest_, qw = width_[deep] / 2, qh = height_[deep] / 2;
  const size_t count = size_t(1) << deep, at = count - 1;
  if (qh < 1 || qw * qh == 1) {
    if (count >= 4 && level_ >= 0 && level_ <= 255) {
      // No quarters to visit: a block is only flattened or left. Four
      // blocks are told at once, and rows of blocks where none is flattened
      // (most of them on noise) cost a few steps each.
      const bool narrow_deep = width_[deep] < 4 && width_[deep] * height_[deep] <= 256;
      if (narrow_deep && width_[deep] == 3 && widest_) {
        settle_deepest_threes();
        return;
      }
      const __m128i level = _mm_set1_epi8(char(level_)), z = _mm_setzero_si128();
      const int band_w = xs_[at + count - 1] + width_[deep];
      for (size_t j = 0; j < count; j++) {
        const uint8_t* marks = pending_ + (j << deep);
        const span* spans = &span_at(deep, 0, j);
        uint32_t* const row = pixel(0, ys_[at + j]);
        if (j + 1 < count) prefetch_band(pixel(0, ys_[at + j + 1]), pitch_, band_w, height_[deep]);
        for (size_t i = 0; i < count; i += 4) {
          uint32_t m4;
          std::memcpy(&m4, marks + i, 4);
          if (!m4) continue;
          const __m128i range = ranges_of_four(spans + i);
          // Even (range <= level) and not of one value (range > 0).
          const __m128i even = _mm_andnot_si128(_mm_cmpeq_epi8(range, z), _mm_cmpeq_epi8(_mm_subs_epu8(range, level), z));
          const __m128i wanted = wanted_of_four(marks + i);
          unsigned flat = unsigned(_mm_movemask_epi8(_mm_and_si128(even, wanted)));
          while (flat) {
            const int k = __builtin_ctz(flat) >> 2;
            if (narrow_deep)
              flatten_narrow(deep, row + xs_[at + i + size_t(k)], flat >> (4 * k) & 7);
            else
              flatten(deep, row + xs_[at + i + size_t(k)], flat >> (4 * k) & 7);
            flat &= ~(15u << (4 * k));
          }
        }
      }
      return;
    }
  }
  for (size_t j = 0; j < count; j++) {
    const uint8_t* marks = pending_ + (j << deep);
    const span* spans = &span_at(deep, 0, j);
    const int y0 = ys_[at + j];
    for (size_t i = 0; i < count; i++) {
      if (!marks[i]) continue;
      const int x0 = xs_[at + i];
      const unsigned split = settle(deep, x0, y0, marks[i], spans[i]);
      if (!split) continue;
      visit(deep + 1, 2 * i, 2 * j, x0, y0, split);
      visit(deep + 1, 2 * i + 1, 2 * j, x0 + qw, y0, split);
      visit(deep + 1, 2 * i, 2 * j + 1, x0, y0 + qh, split);
      visit(deep + 1, 2 * i + 1, 2 * j + 1, x0 + qw, y0 + qh, split);
    }
  }
}

}  // namespace

void pixelate_block(uint8_t* block, int w, int h, int level) {
  if (!block) return;
  // The channel is the byte the address selects within its pixel.
  const int c = int(reinterpret_cast<uintptr_t>(block) & 3);
  if (c > 2 || w < 1 || h < 1) return;
  block_tree tree(reinterpret_cast<uint32_t*>(block - c), w, h, level);
  tree.run(1u << c);
}

void pixelate_interpol(uint32_t* frame, uint8_t level) {
  const int w = frame_width, h = frame_height, n = w / 4, m = h / 4;
  if (!frame || n < 1 || m < 1) return;
  // The top grid: n x m blocks, those past the frame's right or bottom edge
  // (sizes not a multiple of 4) cut to the frame. The top rule equals the
  // block rule: quarters of W / 8 x H / 8 are n / 2 x m / 2.
  for (int by = 0; by < h; by += m)
    for (int bx = 0; bx < w; bx += n) {
      const int bw = bx + n <= w ? n : w - bx, bh = by + m <= h ? m : h - by;
      block_tree tree(frame + size_t(by) * w + bx, bw, bh, level);
      tree.run(7);
    }
}

void pixel_pair_average(void) {
  uint32_t* f = frame_work;
  const int w = frame_width, h = frame_height;
  if (!f) return;
  auto halves = [](uint32_t a, uint32_t b) {
    return (a & 0xFF000000u) | (((a >> 1) & 0x7F7F7Fu) + ((b >> 1) & 0x7F7F7Fu));
  };
  for (int y = 0; y + 1 < h; y += 2) {
    uint32_t* row = f + size_t(y) * w;
    for (int x = 1; x + 2 < w; x += 2) row[x] = halves(row[x], row[x - 1]);
  }
  for (int y = 1; y + 1 < h; y += 2) {
    uint32_t* row = f + size_t(y) * w;
    const uint32_t* above = row - w;
    const uint32_t* below = row + w;
    for (int x = 0; x < w; x++) row[x] = (row[x] & 0xFF000000u) | (halves(above[x], below[x]) & 0xFFFFFFu);
  }
}
