// The slide show and the picture browser at 1920x1080, each render beside a
// memcpy of one frame in the same run (median of the repetitions): the
// slider standing still, in each of its three transitions, and its step
// render that reads and fits a 1920x1080 JPEG; picblur on a frame-size
// picture, zoomed, on a GIF, and with fire, flash and the colour cut.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <deque>
#include <vector>

#include "../tests/support/source_rig.h"
#include "core/data_pack.h"
#include "engine/engine_clock.h"
#include "frame_memcpy.h"
#include "picture/gif_codec.h"
#include "picture/jpeg.h"
#include "sources/picture/picblur_list.h"
#include "sources/picture/picblur_source.h"
#include "sources/picture/slider_source.h"

namespace {

// Times the slider and picblur on slot 0 against files and pictures made in a scratch folder. The
// first benchmark that needs them builds one static world, which writes the JPEGs, lists and GIF
// before it starts the two modules. Each benchmark then loads defaults into the world's single
// buffer through slot_block(), changes fields, renders once untimed, times further renders and
// sends cmd_release. Because that buffer and slot 0 are shared, a benchmark has to finish with its
// release before the next one loads its own defaults.
constexpr int W = 1920, H = 1080;
constexpr size_t FRAME = static_cast<size_t>(W) * (H + 1);

// Hashes position and seed to an opaque colour; the product wraps at 32 bits and is shifted before
// the mask applies. For x = 1, y = 0, seed 0 it is 7 * 2654435761 = 0x538453D7 after wrapping,
// giving 0xFF538453.
uint32_t pattern(int x, int y, int seed) {
  return 0xFF000000u | (static_cast<uint32_t>(x * 7 + y * 13 + seed * 31) * 2654435761u >> 8 & 0xFFFFFFu);
}

// Dividing the coordinates by 8 paints flat 8 x 8 squares, the size of a JPEG block: x = 0 to 7
// share a colour and x = 8 starts the next.
void jpeg(const char* path, int w, int h, int seed) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) px[static_cast<size_t>(y) * w + x] = pattern(x / 8, y / 8, seed);
  jpeg_encode_file(path, px.data(), w, h, 75);
}

picture made(int w, int h, int seed) {
  picture p{};
  picture_alloc32(&p, w, h);
  uint32_t* px = reinterpret_cast<uint32_t*>(p.pixels);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) px[static_cast<size_t>(y) * w + x] = pattern(x, y, seed);
  return p;
}

struct world {
  source_rig::scratch_folder folder;
  // A deque keeps its elements' addresses through push_back, so records passed on by pointer stay
  // where they are.
  std::deque<picture> pictures;
  std::vector<uint32_t> frames[3];
  std::vector<uint8_t> buffer;
  world() {
    source_rig::start(W, H);
    for (auto& f : frames) f.assign(FRAME, 0x00203040u);
    source_rig::slot_frames(0, frames[1].data(), frames[2].data());
    // When the folder can't be made the constructor stops here, with frames allocated but no files
    // written and no modules started.
    if (!folder.make("/tmp/vexaline-bench-slides-XXXXXX", {"dat/slider/a", "dat/pictures"})) return;
    datapack_close();
    jpeg("dat/slider/a/p0.jpg", W, H, 1);
    jpeg("dat/slider/a/p1.jpg", W, H, 2);
    if (FILE* f = fopen("dat/slider/a/list.txt", "w")) {
      fputs("p0.jpg\np1.jpg\n", f);
      fclose(f);
    }
    if (FILE* f = fopen("dat/slider/list.txt", "w")) {
      fputs("1 a 1000 1000\n", f);
      fclose(f);
    }
    std::vector<uint32_t> gif(480 * 360);
    gif_encode_begin(480, 360, 0);
    for (int k = 0; k < 4; k++) {
      // Adding k after the division moves the pattern 4 pixels to the left per frame, so the four
      // GIF frames differ.
      for (int y = 0; y < 360; y++)
        for (int x = 0; x < 480; x++) gif[static_cast<size_t>(y) * 480 + x] = pattern(x / 4 + k, y / 4, 3);
      gif_encode_frame(gif.data(), 5);
    }
    gif_encode_end("dat/pictures/a.gif");
    const source_dispatch_fn modules[] = {slider_dispatch, picblur_dispatch};
    source_rig::start_modules(modules, "bench");
    source_ctx ctx{};
    pictures.push_back(made(W, H, 4));
    pictures.push_back(made(2400, 1350, 5));
    // The order counts: BM_Picblur selects 0 for the frame-size picture, 1 for the larger one and
    // 2 for the GIF loaded after this loop.
    for (picture& p : pictures) {
      ctx.picture_flag = 0;
      ctx.picture_record = &p;
      picblur_dispatch(cmd_picadd, &ctx);
    }
    picblur_load_line("g pictures\\a.gif");
  }
};

