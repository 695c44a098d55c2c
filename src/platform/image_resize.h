// The platform layer's picture resampler: a 3-lobe Lanczos resize of 32-bit
// pixels (all four bytes), exact and identical on every machine.
#pragma once
#include <cstdint>

struct lanczos_resizer;

// Resizes the src_w x src_h rectangle at src (src_stride bytes a row) onto
// dst_w x dst_h pixels at dst (dst_stride bytes a row). The resizer keeps
// its set-up between calls and rebuilds it only when a size changes; *r is
// made on the first call. Reads nothing outside the rectangle. 0 on success;
// on failure the destination keeps its contents.
int lanczos_resize(lanczos_resizer** r, const uint32_t* src, int32_t src_w, int32_t src_h, int32_t src_stride,
                   uint32_t* dst, int32_t dst_w, int32_t dst_h, int32_t dst_stride);
void lanczos_resizer_free(lanczos_resizer** r);
