// KALEIDO: triangles cut from around the centre of the slot's last picture,
// repeated mirrored over the frame as a lattice of tiles that slides and
// turns about the frame centre. Mode 0 fills rectangular tiles of eight
// triangles, mode 1 diamond tiles whose rows are offset by half a tile.
// The single and double precision steps are kept as they are: they decide
// where the lattice starts.
#include <cmath>

#include "core/frames.h"
#include "draw/triangles.h"
#include "posteffects/kernels/kernels.h"

namespace {

struct uv {
  float u, v;
};

struct turn {
  double s, c;
  float cx, cy;
  void place(vertex3d& p, float px, float py) const {
    p.sx = int32_t((c * px + cx) - s * py);
    p.sy = int32_t((s * px + cy) + c * py);
  }
};

turn make_turn(int rot) {
  const float a = float(rot * 0.049087385203125);
  return {std::sin(double(a)), std::cos(double(a)), float(frame_width / 2), float(frame_height / 2)};
}

// A size the frame can hold: at most H, and wide enough for a lattice step.
int usable_size(int size, int least) {
  if (size > frame_height) size = frame_height;
  return size >= least ? size : 0;
}

// A tile's triangles over its corner array, laid out once: the tiles only
// move the corners. (Triangles written just before each fill would be read
// back by the filler before their stores had drained.)
template <int N>
struct tile_faces {
  poly3 tri[N] = {};
  tile_faces(vertex3d* v, const int (*corners)[3], picture* texture) {
    for (int t = 0; t < N; t++)
      tri[t].a = &v[corners[t][0]], tri[t].b = &v[corners[t][1]], tri[t].c = &v[corners[t][2]], tri[t].texture = texture;
  }
  void draw(uint32_t* target, int32_t slot, int& drawn) const {
    poly_fill_textured_faces(target, slot, tri, N, 0);
    drawn += N;
  }
};

}  // namespace

kaleido_lattice kaleido_lattice_of(int mode, int size) {
  kaleido_lattice l = {};
  const int w = frame_width, h = frame_height;
  size = usable_size(size, mode == 0 ? 4 : 2);
  if (!size) return l;
  const int half = size / 2;
  const float cx = float(w / 2), cy = float(h / 2), fs = float(size), fh = float(half);
  if (mode == 0) {
    l.hh = int(half * 0.866);
    const float hh2 = float(2 * l.hh);
    l.x0 = int((cx - float(2 * half)) - fs * ((cx - fh) / fs + 1.0f));
    l.counter0 = int((cx - fh) / fs + 1.0f);
    l.y0 = int((cy - hh2) - hh2 * ((cy - float(l.hh)) / hh2 + 1.0f));
    l.row_pitch = 2 * l.hh;
    l.row_end = h + 2 * l.hh;
  } else {
    l.vp = (size & ~1) + size / 4;
    const float pitch = float(2 * half), vp = float(l.vp);
    l.x0 = int((float(-2 * size) + cx) - (cx / pitch) * pitch);
    l.y0 = int((float(-2 * l.vp) + cy) - (cy / vp) * vp);
    l.row0 = int((float(-l.y0) + cy) / vp);
    l.counter0 = int((float(-l.x0) + cx) / pitch + 1.0f);
    l.row_pitch = l.vp;
    l.row_end = h + 2 * l.vp;
  }
  l.half = half;
  l.column_pitch = 2 * half;
  l.column_end = w + 2 * half;
  l.size = size;
  return l;
}

