// Render sizes against what the machine can carry: the renderer's largest
// texture and the memory this process can have.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/render_fit.h"

namespace {

constexpr int64_t MB = int64_t(1) << 20;
constexpr int64_t GB = int64_t(1) << 30;

TEST(RenderFit, SizesTheMachineCannotCarryFallBackToTheLargestThatFits) {
  const struct {
    int32_t w, h;
    int32_t side;     // the stand-in renderer's largest texture, 0 none named
    int64_t memory;   // the stand-in's available bytes, -1 unknown
    render_fit_reason why;
    int32_t got_w, got_h;
  } cases[] = {
      // 7680x4320 takes about 15 GB: on a machine with 8 GB the largest
      // standard size below it that fits.
      {7680, 4320, 16384, 8 * GB, RENDER_FIT_MEMORY, 4096, 2160},
      {7680, 4320, 16384, 3 * GB, RENDER_FIT_MEMORY, 1920, 1080},
      {7680, 4320, 4096, -1, RENDER_FIT_TEXTURE, 4096, 2160},
      {8192, 8192, 16384, 2 * GB, RENDER_FIT_MEMORY, 1920, 1080},
      {8192, 8192, 8192, 64 * GB, RENDER_FIT_OK, 8192, 8192},
      // Beyond the stand-in renderer's largest texture, in either direction.
      {3000, 2000, 2048, 64 * GB, RENDER_FIT_TEXTURE, 1920, 1080},
      {1024, 4096, 2048, 64 * GB, RENDER_FIT_TEXTURE, 1920, 1080},
      // A frame pool beyond the stand-in's memory.
      {1920, 1080, 16384, 1536 * MB, RENDER_FIT_MEMORY, 1280, 720},
      // Both limits at once: the texture allows 4096x2160, the memory not.
      {7680, 4320, 4096, 2 * GB, RENDER_FIT_TEXTURE, 1920, 1080},
      // Nothing fits: 640x480, or a smaller request as it is.
      {1920, 1080, 0, 100 * MB, RENDER_FIT_MEMORY, 640, 480},
      {320, 240, 0, 100 * MB, RENDER_FIT_MEMORY, 320, 240},
      // Normal sizes pass unchanged, limits met exactly included.
      {1920, 1080, 16384, 16 * GB, RENDER_FIT_OK, 1920, 1080},
      {640, 480, 0, -1, RENDER_FIT_OK, 640, 480},
      {1280, 720, 2048, 2 * GB, RENDER_FIT_OK, 1280, 720},
      {4096, 2160, 4096, render_size_memory(4096, 2160), RENDER_FIT_OK, 4096, 2160},
      {1000, 700, 1000, -1, RENDER_FIT_OK, 1000, 700},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " side " + std::to_string(c.side) + " memory " +
                 std::to_string(c.memory / MB) + " MB");
    EXPECT_EQ(render_size_check({c.w, c.h}, c.side, c.memory), c.why);
    const render_size got = render_size_fit({c.w, c.h}, c.side, c.memory);
    EXPECT_EQ(got.width, c.got_w);
    EXPECT_EQ(got.height, c.got_h);
    // Whatever comes back fits, unless nothing did.
    if (c.got_w * c.got_h > 640 * 480 || c.why == RENDER_FIT_OK) {
      EXPECT_EQ(render_size_check(got, c.side, c.memory), RENDER_FIT_OK);
    }
  }
}

// The memory counted is what the show was measured to take above the check
// (the default show at its highest over a run, in address space) plus a
// margin of at most a tenth or 128 MB: less would offer sizes the show then
// cannot start at, more would refuse limits under which it runs.
TEST(RenderFit, TheMemoryCountedIsWhatTheShowWasMeasuredToTake) {
  const struct {
    int32_t w, h;
    int64_t measured_mb;
  } runs[] = {{640, 480, 986}, {1280, 720, 1256}, {1920, 1080, 1708}, {4096, 2160, 4501}};
  for (const auto& r : runs) {
    SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
    const int64_t counted = render_size_memory(r.w, r.h);
    EXPECT_GE(counted, r.measured_mb * MB);
    EXPECT_LE(counted, (r.measured_mb + std::max<int64_t>(r.measured_mb / 10, 128)) * MB);
  }
  // A limit of 2000 MB, less the 41 MB the program maps at the check,
  // carries the default show at 1920x1080.
  EXPECT_LE(render_size_memory(1920, 1080), (2000 - 41) * MB);
}

// Under an address-space limit the room left above what the process maps
// is what counts, however much the machine has free.
TEST(RenderFit, AnAddressSpaceLimitBoundsTheMemoryAvailable) {
  const int64_t free_now = memory_available();
  EXPECT_GT(free_now, 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child maps what the parent does; the limit sits 300 MB above.
    long long mapped_kb = -1;
    if (FILE* f = fopen("/proc/self/status", "r")) {
      char line[256];
      while (fgets(line, sizeof line, f))
        if (strncmp(line, "VmSize:", 7) == 0) sscanf(line + 7, "%lld", &mapped_kb);
      fclose(f);
    }
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = static_cast<rlim_t>(mapped_kb * 1024 + 300 * MB);
    long long room = -2;
    if (mapped_kb > 0 && setrlimit(RLIMIT_AS, &limit) == 0) room = memory_available();
    if (write(fds[1], &room, sizeof room) != sizeof room) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  long long room = -3;
  ASSERT_EQ(read(fds[0], &room, sizeof room), static_cast<ssize_t>(sizeof room));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_NE(room, -2) << "no limit could be set";
  EXPECT_GT(room, 250 * MB);
  EXPECT_LE(room, 300 * MB);
}

}  // namespace
