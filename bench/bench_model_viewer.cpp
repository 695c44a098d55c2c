// The model viewer and the spectrum source at 1920x1080 beside a memcpy of one
// frame: each drawing pass of a 2,000-face model alone, all passes with dots
// and the merge of two objects, the same for 10,000 faces, and the spectrum's
// strokes (all seven styles), brightness lines and sculpture.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "../devtools/model_writer.h"
#include "engine/engine_clock.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/source_host.h"
#include "frame_memcpy.h"
#include "picture/colour_tables.h"
#include "picture/image_cache.h"
#include "picture/picture.h"
#include "sources/3d/model3d.h"
#include "sources/picture/freq_source.h"

namespace {

// Drives the model viewer and the spectrum through the commands a host would send them, all
// against one shared bench_world. The world is built on the first call of world(): it moves the
// process into a new temporary folder, writes the models and lists there, sets up the frame
// buffers and then sends the startup commands. run_viewer and run_spectrum each fill a parameter
// record before timing and send one render command per round into the same frame. Models are found
// by relative path, so the working folder must not change afterwards.
constexpr int W = 1920, H = 1080;

// Parent folders are made first because an ofstream does not create directories.
void write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

struct bench_world {
  std::vector<uint32_t> frame, spare[5];
  picture texture{};
  std::string folder;
  bench_world() {
    log_set_stderr(false);
    char tmpl[] = "/tmp/vexaline-bench-viewer-XXXXXX";
    // mkdtemp replaces the X's in place, so the name must be a writable array; folder then keeps
    // the absolute path for the destructor.
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0) abort();
    folder = tmpl;
    using namespace model_writer;
    // 50 x 20 quads = 2,000 faces; 100 x 50 quads = 10,000 faces.
    write("dat/3dview/small.3d", write_3d({sphere(50, 50, 20)}));
    write("dat/3dview/large.3d", write_3d({sphere(50, 100, 50)}));
    // The order gives the index: the 10,000-face case sets model and model2 to 1, the second name.
    const std::string list = "small.3d\nlarge.3d\n";
    write("dat/3dview/list.txt", std::vector<uint8_t>(list.begin(), list.end()));
    write("dat/spectrum/sphere.3d", write_3d({sphere(100, 24, 24)}));
    frame_width = W;
    frame_height = H;
    // One row more than the picture, 1920 x 1081, so a write running one row past the last stays
    // inside the vector.
    frame.assign(static_cast<size_t>(W) * (H + 1), 0);
    for (auto& s : spare) s.assign(frame.size(), 0);
    // These are raw pointers into the spare vectors, which must not be resized from here on.
    for (int s = 0; s < 5; s++) slot_spare_frame[s] = spare[s].data();
    gfxlib_init();
    if (picture_alloc32(&texture, 256, 256) != 1) abort();
    auto* px = reinterpret_cast<uint32_t*>(texture.pixels);
    // A checkerboard of 16 x 16 squares: i / 16 steps every 16 pixels and i / 4096 every 16 rows.
    // Pixel 16 gives 1 + 0, odd, the first colour; pixel 4112 gives 257 + 1, even, the second.
    for (int i = 0; i < 256 * 256; i++) px[i] = ((i / 16 + i / 4096) & 1) ? 0xFFE0C040u : 0xFF2040A0u;
    img_cache_add(&texture, "bench.tga", "bench");
    source_ctx ctx{};
    model3d_dispatch(cmd_startup, &ctx);
    model3d_dispatch(cmd_piclist, &ctx);
    spectrum_dispatch(cmd_startup, &ctx);
    // A fixed, uneven pattern from 0 to just under 0.0004, the same in every run; bin 2 gets
    // 0.0004 * 9 / 97.
    for (int i = 0; i < 1024; i++) fft_values_array[i] = 0.0004f * ((i * 53) % 97) / 97.0f;
  }
  // Runs at program exit; the error_code form keeps a failed removal from throwing out of a
  // destructor.
  ~bench_world() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

bench_world& world() {
  static bench_world w;
  return w;
}

// The defaults come first, then the shared position, then setup, so a case overrides both. setup
// is a plain function pointer: a lambda passed here cannot capture.
void run_viewer(benchmark::State& state, void (*setup)(model3d_params&)) {
  bench_world& w = world();
  model3d_params p;
  model3d_defaults(&p);
  p.pos_z = p.pos_z2 = 3000;  // 100 units across fill the frame
  // Off before setup runs, so only a case that asks for this pass draws it.
  p.model_on = 0;
  setup(p);
  int32_t now = 0;
  for (auto _ : state) {
    // A fixed step instead of real time: round n sees 40 * n whatever the speed of the machine.
    engine_now = (now += 40);
    uint32_t* target = w.frame.data();
    source_ctx ctx{};
    ctx.slot = 0;
    ctx.slot_buffer = &p;
    ctx.frame = &target;
    model3d_dispatch(cmd_render, &ctx);
    benchmark::ClobberMemory();
  }
}

void run_spectrum(benchmark::State& state, uint8_t mode, uint8_t style) {
  bench_world& w = world();
  spectrum_params p;
  spectrum_defaults(&p);
  p.mode = mode;
  p.bar_style = style;
  p.clear = 1;
  p.centre_x = W / 2;
  p.centre_y = H / 2;
  p.line_bits = 3;
  for (auto _ : state) {
    uint32_t* target = w.frame.data();
    source_ctx ctx{};
    ctx.slot = 0;
    ctx.slot_buffer = &p;
    ctx.frame = &target;
    spectrum_dispatch(cmd_render, &ctx);
    benchmark::ClobberMemory();
  }
}

void BM_memcpy_one_frame(benchmark::State& state) { memcpy_frames(state, 1.0, size_t(W) * H * 4); }
BENCHMARK(BM_memcpy_one_frame)->Unit(benchmark::kMillisecond);

void BM_viewer_2k_lines(benchmark::State& s) {
  run_viewer(s, [](model3d_params& p) { p.model_on = 1; p.rot_yadd = 4000; });
}
void BM_viewer_2k_flat(benchmark::State& s) {
  run_viewer(s, [](model3d_params& p) { p.model_flat = 1; p.rot_yadd = 4000; });
}
void BM_viewer_2k_texture(benchmark::State& s) {
  run_viewer(s, [](model3d_params& p) { p.model_tmap = 1; p.rot_yadd = 4000; });
}
void BM_viewer_2k_dots(benchmark::State& s) {
  run_viewer(s, [](model3d_params& p) { p.model_dots = 1; p.rot_yadd = 4000; });
}
void all_passes(model3d_params& p) {
  p.model_on = p.model_flat = p.model_tmap = p.model_dots = 1;
  p.model2_on = p.model2_dots = 1;
  p.merge_on = p.merge_dots = 1;
  p.rot_yadd = 4000;
  p.rot_xadd2 = 3000;
  p.pos_x2 = 200;
}
void BM_viewer_2k_all_passes_merge(benchmark::State& s) { run_viewer(s, all_passes); }
void BM_viewer_10k_all_passes_merge(benchmark::State& s) {
  run_viewer(s, [](model3d_params& p) {
    all_passes(p);
    p.model = p.model2 = 1;
  });
}
BENCHMARK(BM_viewer_2k_lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_viewer_2k_flat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_viewer_2k_texture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_viewer_2k_dots)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_viewer_2k_all_passes_merge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_viewer_10k_all_passes_merge)->Unit(benchmark::kMillisecond);

// 127 has the seven low bits set, one for each style.
void BM_spectrum_mode0_all_styles(benchmark::State& s) { run_spectrum(s, 0, 127); }
void BM_spectrum_mode1_lines(benchmark::State& s) { run_spectrum(s, 1, 0); }
void BM_spectrum_mode4_sculpture(benchmark::State& s) { run_spectrum(s, 4, 0); }
BENCHMARK(BM_spectrum_mode0_all_styles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_spectrum_mode1_lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_spectrum_mode4_sculpture)->Unit(benchmark::kMillisecond);

}  // namespace