int kaleido_kernel(uint32_t* target, int32_t slot, picture* texture, int size, int pos_x, int pos_y, int rot) {
  const kaleido_lattice l = kaleido_lattice_of(0, size);
  if (!target || !texture || !l.size) return 0;
  const int half = l.half, h = frame_height;
  const turn tr = make_turn(rot);
  const uv C = {0.5f, 0.5f};
  const uv T = {0.5f, 0.5f - float((double(float(half)) * 0.866) / double(h))};
  const uv L = {0.5f - float(half) / float(frame_width), 0.5f};
  const uv R = {0.5f + float(half) / float(frame_width), 0.5f};
  const int shift_x = (-(pos_x * half)) / 64;
  const int shift_y = int(float(-pos_y * half) * 0.01353125);
  static const float fx[9] = {-1, 0, 1, -1, 0, 1, -1, 0, 1};
  static const float fy[9] = {-0.866f, -0.866f, -0.866f, 0, 0, 0, 0.866f, 0.866f, 0.866f};
  const uv tex[9] = {C, T, C, L, C, R, C, T, C};
  static const int tris[8][3] = {{0, 1, 3}, {1, 4, 3}, {1, 5, 4}, {1, 2, 5}, {3, 7, 6}, {3, 4, 7}, {4, 5, 7}, {5, 8, 7}};
  float tx[9], ty[9];
  for (int i = 0; i < 9; i++) tx[i] = fx[i] * float(half), ty[i] = fy[i] * float(half);
  vertex3d v[9] = {};
  for (int i = 0; i < 9; i++) v[i].tz = 1.0f, v[i].u = tex[i].u, v[i].v = tex[i].v;
  const tile_faces<8> faces(v, tris, texture);
  int drawn = 0;
  for (int y = l.y0; y < l.row_end; y += l.row_pitch) {
    int p = l.counter0;
    for (int x = l.x0; x < l.column_end; x += l.column_pitch, p++) {
      const float X = float(x + shift_x), Y = float(y + shift_y);
      for (int i = 0; i < 9; i++) {
        const float t = (p & 1) ? tx[i] : -tx[i];
        tr.place(v[i], (t + X) - tr.cx, (ty[i] + Y) - tr.cy);
      }
      faces.draw(target, slot, drawn);
    }
  }
  return drawn;
}

int kaleido_kernel_b(uint32_t* target, int32_t slot, picture* texture, int size, int pos_x, int pos_y, int rot) {
  const kaleido_lattice l = kaleido_lattice_of(1, size);
  if (!target || !texture || !l.size) return 0;
  const int half = l.half, w = frame_width, h = frame_height;
  const turn tr = make_turn(rot);
  const uv T = {0.5f, 0.5f - float(half) / float(h)};
  const uv B = {0.5f, 0.5f + float(half) / float(h)};
  const uv L = {0.5f - float(half) / float(w), 0.5f};
  const uv R = {0.5f + float(half) / float(w), 0.5f};
  const int shift_x = (-(pos_x * half)) / 64, shift_y = (-(pos_y * half)) / 64;
  static const float fx[7] = {-1, 0, 1, 0, -1, 0, 1};
  static const float fy[7] = {0, -1, 0, 1, 1.5f, 2.5f, 1.5f};
  const uv tex[2][7] = {{L, T, R, B, R, T, L}, {T, R, B, L, B, R, T}};
  static const int tris[2][6][3] = {{{0, 1, 3}, {1, 2, 3}, {0, 5, 4}, {0, 3, 5}, {2, 3, 5}, {2, 6, 5}},
                                    {{0, 1, 2}, {2, 3, 0}, {0, 3, 4}, {3, 5, 4}, {3, 2, 6}, {3, 6, 5}}};
  float tx[7], ty[7];
  for (int i = 0; i < 7; i++) tx[i] = fx[i] * float(half), ty[i] = fy[i] * float(half);
  vertex3d v[7] = {};
  const tile_faces<6> faces[2] = {{v, tris[0], texture}, {v, tris[1], texture}};
  int drawn = 0, r = l.row0;
  for (int y = l.y0; y < l.row_end; y += l.row_pitch, r++) {
    const int kind = r & 1;
    const float offset = kind ? float(half) : 0.0f;
    for (int i = 0; i < 7; i++) v[i].tz = 1.0f, v[i].u = tex[kind][i].u, v[i].v = tex[kind][i].v;
    int k = l.counter0;
    for (int x = l.x0; x < l.column_end; x += l.column_pitch, k++) {
      const float X = float(x + shift_x), Y = float(y + shift_y), sign = (k & 1) ? 1.0f : -1.0f;
      for (int i = 0; i < 7; i++) tr.place(v[i], ((sign * tx[i] + X) + offset) - tr.cx, (ty[i] + Y) - tr.cy);
      faces[kind].draw(target, slot, drawn);
    }
  }
  return drawn;
}
