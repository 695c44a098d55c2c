// One render of every generated source and look at 1920x1080, beside a memcpy
// of one frame in the same run (read the ratios, not the absolute times), and
// one rebuild of a plasma table.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frame_memcpy.h"
#include "core/crand.h"
#include "engine/engine_clock.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/source_host.h"
#include "mixer/render_store.h"
#include "picture/colour_tables.h"
#include "sources/generated/generated_sources.h"

namespace {

// Starts all generated sources once in a shared world, then times tick plus render for each named
// look in a frame of its own size. A look goes through the same commands as a source in the
// program: defaults, then its parameter lines, then tick and render in a loop on one private
// parameter block. The looks are registered by a static initialiser at the end, while the world is
// made only when a benchmark first asks for it.
constexpr int W = 1920, H = 1080;
constexpr size_t FRAME_BYTES = static_cast<size_t>(W) * H * 4;

// The staged grid model is found through a dat/ folder that points at the
// build's data-stage folder.
void grid_model_folder() {
  // readlink adds no terminator; the zeroed array and the size less one keep the path a valid
  // string.
  char exe[4096] = {};
  if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) return;
  // Two levels up from the program: build/bench/prog leads to build/data-stage.
  std::filesystem::path stage = std::filesystem::path(exe).parent_path().parent_path() / "data-stage";
  char tmpl[] = "/tmp/vexaline-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return;
  std::error_code ec;
  std::filesystem::create_directory_symlink(stage, std::filesystem::path(tmpl) / "dat", ec);
  // Relative dat/ paths resolve through the link from here on, so this has to come before the
  // sources start.
  std::filesystem::current_path(tmpl, ec);
}

struct world {
  std::vector<uint32_t> frame = std::vector<uint32_t>(static_cast<size_t>(W) * (H + 1));
  std::vector<std::vector<uint32_t>> ring;
  input_record input{};
  world() {
    log_set_stderr(false);
    frame_width = W;
    frame_height = H;
    grid_model_folder();
    // The drawing tables (colour rows, factorials) as the engine's set-up makes them.
    gfxlib_init();
    ring.assign(RENDER_STORE_SLOTS, std::vector<uint32_t>(static_cast<size_t>(W) * (H + 1), 0x00203040u));
    // The store keeps bare pointers into ring, so ring must not be resized afterwards; the static
    // world keeps it alive until exit.
    for (int k = 0; k < RENDER_STORE_SLOTS; ++k) render_store_frames[k] = ring[k].data();
    csrand(1);
    for (const generated_source_row& row : generated_source_rows) {
      source_ctx ctx{};
      ctx.input = &input;
      row.dispatch(cmd_startup, &ctx);
    }
  }
};

world& the_world() {
  static world w;
  return w;
}

// A look: a source with parameter lines loaded after its defaults.
struct look {
  int row;
  std::vector<std::string> lines;
};

void render_look(benchmark::State& state, const look& l) {
  world& w = the_world();
  const generated_source_row& row = generated_source_rows[l.row];
  // Each run starts from the same clock value, whatever the look before it left behind.
  engine_now = 20000;
  source_ctx ctx{};
  ctx.slot = 1;
  ctx.input = &w.input;
  row.dispatch(cmd_defaults, &ctx);
  std::vector<uint8_t> block(static_cast<size_t>(ctx.param_size));
  // The parameter lines and the ticks work on this copy, sized by what the source reported, and so
  // each run begins from the defaults.
  memcpy(block.data(), ctx.param_block, block.size());
  for (const std::string& line : l.lines) {
    source_ctx c{};
    c.slot = 1;
    c.input = &w.input;
    c.slot_buffer = block.data();
    c.line = line.c_str();
    // Lines are applied in order on top of the defaults: black_red is the black source after
    // loading "red,255".
    row.dispatch(cmd_load, &c);
  }
  uint32_t* target = w.frame.data();
  for (auto _ : state) {
    source_ctx c{};
    c.slot = 1;
    c.input = &w.input;
    c.slot_buffer = block.data();
    c.frame = &target;
    // Matches the 40 that engine_now gains below, so the step and the clock tell the source the
    // same passage of time.
    c.elapsed = 40;
    // Tick comes before render in each pass and is part of the measured time.
    row.dispatch(cmd_tick, &c);
    row.dispatch(cmd_render, &c);
    engine_now += 40;
    benchmark::ClobberMemory();
  }
}

int row_of(const char* name) {
  for (int i = 0; i < GENERATED_SOURCE_COUNT; ++i)
    if (strcmp(generated_source_rows[i].name, name) == 0) return i;
  // An unknown name falls back to row 0, so the row names listed in register_looks have to match
  // the table exactly.
  return 0;
}

void BM_MemcpyOneFrame(benchmark::State& state) { memcpy_frames(state, 1.0, FRAME_BYTES); }

void BM_PlasmaTableRebuild(benchmark::State& state) {
  // Called only for its set-up: the drawing tables and the sources' start-up are done before the
  // timing.
  the_world();
  std::vector<uint8_t> table(static_cast<size_t>(PLASMA_SIZE) * PLASMA_SIZE);
  for (auto _ : state) {
    plasma_table_build(table.data(), 1.5707964f, 3.1415927f, 0.7853982f, 4.712389f, 0.016f, 0.01f, 0.0013f, 0.015f);
    benchmark::ClobberMemory();
  }
}

void register_looks() {
  struct named_look {
    const char* name;
    const char* row;
    std::vector<std::string> lines;
  };
  const std::vector<named_look> looks = {
      {"black", "black", {}},
      {"black_red", "black", {"red,255"}},
      {"copper", "copper", {}},
      {"copper_keep_shade", "copper", {"keep_bg,1", "shade,1", "erase,0", "levels,240"}},
      {"plasma", "plasma", {}},
      {"starfield_stars", "starfield", {"type,0"}},
      {"starfield_curl", "starfield", {"type,1"}},
      {"curves", "curves", {}},
      {"strings_five", "strings", {"type,0"}},
      {"strings_hairy_sweep", "strings", {"type,1", "fade,0"}},
      {"strings_hairy_grow", "strings", {"type,1", "fade,1"}},
      {"scratch", "scratch", {}},
      {"tapgrove", "tapgrove", {}},
      {"gridconnect_pairs", "gridconnect", {"type,0"}},
      {"gridconnect_chain", "gridconnect", {"type,1"}},
      {"render", "render", {}},
      {"crypto", "crypto", {}},
  };
  for (const named_look& n : looks) {
    look l{row_of(n.row), n.lines};
    // The look is captured by value because the list is local and is gone by the time the
    // benchmarks run.
    benchmark::RegisterBenchmark((std::string("BM_Render/") + n.name).c_str(),
                                 [l](benchmark::State& s) { render_look(s, l); })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  }
}

}  // namespace

BENCHMARK(BM_MemcpyOneFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlasmaTableRebuild)->Unit(benchmark::kMillisecond);

namespace {
// Initialisers in one file run from top to bottom, so the looks follow the two fixed benchmarks.
// This happens before main, and row_of already reads generated_source_rows then.
const bool looks_registered = (register_looks(), true);
}  // namespace
