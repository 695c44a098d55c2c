// Our own writer of the two model formats, used only to make the show's
// sample models and test fixtures. Meshes are given in engine axes (x right,
// y up, z depth); the writers store them in each format's axis order.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace model_writer {

struct vertex {
  float x, y, z, u, v;
};

struct face {
  uint16_t a, b, c;
};

struct mesh {
  std::string name;
  std::vector<vertex> vertices;
  std::vector<face> faces;
};

inline void put_u16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void put_f32(std::vector<uint8_t>& out, float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  put_u32(out, u);
}
inline void put_str(std::vector<uint8_t>& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
  out.push_back(0);
}

// The compact format: object count, then per object V, F, the vertex records
// (x, z, y, u, v) and the face records (a, b, c, 0).
inline std::vector<uint8_t> write_3d(const std::vector<mesh>& meshes) {
  std::vector<uint8_t> out;
  put_u32(out, static_cast<uint32_t>(meshes.size()));
  for (const mesh& m : meshes) {
    put_u32(out, static_cast<uint32_t>(m.vertices.size()));
    put_u32(out, static_cast<uint32_t>(m.faces.size()));
    for (const vertex& v : m.vertices) {
      put_f32(out, v.x);
      put_f32(out, v.z);
      put_f32(out, v.y);
      put_f32(out, v.u);
      put_f32(out, v.v);
    }
    for (const face& f : m.faces) {
      put_u16(out, f.a);
      put_u16(out, f.b);
      put_u16(out, f.c);
      put_u16(out, 0);
    }
  }
  return out;
}

// Nested chunks: begin() writes a header whose length end() fills in.
struct chunk_writer {
  std::vector<uint8_t> out;
  std::vector<size_t> open;
  void begin(uint16_t id) {
    open.push_back(out.size());
    put_u16(out, id);
    put_u32(out, 0);
  }
  void end() {
    size_t start = open.back();
    open.pop_back();
    uint32_t length = static_cast<uint32_t>(out.size() - start);
    for (int i = 0; i < 4; i++) out[start + 2 + i] = static_cast<uint8_t>(length >> (8 * i));
  }
};

// A keyframer track header: flags, eight unused bytes, the key count and two
// unused bytes.
inline void put_track_header(std::vector<uint8_t>& out, uint16_t keys) {
  put_u16(out, 0);
  for (int i = 0; i < 8; i++) out.push_back(0);
  put_u16(out, keys);
  put_u16(out, 0);
}

struct options_3ds {
  bool mapping = true;      // write a mapping list
  bool material = false;    // a material and a face material chunk
  bool keyframer = false;   // a keyframer section with tracks
  bool light = false;       // a light object block after the meshes
};

