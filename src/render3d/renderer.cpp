/*
 * Decides which faces of an object are in view, sorts them from far to near and hands them to the
 * slot's fill function. A frame starts with a classification, which marks faces as hidden, whole
 * or partly outside. The vertices must then be given camera-space and screen positions before a
 * drawing call, since depths, cuts and screen tests read those. The plain drawing calls take whole
 * faces only; render_object3d_clipped also cuts the partly outside ones at the view planes.
 * Distances, planes, sort buffer and fill function are kept per slot, so two threads must not work
 * on the same slot at once.
 */
#include "render3d/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "core/frames.h"
#include "core/memory.h"
#include "render3d/matrix4.h"
#include "render3d/transform.h"

namespace {

// The rows of the table in camera_planes follow this order, and so does the clipping loop.
enum { PLANE_LEFT, PLANE_RIGHT, PLANE_BOTTOM, PLANE_TOP, PLANE_NEAR, PLANE_FAR, PLANE_COUNT };

// The classification tests the cheap depth planes first.
constexpr int CLASSIFY_ORDER[PLANE_COUNT] = {PLANE_NEAR, PLANE_FAR, PLANE_LEFT, PLANE_RIGHT, PLANE_BOTTOM, PLANE_TOP};

// A position vertex that was inside the view but found its list full: it is
// not transformed this frame, so no face may use it.
constexpr uint8_t VERTEX_DROPPED = 2;

// The initialisers set slot 0 only. Any further slot starts with both distances at 0 and needs
// them set before use.
int32_t near_planes[RENDER3D_SLOTS] = {500};
int32_t far_planes[RENDER3D_SLOTS] = {2000};
// Scratch space: a classification leaves planes in object space here, render_object3d_clipped
// leaves them in camera space. Each fills it anew before reading it.
float frustum_planes[RENDER3D_SLOTS][PLANE_COUNT][4];
// Allocated at a slot's first clipped drawing and kept for later ones.
depth_sort_entry* sort_buffers[RENDER3D_SLOTS];
fill_fn fill_fns[RENDER3D_FILL_SLOTS];

struct scaled_face {
  face3d face;
  vertex3d corner[3];
};
scaled_face scaled_copies[RENDER3D_SLOTS];
// Serves calls with a slot out of range, one copy per thread.
thread_local scaled_face scaled_copy_thread;

// One triangle of the clip list with private copies of its corners.
struct clip_node {
  // Its corner pointers lead into this same node, so a plain copy of a node would still point at
  // the old one.
  face3d face;
  vertex3d corner[3];
  clip_node* next;
};

bool slot_ok(int slot) { return slot >= 0 && slot < RENDER3D_SLOTS; }

// An object without a recorded list_room is taken to have lists of RENDER3D_LIST_MAX entries.
int32_t list_room(const object3d* obj) {
  if (obj->list_room > 0 && obj->list_room < RENDER3D_LIST_MAX) return obj->list_room;
  return RENDER3D_LIST_MAX;
}

// The six view planes in camera space for the slot's distances and the
// current render size.
void camera_planes(int slot, float planes[PLANE_COUNT][4]) {
  // Normals point into the view, so a negative distance means outside. The 0.001 radian pulls the
  // side planes slightly inwards: where half the width equals the focal length, a point at z =
  // 1000 passes the left plane from about x = -998 instead of -1000.
  float ax = static_cast<float>(atan2(frame_width * 0.5, static_cast<double>(RENDER3D_FOCAL)) - 0.001);
  float ay = static_cast<float>(atan2(frame_height * 0.5, static_cast<double>(RENDER3D_FOCAL)) - 0.001);
  float cx = cosf(ax), sx = sinf(ax), cy = cosf(ay), sy = sinf(ay);
  const float table[PLANE_COUNT][4] = {
      {cx, 0, sx, 0},
      {-cx, 0, sx, 0},
      {0, cy, sy, 0},
      {0, -cy, sy, 0},
      {0, 0, 1, -static_cast<float>(near_planes[slot])},
      {0, 0, -1, static_cast<float>(far_planes[slot])},
  };
  memcpy(planes, table, sizeof(table));
}

// The view planes carried into the object's space, into the slot's scratch.
void object_planes(int slot, const object3d* obj, const float* camera) {
  // Moving six planes into object space once spares transforming each vertex just to test it. A
  // camera-space point goes through camera and then the object's inverse. The carried planes fit
  // matrices made of rotation, translation and uniform scale.
  float inv[16], l[16], cam[PLANE_COUNT][4];
  mat4_invert(obj->matrix, inv);
  mat4_mul(inv, camera, l);  // camera · inverse(object)
  camera_planes(slot, cam);
  for (int p = 0; p < PLANE_COUNT; p++) plane_transform(cam[p], frustum_planes[slot][p], l);
}

// A point exactly on the plane counts as inside, and so does one whose distance is not a number,
// because that comparison is false.
inline bool outside_plane(const float* pl, float x, float y, float z) {
  return pl[0] * x + pl[1] * y + pl[2] * z + pl[3] < 0.0f;
}

bool outside_view(int slot, const vertex3d* v) {
  for (int p : CLASSIFY_ORDER)
    if (outside_plane(frustum_planes[slot][p], v->x, v->y, v->z)) return true;
  return false;
}

// The farthest corner decides: tz of 700, 900 and 800 gives 900.
float face_depth(const face3d* f) {
  float d = f->a->tz;
  if (f->b->tz > d) d = f->b->tz;
  if (f->c->tz > d) d = f->c->tz;
  return d;
}

void free_clip_list(clip_node* node) {
  while (node) {
    clip_node* next = node->next;
    delete node;
    node = next;
  }
}

// A node holding a copy of face and of its three corners.
clip_node* clip_node_from(const face3d* face) {
  clip_node* node = new (std::nothrow) clip_node;
  if (!node) return nullptr;
  node->face = *face;
  node->corner[0] = *face->a;
  node->corner[1] = *face->b;
  node->corner[2] = *face->c;
  // The face must use the private corners, or cutting it would move vertices that neighbouring
  // faces share.
  node->face.a = &node->corner[0];
  node->face.b = &node->corner[1];
  node->face.c = &node->corner[2];
  node->next = nullptr;
  return node;
}

// Reads the camera-space position, so the plane must come from camera_planes and not from
// object_planes.
inline float plane_distance(const float* pl, const vertex3d& v) {
  return pl[0] * v.tx + pl[1] * v.ty + pl[2] * v.tz + pl[3];
}

// The corner where the edge p0 → p1 meets the plane.
vertex3d cut_edge(const float* pl, const vertex3d& p0, const vertex3d& p1) {
  // With the near plane at 500, an edge from tz 400 to 900 has distance -100 and denom 500, so t =
  // 0.2 and the cut lies at tz 500. The screen position stays zero until project_vertex runs.
  float denom = pl[0] * (p1.tx - p0.tx) + pl[1] * (p1.ty - p0.ty) + pl[2] * (p1.tz - p0.tz);
  float t = denom != 0.0f ? -plane_distance(pl, p0) / denom : 0.0f;
  vertex3d i{};
  i.tx = p0.tx + t * (p1.tx - p0.tx);
  i.ty = p0.ty + t * (p1.ty - p0.ty);
  i.tz = p0.tz + t * (p1.tz - p0.tz);
  i.u = p0.u + t * (p1.u - p0.u);
  i.v = p0.v + t * (p1.v - p0.v);
  float attr = p0.attr + t * (static_cast<float>(p1.attr) - p0.attr);
  // The value is limited before the cast because converting a float outside 0..255 to a byte is
  // undefined.
  i.attr = static_cast<uint8_t>(attr <= 0.0f || attr != attr ? 0.0f : attr >= 255.0f ? 255.0f : attr);
  return i;
}

void set_corners(clip_node* node, const vertex3d& a, const vertex3d& b, const vertex3d& c) {
  node->corner[0] = a;
  node->corner[1] = b;
  node->corner[2] = c;
}

// Cuts every triangle of the list at one plane. False when a new node could
// not be had (the list stays valid and releasable).
bool clip_triangles(clip_node** list, const float* pl) {
  // link is the pointer that leads to the current node, so the head of the list is removed like
  // any other node.
  clip_node** link = list;
  while (*link) {
    clip_node* node = *link;
    // Copies, because the node's corners are overwritten while the old positions are still needed.
    const vertex3d p[3] = {node->corner[0], node->corner[1], node->corner[2]};
    bool out[3];
    int k = 0;
    for (int i = 0; i < 3; i++) {
      out[i] = plane_distance(pl, p[i]) < 0.0f;
      k += out[i];
    }
    if (k == 0) {
      link = &node->next;
      continue;
    }
    if (k == 3) {
      *link = node->next;
      // link stays where it is, as it already leads to the next node.
      delete node;
      continue;
    }
    vertex3d cut[2];
    int cuts = 0;
    // With one or two corners outside, exactly two of the edges 0-1, 1-2, 2-0 change sides, so
    // both cuts get filled.
    for (int e = 0; e < 3 && cuts < 2; e++) {
      int n = (e + 1) % 3;
      if (out[e] != out[n]) cut[cuts++] = cut_edge(pl, p[e], p[n]);
    }
    const vertex3d &i1 = cut[0], &i2 = cut[1];
    // One corner remains inside: the first outside corner takes the first cut, the second takes
    // the other, and the triangle count stays the same.
    if (k == 2) {
      int taken = 0;
      for (int i = 0; i < 3; i++)
        if (out[i]) node->corner[i] = taken++ == 0 ? i1 : i2;
      link = &node->next;
      continue;
    }
    clip_node* extra = new (std::nothrow) clip_node;
    if (!extra) return false;
    extra->face = node->face;
    extra->face.a = &extra->corner[0];
    extra->face.b = &extra->corner[1];
    extra->face.c = &extra->corner[2];
    // Cutting off one corner leaves four, drawn as two triangles. With corner 0 outside, i1 lies
    // on edge 0-1 and i2 on edge 2-0; the shape i1, p1, p2, i2 is split along the line from i2 to
    // p1.
    if (out[0]) {
      set_corners(node, i2, p[1], p[2]);
      set_corners(extra, i2, i1, p[1]);
    } else if (out[1]) {
      set_corners(node, p[0], i2, p[2]);
      set_corners(extra, i1, i2, p[0]);
    } else {
      set_corners(node, p[0], p[1], i2);
      set_corners(extra, p[1], i1, i2);
    }
    extra->next = node->next;
    node->next = extra;
    // Skips the added triangle too, since both halves already lie inside this plane.
    link = &extra->next;
  }
  return true;
}

// Farthest first with depth_compare's order, faces of equal depth kept in the
// order they were listed: the order a stable merge sort gives (the C
// library's qsort sorts so), without a call through a pointer for every
// comparison of the thousands a mesh needs.
void sort_far_first(depth_sort_entry* entries, int32_t count) {
  // The comparison has to agree with depth_compare; change the two together.
  std::stable_sort(entries, entries + count, [](const depth_sort_entry& p, const depth_sort_entry& q) {
    float dp = p.face->depth, dq = q.face->depth;
    bool pn = dp != dp, qn = dq != dq;
    if (pn || qn) return qn && !pn;  // a depth that is not a number sorts as the nearest
    return dp > dq;
  });
}

void draw_entries(uint32_t* target, int slot, depth_sort_entry* entries, int32_t count) {
  // Checked against the number of fill slots, which is separate from RENDER3D_SLOTS. A slot
  // without a function draws nothing.
  if (slot < 0 || slot >= RENDER3D_FILL_SLOTS || !fill_fns[slot]) return;
  fill_fn fn = fill_fns[slot];
  for (int32_t i = 0; i < count; i++) fn(target, slot, entries[i].face);
}

}  // namespace

