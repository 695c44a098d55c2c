// Two forms of one drawing job timed in the same run: "<name>/new" (the form
// the program uses) and "<name>/old" (the earlier form kept in the tests), on
// a workload made once.
#pragma once
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

template <typename Workload>
struct new_old_pair {
  const char* name;
  std::function<void(Workload&)> fresh, old;
};

template <typename Workload>
void register_new_old(const std::vector<new_old_pair<Workload>>& pairs, Workload& (*work)()) {
  for (const auto& p : pairs)
    for (int old = 0; old < 2; old++) {
      std::function<void(Workload&)> op = old ? p.old : p.fresh;
      benchmark::RegisterBenchmark((std::string(p.name) + (old ? "/old" : "/new")).c_str(),
                                   [op, work](benchmark::State& s) {
                                     Workload& w = work();
                                     for (auto _ : s) {
                                       op(w);
                                       benchmark::ClobberMemory();
                                     }
                                   })
          ->Unit(benchmark::kMicrosecond);
    }
}
