// 3D SPHERE: the picture as a relief about the frame centre. The start-up
// turns all geometry into tables (each pixel's direction and distance, 512
// rays of 512 steps); per frame every ray sample is pushed outward by its
// brightness and each pixel shows the first sample of its ray that reaches
// it, by integer look-ups alone.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "core/frames.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/parallel_load.h"
#include "core/text_fields.h"
#include "posteffects/kernels/kernels.h"

int32_t* sphere_angle_table = nullptr;
int32_t* sphere_distance_table = nullptr;
int32_t* sphere_ray_table = nullptr;
int32_t sphere_ray_length[512] = {};
int32_t* sphere_height_buffer[4] = {};
// By ray and distance: the pixel shown in the low word, or NOTHING.
uint64_t* sphere_reach_buffer[4] = {};
int32_t* sphere_reach_index = nullptr;  // W x H: the pixel's place in a reach buffer
int32_t sphere_reach_span = 0;

namespace {

constexpr int32_t REACH_SPARE = 4;  // places after a reach buffer's last ray
constexpr uint64_t NOTHING = uint64_t(1) << 32;

// By slot, 512 x 512: the pixel each ray step read this frame, so the pixels
// shown come from this compact block rather than from all over the frame.
uint32_t* sample_buffer[4] = {};
// Every ray step inside the frame as (pixel << 32 | place in a sample
// buffer), in the pixels' order: the frame is read front to back, a pixel
// that several rays share read again while its line is still at hand,
// rather than along each ray, line after line.
uint64_t* sample_order = nullptr;
int32_t sample_count = 0;

// Set once the start-up has built every table; a failed allocation leaves
// it clear and the effect passes its frames through. Render workers read it
// only after the start-up, but the shutdown clears it.
std::atomic<bool> tables_ready{false};

// The per-pixel tables of rows y0 .. y1 - 1: direction, distance and place
// in a reach buffer.
void pixel_rows_build(int y0, int y1, int32_t span) {
  const int w = frame_width, h = frame_height, cx = w / 2, cy = h / 2;
  for (int y = y0; y < y1 && y < h; y++)
    for (int x = 0; x < w; x++) {
      const size_t i = size_t(y) * w + x;
      if (x == cx && y == cy) {
        sphere_angle_table[i] = 0;
        sphere_distance_table[i] = 0;
      } else {
        sphere_angle_table[i] = vector_angle_512(cx, cy, x, y) * 512;
        const float dx = float(x - cx), dy = float(y - cy);
        sphere_distance_table[i] = int32_t(std::sqrt(double(dx * dx + dy * dy)));
      }
      sphere_reach_index[i] =
          sphere_distance_table[i] < span ? (sphere_angle_table[i] / 512) * span + sphere_distance_table[i] : -1;
    }
}

// The rays, their lengths and the order their steps are read in.
void rays_build() {
  const int w = frame_width, h = frame_height, cx = w / 2, cy = h / 2;
  for (int i = 0; i < 512; i++) {
    const double theta = 2.0 * i * 3.141592653 / 511.0;
    const double c = std::cos(theta), s = std::sin(theta);
    int32_t length = 512;
    for (int j = 0; j < 512; j++) {
      const int x = int(cx + j * c), y = int(cy + j * s);
      const bool inside = x >= 0 && x < w && y >= 0 && y < h;
      sphere_ray_table[i * 512 + j] = inside ? x + y * w : -1;
      if (!inside && length == 512) length = j;
    }
    sphere_ray_length[i] = length;
  }
  sample_count = 0;
  for (int i = 0; i < 512; i++)
    for (int j = 0; j < sphere_ray_length[i]; j++)
      sample_order[sample_count++] = uint64_t(uint32_t(sphere_ray_table[i * 512 + j])) << 32 | uint32_t(i * 512 + j);
  std::sort(sample_order, sample_order + sample_count);
}

bool tables_build() {
  const int w = frame_width, h = frame_height, cx = w / 2, cy = h / 2;
  const int32_t pixels = w * h;
  // Each block only once: a second call finds the tables already there.
  if (!sphere_angle_table && !alloc_zeroed(&sphere_angle_table, pixels * 4)) return false;
  if (!sphere_distance_table && !alloc_zeroed(&sphere_distance_table, pixels * 4)) return false;
  for (auto& b : sphere_height_buffer)
    if (!b && !alloc_zeroed(&b, 512 * 512 * 4)) return false;
  if (!sphere_ray_table && !alloc_zeroed(&sphere_ray_table, 512 * 512 * 4)) return false;
  for (auto& b : sample_buffer)
    if (!b && !alloc_zeroed(&b, 512 * 512 * 4)) return false;
  if (!sample_order && !alloc_zeroed(&sample_order, 512 * 512 * 8)) return false;
  // Every distance in the frame, from the centre to the farthest corner.
  const int64_t far_x = cx > w - 1 - cx ? cx : w - 1 - cx, far_y = cy > h - 1 - cy ? cy : h - 1 - cy;
  const int32_t span = int32_t(std::sqrt(double(far_x * far_x + far_y * far_y))) + 2;
  if (sphere_reach_span != span)
    for (auto& b : sphere_reach_buffer) free(b), b = nullptr;
  sphere_reach_span = span;
  for (auto& b : sphere_reach_buffer)
    if (!b && !alloc_zeroed(&b, (512 * span + REACH_SPARE) * 8)) return false;
  if (!sphere_reach_index && !alloc_zeroed(&sphere_reach_index, pixels * 4)) return false;
  // The rays (and the sort of their steps) on one thread, the pixels' rows
  // in bands on the others: a 1080p frame's two million arc tangents and
  // roots are most of the start-up's cost here.
  constexpr int BANDS = 16;
  const int band_rows = (h + BANDS - 1) / BANDS;
  parallel_load(BANDS + 1, parallel_load_workers(BANDS + 1), [span, band_rows](int item) {
    if (item == 0)
      rays_build();
    else
      pixel_rows_build((item - 1) * band_rows, item * band_rows, span);
  });
  return true;
}

}  // namespace