void set_near_plane(int slot, int32_t distance) {
  if (slot_ok(slot)) near_planes[slot] = distance;
}

void set_far_plane(int slot, int32_t distance) {
  if (slot_ok(slot)) far_planes[slot] = distance;
}

void set_fill_fn(int slot, fill_fn fn) {
  if (slot >= 0 && slot < RENDER3D_FILL_SLOTS) fill_fns[slot] = fn;
}

// Comparison in the form qsort expects: a negative result puts p, the farther face, first.
int depth_compare(const void* p, const void* q) {
  float dp = static_cast<const depth_sort_entry*>(p)->face->depth;
  float dq = static_cast<const depth_sort_entry*>(q)->face->depth;
  // A depth that is not a number (a model with such coordinates) sorts as
  // the nearest, so the order stays consistent for the sort.
  bool pn = dp != dp, qn = dq != dq;
  if (pn || qn) return pn == qn ? 0 : (pn ? 1 : -1);
  if (dp > dq) return -1;
  if (dp == dq) return 0;
  return 1;
}

void render_object3d(int slot, object3d* obj, const float* camera) {
  // Cleared before the slot check, so a bad slot leaves empty lists and not those of an earlier
  // frame.
  obj->rot_vertex_num = obj->rot_normal_num = obj->face_paint = obj->face_clip = 0;
  if (!slot_ok(slot)) return;
  object_planes(slot, obj, camera);
  const int32_t room = list_room(obj);
  for (int32_t i = 0; i < obj->vertex_num; i++) {
    vertex3d* v = &obj->vertices[i];
    if (v->kind == 1) continue;
    if (outside_view(slot, v)) {
      v->outside = 1;
    } else if (obj->rot_vertex_num < room) {
      v->outside = 0;
      obj->rot_vertices[obj->rot_vertex_num++] = v;
    } else {
      v->outside = VERTEX_DROPPED;
    }
  }
  for (int32_t k = 0; k < obj->face_num; k++) {
    face3d* f = &obj->faces[k];
    vertex3d* corner[3] = {f->a, f->b, f->c};
    // Bit i is set when corner i is outside: corners 0 and 2 outside give code 5, and the face is
    // marked 2 for cutting.
    int code = 0, outside = 0;
    bool dropped = false;
    for (int i = 0; i < 3; i++) {
      if (corner[i]->outside == VERTEX_DROPPED) dropped = true;
      if (corner[i]->outside) {
        code |= 1 << i;
        outside++;
      }
    }
    // A face whose corners or normal cannot all be listed would be drawn
    // with positions of an earlier frame: it is left out instead.
    if (code == 7 || dropped || obj->rot_normal_num >= room) {
      f->visible = 0;
      continue;
    }
    if (code == 0) {
      if (obj->face_paint >= room) {
        f->visible = 0;
        continue;
      }
      f->visible = 1;
      obj->paint_faces[obj->face_paint++] = f;
    } else {
      // Cutting needs the positions of the outside corners as well, so they are listed for the
      // transform. A corner shared by two cut faces is listed twice, so the work done per entry
      // must give the same result when repeated.
      if (obj->rot_vertex_num + outside > room) {
        f->visible = 0;
        continue;
      }
      for (int i = 0; i < 3; i++)
        if (corner[i]->outside) obj->rot_vertices[obj->rot_vertex_num++] = corner[i];
      f->visible = 2;
      obj->face_clip++;
    }
    // Whole and cut faces alike contribute one normal each; the test at the top of the loop has
    // made sure of the room.
    obj->rot_normals[obj->rot_normal_num++] = f->normal;
  }
}

