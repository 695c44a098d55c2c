// Whether the kernel has a block's memory marked for huge pages, read from
// the process's own memory map, and whether its pages are in memory.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "core/memory.h"

// False when the kernel has no transparent huge pages at all (nothing to
// check then).
inline bool kernel_has_huge_pages() {
  FILE* f = fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
  if (!f) return false;
  fclose(f);
  return true;
}

// Whether the 2 MB stretch that starts at the first huge-page boundary inside
// the block lies in memory marked for huge pages ("hg" among its flags).
inline bool block_marked_for_huge_pages(const void* block) {
  const uintptr_t at = (reinterpret_cast<uintptr_t>(block) + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
  FILE* f = fopen("/proc/self/smaps", "r");
  if (!f) return false;
  char line[512];
  bool inside = false, marked = false;
  while (fgets(line, sizeof line, f)) {
    unsigned long lo = 0, hi = 0;
    char dash = 0;
    if (sscanf(line, "%lx%c%lx ", &lo, &dash, &hi) == 3 && dash == '-') {
      inside = at >= lo && at + HUGE_PAGE_BYTES <= hi;
    } else if (inside && strncmp(line, "VmFlags:", 8) == 0) {
      marked = strstr(line, " hg") != nullptr;
      break;
    }
  }
  fclose(f);
  return marked;
}

// Whether the kernel can be asked to take a block's pages at once (refused by
// kernels older than 5.14).
inline bool kernel_takes_pages_at_once() {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  void* m = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return false;
  const bool ok = madvise(m, page, MADV_POPULATE_WRITE) == 0;
  munmap(m, page);
  return ok;
}

// Whether every whole page inside the block is in memory.
inline bool block_resident(const void* block, size_t bytes) {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
  if (end <= first) return true;
  std::vector<unsigned char> in((end - first) / page);
  if (mincore(reinterpret_cast<void*>(first), end - first, in.data()) != 0) return false;
  for (unsigned char c : in)
    if (!(c & 1)) return false;
  return true;
}
