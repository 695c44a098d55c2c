// Renders a textured sphere of 10,000 faces into a 1920x1080 frame through
// both renderer pipelines and reports frames per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "../devtools/model_writer.h"
#include "core/frames.h"
#include "core/log.h"
#include "draw/triangles.h"
#include "picture/picture.h"
#include "render3d/matrix4.h"
#include "render3d/model3d_loader.h"
#include "render3d/renderer.h"
#include "render3d/transform.h"

namespace {

// Each run builds its own scene outside the timed loop. Its constructor sets the global frame
// size, loads a generated mesh and sets up slot 0, and the loop then poses the object and sends it
// through one pipeline into the same frame. The frame is not cleared between iterations, so each
// picture is drawn over the last.
void fill_textured(uint32_t* target, int slot, face3d* f) { poly_fill_textured(target, slot, f, 0); }

struct bench_scene {
  scene3d scene{};
  picture texture{};
  std::vector<uint32_t> frame;
  float camera[16];
  bench_scene() {
    log_set_stderr(false);
    frame_width = 1920;
    frame_height = 1080;
    frame.assign(static_cast<size_t>(1920) * 1081, 0);
    // 100 columns x 50 rows of quads, two faces each.
    auto bytes = model_writer::write_3d({model_writer::sphere(1000.0f, 100, 50)});
    // 100 x 50 quads of two faces make 10000; any other count aborts, so the timings always belong
    // to that mesh. The load result is tested first, before objects[0] is read.
    if (load_3d_model_bytes(bytes.data(), bytes.size(), &scene) != 1 || scene.objects[0].face_num != 10000) abort();
    if (picture_alloc32(&texture, 256, 256) != 1) abort();
    auto* px = reinterpret_cast<uint32_t*>(texture.pixels);
    // Squares of 16 texels: (20, 5) gives 1 + 0, odd, the first colour; (20, 20) gives 1 + 1,
    // even, the second.
    for (int y = 0; y < 256; y++)
      for (int x = 0; x < 256; x++) px[y * 256 + x] = ((x / 16 + y / 16) & 1) ? 0xFFE0C040u : 0xFF2040A0u;
    object3d_set_texture(&scene.objects[0], &texture);
    mat4_identity(camera);
    set_near_plane(0, 100);
    set_far_plane(0, 20000);
    set_fill_fn(0, fill_textured);
  }
  ~bench_scene() {
    scene3d_free(&scene);
    picture_free(&texture);
  }
  // Turns the sphere a little further each frame, 4000 in front of the eye.
  void place(int frame_number) {
    object3d* o = &scene.objects[0];
    // Starting from identity keeps turns from piling up: the pose depends on frame_number alone,
    // so frame 200 gets 2.0 about y whatever came before.
    mat4_identity(o->matrix);
    mat4_translate(o->matrix, 0, 0, 4000);
    mat4_rotate_y(o->matrix, 0.01f * static_cast<float>(frame_number));
    mat4_rotate_x(o->matrix, 0.3f);
  }
};

// One frame through the clipped pipeline (clipped = true) or the sorted one.
void render_frame(bench_scene& s, object3d* o, bool clipped) {
  if (clipped) {
    render_object3d(0, o, s.camera);
    object3d_transform(o, s.camera);
    object3d_project(o);
    render_object3d_clipped(s.frame.data(), 0, o, 0, 0);
  } else {
    render_object3d_b(0, o, s.camera);
    object3d_transform_b(o, s.camera);
    object3d_project_b(o);
    object3d_draw_sorted(s.frame.data(), 0, o);
  }
}

void run_frames(benchmark::State& state, bool clipped) {
  bench_scene s;
  object3d* o = &s.scene.objects[0];
  int n = 0;
  for (auto _ : state) {
    s.place(n++);
    render_frame(s, o, clipped);
    benchmark::DoNotOptimize(s.frame.data());
  }
  // kIsRate divides the count by the measured time: 500 iterations in 2 s report 250.
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RenderClippedTextured10k(benchmark::State& state) { run_frames(state, true); }
BENCHMARK(BM_RenderClippedTextured10k)->Unit(benchmark::kMillisecond);

void BM_RenderSortedTextured10k(benchmark::State& state) { run_frames(state, false); }
BENCHMARK(BM_RenderSortedTextured10k)->Unit(benchmark::kMillisecond);

}  // namespace
