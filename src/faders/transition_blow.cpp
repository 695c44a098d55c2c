// The blow transition: the from-picture cut into 2400 triangles of a 40 x 30
// cell grid that drift apart and spin over the live picture. The grid spans
// the frame whatever its size.
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/crand.h"
#include "core/frames.h"
#include "core/memory.h"
#include "draw/triangles.h"
#include "faders/transitions.h"
#include "picture/picture.h"
#include "render3d/scene3d.h"

namespace {

constexpr int GRID_COLUMNS = BLOCK_COLUMNS + 1;
constexpr int GRID_ROWS = BLOCK_ROWS + 1;
constexpr int FACE_COUNT = BLOCK_COLUMNS * BLOCK_ROWS * 2;

struct blow_piece {
  float vx, vy;  // drift, pixels per millisecond
  float cx, cy;  // centre of the face's cell
  int turn;      // spin turn / 1024 radians per millisecond, -64 .. 63
};

constexpr int SPINS = 128;

vertex3d transition_vertices[GRID_ROWS * GRID_COLUMNS];
face3d transition_faces[FACE_COUNT];
blow_piece blow_pieces[FACE_COUNT];

vertex3d& grid(int r, int c) { return transition_vertices[GRID_COLUMNS * r + c]; }

// A piece reads the from-picture where its grid cell lies, wherever it has
// drifted, and the pieces are drawn a band of cells at a time: while one
// band is drawn, the texel rows of the band below are asked into the cache
// in address order, a slice for each piece. Inlined by force: a function
// that only asks the cache for lines changes nothing the compiler can see,
// and a call to it is dropped.
[[gnu::always_inline]] inline void prefetch_band_slice(const uint32_t* from, int band, int slice) {
  if (band >= BLOCK_ROWS) return;
  constexpr int slices = 2 * BLOCK_COLUMNS;
  const char* first = reinterpret_cast<const char*>(from + int64_t(grid(band, 0).sy) * frame_width);
  const char* end = reinterpret_cast<const char*>(from + (int64_t(grid(band + 1, 0).sy) + 1) * frame_width);
  const int64_t lines = (end - first + 63) / 64;
  for (int64_t l = lines * slice / slices; l < lines * (slice + 1) / slices; l++) _mm_prefetch(first + l * 64, _MM_HINT_T1);
}

}  // namespace

void transition_grid_init() {
  const int32_t w = frame_width, h = frame_height;
  for (int r = 0; r < GRID_ROWS; r++) {
    for (int c = 0; c < GRID_COLUMNS; c++) {
      vertex3d& v = grid(r, c);
      v = vertex3d{};
      v.tz = 10.0f;
      const int32_t x = static_cast<int32_t>(static_cast<int64_t>(c) * w / BLOCK_COLUMNS);
      const int32_t y = static_cast<int32_t>(static_cast<int64_t>(r) * h / BLOCK_ROWS);
      v.sx = x == w ? w - 1 : x;
      v.sy = y == h ? h - 1 : y;
      v.u = static_cast<float>(c) / BLOCK_COLUMNS;
      v.v = static_cast<float>(r) / BLOCK_ROWS;
    }
  }
  for (int r = 0; r < BLOCK_ROWS; r++) {
    for (int c = 0; c < BLOCK_COLUMNS; c++) {
      const int k = BLOCK_COLUMNS * r + c;
      face3d& f0 = transition_faces[2 * k];
      face3d& f1 = transition_faces[2 * k + 1];
      f0 = face3d{};
      f1 = face3d{};
      f0.a = &grid(r, c), f0.b = &grid(r, c + 1), f0.c = &grid(r + 1, c);
      f1.a = &grid(r, c + 1), f1.b = &grid(r + 1, c), f1.c = &grid(r + 1, c + 1);
      blow_piece& p0 = blow_pieces[2 * k];
      blow_piece& p1 = blow_pieces[2 * k + 1];
      p0.cx = static_cast<float>((grid(r, c).sx + grid(r, c + 1).sx) / 2);
      p0.cy = static_cast<float>((grid(r, c).sy + grid(r + 1, c).sy) / 2);
      p1.cx = static_cast<float>((grid(r + 1, c).sx + grid(r + 1, c + 1).sx) / 2);
      p1.cy = static_cast<float>((grid(r + 1, c).sy + grid(r, c + 1).sy) / 2);
    }
  }
  free(motion_buffer.frame);
  motion_buffer.frame = nullptr;
  motion_buffer.count = 0;
  alloc_zeroed(&motion_buffer.frame, frame_width * 4 * frame_height);
}

