/*
 * Turns a 3DS model, a tree of tagged chunks, into the objects of a scene3d. load_3ds finds the
 * bytes, as a file of their own or as a range inside the data pack, and load_3ds_bytes walks them
 * with read_chunks, which looks up each id in chunk3ds_table and runs the row's handler. The
 * handlers share one load3ds_state, moving its read position and gathering meshes, and a face or
 * mapping list belongs to the latest vertex list, so file order matters. build_objects fills the
 * scene only once the whole walk has succeeded. The wire edge list is separate from loading.
 */
#include "render3d/load_3ds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/le_io.h"
#include "core/log.h"
#include "core/memory.h"
#include "render3d/model3d_loader.h"

namespace {

// Size of the fixed mesh array in the state. Each vertex list takes one slot, so the 101st makes
// the load fail.
constexpr int MESH_MAX = 100;
// Real files nest a handful of levels; this keeps a crafted file from
// exhausting the stack.
constexpr int NEST_MAX = 32;
// Names in the format are short; a longer string is damage.
constexpr size_t STRING_MAX = 1024;
// Mapping coordinates must lie strictly between minus and plus this value (2 to the 20th);
// h_mapping_list drops pairs outside it.
constexpr float MAP_LIMIT = 1048576.0f;
constexpr int WIRE_EDGE_MAX = 50000;

// u and v stay 0 from the calloc unless a mapping list fills them.
struct mesh3ds_vertex {
  float x, y, z, u, v;
};

// a, b and c index the vertices of the same mesh and are checked when read; flags is stored but
// not passed on to the scene.
struct mesh3ds_face {
  uint16_t a, b, c, flags;
};

// Owns both arrays, which free_meshes releases. Either pointer may be null when its count is 0.
struct mesh3ds {
  int32_t vertex_count;
  int32_t face_count;
  mesh3ds_vertex* vertices;
  mesh3ds_face* faces;
};

struct wire_edge {
  int32_t a, b;
};
wire_edge wire_edges[WIRE_EDGE_MAX];
// Entries 0 up to this number are in use; wire_edge_add is what raises it.
int32_t wire_edge_num;

// Nothing turns the trace on; it stays for looking into a file by hand.
bool trace_3ds = false;

}  // namespace

// The state of one load. It must start zeroed, so that unused mesh pointers are null, and with
// mesh_index at -1.
struct load3ds_state {
  const uint8_t* data;
  size_t size;
  size_t pos;
  // Reads stop here: the end of the chunk whose fixed part is being read
  // (never past its parent's end), else the end of the data.
  size_t limit;
  // Nested read_chunks calls now active; 0 at the top level.
  int depth;
  mesh3ds meshes[MESH_MAX];
  int32_t mesh_index;  // -1 before the first vertex list
  // Stays at mesh_index + 1, so free_meshes also covers a mesh that is only partly filled.
  int32_t mesh_count;
  // Length of the last accepted face list; h_smoothing needs it because its own chunk carries no
  // count.
  uint16_t last_face_count;
};

