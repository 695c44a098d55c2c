// TEMPORARY: "cross" alone, until the faders' mix-modes table lands.
#include "mixer/mix_modes_temp.h"

#include "draw/frame_blends.h"
#include "mixer/mix_chain.h"

namespace mixmodes_temp {

namespace {
void mode_cross(uint8_t message, mix_ctx* ctx) {
  if (message != 0) return;
  if (ctx->value <= 0) {
    mix_input_a();
    return;
  }
  if (ctx->value >= 255) {
    mix_input_b();
    return;
  }
  uint32_t* a = mix_input_a();
  uint32_t* b = mix_input_b();
  mmx_lerp(a, b, ctx->value, -1);
}
}  // namespace

mix_mode_row mix_modes_table[] = {
    {mode_cross, "cross", 'C'},
    {nullptr, nullptr, 0},
};

}  // namespace mixmodes_temp
