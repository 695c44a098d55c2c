// Live capture beside a memcpy of the same destination bytes: YUY2 and I420
// conversion at 640x480 and 1280x720, the offset-map render of a 640x480
// capture at 1920x1080, and that render with the 16:9 letterbox and the
// wide-full enlargement. The capture runs on a stand-in device.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/engine_clock.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/source_host.h"
#include "frame_memcpy.h"
#include "picture/colour_tables.h"
#include "platform/video_capture.h"
#include "sources/media/capture/capture.h"

namespace {

std::vector<uint8_t> source_bytes(size_t n) {
  std::vector<uint8_t> b(n);
  uint32_t s = 12345;
  // The low bits of this generator repeat quickly, the lowest merely alternating, so the byte is
  // taken from bits 16 to 23.
  for (auto& v : b) v = static_cast<uint8_t>((s = s * 1103515245u + 12345u) >> 16);
  return b;
}

void BM_Yuy2(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  yuv_tables_init();
  const std::vector<uint8_t> src = source_bytes(static_cast<size_t>(w) * h * 2);
  std::vector<uint32_t> dst(static_cast<size_t>(w) * h);
  for (auto _ : state) {
    yuv422_to_rgb32(src.data(), dst.data(), w, h, 0);
    benchmark::ClobberMemory();
  }
  // Counts destination bytes, four per pixel, so the rate compares directly with the memcpy:
  // 640x480 is 1228800 bytes a pass.
  state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 4);
}
void BM_I420(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  yuv_tables_init();
  // A full luma plane plus two quarter-size chroma planes is 1.5 bytes per pixel: 460800 at
  // 640x480.
  const std::vector<uint8_t> src = source_bytes(static_cast<size_t>(w) * h * 3 / 2);
  std::vector<uint32_t> dst(static_cast<size_t>(w) * h);
  for (auto _ : state) {
    i420_to_rgb32(src.data(), dst.data(), w, h);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * w * h * 4);
}
void BM_MemcpyDestination(benchmark::State& state) {
  memcpy_frames(state, 1.0, static_cast<size_t>(state.range(0)) * state.range(1) * 4);
}
BENCHMARK(BM_Yuy2)->Args({640, 480})->Args({1280, 720});
BENCHMARK(BM_I420)->Args({640, 480})->Args({1280, 720});
BENCHMARK(BM_MemcpyDestination)->Args({640, 480})->Args({1280, 720})->Args({1920, 1080});

// ---- the render at 1920x1080 ----
constexpr int W = 1920, H = 1080;

int connect(int32_t) { return 1; }
int format(platform_capture_format_info* out) {
  *out = {640, 480, 16, CAPTURE_CODE_YUY2, 0};
  return 1;
}
// Reports success but drops the callback, so the device never delivers a frame.
int32_t start(platform_capture_frame_fn, void*) { return CAPTURE_START_OK; }
void close_device() {}
const platform_capture_device stand_in = {connect, format, start, close_device};

struct layer {
  std::vector<uint32_t> frame = std::vector<uint32_t>(static_cast<size_t>(W) * (H + 1));
  std::vector<uint32_t> spare = std::vector<uint32_t>(static_cast<size_t>(W) * (H + 1));
  std::vector<uint32_t> spare2 = std::vector<uint32_t>(static_cast<size_t>(W) * (H + 1));
  capture_params block{};
  bool ready = false;
  layer() {
    log_set_stderr(false);
    gfxlib_init();
    frame_width = W;
    frame_height = H;
    slot_spare_frame[0] = spare.data();
    slot_spare_frame2[0] = spare2.data();
    platform_capture_override(&stand_in);
    source_ctx ctx{};
    capture_dispatch(cmd_startup, &ctx);
    ready = !ctx.failed;
    capture_dispatch(cmd_defaults, &ctx);
    block = capture_static;
    const std::vector<uint8_t> bytes = source_bytes(640 * 480 * 4);
    // Fills the ring entry that write_index names, which must have room for 640 * 480 * 4 bytes.
    memcpy(capture::capture_ring[capture::write_index.load()], bytes.data(), bytes.size());
  }
  void render() {
    source_ctx ctx{};
    ctx.slot = 0;
    ctx.slot_buffer = &block;
    uint32_t* target = frame.data();
    ctx.frame = &target;
    capture_dispatch(cmd_render, &ctx);
    // The render may leave another buffer in target. If it exchanged the frame with the slot's
    // spare, this swaps them back, so the next call again starts with frame and spare as separate
    // buffers.
    if (target != frame.data()) std::swap(target, slot_spare_frame[0]);
  }
};

layer& the_layer() {
  // Built on first use and kept until exit, so the global spare-frame pointers stay valid across
  // both arguments.
  static layer l;
  return l;
}

void BM_RenderClass2_1920x1080(benchmark::State& state) {
  layer& l = the_layer();
  if (!l.ready) {
    state.SkipWithError("the source did not start");
    return;
  }
  capture::wide_16_9 = static_cast<uint8_t>(state.range(0));
  capture::wide_full = static_cast<uint8_t>(state.range(0));
  int32_t now = 0;
  for (auto _ : state) {
    engine_now = ++now;  // a new engine frame each time: the live picture is copied
    l.render();
    benchmark::ClobberMemory();
  }
  // The flags are globals, so they are cleared for whatever runs next.
  capture::wide_16_9 = 0;
  capture::wide_full = 0;
}
BENCHMARK(BM_RenderClass2_1920x1080)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
