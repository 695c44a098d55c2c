#include "core/memory.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/log.h"

std::atomic<int64_t> alloc_total{0};
std::atomic<uint8_t> error_flag{0};

int alloc_zeroed(void** out, int32_t size) {
  void* p = nullptr;
  if (size >= 0) p = calloc(1, size > 0 ? static_cast<size_t>(size) : 1);
  if (!p) {
    *out = nullptr;
    error_flag = 1;
    log_line("ALLOC_MEM ERROR [size:%d]", size);
    return 0;
  }
  *out = p;
  alloc_total.fetch_add(size, std::memory_order_relaxed);
  return 1;
}

void memory_arenas_limit() { mallopt(M_ARENA_MAX, 4); }

int64_t memory_held() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<int64_t>(m.uordblks + m.hblkhd);
}

bool memory_headroom(size_t bytes) {
  void* p = malloc(bytes);
  if (!p) {
    log_line("ALLOC_MEM ERROR [headroom:%zu MB]", bytes >> 20);
    return false;
  }
  free(p);
  return true;
}

void swap_buffer_ptrs(uint32_t** a, uint32_t** b) {
  uint32_t* t = *a;
  *a = *b;
  *b = t;
}

void timestamp_text(char* out) {
  time_t now = time(nullptr);
  struct tm lt;
  localtime_r(&now, &lt);
  if (strftime(out, 14, "%d%m%y-%H%M%S", &lt) == 0) out[0] = 0;
}
