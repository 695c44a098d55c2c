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

// Puts the pages a block lies on in huge pages and, when `take`, takes them
// now. The kernel backs each 2 MB-aligned stretch with one huge page (three
// of a 1080p frame's four). The block is not moved to a 2 MB boundary: that
// would hold up to 2 MB more address space per block, which the heap's
// figures and an address-space limit would count. The part pages at the ends
// may be shared with neighbouring blocks; neither call changes any of their
// bytes. Either call may be refused (no huge pages, an older kernel): the
// block then stays ordinary memory, taken when first drawn into.
void huge_pages_mark(void* p, size_t bytes, bool take) {
  static const uintptr_t page = [] {
    const long n = sysconf(_SC_PAGESIZE);
    return n > 0 ? static_cast<uintptr_t>(n) : uintptr_t(4096);
  }();
  void* const start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) & ~(page - 1));
  const size_t span = ((reinterpret_cast<uintptr_t>(p) + bytes + page - 1) & ~(page - 1)) -
                      reinterpret_cast<uintptr_t>(start);
  madvise(start, span, MADV_HUGEPAGE);
  if (take) madvise(start, span, MADV_POPULATE_WRITE);
}

int counted(void** out, void* p, int32_t size, bool flag = true) {
  if (!p) {
    *out = nullptr;
    if (flag) error_flag = 1;
    log_line("ALLOC_MEM ERROR [size:%d]", size);
    return 0;
  }
  *out = p;
  alloc_total.fetch_add(size, std::memory_order_relaxed);
  return 1;
}

}  // namespace

void* frame_block(size_t bytes) {
  void* p = calloc(1, bytes > 0 ? bytes : 1);
  if (p && bytes >= HUGE_PAGE_BYTES) huge_pages_mark(p, bytes, true);
  return p;
}

void* frame_block_reserved(size_t bytes) {
  void* p = calloc(1, bytes > 0 ? bytes : 1);
  if (p && bytes >= HUGE_PAGE_BYTES) huge_pages_mark(p, bytes, false);
  return p;
}

int alloc_zeroed(void** out, int32_t size) {
  return counted(out, size >= 0 ? calloc(1, size > 0 ? static_cast<size_t>(size) : 1) : nullptr, size);
}

int alloc_zeroed_quiet(void** out, int32_t size) {
  return counted(out, size >= 0 ? calloc(1, size > 0 ? static_cast<size_t>(size) : 1) : nullptr, size, false);
}

int alloc_frame_zeroed(void** out, int32_t size) {
  return counted(out, size >= 0 ? frame_block(static_cast<size_t>(size)) : nullptr, size);
}

int alloc_frame_reserved(void** out, int32_t size) {
  return counted(out, size >= 0 ? frame_block_reserved(static_cast<size_t>(size)) : nullptr, size);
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
