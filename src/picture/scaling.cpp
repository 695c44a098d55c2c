#include "picture/scaling.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/simd_lanes.h"
#include "picture/colour_tables.h"
#include "picture/picture_limits.h"
#include "picture/resample.h"

namespace {

// One axis of the two-pixel-step bilinear scalers. A source side below 2
// would give a negative step that walks before the source: such a side has
// step 0 and no neighbour, so its one column or row is repeated.
struct bilinear_axis {
  int64_t step;
  int64_t neighbour;  // 1 or 0 (times the element size of the axis)
};

bilinear_axis bilinear_step(int s, int d) {
  if (s < 2) return {0, 0};
  return {((static_cast<int64_t>(s) << 16) - 131072) / d, 1};
}

// The one-pixel-step rule of image_scale_bilinear: the last destination
// pixel stops short of the last source pixel by less than one; a side of
// one pixel has step 0 and no neighbour as above.
bilinear_axis bilinear_step_one(int s, int d) {
  return {((static_cast<int64_t>(s) << 16) - 65536) / d, s > 1 ? 1 : 0};
}

// Bytes 3 keeps the destination's fourth byte, or sets it to 255 with
// OpaqueAlpha; Bytes 4 interpolates it. weights is one of the two 16 x 16
// tables of the same values (the scalers' own and the resamplers' copy).
template <int PixelSize, int Bytes, bool OpaqueAlpha = false>
void bilinear_rows(uint8_t* dst, int dw, int dh, const uint8_t* src, int sw, int sh, int row, int pitch,
                   bilinear_axis ax, bilinear_axis ay, const uint8_t (*weights)[4] = bilinear_weight_table,
                   int first = 0, int end = -1, uint8_t* one_row = nullptr, int col0 = 0,
                   int col1 = -1) {
  int64_t srow_bytes = static_cast<int64_t>(row > 0 ? row : sw) * PixelSize;
  int64_t drow_bytes = static_cast<int64_t>(pitch > 0 ? pitch : dw) * PixelSize;
  int64_t right = ax.neighbour * PixelSize;
  int64_t down = ay.neighbour * srow_bytes;
  // Every row samples the same columns: their byte offsets and weight columns
  // are worked out once, and kept per thread for the next call of the same
  // width and step.
  struct column {
    int64_t offset;
    int fraction;
  };
  thread_local std::vector<column> columns;
  thread_local int64_t columns_step = -1;
  if (PixelSize == 4 && (columns.size() != static_cast<size_t>(dw) || columns_step != ax.step)) {
    columns.resize(static_cast<size_t>(dw));
    columns_step = ax.step;
    for (size_t i = 0; i < columns.size(); i++) {
      int64_t x = static_cast<int64_t>(i) * ax.step;
      columns[i] = {(x >> 16) * PixelSize, static_cast<int>((x >> 12) & 15)};
    }
  }
  // Rows first..end-1 of the dh-row picture: each row samples the source
  // where the whole picture's row would, so bands join without a seam.
  if (end < 0 || end > dh) end = dh;
  int64_t y = static_cast<int64_t>(first) * ay.step;
  for (int j = first; j < end; j++, y += ay.step) {
    const uint8_t* s = src + (y >> 16) * srow_bytes;
    uint8_t* d = one_row ? one_row : dst + static_cast<int64_t>(j) * drow_bytes;
    const uint8_t(*wrow)[4] = weights + static_cast<int>((y >> 12) & 15) * 16;
    int64_t x = 0;
    if constexpr (PixelSize == 4) {
      // The fourth byte is kept (3 channels) or interpolated (4 channels);
      // an opaque one is written over afterwards.
      const uint32_t keep_mask = Bytes == 3 && !OpaqueAlpha ? 0xFF000000u : 0u;
      uint32_t* out = reinterpret_cast<uint32_t*>(d);
      // The row's 16 weight columns as 16-bit lanes: the top pair's weights
      // over the lanes of p00 and p10, the bottom pair's over p01 and p11.
      __m128i wtop[16], wbottom[16];
      for (int f = 0; f < 16; f++) {
        const uint8_t* w = wrow[f];
        wtop[f] = _mm_set_epi16(w[1], w[1], w[1], w[1], w[0], w[0], w[0], w[0]);
        wbottom[f] = _mm_set_epi16(w[3], w[3], w[3], w[3], w[2], w[2], w[2], w[2]);
      }
      const __m128i z = _mm_setzero_si128(), keep = _mm_set1_epi32(static_cast<int32_t>(keep_mask));
      // A pixel and its right neighbour as 16-bit lanes (one 8-byte load
      // when the neighbour is the next pixel).
      auto pair = [&](const uint8_t* p) {
        __m128i two = right == 4 ? simd::load8(p) : _mm_unpacklo_epi32(simd::load4(p), simd::load4(p + right));
        return _mm_unpacklo_epi8(two, z);
      };
      // The weighted lanes of one destination pixel: p00 and p10 in the low
      // half, p01 and p11 in the high half still to be added together.
      auto weigh = [&](int i) {
        const uint8_t* p00 = s + columns[i].offset;
        const int f = columns[i].fraction;
        return _mm_add_epi16(_mm_mullo_epi16(pair(p00), wtop[f]), _mm_mullo_epi16(pair(p00 + down), wbottom[f]));
      };
      // Each channel's four products sum to at most 255 x 255 in a 16-bit
      // lane, so the sum shifted right by 8 is the channel's byte.
      // Columns col0..stop-1 (every column unless asked for fewer).
      const int stop = col1 < 0 || col1 > dw ? dw : col1;
      int i = col0;
      for (; i + 2 <= stop; i += 2) simd::store_halves2<8>(out + i, weigh(i), weigh(i + 1), keep);
      if (i < stop) simd::store_halves1<8>(out + i, weigh(i), keep);
      if constexpr (OpaqueAlpha)
        for (i = col0; i < stop; i++) out[i] |= 0xFF000000u;
    } else {
      for (int i = 0; i < dw; i++, x += ax.step) {
        const uint8_t* p00 = s + (x >> 16) * PixelSize;
        const uint8_t* p10 = p00 + right;
        const uint8_t* p01 = p00 + down;
        const uint8_t* p11 = p01 + right;
        const uint8_t* w = wrow[(x >> 12) & 15];
        for (int b = 0; b < Bytes; b++)
          d[b] = static_cast<uint8_t>((p00[b] * w[0] + p10[b] * w[1] + p01[b] * w[2] + p11[b] * w[3]) >> 8);
        d += PixelSize;
      }
    }
  }
}

template <int PixelSize, int Bytes>
void bilinear(uint8_t* dst, int dw, int dh, const uint8_t* src, int sw, int sh, int row, int pitch) {
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  bilinear_rows<PixelSize, Bytes>(dst, dw, dh, src, sw, sh, row, pitch, bilinear_step(sw, dw), bilinear_step(sh, dh));
}

template <int SrcSize>
void box_rows(uint8_t* dst, int dw, int dh, const uint8_t* src, int sw, int sh) {
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  int64_t hx = ((static_cast<int64_t>(sw) << 16) - 65536) / (2 * static_cast<int64_t>(dw));
  int64_t hy = ((static_cast<int64_t>(sh) << 16) - 65536) / (2 * static_cast<int64_t>(dh));
  int64_t pitch = static_cast<int64_t>(sw) * SrcSize;
  for (int j = 0; j < dh; j++) {
    int64_t y = 2 * j * hy;
    const uint8_t* r0 = src + (y >> 16) * pitch;
    const uint8_t* r1 = src + ((y + hy) >> 16) * pitch;
    uint8_t* d = dst + static_cast<int64_t>(j) * dw * 4;
    for (int i = 0; i < dw; i++, d += 4) {
      int64_t x = 2 * i * hx;
      int64_t c0 = (x >> 16) * SrcSize, c1 = ((x + hx) >> 16) * SrcSize;
      for (int b = 0; b < 3; b++) {
        int o = SrcSize == 4 ? b : 0;
        d[b] = static_cast<uint8_t>((r0[c0 + o] + r0[c1 + o] + r1[c0 + o] + r1[c1 + o]) >> 2);
      }
    }
  }
}

uint8_t* bytes_of(uint32_t* p) { return reinterpret_cast<uint8_t*>(p); }
const uint8_t* bytes_of(const uint32_t* p) { return reinterpret_cast<const uint8_t*>(p); }

}  // namespace