namespace {

// The next n bytes of the data, or null when fewer are left.
const uint8_t* take(load3ds_state& s, size_t n) {
  // The position can already be past the limit, for instance after the 6-byte head of a chunk that
  // gives its length as 4. That test comes first because the unsigned subtraction would wrap.
  // Comparing the remainder with n also avoids overflow in pos + n.
  if (s.pos > s.limit || s.limit - s.pos < n) return nullptr;
  const uint8_t* p = s.data + s.pos;
  s.pos += n;
  return p;
}

// Gives the handlers' result codes, 1 to go on and -1 to stop the load. On failure the position
// does not move.
int skip(load3ds_state& s, size_t n) { return take(s, n) ? 1 : -1; }

bool read_u16(load3ds_state& s, uint16_t* out) {
  const uint8_t* p = take(s, 2);
  if (p) *out = rd_u16le(p);
  return p != nullptr;
}

bool read_f32(load3ds_state& s, float* out) {
  const uint8_t* p = take(s, 4);
  if (p) *out = rd_f32le(p);
  return p != nullptr;
}

// A zero-terminated string; false when it runs into the end or is too long.
bool read_string(load3ds_state& s, char* out, size_t cap) {
  size_t n = 0;
  while (true) {
    const uint8_t* p = take(s, 1);
    if (!p) return false;
    if (*p == 0) break;
    // Keeps one byte for the terminator: with a cap of 1024 the longest accepted string has 1023
    // characters.
    if (n + 1 >= cap) return false;
    out[n++] = static_cast<char>(*p);
  }
  out[n] = 0;
  return true;
}

// A u16 count n, then n records of the given size: the records, or null
// when the data ends first. An empty list gives a valid pointer.
const uint8_t* take_list(load3ds_state& s, size_t record, uint16_t* n) {
  if (!read_u16(s, n)) return nullptr;
  // The count is at most 65535, so the product stays small. With a count of 0 this takes no bytes
  // and returns the current position, which callers can tell from the null of a failure.
  return take(s, static_cast<size_t>(*n) * record);
}

// Runs after success as well as failure, since the scene gets copies. Resetting the counts leaves
// the state as it was before the first vertex list.
void free_meshes(load3ds_state& s) {
  for (int i = 0; i < s.mesh_count; i++) {
    free(s.meshes[i].vertices);
    free(s.meshes[i].faces);
    s.meshes[i] = {};
  }
  s.mesh_count = 0;
  s.mesh_index = -1;
}

// The mesh opened by the latest vertex list, or null, with a log line, when there has been none.
mesh3ds* current_mesh(load3ds_state& s, const char* what) {
  if (s.mesh_index < 0) {
    log_printf("3DS %s before any vertex list", what);
    return nullptr;
  }
  return &s.meshes[s.mesh_index];
}

// For chunks whose content is not read; read_chunks steps over the body by the chunk's length.
int h_none(load3ds_state&) { return 1; }
int h_u16(load3ds_state& s) { return skip(s, 2); }
int h_f32(load3ds_state& s) {
  float f;
  if (!read_f32(s, &f)) return -1;
  if (trace_3ds) log_printf("value %f", f);
  return 1;
}
int h_rgb_float(load3ds_state& s) { return skip(s, 12); }
int h_rgb_byte(load3ds_state& s) { return skip(s, 3); }
int h_point(load3ds_state& s) { return skip(s, 12); }
int h_matrix(load3ds_state& s) { return skip(s, 48); }
int h_frames(load3ds_state& s) { return skip(s, 8); }

int h_name(load3ds_state& s) {
  char text[STRING_MAX];
  if (!read_string(s, text, sizeof(text))) return -1;
  if (trace_3ds) log_printf("name: %s", text);
  return 1;
}

// Takes 20 bytes, five floats that serve only the trace.
int h_spotlight(load3ds_state& s) {
  float v[5];
  for (float& f : v)
    if (!read_f32(s, &f)) return -1;
  if (trace_3ds) log_line("Target X: %f, Y: %f, Z: %f; Hotspot %f, Falloff %f\n", v[0], v[1], v[2], v[3], v[4]);
  return 1;
}

int h_camera(load3ds_state& s) { return skip(s, 32); }

// Opens a new mesh, to which the face and mapping lists that follow belong.
int h_vertex_list(load3ds_state& s) {
  uint16_t n;
  const uint8_t* p = take_list(s, 12, &n);
  if (!p) return -1;
  // Checked before the index moves, so a refused list leaves the earlier meshes and their count as
  // they were.
  if (s.mesh_index + 1 >= MESH_MAX) {
    log_printf("3DS more than %d vertex lists", MESH_MAX);
    return -1;
  }
  mesh3ds* m = &s.meshes[++s.mesh_index];
  // Counted before the allocation, so the cleanup includes this slot even if calloc fails.
  s.mesh_count = s.mesh_index + 1;
  m->vertex_count = n;
  // An empty list is accepted and leaves the pointer null; calloc(0) might return null and look
  // like a failure.
  if (n && !(m->vertices = static_cast<mesh3ds_vertex*>(calloc(n, sizeof(mesh3ds_vertex))))) return -1;
  for (int j = 0; j < n; j++) {
    m->vertices[j].x = rd_f32le(p + 12 * j);
    m->vertices[j].y = rd_f32le(p + 12 * j + 4);
    m->vertices[j].z = rd_f32le(p + 12 * j + 8);
  }
  return 1;
}

// The flags are stepped over and not kept.
int h_vertex_flags(load3ds_state& s) {
  uint16_t n;
  return take_list(s, 2, &n) ? 1 : -1;
}

// Builds the new list aside and attaches it only when every face is valid. The chunk may have
// subchunks, which read_chunks visits after this returns.
int h_face_list(load3ds_state& s) {
  uint16_t n;
  const uint8_t* p = take_list(s, 8, &n);
  if (!p) return -1;
  mesh3ds* m = current_mesh(s, "face list");
  if (!m) return -1;
  mesh3ds_face* faces = nullptr;
  if (n && !(faces = static_cast<mesh3ds_face*>(calloc(n, sizeof(mesh3ds_face))))) return -1;
  for (int k = 0; k < n; k++) {
    const uint8_t* r = p + 8 * k;
    faces[k] = {rd_u16le(r), rd_u16le(r + 2), rd_u16le(r + 4), rd_u16le(r + 6)};
    // Later code may index the vertices with these numbers unchecked, so they must be below
    // vertex_count: with 8 vertices, 7 passes and 8 ends the load. The vertex list therefore has
    // to come first.
    if (faces[k].a >= m->vertex_count || faces[k].b >= m->vertex_count || faces[k].c >= m->vertex_count) {
      log_printf("3DS face %d points beyond the vertex list", k);
      free(faces);
      return -1;
    }
  }
  // A second face list for the same mesh replaces the first one.
  free(m->faces);
  m->faces = faces;
  m->face_count = n;
  s.last_face_count = n;
  return 1;
}

// A name, then a counted list of 16-bit values; all of it is consumed and none kept.
int h_face_material(load3ds_state& s) {
  uint16_t n;
  return h_name(s) == 1 && take_list(s, 2, &n) ? 1 : -1;
}

int h_mapping_list(load3ds_state& s) {
  uint16_t n;
  const uint8_t* p = take_list(s, 8, &n);
  if (!p) return -1;
  mesh3ds* m = current_mesh(s, "mapping list");
  if (!m) return -1;
  int32_t kept = 0;
  for (int i = 0; i < n; i++) {
    float u = rd_f32le(p + 8 * i), v = rd_f32le(p + 8 * i + 4);
    // Written as a negated "inside" test so that a NaN, for which every comparison is false, is
    // dropped too.
    if (!(u > -MAP_LIMIT && u < MAP_LIMIT && v > -MAP_LIMIT && v < MAP_LIMIT)) {
      if (trace_3ds) log_line("undefined\n");
      continue;
    }
    // kept counts accepted pairs only, so dropped ones do not use up the room. This test keeps the
    // writes below inside the vertex array.
    if (kept >= m->vertex_count) {
      log_line("3DS more mapping pairs than vertices");
      return -1;
    }
    m->vertices[kept].u = u;
    m->vertices[kept].v = v;
    kept++;
  }
  return 1;
}

// Four bytes for each face of the last face list. Before any face list the count is 0 and nothing
// is skipped.
int h_smoothing(load3ds_state& s) { return skip(s, static_cast<size_t>(s.last_face_count) * 4); }

// Six names, one straight after the other.
int h_boxmap(load3ds_state& s) {
  for (int i = 0; i < 6; i++)
    if (h_name(s) != 1) return -1;
  return 1;
}

int h_node_name(load3ds_state& s) {
  if (h_name(s) != 1) return -1;
  return skip(s, 6);
}

// A track header, then its keys with their spline values and a value each.
enum track_kind { TRACK_POINT, TRACK_COLOUR, TRACK_ROTATION, TRACK_ANGLE, TRACK_MORPH };

// Walks a track without keeping it. Since keys vary in length, each must be stepped through to
// find the next.
int read_track(load3ds_state& s, track_kind kind) {
  const uint8_t* head = take(s, 14);
  if (!head) return -1;
  uint16_t keys = rd_u16le(head + 10);
  for (int k = 0; k < keys; k++) {
    const uint8_t* key = take(s, 6);
    if (!key) return -1;
    uint16_t spline = rd_u16le(key + 4);
    // Each set bit of the spline word adds one 4-byte value before the key's own. A point key with
    // spline 3 thus takes 6 + 2 x 4 + 12 = 26 bytes.
    for (int bit = 0; bit < 16; bit++)
      if ((spline & (1u << bit)) && skip(s, 4) != 1) return -1;
    int r;
    switch (kind) {
      case TRACK_POINT:
      case TRACK_COLOUR: r = skip(s, 12); break;
      case TRACK_ROTATION: r = skip(s, 16); break;
      case TRACK_ANGLE: r = skip(s, 4); break;
      // Morph keys carry a zero-terminated name instead of numbers.
      default: r = h_name(s); break;
    }
    if (r != 1) return -1;
  }
  return 1;
}

int h_track_point(load3ds_state& s) { return read_track(s, TRACK_POINT); }
int h_track_colour(load3ds_state& s) { return read_track(s, TRACK_COLOUR); }
int h_track_rotation(load3ds_state& s) { return read_track(s, TRACK_ROTATION); }
int h_track_angle(load3ds_state& s) { return read_track(s, TRACK_ANGLE); }
int h_track_morph(load3ds_state& s) { return read_track(s, TRACK_MORPH); }

// Keys here have a fixed 6 bytes and no spline values, so one skip covers them: 14 + 5 x 6 = 44
// bytes for 5 keys.
int h_hide_track(load3ds_state& s) {
  const uint8_t* head = take(s, 14);
  if (!head) return -1;
  return skip(s, static_cast<size_t>(rd_u16le(head + 10)) * 6);
}

}  // namespace

