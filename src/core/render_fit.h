// Whether the machine can carry a render size: the renderer's largest texture
// and the memory the show's frames take, against what this process can have.
#pragma once
#include <cstddef>
#include <cstdint>

struct render_size {
  int32_t width, height;
};

// Bytes the show holds for a render size: its frame-sized buffers (the frame
// pool's and the layers', sources' and effects' own), a fixed part and
// GRAPHICS_DRIVER_ROOM. The same figure decides the size offered and the
// check before the show starts, so a size offered is one the show runs at.
int64_t render_size_memory(int32_t width, int32_t height);

// The part of render_size_memory kept free for the graphics driver's later
// steps (the engine's windows, their renderers and textures, the displays),
// which it takes from the same address space and does not survive failing:
// the engine looks for this much before each window. Those steps took up to
// 125 MB at 4096x2160 and 75 MB at 1920x1080. Being part of the estimate, it
// is there whenever the size was found to fit, unless the show took more
// than measured before them.
constexpr size_t GRAPHICS_DRIVER_ROOM = size_t(128) << 20;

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
