// The chain run of one layer, with no effect active and with all 60 active
// (the effects themselves left out: their applies do nothing here), beside a
// memcpy of one 1920x1080 frame. The run is the per-layer overhead a frame
// pays before any effect draws.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/frames.h"
#include "core/log.h"
#include "core/source_host.h"
#include "posteffects/posteffects.h"

namespace {

// Times pfx_chain_run on a parameter record whose rows are either all active or all off. While a
// chain_bench exists, every apply pointer in the global pfx_effects_table is swapped for an empty
// function, and the destructor puts the saved ones back. The table is shared, so two such objects
// would have to be destroyed in the reverse order of their creation.
void do_nothing(source_ctx*) {}

// Every row's switch on with a level away from its neutral value.
void all_active(pfx_params& r) {
  const char* lines[] = {
      "merge,10",       "median,,ver",    "feedback,10",     "raster",           "twirl,10",     "flip_hor",
      "mirror_hor",     "mirror_hor_cross", "zoom2x",        "zoom,10",          "mosaic,10",    "mosaic816",
      "vectorize",      "blur",           "gausian,10",      "gray",             "emboss",       "nega",
      "strobo",         "merge_swap",     "trashhold",       "posterize,10",     "dither",       "font",
      "modulo",         "vertical3d,10",  "luma_pixel,10",   "luma_blur,10",     "emboss_blur,10", "pixelate_interpol,10",
      "offset,10",      "tile,10",        "difference",      "hue,10",           "saturation,10", "red_level,10",
      "3dsphere,10",    "3dplane",        "stretch,10",      "countour,20",      "histodistort,10", "gapper",
      "anaglyph",       "gamma,10",       "kaleido",         "copper,10",        "crt",          "rgb_split",
      "block_swap",     "pixel_sort",     "sharpen",         "grad_map",         "overlay",
  };
  for (const char* l : lines) pfx_parse_text(&r, 0, l);
  // These four are set as fields and not through a text line.
  r.rotate_90 = 1;
  r.screenshot_take = 1;
  r.fader_snap = 1;
  r.hologram = 1;
}

struct chain_bench {
  std::vector<uint32_t> frame;
  uint32_t* frame_ptr;
  pfx_params record;
  pfx_apply_fn saved[PFX_ROW_COUNT];
  explicit chain_bench(bool active) {
    log_set_stderr(false);
    frame_width = 1920;
    frame_height = 1080;
    frame.assign(size_t(1920) * 1081, 0xFF204060);
    frame_ptr = frame.data();
    pfx_reset(&record);
    if (active) {
      all_active(record);
    } else {
      // A record that has only been reset still needs this for the check below to count no active
      // row.
      record.pos_gen = 0;
    }
    for (int i = 0; i < PFX_ROW_COUNT; ++i) {
      saved[i] = pfx_effects_table[i].apply;
      pfx_effects_table[i].apply = do_nothing;
    }
    int n = 0;
    for (int i = 0; i < PFX_ROW_COUNT; ++i) n += pfx_row_active(i, &record);
    // Stops the run if the record is not what the benchmark's name says. A row added to the table
    // but not switched on in all_active ends here instead of giving a time for a partly active
    // chain.
    if (n != (active ? PFX_ROW_COUNT : 0)) abort();
  }
  ~chain_bench() {
    for (int i = 0; i < PFX_ROW_COUNT; ++i) pfx_effects_table[i].apply = saved[i];
  }
  // The context is new for each run, so nothing the chain writes to it carries over, while the
  // record and the frame persist between runs.
  void run() {
    source_ctx ctx{};
    ctx.slot = 0;
    ctx.slot_buffer = &record;
    ctx.frame = &frame_ptr;
    ctx.plus_slot = -1;
    pfx_chain_run(&ctx);
    benchmark::DoNotOptimize(ctx.plus_slot);
  }
};

void BM_ChainRunNoneActive(benchmark::State& state) {
  chain_bench b(false);
  for (auto _ : state) b.run();
}
BENCHMARK(BM_ChainRunNoneActive);

void BM_ChainRunAllActive(benchmark::State& state) {
  chain_bench b(true);
  for (auto _ : state) b.run();
}
BENCHMARK(BM_ChainRunAllActive);

void BM_MemcpyOneFrame(benchmark::State& state) {
  // Filling both vectors touches their memory before the loop, so first-use page faults are not
  // timed.
  std::vector<uint32_t> a(size_t(1920) * 1080, 1), b(size_t(1920) * 1080, 2);
  for (auto _ : state) {
    memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(a.size()) * 4);
}
BENCHMARK(BM_MemcpyOneFrame);

}  // namespace
