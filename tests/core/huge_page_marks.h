// Whether the kernel has a block's memory marked for huge pages, read from
// the process's own memory map.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>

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