world& the_world() {
  static world w;
  return w;
}

// P must be the parameter type that belongs to fn, as the buffer is simply read as P. The next
// call loads other defaults into the same buffer, so a pointer from an earlier call is no longer
// of use.
template <typename P>
P* slot_block(source_dispatch_fn fn) {
  return reinterpret_cast<P*>(source_rig::defaults_block(fn, 0, &the_world().buffer));
}

// The frame pointer is a local set to frames[0] on each call, so a pointer that a render swaps in
// is dropped on return.
void render(source_dispatch_fn fn, bool tick = false) {
  world& w = the_world();
  uint32_t* frame = w.frames[0].data();
  source_ctx ctx{};
  ctx.slot = 0;
  ctx.slot_buffer = w.buffer.data();
  ctx.elapsed = 17;
  if (tick) fn(cmd_tick, &ctx);
  ctx.frame = &frame;
  fn(cmd_render, &ctx);
}

void release(source_dispatch_fn fn) {
  world& w = the_world();
  source_ctx ctx{};
  ctx.slot = 0;
  ctx.slot_buffer = w.buffer.data();
  fn(cmd_release, &ctx);
}

void BM_MemcpyOneFrame(benchmark::State& state) { memcpy_frames(state, 1, static_cast<size_t>(W) * H * 4); }

// Arg: -1 still, 0 cross-fade, 1 "ads", 2 "lum".
void BM_Slider(benchmark::State& state) {
  slider_params* p = slot_block<slider_params>(slider_dispatch);
  p->bank = 1;
  const int kind = static_cast<int>(state.range(0));
  // The still case shows the slider at 500; the three transitions are rendered at 1500, with the
  // kind written into bank 1 as its blend.
  p->time = kind < 0 ? 500 : 1500;
  if (kind >= 0) slider_banks[1].blend = static_cast<uint8_t>(kind);
  render(slider_dispatch);  // both pictures read once
  for (auto _ : state) {
    render(slider_dispatch);
    benchmark::ClobberMemory();
  }
  release(slider_dispatch);
}

// Every render reads and fits the current picture again.
void BM_SliderStep(benchmark::State& state) {
  slider_params* p = slot_block<slider_params>(slider_dispatch);
  p->bank = 1;
  p->time = 500;
  render(slider_dispatch);
  for (auto _ : state) {
    // Dropping the current record inside the loop is what forces the next render to read the file,
    // so the cost of the release is part of the measured time.
    slider_record_release(&p->cur_pic, &p->cur_index);
    render(slider_dispatch);
    benchmark::ClobberMemory();
  }
  release(slider_dispatch);
}

// Arg: 0 frame-size still, 1 zoomed, 2 GIF, 3 fire + flash + colour cut.
void BM_Picblur(benchmark::State& state) {
  picblur_params* p = slot_block<picblur_params>(picblur_dispatch);
  const int kind = static_cast<int>(state.range(0));
  // Kinds 0 and 3 both use the frame-size picture; kind 3 differs by the effects switched on
  // below.
  picblur_select(p, kind == 1 ? 1 : kind == 2 ? 2 : 0, true);
  if (kind == 1) p->scale = 100;
  if (kind == 3) {
    p->fire = p->flash = 1;
    p->color_cut = 3;
    p->color_cut_type = 1;
  }
  // One untimed round takes the first-use work out of the measurement.
  render(picblur_dispatch, true);
  for (auto _ : state) {
    render(picblur_dispatch, true);
    benchmark::ClobberMemory();
  }
  release(picblur_dispatch);
  // Puts the bench's spare frame back into the slot, in case a render exchanged it for the one it
  // was given.
  slot_spare_frame[0] = the_world().frames[1].data();
}

// Begins without an arrow because it is written after one: ->PER_RENDER expands to ->Unit(...) and
// the rest of the chain.
#define PER_RENDER Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
BENCHMARK(BM_MemcpyOneFrame)->PER_RENDER;
BENCHMARK(BM_Slider)->Arg(-1)->Arg(0)->Arg(1)->Arg(2)->PER_RENDER;
BENCHMARK(BM_SliderStep)->PER_RENDER;
BENCHMARK(BM_Picblur)->DenseRange(0, 3)->PER_RENDER;

}  // namespace
