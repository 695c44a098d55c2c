/*
 * Reads the compact model format into objects of linked vertices and faces, and supplies the steps
 * that build, copy and release such objects. The bytes hold a little-endian object count, then for
 * each object its vertex and face counts, its vertex records and its face records. An object is
 * built in a fixed order: object3d_alloc, the vertices, the faces, then face_normals, which needs
 * both. Faces refer to vertices by pointer, so the vertex array must stay in place while its faces
 * are in use. A scene receives its objects only after the last block has been read.
 */
#include "render3d/model3d_loader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/le_io.h"
#include "core/log.h"
#include "core/memory.h"
#include "render3d/matrix4.h"

namespace {

constexpr size_t VERTEX_RECORD = 20;  // f32 x, z, y, u, v
constexpr size_t FACE_RECORD = 8;     // u16 a, b, c, unused

// Bytes of count records of the given size, or -1 when it does not fit an i32.
int64_t block_bytes(int64_t count, size_t record) {
  // The product is formed in 64 bits, so a 32-bit count taken from a file cannot wrap before it is
  // compared.
  int64_t bytes = count * static_cast<int64_t>(record);
  return bytes > INT32_MAX ? -1 : bytes;
}

void free_objects(object3d* objects, int32_t count) {
  if (!objects) return;
  for (int32_t i = 0; i < count; i++) object3d_free(&objects[i]);
  free(objects);
}

// Reads one object block at data[*pos]; 1 on success, 0 on a damaged block.
int read_block(const uint8_t* data, size_t size, size_t* pos, object3d* obj, int32_t block) {
  // *pos never passes size, so this unsigned subtraction cannot wrap.
  if (size - *pos < 8) {
    log_printf("3D model block %d truncated", block);
    return 0;
  }
  uint32_t v = rd_u32le(data + *pos);
  uint32_t f = rd_u32le(data + *pos + 4);
  *pos += 8;
  // Three vertices and one face need 3 * 20 + 1 * 8 = 68 bytes. The sum is 64 bits wide because
  // both counts come unchecked from the file.
  uint64_t need = static_cast<uint64_t>(v) * VERTEX_RECORD + static_cast<uint64_t>(f) * FACE_RECORD;
  if (need > size - *pos) {
    log_printf("3D model block %d: counts exceed the file", block);
    return 0;
  }
  const uint8_t* vp = data + *pos;
  const uint8_t* fp = vp + static_cast<size_t>(v) * VERTEX_RECORD;
  // The indices are checked before anything is allocated, so a damaged block leaves nothing to
  // release. A block with faces but no vertices fails here too.
  for (uint32_t k = 0; k < f; k++) {
    const uint8_t* r = fp + k * FACE_RECORD;
    if (rd_u16le(r) >= v || rd_u16le(r + 2) >= v || rd_u16le(r + 4) >= v) {
      log_printf("3D model block %d: face index beyond the vertices", block);
      return 0;
    }
  }
  if (!object3d_alloc(obj, static_cast<int32_t>(v), static_cast<int32_t>(f))) return 0;
  for (uint32_t j = 0; j < v; j++) {
    const uint8_t* r = vp + j * VERTEX_RECORD;
    // The record's second value is the vertex's z and its third its y: the
    // same exchange of axes that object3d_set_vertex makes for both formats.
    object3d_set_vertex(obj, static_cast<int32_t>(j), rd_f32le(r), rd_f32le(r + 4), rd_f32le(r + 8),
                        rd_f32le(r + 12), rd_f32le(r + 16));
  }
  for (uint32_t k = 0; k < f; k++) {
    const uint8_t* r = fp + k * FACE_RECORD;
    object3d_set_face(obj, static_cast<int32_t>(k), rd_u16le(r), rd_u16le(r + 2), rd_u16le(r + 4));
  }
  // Must follow both loops: the normals come from the corner positions after the exchange of axes.
  face_normals(obj);
  *pos += static_cast<size_t>(need);
  return 1;
}

}  // namespace

void scene3d_set_name(scene3d* scene, const char* name) {
  if (!name) name = "";
  // One byte is kept back for the terminator.
  size_t n = strnlen(name, SCENE3D_NAME_SIZE - 1);
  memcpy(scene->name, name, n);
  scene->name[n] = 0;
}