void scale_bilinear(uint32_t* dst, int dw, int dh, const uint32_t* src, int sw, int sh, int row, int pitch) {
  bilinear<4, 3>(bytes_of(dst), dw, dh, bytes_of(src), sw, sh, row, pitch);
}

void scale_bilinear_rows(uint32_t* dst, int dw, int dh, const uint32_t* src, int sw, int sh, int row, int pitch,
                         int first, int end) {
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || first < 0 || first >= end) return;
  bilinear_rows<4, 3>(bytes_of(dst), dw, dh, bytes_of(src), sw, sh, row, pitch, bilinear_step(sw, dw),
                      bilinear_step(sh, dh), bilinear_weight_table, first, end);
}

void scale_bilinear_row(uint32_t* out, int dw, int dh, const uint32_t* src, int sw, int sh, int row, int j, int col0,
                        int col1) {
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || j < 0 || j >= dh) return;
  col0 = std::clamp(col0, 0, dw);
  col1 = col1 < 0 ? dw : std::clamp(col1, col0, dw);
  bilinear_rows<4, 3>(nullptr, dw, dh, bytes_of(src), sw, sh, row, 0, bilinear_step(sw, dw), bilinear_step(sh, dh),
                      bilinear_weight_table, j, j + 1, bytes_of(out), col0, col1);
}