void transition_blow_prepare(uint32_t*) {
  for (auto& p : blow_pieces) {
    const int r1 = crand(), r2 = crand(), r3 = crand(), r4 = crand(), r5 = crand();
    p.vx = (static_cast<float>(r1 % 128) / 256.0f + 0.25f) * ((r2 & 1) ? 1.0f : -1.0f);
    p.vy = (static_cast<float>(r3 % 128) / 256.0f + 0.25f) * ((r4 & 1) ? 1.0f : -1.0f);
    p.turn = r5 % SPINS - SPINS / 2;
  }
}

void transition_blow_render(uint32_t* dst, const uint32_t* from, const uint32_t* to, int32_t elapsed, int32_t,
                            int32_t) {
  // The live picture goes under the pieces a band at a time, just before
  // the first piece that reaches below the band is drawn: the rows are then
  // still in the cache when the pieces overwrite them, and every row is
  // copied before any piece touches it, as one copy of the whole frame
  // first would have it. When the pieces are cut from the target itself,
  // the whole copy comes first, as they must be cut from the copy.
  const int64_t width = frame_width, height = frame_height;
  const bool banded = dst != to && dst != from;
  int64_t copied = 0;  // rows of the live picture already under the pieces
  auto copy_rows_until = [&](int64_t row) {
    row = row < height ? row : height;
    if (row <= copied) return;
    memcpy(dst + copied * width, to + copied * width, static_cast<size_t>((row - copied) * width) * 4);
    copied = row;
  };
  if (dst != to && !banded) copy_rows_until(height);
  picture texture{};
  texture.type = 2;
  texture.width = frame_width;
  texture.height = frame_height;
  texture.pixels = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(from));
  const float t = static_cast<float>(elapsed);
  // The pieces share a few spins: each spin's angle at this time is turned
  // into its cosine and sine once, not once a piece.
  double turn_cos[SPINS], turn_sin[SPINS];
  for (int k = 0; k < SPINS; k++) {
    const float angle = (static_cast<float>(k - SPINS / 2) / 1024.0f) * t;
    turn_cos[k] = std::cos(angle), turn_sin[k] = std::sin(angle);
  }
  for (int i = 0; i < FACE_COUNT; i++) {
    prefetch_band_slice(from, i / (2 * BLOCK_COLUMNS) + 1, i % (2 * BLOCK_COLUMNS));
    const face3d& face = transition_faces[i];
    const blow_piece& p = blow_pieces[i];
    vertex3d corners[3] = {*face.a, *face.b, *face.c};
    const double cs = turn_cos[p.turn + SPINS / 2], sn = turn_sin[p.turn + SPINS / 2];
    const float drift_x = p.vx * t, drift_y = p.vy * t;
    for (auto& v : corners) {
      const double dx = v.sx - p.cx, dy = v.sy - p.cy;
      const double x = static_cast<double>(p.cx) + drift_x + dx * cs + dy * sn;
      const double y = static_cast<double>(p.cy) + drift_y - dx * sn + dy * cs;
      // Far-flung pieces are held where the filler's sums stay in range.
      v.sx = static_cast<int32_t>(std::fmax(-1e8, std::fmin(1e8, x)));
      v.sy = static_cast<int32_t>(std::fmax(-1e8, std::fmin(1e8, y)));
    }
    face3d moved{};
    moved.a = &corners[0], moved.b = &corners[1], moved.c = &corners[2];
    moved.texture = &texture;
    // The filler draws the rows from the top corner's to the one above the
    // bottom corner's.
    if (banded) copy_rows_until(std::max({corners[0].sy, corners[1].sy, corners[2].sy}));
    poly_fill_textured(dst, 0, &moved, 0);
  }
  if (banded) copy_rows_until(height);
}
