// ZOOM's high-quality path: a centred crop resampled to the whole frame with
// a 3-lobe Lanczos filter.
#pragma once
#include <cstdint>

struct zoom_crop {
  int32_t left, top, width, height;
};
// The crop of margin b at the render size; always inside the frame.
zoom_crop zoom_lanczos_crop(int32_t b);
// Resamples the crop of src into dst (different frames, the render size).
// slot 0..3 keeps its own resampler, so slots may run at once. 0 when dst
// holds the zoomed picture; otherwise dst keeps its contents.
int pfx_zoom_lanczos(uint32_t* dst, const uint32_t* src, int32_t b, int slot);
// The resampler behind the kernel (the platform's Lanczos resize; a test
// may put a failing one in its place).
struct lanczos_resizer;
using zoom_resample_fn = int (*)(lanczos_resizer** r, const uint32_t* src, int32_t src_w, int32_t src_h,
                                 int32_t src_stride, uint32_t* dst, int32_t dst_w, int32_t dst_h, int32_t dst_stride);
extern zoom_resample_fn zoom_resampler;
// Releases the slots' resamplers.
void zoom_lanczos_free();