namespace {

// Four destination pixels a step: pixels i and i + 2 weighed in one
// register's two halves, i + 1 and i + 3 in another's, so the added halves
// come out in order. The products and sums are scale_bilinear_row's, lane
// for lane. Returns the first column not written.
__attribute__((target("avx2"))) int bilinear_row_avx2(uint32_t* out, const uint8_t* s, int64_t down,
                                                      const int64_t* offsets, const uint8_t* fractions,
                                                      const uint8_t (*wrow)[4], int i, int stop) {
  alignas(16) int16_t wtop[16][8], wbottom[16][8];
  for (int f = 0; f < 16; f++)
    for (int k = 0; k < 4; k++) {
      wtop[f][k] = wrow[f][0];
      wtop[f][k + 4] = wrow[f][1];
      wbottom[f][k] = wrow[f][2];
      wbottom[f][k + 4] = wrow[f][3];
    }
  // (Macros: a lambda would not take this function's wider target.)
#define WIDE_BOTH(lo, hi)                                                                                  \
  _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(lo))), \
                          _mm_load_si128(reinterpret_cast<const __m128i*>(hi)), 1)
#define WIDE_PAIRS(pa, pb) _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(simd::load8(pa), simd::load8(pb)))
#define WIDE_WEIGH(a, b)                                                                                        \
  _mm256_add_epi16(_mm256_mullo_epi16(WIDE_PAIRS(s + offsets[a], s + offsets[b]),                               \
                                      WIDE_BOTH(wtop[fractions[a]], wtop[fractions[b]])),                        \
                   _mm256_mullo_epi16(WIDE_PAIRS(s + offsets[a] + down, s + offsets[b] + down),                 \
                                      WIDE_BOTH(wbottom[fractions[a]], wbottom[fractions[b]])))
  const __m128i keep = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  for (; i + 4 <= stop; i += 4) {
    const __m256i a = WIDE_WEIGH(i, i + 2), b = WIDE_WEIGH(i + 1, i + 3);
    const __m256i sum = _mm256_srli_epi16(_mm256_add_epi16(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b)), 8);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(sum, _mm256_setzero_si256()), 0x08);
    const __m128i px = _mm256_castsi256_si128(packed);
    __m128i* d = reinterpret_cast<__m128i*>(out + i);
    _mm_storeu_si128(d, _mm_or_si128(_mm_andnot_si128(keep, px), _mm_and_si128(keep, _mm_loadu_si128(d))));
  }
#undef WIDE_WEIGH
#undef WIDE_PAIRS
#undef WIDE_BOTH
  return i;
}

}  // namespace

void scale_bilinear_row_wide(uint32_t* out, int dw, int dh, const uint32_t* src, int sw, int sh, int row, int j,
                             int col0, int col1) {
  // A source one pixel wide has no right neighbour: the narrow form has it.
  if (cpu_lane_bytes() < 32 || dw <= 0 || dh <= 0 || sw < 2 || sh <= 0 || j < 0 || j >= dh) {
    scale_bilinear_row(out, dw, dh, src, sw, sh, row, j, col0, col1);
    return;
  }
  col0 = std::clamp(col0, 0, dw);
  col1 = col1 < 0 ? dw : std::clamp(col1, col0, dw);
  const bilinear_axis ax = bilinear_step(sw, dw), ay = bilinear_step(sh, dh);
  // The columns' byte offsets and weight columns, kept per thread for the
  // next row of the same width and step.
  thread_local std::vector<int64_t> offsets;
  thread_local std::vector<uint8_t> fractions;
  thread_local int64_t offsets_step = -1;
  if (offsets.size() != static_cast<size_t>(dw) || offsets_step != ax.step) {
    offsets.resize(static_cast<size_t>(dw));
    fractions.resize(static_cast<size_t>(dw));
    offsets_step = ax.step;
    for (size_t i = 0; i < offsets.size(); i++) {
      const int64_t x = static_cast<int64_t>(i) * ax.step;
      offsets[i] = (x >> 16) * 4;
      fractions[i] = static_cast<uint8_t>((x >> 12) & 15);
    }
  }
  const int64_t srow_bytes = static_cast<int64_t>(row > 0 ? row : sw) * 4;
  const int64_t y = static_cast<int64_t>(j) * ay.step;
  const uint8_t* s = bytes_of(src) + (y >> 16) * srow_bytes;
  const uint8_t(*wrow)[4] = bilinear_weight_table + static_cast<int>((y >> 12) & 15) * 16;
  const int done = bilinear_row_avx2(out, s, ay.neighbour * srow_bytes, offsets.data(), fractions.data(), wrow, col0, col1);
  if (done < col1) scale_bilinear_row(out, dw, dh, src, sw, sh, row, j, done, col1);
}