// Each row holds the id, the name for the trace, whether subchunks follow, and the handler for the
// fixed part, or null. Where a row has both, the handler must stop exactly where the first
// subchunk starts, as h_name does for "Object Block".
const chunk3ds_row chunk3ds_table[CHUNK3DS_ROWS + 1] = {
    {0x0002, "Version", 0, h_u16},
    {0x0010, "RGB float", 0, h_rgb_float},
    {0x0011, "RGB byte", 0, h_rgb_byte},
    {0x0012, "RGB byte 2", 0, h_rgb_byte},
    {0x0030, "Amount", 0, h_u16},
    {0x0100, "Master scale", 0, h_f32},
    {0xC23D, "Project", 1, nullptr},
    {0x3DAA, "Material Library", 1, nullptr},
    {0x3D3E, "Mesh version", 0, h_u16},
    {0x4D4D, "Main", 1, nullptr},
    {0x3D3D, "Object Mesh", 1, nullptr},
    {0x1200, "Background color", 1, nullptr},
    {0x2100, "Ambient color", 1, nullptr},
    {0x4000, "Object Block", 1, h_name},
    {0x4100, "Tri-Mesh", 1, nullptr},
    {0x4110, "Vertex list", 0, h_vertex_list},
    {0x4111, "Vertex flags", 0, h_vertex_flags},
    {0x4120, "Face list", 1, h_face_list},
    {0x4130, "Face material", 0, h_face_material},
    {0x4140, "Mappings list", 0, h_mapping_list},
    {0x4150, "Smoothings", 0, h_smoothing},
    {0x4160, "Matrix", 0, h_matrix},
    {0x4165, "Mesh Color", 0, h_none},
    {0x4170, "TxtInfo", 0, h_none},
    {0x4190, "BoxMap", 0, h_boxmap},
    {0x4600, "Light", 1, h_point},
    {0x4610, "Spotlight", 0, h_spotlight},
    {0x4700, "Camera", 0, h_camera},
    {0x4F00, "Hierarchy", 1, nullptr},
    {0x7001, "Viewport info", 0, h_none},
    {0xAFFF, "Material", 1, nullptr},
    {0xA000, "Material name", 0, h_name},
    {0xA010, "Ambient color", 1, nullptr},
    {0xA020, "Diffuse color", 1, nullptr},
    {0xA030, "Specular color", 1, nullptr},
    {0xA040, "Shiness", 1, nullptr},
    {0xA041, "Shiness strength", 1, nullptr},
    {0xA050, "Transparency", 1, nullptr},
    {0xA052, "Falloff", 1, nullptr},
    {0xA053, "Reflection blur", 1, nullptr},
    {0xA084, "Self illumination", 1, nullptr},
    {0xA081, "Twosided", 0, h_none},
    {0xA083, "TransAdd", 0, h_none},
    {0xA085, "Wire On", 0, h_none},
    {0xA087, "Wire Size", 0, h_f32},
    {0xA08C, "Soften", 0, h_none},
    {0xA100, "Shading", 0, h_u16},
    {0xA200, "Texture map", 1, nullptr},
    {0xA220, "Reflection map", 1, nullptr},
    {0xA230, "Bump map", 1, nullptr},
    {0xA252, "Bump amount", 0, h_u16},
    {0xA300, "Map filename", 0, h_name},
    {0xA351, "Map flags", 0, h_u16},
    {0xA353, "Map blurring", 0, h_f32},
    {0xA354, "Map U scale", 0, h_f32},
    {0xA356, "Map V scale", 0, h_f32},
    {0xA358, "Map U offset", 0, h_f32},
    {0xA35A, "Map V offset", 0, h_f32},
    {0xA35C, "Map rot angle", 0, h_f32},
    {0xB000, "Keyframer data", 1, nullptr},
    {0xB001, "Ambient key", 1, nullptr},
    {0xB002, "Track info", 1, nullptr},
    {0xB008, "Frames", 0, h_frames},
    {0xB010, "Track obj. name", 0, h_node_name},
    {0xB011, "Dummy name", 0, h_name},
    {0xB013, "Pivot point", 0, h_point},
    {0xB020, "Position keys", 0, h_track_point},
    {0xB025, "Color track", 0, h_track_colour},
    {0xB021, "Rotation keys", 0, h_track_rotation},
    {0xB022, "Scale keys", 0, h_track_point},
    {0xB026, "Morph track", 0, h_track_morph},
    {0xB029, "Hide track", 0, h_hide_track},
    {0xB030, "Object number", 0, h_u16},
    {0xB003, "Camera track", 1, nullptr},
    {0xB004, "Camera target track", 1, nullptr},
    {0xB005, "Pointlight track", 1, nullptr},
    {0xB006, "Pointlight target track", 1, nullptr},
    {0xB007, "Spotlight track", 1, nullptr},
    {0xB023, "FOV track", 0, h_track_angle},
    {0xB024, "Roll track", 0, h_track_angle},
    {0xFFFFFFFF, nullptr, 0, nullptr},
};

