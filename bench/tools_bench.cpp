// The tools' speed beside a yardstick of the same run: a 64 MiB deflated zip
// entry extracted to memory next to zlib's own uncompress of the same data,
// and the file browser's listing of a 10,000-name folder.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/tools/zip_test_writer.h"
#include "core/log.h"
#include "tools/browser/browser.h"
#include "tools/zip/zip_items.h"

namespace {

constexpr size_t ENTRY_BYTES = size_t(64) << 20;

// Compressible but not trivial: runs of text with a drifting byte pattern.
const std::string& entry_data() {
  static const std::string data = [] {
    std::string s(ENTRY_BYTES, '\0');
    uint32_t x = 1;
    for (size_t i = 0; i < s.size(); i++) {
      if ((i & 63) == 0) x = x * 214013u + 2531011u;
      s[i] = char("vexaline mixes layers "[(i + (x >> 16)) % 22] + ((x >> 20) & 3));
    }
    return s;
  }();
  return data;
}

struct zip_fixture {
  int fd = -1;
  zip_fixture() {
    zip_test_writer w;
    w.entries.push_back({"big.bin", entry_data(), 8});
    std::string bytes = w.build();
    fd = memfd_create("tools_bench_zip", MFD_CLOEXEC);
    if (fd >= 0 && write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) fd = -1;
  }
};

void BM_ZipEntryToMemory(benchmark::State& state) {
  static zip_fixture z;
  std::vector<uint8_t> out(ENTRY_BYTES);
  for (auto _ : state) {
    lseek(z.fd, 0, SEEK_SET);
    zip_handle* h = zip_open_handle(z.fd, nullptr);
    uint32_t r = h ? unzip(h->reader, 0, out.data(), uint32_t(out.size()), unzip_to_memory) : zres_open_failed;
    zip_close_handle(h);
    if (r != zres_ok) state.SkipWithError("extraction failed");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ENTRY_BYTES));
}
BENCHMARK(BM_ZipEntryToMemory)->Unit(benchmark::kMillisecond);

// The yardstick: zlib's uncompress of the same data (zlib wrapper around the
// same deflate stream), from memory to memory.
void BM_ZlibUncompressReference(benchmark::State& state) {
  static const std::vector<uint8_t> packed = [] {
    const std::string& d = entry_data();
    uLongf n = compressBound(uLong(d.size()));
    std::vector<uint8_t> p(n);
    compress2(p.data(), &n, reinterpret_cast<const Bytef*>(d.data()), uLong(d.size()), 6);
    p.resize(n);
    return p;
  }();
  std::vector<uint8_t> out(ENTRY_BYTES);
  for (auto _ : state) {
    uLongf n = uLongf(out.size());
    if (uncompress(out.data(), &n, packed.data(), uLong(packed.size())) != Z_OK) state.SkipWithError("zlib");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ENTRY_BYTES));
}
BENCHMARK(BM_ZlibUncompressReference)->Unit(benchmark::kMillisecond);

// The browser's list of a folder of 10,000 files (made once in /tmp): one
// directory pass, the drive label, every name copied.
void BM_BrowserListTenThousandNames(benchmark::State& state) {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/vexaline-bench-list-XXXXXX";
    std::string dir = mkdtemp(tmpl) ? tmpl : "/tmp";
    for (int i = 0; i < 10000; i++) {
      char name[64];
      snprintf(name, sizeof name, "%s/picture_%05d.png", dir.c_str(), i);
      if (FILE* f = fopen(name, "wb")) fclose(f);
    }
    return dir;
  }();
  log_set_stderr(false);
  std::string path = "C:" + folder + "/";
  for (char& c : path)
    if (c == '/') c = '\\';
  snprintf(browser_static.path, sizeof browser_static.path, "%s", path.c_str());
  for (auto _ : state) {
    browser_list_free();
    browser_list_build();
    if (browser_list.count < 10000) state.SkipWithError("short list");
  }
  browser_list_free();
}
BENCHMARK(BM_BrowserListTenThousandNames)->Unit(benchmark::kMillisecond);

}  // namespace
