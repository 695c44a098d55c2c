// Small pieces every picture source's handlers share: the slot's parameter
// copy, the key event it answers, the release of its slot's reads of other
// slots' outputs, and safe float-to-integer truncation for values that
// parameter lines may push far out of range.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/frames.h"
#include "core/input_record.h"
#include "core/source_host.h"
#include "core/mixer_state.h"
#include "faders/layer_buffers.h"

// The slot's parameter copy when the host passed one of at least the block's size.
template <typename T>
inline T* slot_params_of(source_ctx* ctx) {
  return static_cast<T*>(ctx->slot_buffer);
}

// The upper-case key of a key-down event while no Ctrl key is held, else 0.
inline uint8_t source_key_of(const source_ctx* ctx) {
  const input_record* in = ctx->input;
  if (!in || in->kind != INPUT_KEY_DOWN || in->ctrl) return 0;
  return in->key;
}

// cmd_release: the slot no longer reads other slots' outputs.
inline void source_release_inputs(source_ctx* ctx) {
  if (ctx->slot < 4) memset(mixer_state.slot_input_use[ctx->slot], 0, sizeof mixer_state.slot_input_use[ctx->slot]);
}

// A source that draws only where its picture lies, keeping the rest of its
// frame, calls this when it is put on a slot: the slot's layer, its last
// output and its kept frames start black instead of holding a frozen patch of
// the slot's previous source. Runs on the engine thread between renders.
inline void source_slot_frames_clear(int slot) {
  const size_t bytes = static_cast<size_t>(frame_width) * frame_height * 4;
  if (slot < 0 || slot >= SLOT_COUNT || frame_width <= 0 || frame_height <= 0) return;
  uint32_t* frames[4] = {slot < 4 ? layer_buffers[slot] : nullptr, slot < 4 ? layer_buffers[slot + 4] : nullptr,
                         slot_keep_frame(slot), slot_spare_frame[slot]};
  for (uint32_t* f : frames)
    if (f) memset(f, 0, bytes);
}

// Truncation toward zero, held inside the 32-bit range (NaN gives 0).
inline int32_t trunc_i32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// a remainder b with the sign of the dividend; 0 for b == 0 and for the one
// quotient that does not fit.
inline int32_t rem_i32(int32_t a, int32_t b) {
  if (b == 0 || (b == -1)) return 0;
  return a % b;
}

inline int32_t clamp_i32(int64_t v, int32_t lo, int32_t hi) {
  return v < lo ? lo : v > hi ? hi : static_cast<int32_t>(v);
}

// Copies count pixels between frames when both are there.
inline void frame_copy_pixels(uint32_t* dst, const uint32_t* src, int64_t count) {
  if (dst && src && dst != src && count > 0) memcpy(dst, src, static_cast<size_t>(count) * 4);
}

// Every picture source's handlers work on the slot's copy, draw only into a
// frame that is there, and save and load only with a writer and a line.
constexpr uint8_t PICTURE_SOURCE_NEEDS = MODULE_NEEDS_SLOT | MODULE_NEEDS_FRAME | MODULE_NEEDS_LINE;
