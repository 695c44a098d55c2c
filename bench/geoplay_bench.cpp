// Geoplay at 1920x1080 beside a memcpy of one frame: the grid display, the
// busiest shipped vector frame with every polyline filled, and indexing every
// shipped line video. The videos are read from the build's staged data.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/frames.h"
#include "core/log.h"
#include "picture/colour_tables.h"
#include "sources/media/geoplay/geoplay.h"

namespace {

constexpr int W = 1920, H = 1080;

// Shared by the benchmarks here. Each entry of files points into the buffer of the same index in
// bytes, so bytes must stay unchanged while files is in use. The constructor reads all the videos
// before it sets up those pointers and indexes them.
struct shipped {
  std::vector<std::vector<uint8_t>> bytes;
  std::vector<geoplay_file> files;
  std::vector<uint8_t> table = std::vector<uint8_t>(384 * 256);
  std::vector<uint32_t> frame = std::vector<uint32_t>(static_cast<size_t>(W) * (H + 1));
  std::vector<uint32_t> other = std::vector<uint32_t>(static_cast<size_t>(W) * (H + 1), 0x00102030u);
  shipped() {
    log_set_stderr(false);
    frame_width = W;
    frame_height = H;
    coltab_default_rows(table.data());
    coltab = table.data();
    char exe[4096] = {};
    // readlink writes no terminating zero; the zeroed buffer and the size less one guarantee it.
    // On failure files stays empty, which the drawing benchmarks check for.
    if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) return;
    // The first parent_path drops the program's name, the second its directory: /b/bench/x leads
    // to /b/data-stage/geoplay.
    std::filesystem::path folder = std::filesystem::path(exe).parent_path().parent_path() / "data-stage" / "geoplay";
    std::error_code ec;
    // With the error_code overload a missing folder gives an empty loop instead of an exception.
    // The order of entries is unspecified, so files[0] can differ between machines.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      if (entry.path().extension() != ".vec") continue;
      std::ifstream f(entry.path(), std::ios::binary);
      bytes.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    files.resize(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
      files[i] = {};
      files[i].data = bytes[i].data();
      files[i].size = static_cast<int32_t>(bytes[i].size());
      geoplay_vec_index(&files[i]);
    }
  }
};

shipped& data() {
  // Built on the first call, which each benchmark makes ahead of its timed loop, so loading is
  // never timed.
  static shipped d;
  return d;
}

void BM_MemcpyOneFrame(benchmark::State& state) {
  shipped& d = data();
  for (auto _ : state) {
    memcpy(d.frame.data(), d.other.data(), static_cast<size_t>(W) * H * 4);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyOneFrame);

void BM_GridDisplay(benchmark::State& state) {
  shipped& d = data();
  if (d.files.empty()) {
    state.SkipWithError("no shipped videos");
    return;
  }
  int n = 0;
  for (auto _ : state) {
    const geoplay_file& f = d.files[0];
    // Steps through the frames and wraps: with 3 frames it draws 0, 1, 2, 0.
    geoplay_draw_grid(d.frame.data(), &f, n++ % f.frame_count);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GridDisplay);

void BM_BusiestVectorFrameFilled(benchmark::State& state) {
  shipped& d = data();
  const geoplay_file* busiest = nullptr;
  // Starting at -1 lets even a frame with a record size of 0 be chosen, so busiest stays null only
  // when there are no frames. On a tie the first one found wins.
  int32_t frame = 0, bytes = -1;
  for (const geoplay_file& f : d.files)
    for (int32_t n = 0; n < f.frame_count; ++n)
      if (f.frames[n].record_bytes > bytes) {
        bytes = f.frames[n].record_bytes;
        busiest = &f;
        frame = n;
      }
  if (!busiest) {
    state.SkipWithError("no shipped videos");
    return;
  }
  geoplay_params p{};
  p.fill = 1;
  p.fill_freq = 1;
  p.fill_alfa = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    // The clear is timed too, so the result includes writing 1920 * 1080 * 4 = 8294400 bytes.
    memset(d.frame.data(), 0, static_cast<size_t>(W) * H * 4);
    geoplay_draw_vectors(d.frame.data(), 0, busiest, frame, &p);
    benchmark::ClobberMemory();
  }
  state.counters["record_bytes"] = bytes;
}
BENCHMARK(BM_BusiestVectorFrameFilled)->Arg(255)->Arg(128)->Unit(benchmark::kMillisecond);

void BM_IndexEveryShippedFile(benchmark::State& state) {
  shipped& d = data();
  for (auto _ : state)
    for (geoplay_file& f : d.files) geoplay_vec_index(&f);
  state.counters["files"] = static_cast<double>(d.files.size());
}
BENCHMARK(BM_IndexEveryShippedFile)->Unit(benchmark::kMillisecond);

}  // namespace
