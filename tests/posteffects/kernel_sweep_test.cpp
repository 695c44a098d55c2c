// Every kernel at odd, huge and tiny sizes with its arguments at their
// bounds (guard words after every frame stay intact), and golden checksums
// of its output at the two standard sizes.
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "core/crand.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernel_runners.h"

namespace {

class KernelSweep : public KernelTest {
 protected:
  // Runs every row on a seeded noise frame; returns each row's output hash.
  std::map<std::string, uint64_t> run_all(int w, int h) {
    set_size(w, h);
    std::map<std::string, uint64_t> out;
    csrand(1);  // the vectorize pool is drawn from this thread's sequence
    kernel_world world;
    auto& frame = make_frame();
    for (const auto& row : kernel_rows()) {
      const auto t0 = std::chrono::steady_clock::now();
      frame.fill_random(77);
      for (auto* s : spare_) s->fill(0x11223344u);
      std::fill(world.history.begin(), world.history.end(), 0x20406080u);
      csrand(5);
      uint32_t* f = frame.data();
      row.run(&f, 1, world.in);
      guarded_frame* result = owner(f);
      EXPECT_NE(result, nullptr) << row.name;
      if (result) out[row.name] = result->hash();
      if (std::string(row.name) == "block_shuffle") out[row.name] = bytes_hash(world.aux.data(), size_t(w) * h * 4);
      expect_guards();
      slot_spare_frame[1] = spare_[1]->data();
      if (getenv("VEXALINE_PRINT_TIMES"))
        printf("%s %dx%d %.1f ms\n", row.name, w, h,
               std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return out;
  }
};

TEST_F(KernelSweep, EveryKernelStaysInsideItsFramesAtEverySize) {
  for (auto [w, h] : {std::pair{8, 6}, {1005, 603}, {4096, 2160}, {1, 1}, {3, 2}}) {
    run_all(w, h);
  }
}

struct golden {
  const char* name;
  uint64_t at_640, at_1920;
};

// Checksums of every kernel's output on the same seeded frame.
const golden GOLDEN[] = {
#include "posteffects/kernel_golden.inc"
};

TEST_F(KernelSweep, GoldenChecksumsAtTheStandardSizes) {
  const auto small = run_all(640, 480);
  const auto large = run_all(1920, 1080);
  if (getenv("VEXALINE_PRINT_GOLDEN")) {
    for (const auto& [name, hash] : small)
      printf("    {\"%s\", 0x%016llxull, 0x%016llxull},\n", name.c_str(), (unsigned long long)hash,
             (unsigned long long)large.at(name));
  }
  ASSERT_EQ(std::size(GOLDEN), kernel_rows().size());
  for (const auto& g : GOLDEN) {
    EXPECT_EQ(small.at(g.name), g.at_640) << g.name << " at 640x480";
    EXPECT_EQ(large.at(g.name), g.at_1920) << g.name << " at 1920x1080";
  }
}

}  // namespace
