#include "core/render_fit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// The show's address space above what the program maps when the size is
// checked, measured on the default show (8 cores, the software graphics
// driver) at its highest over a run: 986 MB at 640x480, 1256 MB at 1280x720,
// 1708 MB at 1920x1080, 4501 MB at 4096x2160. It grows by about 108 frames a
// frame's bytes; counting the frame pool's 27 alone would pass sizes whose
// other frames then cannot be had. The estimate is measured plus a margin:
// 112 frames (4 % more) and a fixed part some 100 MB above the measured one,
// which also holds a few more cores' driver threads and their stacks.
constexpr int64_t SHOW_FRAMES = 112;
// What does not grow with the size and is mapped before the engine's first
// window: the driver's start, fonts, pictures and tables, the threads' stacks
// and heaps.
constexpr int64_t SHOW_FIXED_BYTES = int64_t(832) << 20;

const render_size STANDARD_SIZES[] = {{4096, 2160}, {1920, 1080}, {1280, 720}, {1024, 768}, {800, 600}, {640, 480}};

// A "Name:   123 kB" line of a /proc file, in bytes; -1 when missing.
int64_t proc_kb_field(const char* path, const char* name) {
  FILE* f = fopen(path, "r");
  if (!f) return -1;
  char line[256];
  int64_t bytes = -1;
  const size_t n = strlen(name);
  while (fgets(line, sizeof line, f)) {
    long long kb = 0;
    if (strncmp(line, name, n) == 0 && line[n] == ':' && sscanf(line + n + 1, "%lld", &kb) == 1 && kb >= 0) {
      bytes = static_cast<int64_t>(kb) * 1024;
      break;
    }
  }
  fclose(f);
  return bytes;
}

}  // namespace

int64_t render_size_memory(int32_t width, int32_t height) {
  const int64_t fixed = SHOW_FIXED_BYTES + static_cast<int64_t>(GRAPHICS_DRIVER_ROOM);
  if (width <= 0 || height <= 0) return fixed;
  // One spare row per frame, as the frames are made.
  const int64_t frame = static_cast<int64_t>(width) * (static_cast<int64_t>(height) + 1) * 4;
  return fixed + SHOW_FRAMES * frame;
}

render_fit_reason render_size_check(render_size size, int32_t texture_side_max, int64_t memory_available) {
  if (texture_side_max > 0 && (size.width > texture_side_max || size.height > texture_side_max)) return RENDER_FIT_TEXTURE;
  if (memory_available >= 0 && render_size_memory(size.width, size.height) > memory_available) return RENDER_FIT_MEMORY;
  return RENDER_FIT_OK;
}

render_size render_size_fit(render_size requested, int32_t texture_side_max, int64_t memory_available) {
  if (render_size_check(requested, texture_side_max, memory_available) == RENDER_FIT_OK) return requested;
  const int64_t pixels = static_cast<int64_t>(requested.width) * requested.height;
  for (const render_size& s : STANDARD_SIZES) {
    if (static_cast<int64_t>(s.width) * s.height >= pixels) continue;
    if (render_size_check(s, texture_side_max, memory_available) == RENDER_FIT_OK) return s;
  }
  // Nothing fits: the smaller of the request and the smallest standard size,
  // whose start-up then fails in its own way if it must.
  const render_size smallest = STANDARD_SIZES[sizeof STANDARD_SIZES / sizeof STANDARD_SIZES[0] - 1];
  return pixels <= static_cast<int64_t>(smallest.width) * smallest.height ? requested : smallest;
}

int64_t address_space_room() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  const int64_t mapped = proc_kb_field("/proc/self/status", "VmSize");
  const int64_t cap = static_cast<int64_t>(limit.rlim_cur);
  const int64_t room = mapped >= 0 ? cap - mapped : cap;
  return room < 0 ? 0 : room;
}

int64_t memory_available() {
  int64_t avail = proc_kb_field("/proc/meminfo", "MemAvailable");
  if (avail < 0) {
    const long pages = sysconf(_SC_AVPHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0) avail = static_cast<int64_t>(pages) * page;
  }
  const int64_t room = address_space_room();
  if (room >= 0 && (avail < 0 || room < avail)) avail = room;
  return avail;
}