// Row index of the first match, or -1. Only the low 16 bits count, so 0x14D4D finds the same row
// as 0x4D4D.
int chunk3ds_find(uint32_t id) {
  for (int i = 0; i < CHUNK3DS_ROWS; i++)
    if ((chunk3ds_table[i].id & 0xFFFF) == (id & 0xFFFF)) return i;
  return -1;
}

namespace {

// Reads the chunks from the current position up to end (an offset in the
// data). Top level (end == size) and nested readers share the walk.
int read_chunks(load3ds_state& s, size_t end) {
  while (s.pos < end) {
    size_t start = s.pos;
    // The limit is the end of the data at this point, not the end of the parent, because it is set
    // back after every handler.
    const uint8_t* head = take(s, 6);
    if (!head) {
      log_line("3DS ChunkReader error 1");
      return -1;
    }
    uint16_t id = rd_u16le(head);
    uint32_t length = rd_u32le(head + 2);
    // A zero length would put chunk_end back at start, and the walk would never move on.
    if (length == 0) {
      log_line("234234");
      return -1;
    }
    // The length includes the 6-byte head: a chunk at 100 with length 20 has its body at 106 to
    // 119, and the next chunk starts at 120.
    size_t chunk_end = start + length;
    int row = chunk3ds_find(id);
    if (row < 0) {
      if (trace_3ds) log_line("Unknown chunk: 0x%04X, offset 0x%lX, size: %lu bytes.\n", id, (unsigned long)start,
                              (unsigned long)length);
      // An unknown id is no error; the chunk is passed over with everything nested in it.
      s.pos = chunk_end;
      continue;
    }
    const chunk3ds_row& r = chunk3ds_table[row];
    if (trace_3ds) log_line("%s 0x%lX %lu", r.name, (unsigned long)start, (unsigned long)length);
    if (r.handler) {
      // A fixed part lies inside its chunk. Confining the handler there keeps
      // a run of short chunks whose counts claim the bytes after them from
      // reading the same bytes again and again.
      s.limit = std::min({chunk_end, end, s.size});
      int result = r.handler(s);
      // Back to the whole data before any subchunk is read, as their heads lie beyond what the
      // handler was confined to.
      s.limit = s.size;
      if (result != 1) {
        log_line("3DS ChunkReader error 2");
        return result;
      }
    }
    if (r.subchunks) {
      // Tested before going down, so 32 nested calls are allowed and the next one fails the load.
      if (s.depth >= NEST_MAX) {
        log_line("3DS chunks nested too deep");
        return -1;
      }
      s.depth++;
      int result = read_chunks(s, chunk_end);
      s.depth--;
      if (result != 1) {
        log_line("3DS ChunkReader error 3");
        return result;
      }
    }
    // Goes by the stated length, not by where the handler or the subchunks stopped, so unread
    // bytes at the end of a chunk do no harm.
    s.pos = chunk_end;
  }
  return 1;
}

// The file at path for reading when it is a regular file, and for no more
// than the size it reports, so a named pipe or a kernel file in its place
// cannot stall the engine's start-up.
FILE* open_regular(const char* path) { return file_open_stream(path, DATA_FILE_MAX); }

// The meshes become the scene's objects; 0 (nothing changed) on failure.
int build_objects(load3ds_state& s, scene3d* scene) {
  object3d* objects = nullptr;
  // mesh_count is at most MESH_MAX, so the byte count fits the 32-bit argument.
  if (!alloc_zeroed(&objects, static_cast<int32_t>(s.mesh_count * sizeof(object3d)))) return 0;
  if (trace_3ds) log_printf("= objects: %d", s.mesh_count);
  for (int i = 0; i < s.mesh_count; i++) {
    const mesh3ds& m = s.meshes[i];
    object3d* obj = &objects[i];
    if (!object3d_alloc(obj, m.vertex_count, m.face_count)) {
      // Undoes the objects already built; the scene has not been touched yet.
      for (int j = 0; j < i; j++) object3d_free(&objects[j]);
      free(objects);
      return 0;
    }
    for (int j = 0; j < m.vertex_count; j++) {
      const mesh3ds_vertex& v = m.vertices[j];
      object3d_set_vertex(obj, j, v.x, v.y, v.z, v.u, v.v);
    }
    for (int k = 0; k < m.face_count; k++) object3d_set_face(obj, k, m.faces[k].a, m.faces[k].b, m.faces[k].c);
    // Called once all the vertices and faces of the object are in place.
    face_normals(obj);
    if (trace_3ds) log_line("v: %d f: %d", m.vertex_count, m.face_count);
  }
  // The scene is written only here, after every object has succeeded, and takes over the array.
  scene->object_count = s.mesh_count;
  scene->objects = objects;
  return 1;
}

}  // namespace

