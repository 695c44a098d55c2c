#include "core/memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/log.h"

std::atomic<int64_t> alloc_total{0};
std::atomic<uint8_t> error_flag{0};

namespace {

// Marks the pages a block lies on for huge pages. The kernel backs each
// 2 MB-aligned stretch of them with one huge page when it is first touched
// (three of a 1080p frame's four), and leaves the block as it is where it
// has none. The block is not moved to a 2 MB boundary: that would hold up to
// 2 MB more address space per block, which the heap's figures and an
// address-space limit would count. The part pages at the ends may be shared
// with neighbouring blocks; the mark changes none of their bytes.
void huge_pages_advise(void* p, size_t bytes) {
  static const uintptr_t page = [] {
    const long n = sysconf(_SC_PAGESIZE);
    return n > 0 ? static_cast<uintptr_t>(n) : uintptr_t(4096);
  }();
  const uintptr_t start = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes + page - 1) & ~(page - 1);
  madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);  // refused: ordinary pages
}

}  // namespace

void* zeroed_block(size_t bytes) {
  void* p = calloc(1, bytes > 0 ? bytes : 1);
  if (p && bytes >= HUGE_PAGE_BYTES) huge_pages_advise(p, bytes);
  return p;
}

int alloc_zeroed(void** out, int32_t size) {
  void* p = nullptr;
  if (size >= 0) p = zeroed_block(static_cast<size_t>(size));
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
