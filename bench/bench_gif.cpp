// GIF recording and reading speed: 100 frames of 640x480 through the encoder
// (quantise, build, write) and back through the decoder; one 1920x1080 frame
// through the quantiser; and the same 100 frames through FFmpeg's GIF encoder
// (its command-line program, process start included) for comparison.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/log.h"
#include "picture/gif_codec.h"
#include "picture/gif_file.h"
#include "picture/quantize_wu.h"

namespace {

constexpr int W = 640, H = 480, N = 100;

void quiet_log() {
  log_set_stderr(false);
  log_stopped = 1;  // the quantiser logs every frame; keep the list from growing
}

// Smooth moving colour fields with a little noise: a realistic load for the
// quantiser and the LZW coder (neither flat nor random).
std::vector<uint32_t> make_frame(int w, int h, int n) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  uint32_t seed = 12345u + static_cast<uint32_t>(n);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      double t = n * 0.05;
      int r = static_cast<int>(127 + 127 * std::sin(x * 0.021 + t));
      int g = static_cast<int>(127 + 127 * std::sin(y * 0.017 - t * 1.3));
      int b = static_cast<int>(127 + 127 * std::sin((x + y) * 0.011 + t * 0.7));
      seed = seed * 214013u + 2531011u;
      int noise = static_cast<int>((seed >> 16) & 7) - 3;
      auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
      px[static_cast<size_t>(y) * w + x] =
          0xFF000000u | (clamp(r + noise) << 16) | (clamp(g + noise) << 8) | clamp(b + noise);
    }
  }
  return px;
}

const std::vector<std::vector<uint32_t>>& frames() {
  static std::vector<std::vector<uint32_t>> all = [] {
    std::vector<std::vector<uint32_t>> v;
    for (int i = 0; i < N; i++) v.push_back(make_frame(W, H, i));
    return v;
  }();
  return all;
}

std::string temp_dir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/vexaline_gif_bench_XXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  return dir;
}

bool encode_all(const std::string& path) {
  if (!gif_encode_begin(W, H, 0)) return false;
  for (const auto& f : frames())
    if (!gif_encode_frame(f.data(), 4)) return false;
  return gif_encode_end(path.c_str()) == 1;
}

void BM_GifEncode100Frames640x480(benchmark::State& state) {
  quiet_log();
  frames();
  std::string path = temp_dir() + "/ours.gif";
  for (auto _ : state)
    if (!encode_all(path)) state.SkipWithError("encode failed");
  FILE* f = fopen(path.c_str(), "rb");
  if (f) {
    fseek(f, 0, SEEK_END);
    state.counters["file_bytes"] = static_cast<double>(ftell(f));
    fclose(f);
  }
  state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_GifEncode100Frames640x480)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GifDecode100Frames640x480(benchmark::State& state) {
  quiet_log();
  std::string path = temp_dir() + "/ours.gif";
  if (!encode_all(path)) {
    state.SkipWithError("encode failed");
    return;
  }
  for (auto _ : state) {
    gif_file* gif = gif_decode(path.c_str());
    int count = 0;
    picture** pics = gif_to_pictures(&count, gif);
    if (count != N) state.SkipWithError("wrong picture count");
    for (int i = 0; i < count; i++) {
      free(pics[i]->pixels);
      free(pics[i]);
    }
    free(pics);
    gif_file_free(gif);
  }
  state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_GifDecode100Frames640x480)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WuQuantize1920x1080(benchmark::State& state) {
  quiet_log();
  auto px = make_frame(1920, 1080, 7);
  std::vector<uint8_t> indices(px.size());
  gif_colour_table map = {};
  gif_colour_table_alloc(&map, 256);
  for (auto _ : state) wu_quantize(px.data(), static_cast<int64_t>(px.size()), indices.data(), &map);
  free(map.entries);
}
BENCHMARK(BM_WuQuantize1920x1080)->Unit(benchmark::kMillisecond);

// FFmpeg's GIF encoder on the same frames. "default" lets FFmpeg pick its
// fixed 8-bit palette; "palette_per_frame" quantises each frame to its own
// palette as ours does.
void BM_FfmpegGifEncode100Frames640x480(benchmark::State& state) {
  if (access("/usr/bin/ffmpeg", X_OK) != 0) {
    state.SkipWithError("ffmpeg not installed");
    return;
  }
  std::string raw = temp_dir() + "/frames.bgra";
  FILE* f = fopen(raw.c_str(), "wb");
  if (!f) {
    state.SkipWithError("cannot write frames");
    return;
  }
  for (const auto& fr : frames()) fwrite(fr.data(), 4, fr.size(), f);
  fclose(f);
  std::string out = temp_dir() + "/ffmpeg.gif";
  std::string filter = state.range(0) ? " -lavfi \"split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1:dither=none\"" : "";
  std::string cmd = "ffmpeg -v error -y -f rawvideo -pix_fmt bgra -s 640x480 -r 25 -i '" + raw + "'" + filter +
                    " -f gif '" + out + "' 2>/dev/null";
  for (auto _ : state)
    if (system(cmd.c_str()) != 0) state.SkipWithError("ffmpeg failed");
  FILE* g = fopen(out.c_str(), "rb");
  if (g) {
    fseek(g, 0, SEEK_END);
    state.counters["file_bytes"] = static_cast<double>(ftell(g));
    fclose(g);
  }
  state.SetLabel(state.range(0) ? "palette_per_frame" : "default");
  state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_FfmpegGifEncode100Frames640x480)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FfmpegGifEncode100Frames640x480)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
