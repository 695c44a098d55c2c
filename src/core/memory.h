// Zeroing allocator with a running total, the shared error flag, pointer swap
// and the date-time text used in output file names.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstddef>

// Bytes handed out by alloc_zeroed and the data reads (a report figure). Render
// workers allocate too (a slot's first frame), so the count is atomic.
extern std::atomic<int64_t> alloc_total;
// Shared error byte: set by a failed allocation; data reads leave it clear.
extern std::atomic<uint8_t> error_flag;

// Allocates a zeroed block; 1 on success. On failure *out is null, error_flag
// is set and "ALLOC_MEM ERROR [size:%d]" is logged. Release with free().
int alloc_zeroed(void** out, int32_t size);
// alloc_zeroed for a read on another thread than the engine's: a failure
// fails that read alone and leaves error_flag to the engine.
int alloc_zeroed_quiet(void** out, int32_t size);
// alloc_zeroed for the frames every stage draws into and the pictures the
// sources read. A block of a huge page or more is put in huge pages, taken at
// once: drawing that lands anywhere in a frame then misses the address cache
// once per 2 MB instead of once per 4 KB, and no frame's first drawing
// mid-show waits for the kernel to find and clear its memory. Where the
// kernel has no huge pages it is ordinary memory. Release with free().
int alloc_frame_zeroed(void** out, int32_t size);
// The zeroed block of alloc_frame_zeroed (at least one byte): null when memory
// ran out, with nothing logged, and nothing counted.
void* frame_block(size_t bytes);
// alloc_frame_zeroed for the frames a show may never draw (the pool's stores
// and spares, the layers of slots it leaves empty): put in huge pages, but
// their memory is taken only where they are first drawn, a few tenths of a
// millisecond once per frame. Taken at start-up, the frames no slot, effect
// or store of the show draws held some 200 MB of a 1080p show's memory and
// their clearing was a good part of its start-up. Release with free().
int alloc_frame_reserved(void** out, int32_t size);
void* frame_block_reserved(size_t bytes);
constexpr size_t HUGE_PAGE_BYTES = size_t(2) << 20;
// True when a block of the size could be had now (it is given back at once):
// room left for what a library allocates without telling us when it fails.
bool memory_headroom(size_t bytes);

// Typed convenience wrappers: alloc_zeroed and alloc_frame_zeroed into any
// pointer.
template <typename T>
inline int alloc_zeroed(T** out, int32_t size) {
  void* p = nullptr;
  int r = alloc_zeroed(&p, size);
  *out = static_cast<T*>(p);
  return r;
}
template <typename T>
inline int alloc_frame_zeroed(T** out, int32_t size) {
  void* p = nullptr;
  int r = alloc_frame_zeroed(&p, size);
  *out = static_cast<T*>(p);
  return r;
}
template <typename T>
inline int alloc_frame_reserved(T** out, int32_t size) {
  void* p = nullptr;
  int r = alloc_frame_reserved(&p, size);
  *out = static_cast<T*>(p);
  return r;
}

// Bytes the heap holds now: blocks handed out and not yet freed, whoever
// allocated them. The figure the memory reports give.
int64_t memory_held();

// Exchanges two frame pointers.
void swap_buffer_ptrs(uint32_t** a, uint32_t** b);

// Writes "DDMMYY-HHMMSS" (local time) into out; out holds at least 14 bytes.
void timestamp_text(char* out);

// Keeps the allocator to a few arenas. Each thread's own arena reserves tens
// of megabytes of address space; the graphics driver's many threads would
// otherwise take what a memory limit leaves, and the driver does not survive
// a failed allocation. Called once, first thing at start-up.
void memory_arenas_limit();