// One array holds the position vertices first and then one normal vertex per face. With 4 vertices
// and 2 faces it has 6 entries, the normals at 4 and 5, and the work lists get 4 + 2 * 2 = 8
// places unless the list limit is lower.
int object3d_alloc(object3d* obj, int32_t vertex_count, int32_t face_count) {
  memset(obj, 0, sizeof(*obj));
  mat4_identity(obj->matrix);
  if (vertex_count < 0 || face_count < 0) return 0;
  int64_t total = static_cast<int64_t>(vertex_count) + face_count;
  int64_t vbytes = block_bytes(total, sizeof(vertex3d));
  int64_t fbytes = block_bytes(face_count, sizeof(face3d));
  if (vbytes < 0 || fbytes < 0) {
    log_printf("3D object too large: %d vertices", vertex_count);
    return 0;
  }
  // A classification appends each position vertex once and at most two
  // outside corners per partly inside face; normals and whole faces one each.
  int64_t room = static_cast<int64_t>(vertex_count) + 2 * static_cast<int64_t>(face_count);
  if (room > RENDER3D_LIST_MAX) room = RENDER3D_LIST_MAX;
  if (room < 1) room = 1;
  int32_t list_bytes = static_cast<int32_t>(room * sizeof(void*));
  bool ok = true;
  // A zero size is not requested and its pointer stays null. The memset at the top lets
  // object3d_free run after whichever step failed.
  if (vbytes > 0) ok = ok && alloc_zeroed(&obj->vertices, static_cast<int32_t>(vbytes));
  if (fbytes > 0) ok = ok && alloc_zeroed(&obj->faces, static_cast<int32_t>(fbytes));
  ok = ok && alloc_zeroed(&obj->rot_vertices, list_bytes) && alloc_zeroed(&obj->rot_normals, list_bytes) &&
       alloc_zeroed(&obj->paint_faces, list_bytes);
  if (!ok) {
    object3d_free(obj);
    return 0;
  }
  obj->list_room = static_cast<int32_t>(room);
  obj->vertex_num = static_cast<int32_t>(total);
  obj->face_num = face_count;
  for (int32_t k = 0; k < face_count; k++) {
    face3d* f = &obj->faces[k];
    f->normal = &obj->vertices[vertex_count + k];
    f->index = k;
  }
  return 1;
}

void object3d_set_vertex(object3d* obj, int32_t j, float x, float y, float z, float u, float v) {
  vertex3d* p = &obj->vertices[j];
  p->x = x;
  p->y = z;
  p->z = y;
  p->u = fabsf(u);
  p->v = fabsf(v);
  p->attr = 255;
  p->kind = 0;
  p->index = j;
}

// Sets the corners only; the normal pointer and index were set by object3d_alloc.
void object3d_set_face(object3d* obj, int32_t k, int32_t ia, int32_t ib, int32_t ic) {
  face3d* f = &obj->faces[k];
  f->a = &obj->vertices[ia];
  f->b = &obj->vertices[ib];
  f->c = &obj->vertices[ic];
}

void object3d_free(object3d* obj) {
  free(obj->vertices);
  free(obj->faces);
  free(obj->rot_vertices);
  free(obj->rot_normals);
  free(obj->paint_faces);
  obj->vertices = nullptr;
  obj->faces = nullptr;
  obj->rot_vertices = obj->rot_normals = nullptr;
  obj->paint_faces = nullptr;
  obj->vertex_num = obj->face_num = obj->list_room = 0;
}

int scene3d_copy(scene3d* dst, const scene3d* src) {
  scene3d_set_name(dst, src->name);
  // An empty source leaves dst's object fields as they are, which is why dst must hold no objects
  // on entry.
  if (src->object_count <= 0 || !src->objects) return 1;
  object3d* objects = nullptr;
  int64_t bytes = block_bytes(src->object_count, sizeof(object3d));
  if (bytes < 0 || !alloc_zeroed(&objects, static_cast<int32_t>(bytes))) return 0;
  for (int32_t i = 0; i < src->object_count; i++) {
    const object3d& s = src->objects[i];
    object3d& d = objects[i];
    // vertex_num counts the normals as well, so taking off one per face gives back the number of
    // position vertices.
    if (!object3d_alloc(&d, s.vertex_num - s.face_num, s.face_num)) {
      free_objects(objects, i);
      return 0;
    }
    memcpy(d.matrix, s.matrix, sizeof d.matrix);
    if (s.vertex_num > 0) memcpy(d.vertices, s.vertices, sizeof(vertex3d) * static_cast<size_t>(s.vertex_num));
    for (int32_t k = 0; k < s.face_num; k++) {
      const face3d& sf = s.faces[k];
      face3d& df = d.faces[k];
      // The plain assignment also copies four pointers into the source's vertices. Each is moved
      // to the same offset in the copy: a corner at s.vertices + 5 becomes d.vertices + 5. The
      // work lists are not copied; they start empty.
      df = sf;
      df.a = d.vertices + (sf.a - s.vertices);
      df.b = d.vertices + (sf.b - s.vertices);
      df.c = d.vertices + (sf.c - s.vertices);
      df.normal = d.vertices + (sf.normal - s.vertices);
    }
  }
  dst->objects = objects;
  dst->object_count = src->object_count;
  return 1;
}

