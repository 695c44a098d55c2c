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

// The block's whole pages handed back to the kernel, which gives them again
// zeroed when they are first touched, and marked for huge pages. The block may
// be reused heap memory: dropping its pages zeroes it without writing it.
// False when the kernel refused (the caller then zeroes the block itself).
bool pages_fresh_and_huge(void* p, size_t whole_pages_bytes) {
  // Refused where the kernel has no huge pages: the block stays ordinary.
  madvise(p, whole_pages_bytes, MADV_HUGEPAGE);
  return madvise(p, whole_pages_bytes, MADV_DONTNEED) == 0;
}

}  // namespace

void* zeroed_block(size_t bytes) {
  if (bytes < HUGE_PAGE_BYTES) return calloc(1, bytes > 0 ? bytes : 1);
  void* p = nullptr;
  if (posix_memalign(&p, HUGE_PAGE_BYTES, bytes) != 0) return calloc(1, bytes);
  static const size_t page = [] {
    const long n = sysconf(_SC_PAGESIZE);
    return n > 0 ? static_cast<size_t>(n) : size_t(4096);
  }();
  // Only whole pages inside the block are dropped; the last part page is
  // shared with whatever the heap keeps after the block, so it is cleared.
  const size_t whole = bytes / page * page;
  if (!pages_fresh_and_huge(p, whole)) memset(p, 0, whole);
  memset(static_cast<char*>(p) + whole, 0, bytes - whole);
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