// Returns 1 when the scene was filled, else 0. The data is only read and no pointer into it is
// kept, so the caller may free it afterwards.
int load_3ds_bytes(const uint8_t* data, size_t size, scene3d* scene) {
  load3ds_state* s = static_cast<load3ds_state*>(calloc(1, sizeof(load3ds_state)));
  if (!s) return 0;
  s->data = data;
  // Null data counts as empty: the walk ends at once and the load fails for having no mesh.
  s->size = data ? size : 0;
  s->limit = s->size;
  s->mesh_index = -1;
  if (trace_3ds) log_line(" lets go ");
  int ok = 0;
  if (read_chunks(*s, s->size) != 1) {
    log_line("error loading 3ds");
  } else if (s->mesh_count == 0) {
    log_line("0 error loading 3ds");
  } else {
    ok = build_objects(*s, scene);
  }
  free_meshes(*s);
  free(s);
  return ok;
}

// Returns 1 on success, else 0. The name is put in lower case for every lookup, while the scene
// and the log get it as passed.
int load_3ds(const char* name, scene3d* scene) {
  char lowered[256], path[512];
  path[0] = 0;
  bool named = data_name_lower(lowered, sizeof(lowered), name);
  int32_t position = named ? datapack_find(lowered) : 0;
  // The line says the pack lacks the model, whether or not dat/ then has it.
  if (position <= 0) log_printf("Datapack 3ds not found: %s", name);
  int64_t size = -1;
  // A loose file under dat/ comes before the pack's copy.
  if (named && data_dat_file(lowered, path, sizeof(path))) {
    // Also tells the reading code below that path is a whole file, not the pack.
    position = 0;
  } else if (position > 0) {
    snprintf(path, sizeof(path), "%s", datapack_path);
    size = datapack_entry_size(lowered);
  } else if (!named || !data_disk_path(path, sizeof(path), lowered, 1)) {
    // An empty path leads to the common read error below.
    path[0] = 0;
  }
  // Done before the file is opened, so the scene is given the name even when the load then fails.
  scene3d_set_name(scene, name);
  FILE* f = path[0] ? open_regular(path) : nullptr;
  if (!f) {
    log_printf("3DS model fileread error %s", name);
    return 0;
  }
  long base = 0;
  if (position > 0) {
    // The entry's position is a distance back from the end of the pack: 5000 means the model
    // starts 5000 bytes before the end.
    base = -static_cast<long>(position);
    if (fseek(f, base, SEEK_END) != 0) size = -1;
  } else if (fseek(f, 0, SEEK_END) == 0) {
    // If ftell fails it gives -1, which the allocation below treats as a read error.
    size = ftell(f);
    if (fseek(f, 0, SEEK_SET) != 0) size = -1;
  }
  // The extra byte keeps an empty file from asking for malloc(0), which may return null and pass
  // for a read error.
  uint8_t* bytes = size >= 0 ? static_cast<uint8_t*>(malloc(static_cast<size_t>(size) + 1)) : nullptr;
  // The model is the entry's byte range and nothing after it.
  bool read = bytes && fread(bytes, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
  fclose(f);
  if (!read) {
    free(bytes);
    log_printf("3DS model fileread error %s", name);
    return 0;
  }
  int ok = load_3ds_bytes(bytes, static_cast<size_t>(size), scene);
  free(bytes);
  return ok;
}

// Adds an edge unless the same ordered pair is present; (1, 2) and (2, 1) count as two. Each call
// scans the whole list, so the cost grows with its length. Once the list is full, further edges
// are dropped and the caller is not told.
void wire_edge_add(int32_t a, int32_t b) {
  for (int32_t i = 0; i < wire_edge_num; i++)
    if (wire_edges[i].a == a && wire_edges[i].b == b) return;
  if (wire_edge_num >= WIRE_EDGE_MAX) {
    if (trace_3ds) log_line("wire buff full\r");
    return;
  }
  wire_edges[wire_edge_num++] = {a, b};
}

int32_t wire_edge_count() { return wire_edge_num; }