// Classification by flags alone: a face with any corner outside is hidden, not marked for cutting.
// The work lists and their counts are left as they were, so they do not describe this result.
void render_object3d_b(int slot, object3d* obj, const float* camera) {
  if (!slot_ok(slot)) return;
  object_planes(slot, obj, camera);
  int32_t positions = obj->vertex_num - obj->face_num;
  for (int32_t i = 0; i < positions; i++) {
    vertex3d* v = &obj->vertices[i];
    v->outside = outside_view(slot, v) ? 1 : 0;
  }
  for (int32_t k = 0; k < obj->face_num; k++) {
    face3d* f = &obj->faces[k];
    f->visible = (f->a->outside || f->b->outside || f->c->outside) ? 0 : 1;
  }
}

namespace {

// The faces the last classification found wholly inside and on the screen,
// farthest first, in a block the caller frees; null when there are none.
depth_sort_entry* sorted_inside(object3d* obj, int32_t* kept_out) {
  *kept_out = 0;
  int32_t count = 0;
  for (int32_t k = 0; k < obj->face_num; k++) count += obj->faces[k].visible == 1;
  if (count == 0) return nullptr;
  // Sized for each face marked 1; the screen test below may keep fewer.
  depth_sort_entry* entries = static_cast<depth_sort_entry*>(malloc(sizeof(depth_sort_entry) * count));
  if (!entries) return nullptr;
  // The accepted range is centred on 0: a frame width of 640 allows sx from -5120 to 5119. A face
  // with one corner beyond it is skipped, not cut.
  const int64_t w8 = 8 * static_cast<int64_t>(frame_width), h8 = 8 * static_cast<int64_t>(frame_height);
  auto on_screen = [w8, h8](const vertex3d* v) { return v->sx >= -w8 && v->sx < w8 && v->sy >= -h8 && v->sy < h8; };
  int32_t kept = 0;
  for (int32_t k = 0; k < obj->face_num; k++) {
    face3d* f = &obj->faces[k];
    if (f->visible != 1 || !on_screen(f->a) || !on_screen(f->b) || !on_screen(f->c)) continue;
    f->depth = face_depth(f);
    entries[kept++] = {obj, f};
  }
  sort_far_first(entries, kept);
  *kept_out = kept;
  return entries;
}

}  // namespace

