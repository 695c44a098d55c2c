// ZOOM's Lanczos kernel: the crop arithmetic, then the platform resampler.
#include "posteffects/kernels/zoom_lanczos.h"

#include <algorithm>
#include <cmath>

#include "core/frames.h"
#include "platform/image_resize.h"

zoom_resample_fn zoom_resampler = lanczos_resize;

namespace {

constexpr int SLOTS = 4;
lanczos_resizer* resizers[SLOTS];

}  // namespace

zoom_crop zoom_lanczos_crop(int32_t b) {
  const int32_t w = frame_width, h = frame_height;
  if (w / 2 <= b + 5) b = w / 2 - 5;
  // Frames narrower than ten pixels keep the whole frame.
  b = std::max(b, 0);
  zoom_crop c;
  c.left = b;
  c.width = w - 2 * b;
  c.top = int32_t(int64_t(b) * h / w);
  c.height = int32_t(std::ceil(float(int64_t(h) * c.width) / float(w)));
  c.height = std::clamp(c.height, 1, h - c.top);
  return c;
}

int pfx_zoom_lanczos(uint32_t* dst, const uint32_t* src, int32_t b, int slot) {
  if (!dst || !src || dst == src || slot < 0 || slot >= SLOTS || frame_width < 1 || frame_height < 1) return -1;
  const zoom_crop c = zoom_lanczos_crop(b);
  const int32_t stride = frame_width * 4;
  const uint32_t* corner = src + size_t(c.top) * size_t(frame_width) + size_t(c.left);
  return zoom_resampler(&resizers[slot], corner, c.width, c.height, stride, dst, frame_width, frame_height, stride);
}

void zoom_lanczos_free() {
  for (auto& r : resizers) lanczos_resizer_free(&r);
}
