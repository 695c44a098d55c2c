// Whether the machine can carry a render size: the renderer's largest texture
// and the memory the show's frames take, against what this process can have.
#pragma once
#include <cstdint>

struct render_size {
  int32_t width, height;
};

// Bytes the show holds for a render size: its frame-sized buffers (the frame
// pool's and the layers', sources' and effects' own) and a fixed part.
int64_t render_size_memory(int32_t width, int32_t height);

// What makes a size fail; RENDER_FIT_OK when it fits.
enum render_fit_reason : uint8_t { RENDER_FIT_OK = 0, RENDER_FIT_TEXTURE = 1, RENDER_FIT_MEMORY = 2 };

// Checks one size: texture_side_max is the renderer's largest texture side
// (0 when it names none), memory_available the bytes this process can still
// have (negative when unknown).
render_fit_reason render_size_check(render_size size, int32_t texture_side_max, int64_t memory_available);

// The render size to use: the requested one when it fits, else the largest
// of the standard sizes (4096x2160, 1920x1080, 1280x720, 1024x768, 800x600,
// 640x480) below it that does; when none does, 640x480 or the request if
// that is smaller.
render_size render_size_fit(render_size requested, int32_t texture_side_max, int64_t memory_available);

// Bytes this process can still have: the machine's available memory
// (/proc/meminfo MemAvailable, else the free pages), less when an address
// space limit leaves less room above what the process maps now. Negative
// when neither can be read.
int64_t memory_available();

// Bytes an address-space limit (RLIMIT_AS) leaves above what the process maps
// now; -1 without a limit. Unlike the machine's free memory this is a wall:
// past it every allocation fails, the graphics driver's own included.
int64_t address_space_room();