void pfx_kernel_buffers_init() {
  tables_ready.store(false, std::memory_order_release);
  const bool ok = tables_build();
  if (!ok) log_line("WARNING (posteffects) >> 3D SPHERE tables were not allocated: the effect leaves the frame as it is");
  tables_ready.store(ok, std::memory_order_release);
}

bool sphere_tables_ready() { return tables_ready.load(std::memory_order_acquire); }

void pfx_kernel_buffers_free() {
  tables_ready.store(false, std::memory_order_release);
  free(sphere_angle_table), free(sphere_distance_table), free(sphere_ray_table), free(sphere_reach_index);
  sphere_angle_table = sphere_distance_table = sphere_ray_table = sphere_reach_index = nullptr;
  for (auto& b : sphere_height_buffer) free(b), b = nullptr;
  for (auto& b : sphere_reach_buffer) free(b), b = nullptr;
  for (auto& b : sample_buffer) free(b), b = nullptr;
  free(sample_order), sample_order = nullptr, sample_count = 0;
  sphere_reach_span = 0;
  for (auto& l : sphere_ray_length) l = 0;
}

void sphere3d_kernel(uint32_t** frame, uint8_t slot, uint8_t s, uint8_t type) {
  if (s == 0 || slot >= 4 || !frame || !*frame || !sphere_tables_ready()) return;
  if (!sphere_height_buffer[slot] || !sphere_reach_buffer[slot] || !sample_buffer[slot]) return;
  if (!slot_spare_frame[slot] || slot_spare_frame[slot] == *frame) return;
  const int w = frame_width, h = frame_height;
  uint8_t bright[768], ramp[512];
  for (int i = 0; i < 768; i++) bright[i] = uint8_t((type == 0 ? i : 767 - i) * (s - 1) / 767);
  for (int j = 0; j < 512; j++) ramp[j] = uint8_t(j * s / 511);
  // x / (s - l) for x below 2^16 as (x * m) >> 32 with m = ceil(2^32 / (s - l)):
  // the excess stays under 2^-16, less than any fraction 1 / (s - l) apart.
  uint64_t per[256];
  for (int l = 0; l < s; l++) per[l] = ((uint64_t(1) << 32) + uint64_t(s - l) - 1) / uint64_t(s - l);
  const uint32_t* in = *frame;
  int32_t* height = sphere_height_buffer[slot];
  uint32_t* sample = sample_buffer[slot];
  for (int32_t n = 0; n < sample_count; n++)
    sample[uint32_t(sample_order[n])] = in[sample_order[n] >> 32];
  for (int i = 0; i < 512; i++) {
    int32_t* out = height + i * 512;
    const uint32_t* read = sample + i * 512;
    for (int j = 0; j < sphere_ray_length[i]; j++) {
      const uint32_t p = read[j];
      const int l = bright[(p & 255) + (p >> 8 & 255) + (p >> 16 & 255)];
      out[j] = int32_t((uint64_t(uint32_t(ramp[j] * l)) * per[l]) >> 32) + j;
    }
  }
  // Each pixel shows the first step k >= d / 2 of its ray whose height
  // reaches its distance d. A larger d starts no earlier and asks more, so
  // its step is no earlier: one walk along each ray settles the distances in
  // order, step k the next ones up to its height (and up to 2k + 1, the
  // last d with d / 2 <= k). The reach buffer keeps the pixel that step
  // read; distances no step reaches, and steps outside the frame, show
  // nothing.
  const int32_t span = sphere_reach_span;
  uint64_t* reach = sphere_reach_buffer[slot];
  for (int i = 0; i < 512; i++) {
    const int32_t* hr = height + i * 512;
    const int32_t* ray = sphere_ray_table + i * 512;
    uint64_t* out = reach + size_t(i) * span;
    const uint32_t* read = sample + i * 512;
    int32_t d = 0;
    for (int k = 0; k < 512 && d < span; k++) {
      // Steps past the ray's length keep height 0, so a step that settles a
      // distance lies inside the frame (d >= 1 there; the centre takes k = 0).
      const int32_t last = std::min({hr[k], 2 * k + 1, span - 1}), from_pixel = ray[k];
      const uint64_t from = from_pixel >= 0 ? read[k] : NOTHING;
      // Four places written whatever the step settles (mostly 0 to 2); the
      // places past it are written again by the next steps or the tail, and
      // those past the ray's row by the next ray (or land in the buffer's
      // spare places).
      out[d] = out[d + 1] = out[d + 2] = out[d + 3] = from;
      if (last >= d + 4)
        for (int32_t e = d + 4; e <= last; e++) out[e] = from;
      d = std::max(d, last + 1);
    }
    for (; d < span; d++) out[d] = NOTHING;
  }
  uint32_t* t = slot_spare_frame[slot];
  const int32_t* place = sphere_reach_index;
  for (int64_t q = 0; q < int64_t(w) * h; q++) {
    if (place[q] < 0) continue;
    const uint64_t shown = reach[place[q]];
    if (!(shown >> 32)) t[q] = uint32_t(shown);
  }
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}
