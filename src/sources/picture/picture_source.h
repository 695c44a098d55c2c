// Small pieces every picture source's dispatch shares: the slot's parameter
// copy, the key event it answers, the release of its slot's reads of other
// slots' outputs, and safe float-to-integer truncation for values that
// parameter lines may push far out of range.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/input_record.h"
#include "core/source_host.h"
#include "core/mixer_state.h"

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
inline void source_release_inputs(const source_ctx* ctx) {
  if (ctx->slot < 4) memset(mixer_state.slot_input_use[ctx->slot], 0, sizeof mixer_state.slot_input_use[ctx->slot]);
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

// One picture source as a row of handlers; picture_source_dispatch answers
// every source command through it. Handlers that work on the slot's copy are
// called only when the host passed one; a null handler leaves its command
// without an answer. Every command ends by reporting the static block.
struct picture_source_ops {
  void* static_block;
  int32_t block_size;
  void (*startup)(source_ctx* ctx);
  void (*defaults)(source_ctx* ctx);  // on the static block
  void (*tick)(void* slot, uint8_t elapsed);
  void (*input)(void* slot, uint8_t key);  // the key of source_key_of, never 0
  void (*render)(void* slot, source_ctx* ctx);
  void (*save)(const void* slot, void (*writer)(const char*));
  void (*load)(void* slot, const char* line);
  void (*panel)(source_ctx* ctx);
  void (*overlay)(source_ctx* ctx);
  void (*piclist)(source_ctx* ctx);
  void (*picadd)(source_ctx* ctx);
};

void picture_source_dispatch(const picture_source_ops& ops, uint8_t command, source_ctx* ctx);