void object3d_draw_sorted(uint32_t* target, int slot, object3d* obj) {
  int32_t kept = 0;
  depth_sort_entry* entries = sorted_inside(obj, &kept);
  if (!entries) return;
  draw_entries(target, slot, entries, kept);
  free(entries);
}

// The faces are sorted once and each pass draws all of them before the next begins. The slot keeps
// the last pass's fill function afterwards, even when there was nothing to draw.
void object3d_draw_sorted_passes(int slot, object3d* obj, const sorted_pass* passes, int32_t count) {
  int32_t kept = 0;
  depth_sort_entry* entries = count > 0 ? sorted_inside(obj, &kept) : nullptr;
  for (int32_t i = 0; i < count; i++) {
    set_fill_fn(slot, passes[i].fn);
    if (entries) draw_entries(passes[i].target, slot, entries, kept);
  }
  free(entries);
}

void render_object3d_clipped(uint32_t* target, int slot, object3d* obj, int32_t mode, int32_t fraction) {
  if (!slot_ok(slot)) return;
  clip_node* list = nullptr;
  clip_node** tail = &list;
  for (int32_t k = 0; k < obj->face_num; k++) {
    const face3d* f = &obj->faces[k];
    if (f->visible != 2) continue;
    // The copy takes the corners' current camera-space positions, so the listed vertices must have
    // been transformed by now.
    clip_node* node = clip_node_from(f);
    if (!node) {
      free_clip_list(list);
      return;
    }
    *tail = node;
    tail = &node->next;
  }
  if (list) {
    // The cuts work on camera-space positions, so the object-space planes of the classification
    // are replaced here.
    camera_planes(slot, frustum_planes[slot]);
    for (int p = 0; p < PLANE_COUNT; p++) {
      if (!clip_triangles(&list, frustum_planes[slot][p])) {
        free_clip_list(list);
        return;
      }
    }
  }
  int64_t total = obj->face_paint;
  for (clip_node* node = list; node; node = node->next) {
    // Corners made by a cut have no screen position yet, so each corner of the remaining triangles
    // is projected.
    for (vertex3d& v : node->corner) project_vertex(&v);
    total++;
  }
  const int32_t n = static_cast<int32_t>(total < RENDER3D_LIST_MAX ? total : RENDER3D_LIST_MAX);
  if (!sort_buffers[slot] &&
      !alloc_zeroed(&sort_buffers[slot], static_cast<int32_t>(RENDER3D_LIST_MAX * sizeof(depth_sort_entry)))) {
    free_clip_list(list);
    return;
  }
  depth_sort_entry* entries = sort_buffers[slot];
  int32_t filled = 0;
  // Whole faces enter first, so when the limit is reached it is cut triangles that are lost. n is
  // the smaller of total and limit, so the two loops together fill exactly n entries.
  for (int32_t i = 0; i < obj->face_paint && filled < n; i++) {
    face3d* f = obj->paint_faces[i];
    f->depth = face_depth(f);
    entries[filled++] = {obj, f};
  }
  for (clip_node* node = list; node && filled < n; node = node->next) {
    node->face.depth = face_depth(&node->face);
    entries[filled++] = {obj, &node->face};
  }
  sort_far_first(entries, n);
  int64_t draw = 0;
  if (mode == 0) {
    draw = n;
  } else if (mode == 1) {
    // fraction counts ten-thousandths: 200 entries and 2500 draw the 50 farthest. Any mode other
    // than 0 and 1 draws none.
    draw = static_cast<int64_t>(n) * fraction / 10000;
    if (draw < 0) draw = 0;
    if (draw > n) draw = n;
  }
  draw_entries(target, slot, entries, static_cast<int32_t>(draw));
  // Only now, because the sorted entries point into these nodes.
  free_clip_list(list);
}