void scene3d_free(scene3d* scene) {
  free_objects(scene->objects, scene->object_count);
  scene->objects = nullptr;
  scene->object_count = 0;
}

void face_normals(object3d* obj) {
  for (int32_t k = 0; k < obj->face_num; k++) {
    face3d* f = &obj->faces[k];
    const vertex3d *a = f->a, *b = f->b, *c = f->c;
    // The normal is the cross product of the edges a to b and a to c, so swapping two corners
    // reverses it. Corners (0,0,0), (1,0,0), (0,1,0) give (0, 0, 1).
    float e1x = b->x - a->x, e1y = b->y - a->y, e1z = b->z - a->z;
    float e2x = c->x - a->x, e2y = c->y - a->y, e2z = c->z - a->z;
    float nx = e1y * e2z - e1z * e2y;
    float ny = e1z * e2x - e2z * e1x;
    float nz = e2y * e1x - e1y * e2x;
    float len = sqrtf(nx * nx + ny * ny + nz * nz);
    vertex3d* n = f->normal;
    // Coordinates that are not numbers, or so large that the length overflows, also end in the
    // fixed normal.
    if (len > 0.0f && std::isfinite(len)) {
      n->x = nx / len;
      n->y = ny / len;
      n->z = nz / len;
    } else {
      // A face with collinear corners has no direction of its own.
      n->x = 0.0f;
      n->y = 0.0f;
      n->z = 1.0f;
    }
    // render_object3d skips vertices of kind 1. Until this is set, it would test a normal as if it
    // were a position.
    n->kind = 1;
  }
}

int load_3d_model_bytes(const uint8_t* data, size_t size, scene3d* scene) {
  if (!data || size < 4) {
    log_line("3D model too short");
    return 0;
  }
  uint32_t count = rd_u32le(data);
  size_t pos = 4;
  // Every block needs at least its two counts.
  if (count > (size - pos) / 8) {
    log_printf("3D model: %u objects exceed the file", count);
    return 0;
  }
  int64_t bytes = block_bytes(count, sizeof(object3d));
  if (bytes < 0) {
    log_printf("3D model: %u objects are too many", count);
    return 0;
  }
  object3d* objects = nullptr;
  // A count of zero is a valid model: objects stays null and the scene becomes empty.
  if (count > 0 && !alloc_zeroed(&objects, static_cast<int32_t>(bytes))) return 0;
  for (uint32_t i = 0; i < count; i++) {
    if (!read_block(data, size, &pos, &objects[i], static_cast<int32_t>(i))) {
      // Block i holds no memory after its own failure, so only the i blocks before it are
      // released.
      free_objects(objects, static_cast<int32_t>(i));
      return 0;
    }
  }
  // Objects the scene already held are not released here; the caller frees them first if it
  // reloads a scene.
  scene->object_count = static_cast<int32_t>(count);
  scene->objects = objects;
  return 1;
}

int load_3d_model(const char* name, scene3d* scene) {
  scene3d_set_name(scene, name);
  // Data names are lower case in the pack and on disk; a loose file under
  // dat/ comes before the pack's copy.
  uint8_t* bytes = nullptr;
  int32_t size = data_read_pack_or_disk(name, &bytes);
  if (size < 0 || !bytes) {
    log_printf("3D model fileread error %s", name);
    return 0;
  }
  int ok = load_3d_model_bytes(bytes, static_cast<size_t>(size), scene);
  // The objects hold their own copies of the values, so the file's bytes can go, whether reading
  // worked or not.
  free(bytes);
  if (!ok) log_printf("3D model damaged %s", name);
  return ok;
}
