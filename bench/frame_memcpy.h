// The yardstick beside which the frame-stage benchmarks are read: a memcpy of
// a number of render-size frames between two buffers made once.
#pragma once
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

inline void memcpy_frames(benchmark::State& state, double frames, size_t frame_bytes) {
  size_t bytes = static_cast<size_t>(static_cast<double>(frame_bytes) * frames);
  static std::vector<uint8_t> a, b;
  if (a.size() < bytes) {
    a.assign(bytes, 1);
    b.assign(bytes, 2);
  }
  for (auto _ : state) {
    memcpy(b.data(), a.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