// A chunk file: Main > version, Object Mesh > one Object Block per mesh.
inline std::vector<uint8_t> write_3ds(const std::vector<mesh>& meshes, options_3ds opt = {}) {
  chunk_writer w;
  auto& o = w.out;
  w.begin(0x4D4D);
  w.begin(0x0002);
  put_u32(o, 3);
  w.end();
  w.begin(0x3D3D);
  w.begin(0x3D3E);
  put_u32(o, 3);
  w.end();
  if (opt.material) {
    w.begin(0xAFFF);
    w.begin(0xA000);
    put_str(o, "surface");
    w.end();
    w.begin(0xA020);
    w.begin(0x0011);
    o.push_back(200);
    o.push_back(180);
    o.push_back(160);
    w.end();
    w.end();
    w.begin(0xA200);
    w.begin(0x0030);
    put_u16(o, 100);
    w.end();
    w.begin(0xA300);
    put_str(o, "texture.tga");
    w.end();
    w.end();
    w.end();
  }
  for (const mesh& m : meshes) {
    w.begin(0x4000);
    put_str(o, m.name);
    w.begin(0x4100);
    w.begin(0x4110);
    put_u16(o, static_cast<uint16_t>(m.vertices.size()));
    for (const vertex& v : m.vertices) {
      put_f32(o, v.x);
      put_f32(o, v.z);
      put_f32(o, v.y);
    }
    w.end();
    if (opt.mapping) {
      w.begin(0x4140);
      put_u16(o, static_cast<uint16_t>(m.vertices.size()));
      for (const vertex& v : m.vertices) {
        put_f32(o, v.u);
        put_f32(o, v.v);
      }
      w.end();
    }
    w.begin(0x4160);
    const float local[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (float f : local) put_f32(o, f);
    w.end();
    w.begin(0x4120);
    put_u16(o, static_cast<uint16_t>(m.faces.size()));
    for (const face& f : m.faces) {
      put_u16(o, f.a);
      put_u16(o, f.b);
      put_u16(o, f.c);
      put_u16(o, 7);
    }
    if (opt.material) {
      w.begin(0x4130);
      put_str(o, "surface");
      put_u16(o, static_cast<uint16_t>(m.faces.size()));
      for (size_t k = 0; k < m.faces.size(); k++) put_u16(o, static_cast<uint16_t>(k));
      w.end();
    }
    w.begin(0x4150);
    for (size_t k = 0; k < m.faces.size(); k++) put_u32(o, 1);
    w.end();
    w.end();  // face list
    w.end();  // tri-mesh
    w.end();  // object block
  }
  if (opt.light) {
    w.begin(0x4000);
    put_str(o, "lamp");
    w.begin(0x4600);
    put_f32(o, 10);
    put_f32(o, 20);
    put_f32(o, 30);
    w.begin(0x0010);
    put_f32(o, 1);
    put_f32(o, 1);
    put_f32(o, 1);
    w.end();
    w.end();
    w.end();
  }
  w.end();  // object mesh
  if (opt.keyframer) {
    w.begin(0xB000);
    w.begin(0xB008);
    put_u32(o, 0);
    put_u32(o, 100);
    w.end();
    w.begin(0xB002);
    w.begin(0xB010);
    put_str(o, meshes.empty() ? "none" : meshes[0].name);
    put_u16(o, 0);
    put_u16(o, 0);
    put_u16(o, 0xFFFF);
    w.end();
    w.begin(0xB013);
    for (int i = 0; i < 3; i++) put_f32(o, 0);
    w.end();
    w.begin(0xB020);  // position keys: two keys, the second with tension
    put_track_header(o, 2);
    put_u16(o, 0);
    put_u16(o, 0);
    put_u16(o, 0);
    for (int i = 0; i < 3; i++) put_f32(o, 0);
    put_u16(o, 50);
    put_u16(o, 0);
    put_u16(o, 1);
    put_f32(o, 0.5f);
    for (int i = 0; i < 3; i++) put_f32(o, 1);
    w.end();
    w.begin(0xB021);  // rotation keys: one key
    put_track_header(o, 1);
    put_u16(o, 0);
    put_u16(o, 0);
    put_u16(o, 0);
    for (int i = 0; i < 4; i++) put_f32(o, i == 1 ? 1.0f : 0.0f);
    w.end();
    w.begin(0xB029);  // hide track: one key
    put_track_header(o, 1);
    put_u16(o, 10);
    for (int i = 0; i < 4; i++) o.push_back(0);
    w.end();
    w.end();  // track info
    w.end();  // keyframer
  }
  w.end();  // main
  return o;
}

// ---- shapes ------------------------------------------------------------

inline mesh cube(float half) {
  mesh m{"cube", {}, {}};
  // Four corners per side so every side maps the whole texture.
  static const int side_axes[6][3] = {{0, 1, 2}, {0, 1, 2}, {1, 2, 0}, {1, 2, 0}, {2, 0, 1}, {2, 0, 1}};
  for (int s = 0; s < 6; s++) {
    float sign = (s & 1) ? -1.0f : 1.0f;
    int ua = side_axes[s][0], va = side_axes[s][1], na = side_axes[s][2];
    uint16_t base = static_cast<uint16_t>(m.vertices.size());
    for (int k = 0; k < 4; k++) {
      float uu = (k == 1 || k == 2) ? 1.0f : 0.0f, vv = (k >= 2) ? 1.0f : 0.0f;
      float p[3];
      p[na] = sign * half;
      p[ua] = (uu * 2 - 1) * half * sign;
      p[va] = (vv * 2 - 1) * half;
      m.vertices.push_back({p[0], p[1], p[2], uu, vv});
    }
    m.faces.push_back({base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2)});
    m.faces.push_back({base, static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3)});
  }
  return m;
}

// A grid of (columns + 1) x (rows + 1) vertices on a parametric surface.
template <typename F>
mesh grid_surface(const char* name, int columns, int rows, F point) {
  mesh m{name, {}, {}};
  for (int r = 0; r <= rows; r++)
    for (int c = 0; c <= columns; c++) {
      float u = static_cast<float>(c) / columns, v = static_cast<float>(r) / rows;
      vertex p = point(u, v);
      p.u = u;
      p.v = v;
      m.vertices.push_back(p);
    }
  auto at = [columns](int c, int r) { return static_cast<uint16_t>(r * (columns + 1) + c); };
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < columns; c++) {
      m.faces.push_back({at(c, r), at(c + 1, r), at(c + 1, r + 1)});
      m.faces.push_back({at(c, r), at(c + 1, r + 1), at(c, r + 1)});
    }
  return m;
}

inline mesh sphere(float radius, int columns, int rows) {
  return grid_surface("sphere", columns, rows, [radius](float u, float v) {
    float lon = u * 6.2831853f, lat = (v - 0.5f) * 3.1415927f;
    return vertex{radius * cosf(lat) * cosf(lon), radius * sinf(lat), radius * cosf(lat) * sinf(lon), 0, 0};
  });
}

inline mesh torus(float major, float minor, int columns, int rows) {
  return grid_surface("torus", columns, rows, [major, minor](float u, float v) {
    float a = u * 6.2831853f, b = v * 6.2831853f;
    float r = major + minor * cosf(b);
    return vertex{r * cosf(a), minor * sinf(b), r * sinf(a), 0, 0};
  });
}

inline mesh plane(float half, int cells) {
  return grid_surface("plane", cells, cells, [half](float u, float v) {
    return vertex{(u * 2 - 1) * half, 0.0f, (v * 2 - 1) * half, 0, 0};
  });
}

// Writes bytes to a file; false (with a line on stderr naming the tool) when
// it cannot.
inline bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, const char* tool) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
    return false;
  }
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = (fclose(f) == 0) && ok;
  return ok;
}

// A flat square grid of (cells + 1)^2 welded vertices, `spacing` apart,
// centred on the origin in the x-y plane.
inline mesh flat_grid(int cells, float spacing) {
  const float half = cells * spacing / 2;
  return grid_surface("grid", cells, cells, [half](float u, float v) {
    return vertex{(u * 2 - 1) * half, (v * 2 - 1) * half, 0.0f, 0, 0};
  });
}

}  // namespace model_writer
