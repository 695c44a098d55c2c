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
// Resizes the src_w x src_h rectangle at src onto dst_w x dst_h pixels at dst
// (strides in bytes) with slot's own tables and rows, rebuilt when a size
// changes. It gives the bytes of the platform's bit-exact Lanczos resize
// (lanczos_resize) in integer arithmetic of its own: each pixel taken to a
// 14-bit luma, two chroma and alpha, scaled across then down with 3-lobe
// filters normalised to 14 and 12 bits, and turned back to B, G, R, A.
// 0 on success; otherwise dst keeps its contents.
int zoom_lanczos_scale(int slot, const uint32_t* src, int32_t src_w, int32_t src_h, int32_t src_stride, uint32_t* dst,
                       int32_t dst_w, int32_t dst_h, int32_t dst_stride);
// The resampler behind the kernel (zoom_lanczos_scale; a test may put a
// failing one in its place).
using zoom_resample_fn = int (*)(int slot, const uint32_t* src, int32_t src_w, int32_t src_h, int32_t src_stride,
                                 uint32_t* dst, int32_t dst_w, int32_t dst_h, int32_t dst_stride);
extern zoom_resample_fn zoom_resampler;
// Releases the slots' tables and rows.
void zoom_lanczos_free();
