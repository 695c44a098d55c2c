// The record list beside plain references in the same run: a walk over a
// long done list, in-order filing, filing two interleaved ramps, an insert
// into a long list, and saving.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/records.h"
#include "control/scripts.h"
#include "engine/engine_setup.h"
#include "core/log.h"

namespace {

void quiet() {
  log_set_stderr(false);
  engine_settings.norecord = 0;
}

void run_nothing(record*) {}

// 10^6 done records, then 100 due ones filed behind them each round: the
// walk starts at the first pending record instead of scanning the done ones.
void BM_WalkPastDoneRecords(benchmark::State& state) {
  quiet();
  records_reset();
  for (int i = 0; i < 1000000; ++i) record_event(i, "mixer", "cross_fade,1", 1);
  int32_t t = 1000000;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 100; ++i) record_event(t++, "nop", nullptr, 0);
    state.ResumeTiming();
    records_replay(t, nullptr, run_nothing);
  }
  records_reset();
}
BENCHMARK(BM_WalkPastDoneRecords)->Unit(benchmark::kMicrosecond)->Iterations(2000);

struct entry16 {
  int32_t time;
  uint8_t done;
  uint8_t pad[3];
  const char* command;
};

void BM_ReferenceScanEntries(benchmark::State& state) {
  std::vector<entry16> entries(1000000);
  for (size_t i = 0; i < entries.size(); ++i) entries[i].time = static_cast<int32_t>(i);
  for (auto _ : state) {
    int64_t sum = 0;
    for (const entry16& e : entries) sum += e.done ? 0 : e.time;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ReferenceScanEntries)->Unit(benchmark::kMicrosecond);

void BM_FileInOrder(benchmark::State& state) {
  quiet();
  for (auto _ : state) {
    records_reset();
    for (int i = 0; i < 1000000; ++i) record_event(i, "mixer", "cross_fade,12", 1);
    benchmark::DoNotOptimize(records_first());
  }
  records_reset();
}
BENCHMARK(BM_FileInOrder)->Unit(benchmark::kMillisecond)->Iterations(10);

// Two ramps filed in turns, one early and one late in the show: every early
// record lands far from the previous filing point, which a walk from that
// point pays for with the whole late run (quadratic); read beside
// BM_FileInOrder's cost per record.
void BM_FileTwoInterleavedRamps(benchmark::State& state) {
  quiet();
  const int pairs = static_cast<int>(state.range(0));
  for (auto _ : state) {
    records_reset();
    for (int i = 0; i < pairs; ++i) {
      record_event(i * 10, "mixer", "cross_fade,12", 1);
      record_event(pairs * 10 + i * 10, "mixer", "blur,3", 1);
    }
    benchmark::DoNotOptimize(records_first());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 2 * pairs);
  records_reset();
}
BENCHMARK(BM_FileTwoInterleavedRamps)->Arg(1000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

struct plain_record {
  int32_t time;
  std::string command;
  std::string value;
  uint8_t done;
};

void BM_ReferenceVectorPushBack(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<plain_record> list;
    for (int i = 0; i < 1000000; ++i) list.push_back({i, "mixer", "cross_fade,12", 1});
    benchmark::DoNotOptimize(list.data());
  }
}
BENCHMARK(BM_ReferenceVectorPushBack)->Unit(benchmark::kMillisecond)->Iterations(10);

std::string insert_text() {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "+10,mixer,cross_fade," + std::to_string(i % 256) + "\r\n";
  return text;
}

// A 5,000-line preset inserted in the middle of 50,000 records.
void BM_InsertIntoLongList(benchmark::State& state) {
  quiet();
  const std::string text = insert_text();
  for (auto _ : state) {
    state.PauseTiming();
    records_reset();
    for (int i = 0; i < 50000; ++i) record_event(i * 1000, "nop", nullptr, 0);
    state.ResumeTiming();
    int32_t t = 25000000;
    script_text_schedule(text.data(), static_cast<int32_t>(text.size()), &t, "bench");
  }
  records_reset();
}
BENCHMARK(BM_InsertIntoLongList)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_ReferenceSplitLines(benchmark::State& state) {
  const std::string text = insert_text();
  for (auto _ : state) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.emplace_back(text, start, end - start);
      start = end + 1;
    }
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_ReferenceSplitLines)->Unit(benchmark::kMillisecond);

const char* bench_file = "/tmp/vexaline-records-bench.vxs";

void BM_SaveRecords(benchmark::State& state) {
  quiet();
  records_reset();
  for (int i = 0; i < 100000; ++i) record_event(i * 40, "mixer", "cross_fade,128", 1);
  for (auto _ : state) {
    int fd = open(bench_file, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    records_save_fd(fd);
    close(fd);
  }
  records_reset();
  unlink(bench_file);
}
BENCHMARK(BM_SaveRecords)->Unit(benchmark::kMillisecond);

void BM_ReferenceWriteBytes(benchmark::State& state) {
  quiet();
  records_reset();
  for (int i = 0; i < 100000; ++i) record_event(i * 40, "mixer", "cross_fade,128", 1);
  char* text = nullptr;
  int64_t length = records_save_text(&text);
  records_reset();
  for (auto _ : state) {
    int fd = open(bench_file, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    benchmark::DoNotOptimize(write(fd, text, static_cast<size_t>(length)));
    close(fd);
  }
  free(text);
  unlink(bench_file);
}
BENCHMARK(BM_ReferenceWriteBytes)->Unit(benchmark::kMillisecond);

}  // namespace
