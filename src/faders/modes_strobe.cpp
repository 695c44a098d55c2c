// The strobe and flash mix modes: each frame shows A or B whole. A frame
// that shows B copies it into the frame that holds the mix result.
#include <cstring>

#include "core/crand.h"
#include "core/frames.h"
#include "faders/mode_handlers.h"

namespace {

// Flash phase per mix index, kept across frames.
uint8_t flash_phase[3];

void show_b() {
  uint32_t* b = mix_input_b();
  uint32_t* target = mix_target ? *mix_target : nullptr;
  if (b && target && b != target) memcpy(target, b, static_cast<size_t>(frame_width) * frame_height * 4);
}

}  // namespace

void mode_strobo(uint8_t message, mix_ctx* ctx) {
  if (message == MIX_DEFAULT) ctx->param[0] = 0;
  if (message != MIX_RENDER || mix_ends(ctx->value)) return;
  if (ctx->value < crand() % 256)
    mix_input_a();
  else
    show_b();
}

void mode_flash(uint8_t message, mix_ctx* ctx) {
  if (message == MIX_DEFAULT) ctx->param[0] = 0;
  if (message != MIX_RENDER) return;
  uint8_t& phase = flash_phase[ctx->mix_index > 2 ? 2 : ctx->mix_index];
  if (ctx->value >= 255) {
    mix_input_b();
    phase = 1;
    return;
  }
  if (ctx->value <= 0) {
    mix_input_a();
    phase = 0;
    return;
  }
  if (phase == 0)
    mix_input_a();
  else
    show_b();
  phase ^= 1;
}
