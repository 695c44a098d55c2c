// Renders of the text and show sources at 1920x1080 beside a memcpy of one
// frame: a 500-word poem at glyph scale 511, k42 with all eleven
// instruments, a long banner at size 96 revealing, the landscape, the typer
// and the about screen. Each reports its time per render and its ratio to
// the memcpy ("x_memcpy").
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../devtools/model_writer.h"
#include "core/crand.h"
#include "engine/engine_clock.h"
#include "core/frame_pool.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/source_host.h"
#include "picture/colour_tables.h"
#include "picture/truetype_text.h"
#include "sources/text/about_screen.h"
#include "sources/text/banner.h"
#include "sources/text/k42_show.h"
#include "sources/text/ombrell.h"
#include "sources/text/poemviz.h"
#include "sources/text/typer.h"

namespace {

namespace fs = std::filesystem;
// An absolute path, so it still resolves after bench_world changes the working folder. The copies
// of it use the throwing form of copy_file, so a machine without this font ends the run with an
// exception.
const char* const font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The temporary stream closes at the end of its statement, so the bytes are on file before put
// returns. Relative paths land under the current folder.
void put(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Builds an uncompressed true-colour TGA: an 18-byte header, then 32-bit pixels in blue, green,
// red, alpha order. Sizes are stored low byte first: a width of 2300 becomes 252, 8, since 8 * 256
// + 252 = 2300.
std::string tga(int w, int h, uint8_t alpha) {
  std::string out(18, '\0');
  out[2] = 2;
  out[12] = char(w & 255), out[13] = char(w >> 8), out[14] = char(h & 255), out[15] = char(h >> 8);
  out[16] = 32;
  out[17] = 8;
  for (int i = 0; i < w * h; ++i) {
    char px[4] = {char(i * 7), char(i >> 5), char(90), char(alpha)};
    out.append(px, 4);
  }
  return out;
}

// A working folder with every source's data, the frames and the engine
// tables, made once.
struct bench_world {
  std::string root;
  bench_world() {
    log_set_stderr(false);
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/vexaline-textbench-XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    root = tmpl;
    // Everything below uses paths relative to this folder, so the change must come first.
    fs::current_path(root);
    fs::create_directories("dat/fonts");
    fs::copy_file(font, "dat/fonts/sans.ttf");
    fs::create_directories("dat/banner");
    fs::copy_file(font, "dat/banner/sans.ttf");
    fs::create_directories("dat/typer");
    fs::copy_file(font, "dat/typer/default.ttf");
    // The poem is UTF-16, low byte first: this byte order mark, then each ASCII character followed
    // by a zero byte. A full stop closes each ninth word (i = 8, 17, ...).
    std::string poem("\xFF\xFE", 2);
    for (int i = 0; i < 500; ++i)
      for (char c : "word" + std::to_string(i) + (i % 9 == 8 ? ". " : " ")) poem += std::string{c, '\0'};
    // The explicit length keeps the zero byte, at which a plain C string would end.
    poem += std::string("\n\0", 2);
    put("dat/poemviz/list.txt", "a p.txt name=p font=sans.ttf size=32\n");
    put("dat/poemviz/p.txt", poem);
    std::string text;
    for (int i = 0; i < 8; ++i) text += "a long banner line that reveals itself slowly " + std::to_string(i) + "\n";
    put("dat/banner/list.txt", "a t.txt name=t font=sans.ttf size=96\n");
    put("dat/banner/t.txt", text);
    const char* layers[6] = {"00-obloha", "01-stars", "02-mesiac", "03-hory", "04-dedina", "05-skala"};
    for (int k = 0; k < 6; ++k) put(std::string("dat/ombrell/") + layers[k] + ".tga", tga(k == 5 ? 2300 : 1900, 1500, k == 0 ? 255 : 128));
    std::string strip(18, '\0');
    strip = tga(256, 256, 255);
    put("dat/vexaline/velmor/txt3.tga", strip);
    auto model = model_writer::write_3d({model_writer::torus(9.0f, 3.0f, 24, 10)});
    put("dat/vexaline/velmor/velmor.3d", std::string(model.begin(), model.end()));
    frame_width = 1920;
    frame_height = 1080;
    frames_alloc();
    gfxlib_init();
    ft_init();
    csrand(1);
  }
};

// The first call builds the world and later calls return the same one. Each benchmark calls this
// before its source's startup, which needs the folder and tables in place.
bench_world& world() {
  static bench_world w;
  return w;
}

// Median of 31 copies (index 15 after sorting), measured on the first call and then kept. Both
// buffers are filled beforehand, so first-touch page faults stay out of the samples.
double memcpy_ms() {
  static double ms = [] {
    std::vector<uint32_t> a(size_t(1920) * 1080, 1), b(a.size());
    std::vector<double> t;
    for (int i = 0; i < 31; ++i) {
      auto s = std::chrono::steady_clock::now();
      memcpy(b.data(), a.data(), a.size() * 4);
      benchmark::DoNotOptimize(b.data());
      t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
  }();
  return ms;
}

// Times `render` per iteration; reports the median ms and its memcpy ratio.
template <typename F>
void timed(benchmark::State& state, F render) {
  // The counters come from these samples alone; the library's own time also includes the clock
  // reads and push_back.
  std::vector<double> t;
  for (auto _ : state) {
    auto s = std::chrono::steady_clock::now();
    render();
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s).count());
  }
  std::sort(t.begin(), t.end());
  // With an even count this is the upper of the two middle samples: index 15 of 30.
  const double median = t.empty() ? 0 : t[t.size() / 2];
  state.counters["median_ms"] = median;
  state.counters["memcpy_ms"] = memcpy_ms();
  state.counters["x_memcpy"] = median / memcpy_ms();
}

void BM_Memcpy(benchmark::State& state) {
  world();
  std::vector<uint32_t> a(size_t(1920) * 1080, 1), b(a.size());
  // The same copy as the yardstick, so x_memcpy near 1 means the two measurements agree.
  timed(state, [&] {
    memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::DoNotOptimize(b.data());
  });
}

void BM_Poem(benchmark::State& state) {
  world();
  // A static initialiser runs startup once per process, even if the library enters this function
  // again.
  static bool started = [] {
    source_ctx c{};
    poemviz_dispatch(cmd_startup, &c);
    return true;
  }();
  (void)started;
  poemviz_params p;
  poemviz_defaults(&p);
  p.banner = 0;
  p.font_scale = 511;
  p.pos_z = 5120;
  p.line = p.circ = 1;
  timed(state, [&] {
    engine_now += 20;
    poemviz_render(&p, frame_work, 0);
  });
}

void BM_K42(benchmark::State& state) {
  world();
  k42_reset();
  source_ctx d{};
  k42_dispatch(cmd_defaults, &d);
  static k42_state s;
  // Copied after cmd_defaults and on each entry, so a repeated run doesn't inherit the previous
  // run's state.
  s = k42_static;
  s.steps = 1;
  int frame = 0;
  timed(state, [&] {
    // Renders 0, 50, 100 and so on refill the eleven slots; the loop below sets active before each
    // render, even if an earlier one cleared it.
    if (frame++ % 50 == 0)
      for (int n : {1, 2, 3, 5, 6, 7, 8, 9, 10, 12, 13}) k42_slots[n] = {1, 1, 10, 40};
    for (int n : {1, 2, 3, 5, 6, 7, 8, 9, 10, 12, 13}) k42_slots[n].active = 1;
    k42_render(&s, frame_work);
  });
}

void BM_Banner(benchmark::State& state) {
  world();
  static bool started = [] {
    source_ctx c{};
    banner_dispatch(cmd_startup, &c);
    return true;
  }();
  (void)started;
  banner_params p{0, 0, 1000000, -1, -1, 1};
  engine_now = 0;
  timed(state, [&] {
    engine_now += 2000;
    // 500 steps reach exactly 1000000 and the 501st wraps to 0; the 30 registered iterations end
    // at 60000.
    if (engine_now > 1000000) engine_now = 0;
    // The source gets the address of a local copy, so replacing the pointer would leave frame_work
    // itself unchanged.
    uint32_t* f = frame_work;
    source_ctx ctx{};
    ctx.slot_buffer = &p;
    ctx.frame = &f;
    banner_dispatch(cmd_render, &ctx);
  });
}

void BM_Landscape(benchmark::State& state) {
  world();
  static bool started = [] {
    source_ctx c{};
    ombrell_dispatch(cmd_startup, &c);
    ombrell_dispatch(cmd_defaults, &c);
    return true;
  }();
  (void)started;
  ombrell_params p = ombrell_static;
  timed(state, [&] {
    // The context is fresh each round but p persists, so whatever the tick stores there carries
    // into the next one. The tick runs before the frame is set.
    source_ctx ctx{};
    ctx.slot_buffer = &p;
    ctx.elapsed = 20;
    ombrell_dispatch(cmd_tick, &ctx);
    uint32_t* f = frame_work;
    ctx.frame = &f;
    ombrell_dispatch(cmd_render, &ctx);
  });
}

void BM_Typer(benchmark::State& state) {
  world();
  source_ctx c{};
  typer_dispatch(cmd_startup, &c);
  strcpy(typer_text1, "typed text^on two lines");
  typer_size_set(96);
  // Copied after startup and the size call, so p picks up what they left in typer_static.
  typer_params p = typer_static;
  p.centre = 1;
  timed(state, [&] {
    uint32_t* f = frame_work;
    source_ctx ctx{};
    ctx.slot_buffer = &p;
    ctx.frame = &f;
    typer_dispatch(cmd_render, &ctx);
  });
}

void BM_AboutScreen(benchmark::State& state) {
  world();
  source_ctx c{};
  velmor_dispatch(cmd_startup, &c);
  velmor_dispatch(cmd_defaults, &c);
  timed(state, [&] {
    source_ctx ctx{};
    ctx.elapsed = 1;
    // Here the global pointer itself is passed, so a replacement made by the source would last
    // beyond the call.
    ctx.frame = &frame_out;
    velmor_dispatch(cmd_tick, &ctx);
    velmor_dispatch(cmd_render, &ctx);
  });
}

}  // namespace

// Fixed iteration counts make each run cover the same moments whatever the machine's speed: 30
// poem renders advance engine_now by 600.
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_Poem)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_K42)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_Banner)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_Landscape)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_Typer)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_AboutScreen)->Unit(benchmark::kMillisecond)->Iterations(30);
