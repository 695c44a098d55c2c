// The clip player's back end at 1920x1080 beside a memcpy of one frame: the
// scale-map placement, decoding the 1280x720 MPEG-4 clip (12-frame groups)
// forward with its placement, backward, and by the jitter pattern, and the
// start-up of 100 clips with a trusted thumbnail cache. Clips are made in a
// temporary folder by the platform's own writer.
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

#include "frame_memcpy.h"
#include "core/config_store.h"
#include "core/crand.h"
#include "core/frames.h"
#include "core/log.h"
#include "draw/frame_convert.h"
#include "gui/gui_state.h"
#include "platform/video_file.h"
#include "sources/media/aviplay/avi_file.h"
#include "sources/media/aviplay/aviplay_clips.h"

namespace {

constexpr int W = 1920, H = 1080;
constexpr int CLIP_W = 1280, CLIP_H = 720, CLIP_FRAMES = 120;

void fill(void*, int32_t k, uint32_t* px) {
  for (int y = 0; y < CLIP_H; ++y)
    for (int x = 0; x < CLIP_W; ++x)
      px[y * CLIP_W + x] = 0xFF000000u | static_cast<uint32_t>(((x + k * 3) & 0xFF) << 16) |
                           static_cast<uint32_t>(((y + k) & 0xFF) << 8) | static_cast<uint32_t>((x ^ y) & 0xFF);
}

struct setup {
  std::string root;
  std::vector<uint32_t> frame = std::vector<uint32_t>(static_cast<size_t>(W) * (H + 1));
  std::vector<int32_t> map = std::vector<int32_t>(static_cast<size_t>(W) * H);
  std::vector<uint32_t> clip_pixels = std::vector<uint32_t>(static_cast<size_t>(CLIP_W) * CLIP_H, 0x00405060u);
  bool clip_ok = false;
  setup() {
    log_set_stderr(false);
    frame_width = W;
    frame_height = H;
    char tmpl[] = "/tmp/vexaline-aviplay-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    root = tmpl;
    std::filesystem::current_path(root);
    std::filesystem::create_directories("dat/aviplay");
    scale_map_fill(map.data(), CLIP_W, CLIP_H, W, H);
    clip_ok = platform_video_write_avi("dat/aviplay/c720.avi", "mpeg4", CLIP_W, CLIP_H, 25, 1, 12, CLIP_FRAMES,
                                       fill, nullptr) == 0;
  }
  ~setup() {
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(root, ec);
  }
};

setup& data() {
  static setup d;
  return d;
}

void BM_MemcpyOneFrame(benchmark::State& state) { memcpy_frames(state, 1.0, static_cast<size_t>(W) * H * 4); }
BENCHMARK(BM_MemcpyOneFrame);

void BM_MapPlacement(benchmark::State& state) {
  setup& d = data();
  for (auto _ : state) {
    mmx_copy_offset_map(d.clip_pixels.data(), d.frame.data(), d.map.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MapPlacement);

// Decode plus placement per fetched frame, frames chosen by `next`; the
// median of the single fetches is reported as median_ms.
template <typename Next>
void decode_run(benchmark::State& state, Next next) {
  setup& d = data();
  if (!d.clip_ok) {
    state.SkipWithError("no clip");
    return;
  }
  avi_reader reader{};
  avi_open("dat\\aviplay\\c720.avi", &reader);
  if (!reader.is_open) {
    state.SkipWithError("clip does not open");
    return;
  }
  std::vector<double> ms;
  int32_t pos = 0;
  for (auto _ : state) {
    pos = next(pos);
    auto t0 = std::chrono::steady_clock::now();
    const uint32_t* px = avi_fetch(&reader, pos);
    if (px) mmx_copy_offset_map(px, d.frame.data(), d.map.data());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    benchmark::DoNotOptimize(px);
  }
  avi_close(&reader);
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) state.counters["median_ms"] = ms[ms.size() / 2];
}

void BM_Decode720Forward(benchmark::State& state) {
  decode_run(state, [](int32_t pos) { return (pos + 1) % CLIP_FRAMES; });
}
BENCHMARK(BM_Decode720Forward)->Unit(benchmark::kMillisecond);

void BM_Decode720Backward(benchmark::State& state) {
  decode_run(state, [](int32_t pos) { return pos == 0 ? CLIP_FRAMES - 1 : pos - 1; });
}
BENCHMARK(BM_Decode720Backward)->Unit(benchmark::kMillisecond);

// The jitter pattern: play position advancing one frame a render, the shown
// frame 16 to 47 frames before it.
void BM_Decode720RandFrame(benchmark::State& state) {
  static int32_t play = 48;
  csrand(1);
  decode_run(state, [](int32_t) {
    play = play + 1 >= CLIP_FRAMES ? 48 : play + 1;
    return play - 16 - crand() % 32;
  });
}
BENCHMARK(BM_Decode720RandFrame)->Unit(benchmark::kMillisecond);

// Start-up of 100 clips whose cache matches the list: no clip is opened.
void BM_StartupTrustedCache100(benchmark::State& state) {
  setup& d = data();
  (void)d;
  std::ofstream list("dat/aviplay/list100.txt");
  for (int i = 0; i < 100; ++i) {
    std::string name = "dat/aviplay/s" + std::to_string(i) + ".avi";
    std::filesystem::copy_file("dat/aviplay/c720.avi", name, std::filesystem::copy_options::skip_existing);
    list << (i / 26) << " " << "QWERTYUIOPASDFGHJKLZXCVBNM"[i % 26] << " s" << i << ".avi\n";
  }
  list.close();
  ini_clear();
  ini_add_line("aviplay_list=list100.txt");
  gui_shown = 1;
  aviplay_list_load();  // builds the thumbnails and the cache once
  for (auto _ : state) {
    for (int i = 0; i < clip_count; ++i) picture_free(&clips[i].thumb);
    aviplay_list_load();
  }
  for (int i = 0; i < clip_count; ++i) picture_free(&clips[i].thumb);
  ini_clear();
}
BENCHMARK(BM_StartupTrustedCache100)->Unit(benchmark::kMillisecond);

}  // namespace