void scale_bilinear_reach(int s, int d, int i, int* first, int* last) {
  const bilinear_axis a = s > 0 && d > 0 ? bilinear_step(s, d) : bilinear_axis{0, 0};
  *first = static_cast<int>((static_cast<int64_t>(i) * a.step) >> 16);
  *last = *first + static_cast<int>(a.neighbour);
}

void scale_bilinear_block(uint32_t* dst, int dw, int dh, const uint32_t* src, int sw, int sh, int row, int pitch,
                          int first, int end, int left, int right) {
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || first < 0 || first >= end || left < 0 || left >= right) return;
  bilinear_rows<4, 3>(bytes_of(dst), dw, dh, bytes_of(src), sw, sh, row, pitch, bilinear_step(sw, dw),
                      bilinear_step(sh, dh), bilinear_weight_table, first, end, nullptr, left, right);
}

void scale_bilinear_stride(uint32_t* dst, int dw, int dh, const uint32_t* src, int sw, int sh, int row, int pitch) {
  bilinear<4, 4>(bytes_of(dst), dw, dh, bytes_of(src), sw, sh, row, pitch);
}

void scale_bilinear8(uint8_t* dst, int dw, int dh, const uint8_t* src, int sw, int sh, int row, int pitch) {
  bilinear<1, 1>(dst, dw, dh, src, sw, sh, row, pitch);
}

void image_scale_bilinear(uint32_t* dst, int dw, int dh, const uint32_t* src, int sw, int sh, int row) {
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  bilinear_rows<4, 3, true>(bytes_of(dst), dw, dh, bytes_of(src), sw, sh, row, 0, bilinear_step_one(sw, dw),
                            bilinear_step_one(sh, dh), bilinear_weights);
}

void scale_box_rgb(uint32_t* dst, int dw, int dh, const uint32_t* src, int sw, int sh) {
  box_rows<4>(bytes_of(dst), dw, dh, bytes_of(src), sw, sh);
}

void scale_box_grey8(uint32_t* dst, int dw, int dh, const uint8_t* src, int sw, int sh) {
  box_rows<1>(bytes_of(dst), dw, dh, src, sw, sh);
}

void picture_fit_frame(picture* pic) {
  const int fw = frame_width, fh = frame_height;
  if (pic->width == fw && pic->height == fh) return;
  // A picture without pixels or without a size has nothing to scale (and its
  // width would divide below).
  if (!pic->pixels || pic->width < 1 || pic->height < 1) return;
  const int bpp = pic->type == 1 ? 1 : 4;
  int64_t nh = static_cast<int64_t>(fw) * pic->height / pic->width;
  int64_t ah = nh > fh ? nh : fh;
  uint8_t* block = nullptr;
  alloc_picture_block(&block, fw, ah, bpp);
  if (block && nh > 0) {
    int64_t top = nh < fh ? (fh - nh) >> 1 : 0;
    uint8_t* dst = block + top * fw * bpp;
    bilinear_axis ax = bilinear_step(pic->width, fw);
    bilinear_axis ay = bilinear_step(pic->height, static_cast<int>(nh));
    if (bpp == 4)
      bilinear_rows<4, 3>(dst, fw, static_cast<int>(nh), pic->pixels, pic->width, pic->height, 0, 0, ax, ay);
    else
      bilinear_rows<1, 1>(dst, fw, static_cast<int>(nh), pic->pixels, pic->width, pic->height, 0, 0, ax, ay);
  }
  free(pic->pixels);
  pic->pixels = block;
  pic->width = fw;
  pic->height = static_cast<int32_t>(ah);
}

