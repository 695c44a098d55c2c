// Reads 1,000 entries from a pack: packed records through data_read_file and
// raw entries through data_open_entry.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/data_pack.h"
#include "core/log.h"
#include "core/pack_writer.h"

namespace {

// Builds a pack of small entries in a temporary folder, opens it and times reading the entries
// back by name. entry_name links the two halves: the constructor and the benchmark derive the same
// names from it, and the file ending picks the reading path. A failed set-up step aborts the
// program, so no time is reported for a pack that did not build or open.
constexpr int kEntries = 1000;

std::string entry_name(int i) { return "bench\\entry" + std::to_string(i) + (i % 4 == 0 ? ".jpg" : ".txt"); }

// One pack of 1,000 entries of 2 KiB each in a temporary folder.
struct bench_pack {
  std::string folder;
  bench_pack() {
    char tmpl[] = "/tmp/vexaline-bench-datapack-XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    folder = tmpl;
    std::vector<pack_source_entry> entries;
    for (int i = 0; i < kEntries; i++) {
      std::vector<uint8_t> bytes(2048);
      // Values stay below 61 and repeat every 61 bytes; the index shifts the start, so entry 3
      // begins 3, 10, 17.
      for (size_t k = 0; k < bytes.size(); k++) bytes[k] = static_cast<uint8_t>((k * 7 + i) % 61);
      std::string name = entry_name(i);
      entries.push_back({name, bytes, pack_entry_is_raw(name)});
    }
    std::vector<uint8_t> pack;
    std::string error;
    if (!pack_build(entries, &pack, &error)) abort();
    std::string path = folder + "/vexaline.dat";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(pack.data()),
                                                static_cast<std::streamsize>(pack.size()));
    log_set_stderr(false);
    if (datapack_open(path.c_str()) != 0) abort();
  }
  ~bench_pack() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

void BM_ReadThousandEntries(benchmark::State& state) {
  // Static because the library may call this function several times while it settles the iteration
  // count.
  static bench_pack pack;
  std::vector<std::string> names;
  for (int i = 0; i < kEntries; i++) names.push_back(entry_name(i));
  for (auto _ : state) {
    int64_t total = 0;
    for (const std::string& name : names) {
      // Only .jpg names end in g: 250 descriptor reads against 750 buffer reads, a split that must
      // agree with pack_entry_is_raw.
      if (name.back() == 'g') {
        int fd = data_open_entry(name.c_str());
        uint8_t buf[2048];
        total += read(fd, buf, sizeof buf);
        close(fd);
      } else {
        uint8_t* buf = nullptr;
        total += data_read_file(name.c_str(), &buf, 0);
        free(buf);
      }
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ReadThousandEntries)->Unit(benchmark::kMillisecond);

}  // namespace
