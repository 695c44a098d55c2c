// The spectrum's mode 4: a mesh whose width at every height follows the
// spectrum, drawn as white blended outlines. The rest shapes are shared and
// only read; each slot reshapes and draws its own copy.
#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "draw/lines.h"
#include "draw/pixels.h"
#include "render3d/matrix4.h"
#include "render3d/model3d_loader.h"
#include "render3d/renderer.h"
#include "render3d/transform.h"
#include "sources/picture/freq_source.h"

scene3d spectrum_rest[SPECTRUM_MESHES];
scene3d spectrum_drawn[SPECTRUM_MESHES][SPECTRUM_SLOTS];
float spectrum_camera[16];

namespace {

const char* const mesh_files[SPECTRUM_MESHES] = {"spectrum\\sphere.3d", "spectrum\\geosph.3d", "spectrum\\pyramid.3d",
                                                 "spectrum\\line_128.3d", "spectrum\\plane.3d"};
enum { MESH_SPHERE, MESH_GEOSPHERE, MESH_PYRAMID };

// The outline level of the slot being drawn.
int32_t outline_levels[SPECTRUM_SLOTS];

// The renderer's callback has no argument for opacity, so the level comes from outline_levels,
// which spectrum_draw_mesh must fill for the slot before it renders.
void face_outline(uint32_t* frame, int slot, face3d* face) {
  static const uint8_t white[3] = {255, 255, 255};
  gfx_triangle_outline_alpha(frame, face, white, outline_levels[slot]);
}

// Leaves the last face_num entries of the vertex array out of the reshaping: 100 vertices and 60
// faces give 40. More faces than vertices give 0, and the shape is then left alone.
int32_t positions(const object3d* o) { return std::max(0, o->vertex_num - o->face_num); }

}  // namespace

void spectrum_meshes_load() {
  spectrum_reset();
  for (int m = 0; m < SPECTRUM_MESHES; m++) {
    load_3d_model(mesh_files[m], &spectrum_rest[m]);
    for (int s = 0; s < SPECTRUM_SLOTS; s++)
      if (!scene3d_copy(&spectrum_drawn[m][s], &spectrum_rest[m]))
        log_printf("spectrum: no memory for a copy of %s", mesh_files[m]);
  }
  mat4_identity(spectrum_camera);
  mat4_translate(spectrum_camera, 0.0f, 0.0f, -300.0f);
}

void spectrum_reset() {
  for (int m = 0; m < SPECTRUM_MESHES; m++) {
    scene3d_free(&spectrum_rest[m]);
    for (scene3d& d : spectrum_drawn[m]) scene3d_free(&d);
  }
}

void spectrum_draw_mesh(const spectrum_params* p, const float* row, int slot, uint32_t* frame) {
  if (p->clear) gfx_clear_frame(frame);
  float smallest = row[0], largest = row[0];
  for (int i = 1; i < SPECTRUM_ENTRIES; i++) {
    smallest = std::min(smallest, row[i]);
    largest = std::max(largest, row[i]);
  }
  // The bounds the widths are measured against; lo is at most 1000 and hi at least 0. A row
  // running from 0 to 0.02 gives lo 0, hi 20 and range 20.
  const float lo = std::min(1.0f, smallest) * 1000.0f;
  const float hi = std::max(0.0f, largest) * 1000.0f;
  const float range = hi - lo;
  const int mesh = p->mesh_pyramid ? MESH_PYRAMID : (p->mesh_geosphere ? MESH_GEOSPHERE : MESH_SPHERE);
  scene3d& rest = spectrum_rest[mesh];
  scene3d& drawn = spectrum_drawn[mesh][slot];
  if (rest.object_count <= 0 || drawn.object_count <= 0) return;
  object3d* obj = &drawn.objects[0];
  const object3d* r = &rest.objects[0];
  const int32_t count = std::min(positions(obj), positions(r));
  // A row of zeros has range 0 and would divide by it below, so the reshaping is skipped and the
  // copy keeps its present x and z.
  if (range != 0.0f && std::isfinite(range) && count > 0) {
    auto entry = [row](int64_t i) { return i >= 0 && i < SPECTRUM_ENTRIES ? row[i] : 0.0f; };
    for (int32_t k = 0; k < count; k++) {
      const float y = obj->vertices[k].y;
      // Wild heights are held inside a range the index can take.
      const float h = std::clamp(y == y ? y : 0.0f, -1e6f, 1e6f);
      // Four entries per unit of height. Signed, y 0 lands on 410 and y -102.5 on 0; by absolute
      // height, y 10 and y -10 both land on 40.
      int64_t idx = p->mesh_abs_height ? static_cast<int64_t>(fabsf(h) * 4.0f) : static_cast<int64_t>(h * 4.0f + 410.0f);
      // Mirrors the index: 820 keeps y 0 at 410, while in the absolute case y 0 moves from 0 to
      // 410.
      if (p->mesh_invert) idx = (p->mesh_abs_height ? 410 : 820) - idx;
      // The reads start 40 further on, so entry 20 is the lowest one used.
      idx = std::max<int64_t>(idx, -20);
      const float sum = entry(idx + 40) + entry(idx + 41) + entry(idx + 42) + entry(idx + 43) + entry(idx + 44);
      // With lo 0, range 20 and amplitude 3, a mean entry of 0.01 gives 10 * 3 / 20 = 1.5: a width
      // factor, or with twist an angle in radians about the y axis.
      const float L = (sum / 5.0f * 1000.0f - lo) * p->mesh_amplitude / range;
      // Taken from the rest shape, because x and z of the copy are overwritten below and the
      // factors would otherwise multiply from render to render.
      const float xr = r->vertices[k].x, zr = r->vertices[k].z;
      if (p->mesh_twist) {
        const double S = sin(L), C = cos(L);
        obj->vertices[k].x = static_cast<float>(C * xr - S * zr);
        obj->vertices[k].z = static_cast<float>(S * xr + C * zr);
      } else {
        obj->vertices[k].x = xr * L;
        obj->vertices[k].z = zr * L;
      }
    }
  }
  mat4_identity(obj->matrix);
  mat4_translate(obj->matrix, 0.0f, 0.0f, -175.0f);
  // A centre of 320, 240 means no turn; x 640 gives minus a quarter turn about z, and y 480 a half
  // turn about x.
  if (p->mesh_rotate_z) mat4_rotate_z(obj->matrix, static_cast<float>((p->centre_x - 320) * -1.5707963265 / 320));
  if (p->mesh_rotate_x) mat4_rotate_x(obj->matrix, static_cast<float>((p->centre_y - 240) * 3.141592653 / 240));
  if (p->mesh_near_follow) {
    set_near_plane(slot, static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(p->centre_y) + 10, INT32_MIN,
                                                                   INT32_MAX)));
    set_far_plane(slot, static_cast<int32_t>(std::clamp<int64_t>(2 * static_cast<int64_t>(p->centre_y) + 50,
                                                                  INT32_MIN, INT32_MAX)));
  } else {
    set_near_plane(slot, 50);
    set_far_plane(slot, 500);
  }
  outline_levels[slot] = p->outline_alpha;
  set_fill_fn(slot, face_outline);
  render_object3d(slot, obj, spectrum_camera);
  object3d_transform(obj, spectrum_camera);
  object3d_project(obj);
  render_object3d_clipped(frame, slot, obj, 0, 0);
}