void picture_fit640480(picture* pic) {
  const int fw = frame_width, fh = frame_height;
  if (pic->width == fw && pic->height == fh) return;
  if (!pic->pixels || pic->width < 1 || pic->height < 1) return;
  log_line("fit640480");
  uint32_t* block = nullptr;
  if (!alloc_picture_block(&block, fw, fh, 4)) return;
  const int w = pic->width, h = pic->height;
  int dx = (w - fw) >> 1, dy = (h - fh) >> 1;
  int src_row0 = dy >= 0 ? dy : 0, dst_row0 = dy >= 0 ? 0 : -dy;
  int rows = dy >= 0 ? fh : h;
  int src_col0 = dx >= 0 ? dx : 0, dst_col0 = dx >= 0 ? 0 : -dx;
  int cols = dx >= 0 ? fw : w;
  for (int r = 0; r < rows; r++) {
    uint32_t* d = block + static_cast<int64_t>(dst_row0 + r) * fw + dst_col0;
    int64_t s = static_cast<int64_t>(src_row0 + r) * w + src_col0;
    if (pic->type == 1) {
      for (int c = 0; c < cols; c++) d[c] = pic->pixels[s + c] * 0x010101u;
    } else {
      memcpy(d, pic->pixels + s * 4, static_cast<size_t>(cols) * 4);
    }
  }
  free(pic->pixels);
  pic->pixels = reinterpret_cast<uint8_t*>(block);
  pic->type = 2;
  pic->width = fw;
  pic->height = fh;
}

void scale2x_320x240_flipped(uint32_t* dst, const uint32_t* src) {
  auto half_sum = [](uint32_t a, uint32_t b, uint32_t keep) {
    // Per byte floor(a/2) + floor(b/2) for B, G, R; the fourth byte of keep.
    return (((a >> 1) & 0x7F7F7F) + ((b >> 1) & 0x7F7F7F)) | (keep & 0xFF000000u);
  };
  for (int i = 0; i < 240; i++) {
    const uint32_t* s = src + (239 - i) * 320;
    uint32_t* d = dst + (2 * i) * 640;
    for (int x = 0; x < 319; x++) {
      d[2 * x] = s[x];
      d[2 * x + 1] = half_sum(s[x], s[x + 1], d[2 * x + 1]);
    }
    d[638] = s[319];
    d[639] = s[319];
  }
  for (int i = 0; i < 239; i++) {
    const uint32_t* up = dst + (2 * i) * 640;
    const uint32_t* down = up + 1280;
    uint32_t* d = dst + (2 * i + 1) * 640;
    for (int x = 0; x < 640; x++) d[x] = half_sum(up[x], down[x], d[x]);
  }
  memcpy(dst + 479 * 640, dst + 478 * 640, 640 * 4);
}

void picture_thumb36x27(const uint32_t* src, int width, int height, picture* pic, int flip) {
  // Without its block there is nothing to scale into.
  if (!picture_alloc32(pic, 36, 27) || !pic->pixels) return;
  uint32_t* px = reinterpret_cast<uint32_t*>(pic->pixels);
  if (src) image_scale_bilinear(px, 36, 27, src, width, height, width);
  if (flip) {
    uint32_t tmp[36];
    for (int j = 0; j < 13; j++) {
      memcpy(tmp, px + j * 36, sizeof tmp);
      memcpy(px + j * 36, px + (26 - j) * 36, sizeof tmp);
      memcpy(px + (26 - j) * 36, tmp, sizeof tmp);
    }
  }
}

void thumb36x27_offsets(int32_t* table, int w, int h, int flip) {
  for (int r = 0; r < 27; r++) {
    int y = r * (h - 1) / 26;
    if (flip) y = (h - 1) - y;
    for (int i = 0; i < 36; i++) table[r * 36 + i] = w * y + i * (w - 1) / 35;
  }
}

void thumb36x27_offsets80x60(int32_t* table) { thumb36x27_offsets(table, 80, 60, 0); }

void thumb36x27_sample(picture* thumb, const picture* src) {
  if (!thumb->pixels || !src->pixels) return;
  if (static_cast<int64_t>(thumb->width) * thumb->height < 972) return;
  if (static_cast<int64_t>(src->width) * src->height < 80 * 60) return;
  // The shared grid exists only when the GUI was shown at set-up; the same
  // offsets are cheap to make here otherwise.
  int32_t local[972];
  const int32_t* grid = thumb_sample_grid;
  if (!grid) {
    thumb36x27_offsets80x60(local);
    grid = local;
  }
  uint32_t* d = reinterpret_cast<uint32_t*>(thumb->pixels);
  const uint32_t* s = reinterpret_cast<const uint32_t*>(src->pixels);
  for (int k = 0; k < 972; k++) d[k] = s[grid[k]];
}