// The result belongs to the slot, must not be freed, and is overwritten by the next call with that
// slot. Only the screen positions change: sx of 0, 30 and 60 with factor 0.5 become 15, 30 and 45.
face3d* poly3_scale_about_centre(const face3d* face, float factor, int slot) {
  scaled_face& s = slot_ok(slot) ? scaled_copies[slot] : scaled_copy_thread;
  s.face = *face;
  s.corner[0] = *face->a;
  s.corner[1] = *face->b;
  s.corner[2] = *face->c;
  s.face.a = &s.corner[0];
  s.face.b = &s.corner[1];
  s.face.c = &s.corner[2];
  float cx = static_cast<float>(s.corner[0].sx + s.corner[1].sx + s.corner[2].sx) / 3.0f;
  float cy = static_cast<float>(s.corner[0].sy + s.corner[1].sy + s.corner[2].sy) / 3.0f;
  for (vertex3d& v : s.corner) {
    v.sx = static_cast<int32_t>(cx + (v.sx - static_cast<double>(cx)) * factor);
    v.sy = static_cast<int32_t>(cy + (v.sy - static_cast<double>(cy)) * factor);
  }
  return &s.face;
}

// u/z, v/z and 1/z run evenly across the span and are divided at each pixel. From uz 0, iz 1 to uz
// 32, iz 0.5, the middle has 16 / 0.75, so column 21, where even steps in u would give 32. x0 is
// drawn, x1 is not.
void span_textured_perspective(uint32_t* dest, const uint32_t* const* tex_rows, int32_t tex_width,
                               int32_t tex_height, int32_t x0, int32_t x1, float uz0, float vz0, float iz0,
                               float uz1, float vz1, float iz1) {
  if (!dest || !tex_rows || tex_width <= 0 || tex_height <= 0) return;
  if (x0 > x1) {
    std::swap(x0, x1);
    std::swap(uz0, uz1);
    std::swap(vz0, vz1);
    std::swap(iz0, iz1);
  }
  if (x1 == x0) return;
  float span = static_cast<float>(x1 - x0);
  float du = (uz1 - uz0) / span, dv = (vz1 - vz0) / span, di = (iz1 - iz0) / span;
  int32_t start = x0 < 0 ? 0 : x0;
  int32_t end = x1 > frame_width ? frame_width : x1;
  // A span starting at x0 = -10 advances its values by ten steps, so the visible part keeps its
  // texture position.
  float skip = static_cast<float>(start - x0);
  float uz = uz0 + du * skip, vz = vz0 + dv * skip, iz = iz0 + di * skip;
  for (int32_t x = start; x < end; x++, uz += du, vz += dv, iz += di) {
    if (iz == 0.0f) continue;
    float fu = uz / iz, fv = vz / iz;
    // Limited before the cast, as a float too large for an int32_t has no defined result; a value
    // that is not a number takes column 0.
    int32_t col = fu != fu ? 0 : fu < 0 ? 0 : fu >= tex_width ? tex_width - 1 : static_cast<int32_t>(fu);
    int32_t row = fv != fv ? 0 : fv < 0 ? 0 : fv >= tex_height ? tex_height - 1 : static_cast<int32_t>(fv);
    dest[x] = tex_rows[row][col];
  }
}
