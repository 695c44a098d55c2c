// The Lanczos resampler behind libswscale: bit-exact and accurately rounded,
// so its output is the same on every machine. The source rectangle is first
// copied into a padded buffer of the resizer's own, so the library's wide
// loads never reach past the rectangle.
#include "platform/image_resize.h"

#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
#include <libswscale/swscale.h>
#include <libavutil/pixfmt.h>
}

struct lanczos_resizer {
  SwsContext* sws = nullptr;
  uint8_t* source = nullptr;  // the packed copy of the rectangle
  size_t source_bytes = 0;
};

namespace {

constexpr int32_t PAD = 64;  // bytes after every copied row and after the last

bool source_room(lanczos_resizer* r, size_t bytes) {
  if (r->source_bytes >= bytes) return true;
  void* p = nullptr;
  if (posix_memalign(&p, 64, bytes) != 0) return false;
  free(r->source);
  r->source = static_cast<uint8_t*>(p);
  r->source_bytes = bytes;
  return true;
}

}  // namespace

int lanczos_resize(lanczos_resizer** rp, const uint32_t* src, int32_t src_w, int32_t src_h, int32_t src_stride,
                   uint32_t* dst, int32_t dst_w, int32_t dst_h, int32_t dst_stride) {
  if (!rp || !src || !dst || src_w < 1 || src_h < 1 || dst_w < 1 || dst_h < 1) return -1;
  if (!*rp) {
    *rp = new (std::nothrow) lanczos_resizer;
    if (!*rp) return -1;
  }
  lanczos_resizer* r = *rp;
  double params[2] = {3.0, 0.0};  // three lobes
  r->sws = sws_getCachedContext(r->sws, src_w, src_h, AV_PIX_FMT_BGRA, dst_w, dst_h, AV_PIX_FMT_BGRA,
                                SWS_LANCZOS | SWS_BITEXACT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                                params);
  if (!r->sws) return -1;
  const int32_t row = ((src_w * 4 + PAD + 63) / 64) * 64;
  if (!source_room(r, size_t(row) * size_t(src_h) + PAD)) return -1;
  const uint8_t* in = reinterpret_cast<const uint8_t*>(src);
  for (int32_t y = 0; y < src_h; ++y) {
    uint8_t* d = r->source + size_t(y) * size_t(row);
    memcpy(d, in + size_t(y) * size_t(src_stride), size_t(src_w) * 4);
    memset(d + size_t(src_w) * 4, 0, size_t(row - src_w * 4));
  }
  const uint8_t* planes[4] = {r->source, nullptr, nullptr, nullptr};
  const int in_strides[4] = {row, 0, 0, 0};
  uint8_t* out_planes[4] = {reinterpret_cast<uint8_t*>(dst), nullptr, nullptr, nullptr};
  const int out_strides[4] = {dst_stride, 0, 0, 0};
  const int rows = sws_scale(r->sws, planes, in_strides, 0, src_h, out_planes, out_strides);
  return rows == dst_h ? 0 : -1;
}

void lanczos_resizer_free(lanczos_resizer** rp) {
  if (!rp || !*rp) return;
  sws_freeContext((*rp)->sws);
  free((*rp)->source);
  delete *rp;
  *rp = nullptr;
}
