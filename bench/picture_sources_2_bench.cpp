// The slide show and the picture browser at 1920x1080, each render beside a
// memcpy of one frame in the same run (median of the repetitions): the
// slider standing still, in each of its three transitions, and its step
// render that reads and fits a 1920x1080 JPEG; picblur on a frame-size
// picture, zoomed, on a GIF, and with fire, flash and the colour cut.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "core/data_pack.h"
#include "core/engine_clock.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/source_host.h"
#include "faders/layer_buffers.h"
#include "picture/colour_tables.h"
#include "picture/gif_codec.h"
#include "sources/picture/picblur_list.h"
#include "sources/picture/picblur_source.h"
#include "sources/picture/slider_source.h"

namespace {

constexpr int W = 1920, H = 1080;
constexpr size_t FRAME = static_cast<size_t>(W) * (H + 1);

uint32_t pattern(int x, int y, int seed) {
  return 0xFF000000u | (static_cast<uint32_t>(x * 7 + y * 13 + seed * 31) * 2654435761u >> 8 & 0xFFFFFFu);
}

void jpeg(const std::string& path, int w, int h, int seed) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < w; x++) {
      const uint32_t p = pattern(x / 8, static_cast<int>(c.next_scanline) / 8, seed);
      row[x * 3] = static_cast<uint8_t>(p >> 16);
      row[x * 3 + 1] = static_cast<uint8_t>(p >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(p);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  fclose(f);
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
  char folder[40] = "/tmp/vexaline-bench-slides-XXXXXX";
  std::vector<uint8_t> table = std::vector<uint8_t>(384 * 256);
  std::deque<picture> pictures;
  std::vector<uint32_t> frames[4];
  std::vector<uint8_t> buffer;
  world() {
    log_set_stderr(false);
    frame_width = W;
    frame_height = H;
    coltab_default_rows(table.data());
    for (int k = 0; k < 128; k++)
      for (int v = 0; v < 256; v++) table[(256 + k) * 256 + v] = table[(127 - k) * 256 + v];
    coltab = table.data();
    for (auto& f : frames) f.assign(FRAME, 0x00203040u);
    slot_spare_frame[0] = frames[1].data();
    for (int s = 0; s < 4; s++) layer_buffers[4 + s] = frames[2].data();
    if (!mkdtemp(folder) || chdir(folder) != 0) return;
    datapack_close();
    std::filesystem::create_directories("dat/slider/a");
    std::filesystem::create_directories("dat/pictures");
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
      for (int y = 0; y < 360; y++)
        for (int x = 0; x < 480; x++) gif[static_cast<size_t>(y) * 480 + x] = pattern(x / 4 + k, y / 4, 3);
      gif_encode_frame(gif.data(), 5);
    }
    gif_encode_end("dat/pictures/a.gif");
    source_ctx ctx{};
    ctx.name = "bench";
    slider_dispatch(cmd_startup, &ctx);
    picblur_dispatch(cmd_startup, &ctx);
    pictures.push_back(made(W, H, 4));
    pictures.push_back(made(2400, 1350, 5));
    for (picture& p : pictures) {
      ctx.picture_flag = 0;
      ctx.picture_record = &p;
      picblur_dispatch(cmd_picadd, &ctx);
    }
    picblur_load_line("g pictures\\a.gif");
  }
  ~world() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);  // our own mkdtemp folder
  }
};

world& the_world() {
  static world w;
  return w;
}

template <typename P>
P* slot_block(source_dispatch_fn fn) {
  world& w = the_world();
  source_ctx ctx{};
  ctx.slot = 0;
  fn(cmd_defaults, &ctx);
  w.buffer.assign(sizeof(P), 0);
  memcpy(w.buffer.data(), ctx.param_block, sizeof(P));
  return reinterpret_cast<P*>(w.buffer.data());
}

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

void BM_MemcpyOneFrame(benchmark::State& state) {
  world& w = the_world();
  for (auto _ : state) {
    memcpy(w.frames[3].data(), w.frames[2].data(), static_cast<size_t>(W) * H * 4);
    benchmark::ClobberMemory();
  }
}

// Arg: -1 still, 0 cross-fade, 1 "ads", 2 "lum".
void BM_Slider(benchmark::State& state) {
  slider_params* p = slot_block<slider_params>(slider_dispatch);
  p->bank = 1;
  const int kind = static_cast<int>(state.range(0));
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
  picblur_select(p, kind == 1 ? 1 : kind == 2 ? 2 : 0, true);
  if (kind == 1) p->scale = 100;
  if (kind == 3) {
    p->fire = p->flash = 1;
    p->color_cut = 3;
    p->color_cut_type = 1;
  }
  render(picblur_dispatch, true);
  for (auto _ : state) {
    render(picblur_dispatch, true);
    benchmark::ClobberMemory();
  }
  release(picblur_dispatch);
  slot_spare_frame[0] = the_world().frames[1].data();
}

#define PER_RENDER Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
BENCHMARK(BM_MemcpyOneFrame)->PER_RENDER;
BENCHMARK(BM_Slider)->Arg(-1)->Arg(0)->Arg(1)->Arg(2)->PER_RENDER;
BENCHMARK(BM_SliderStep)->PER_RENDER;
BENCHMARK(BM_Picblur)->DenseRange(0, 3)->PER_RENDER;

}  // namespace
