// TEMPORARY FORM of the mixer's state, kept until the mixer is built: two
// fader values without generators, the recorded-variable table with the two
// faders, and key commands that do nothing.
#include "mixer/mixer_state.h"

#include <utility>

int32_t control_target = 0;
int32_t cross_fade = 0;
int32_t cross_fade2 = 0;

namespace {
int32_t saved_fades[3];
int32_t cross_fade3 = 0;
}

mixer_var mixer_var_table[] = {
    {"cross_fade", &cross_fade, 0, 0, 255},
    {"cross_fade2", &cross_fade2, 0, 0, 255},
    {nullptr, nullptr, 0, 0, 0},
};

void faders_step() {
  saved_fades[0] = cross_fade;
  saved_fades[1] = cross_fade2;
  saved_fades[2] = cross_fade3;
}

void fader_values_swap() {
  std::swap(cross_fade, saved_fades[0]);
  std::swap(cross_fade2, saved_fades[1]);
  std::swap(cross_fade3, saved_fades[2]);
}

void key_command() {}
void fader_param_edit(int) {}
void mixer_init() {}
void mixer_reset() {
  cross_fade = 0;
  cross_fade2 = 0;
  cross_fade3 = 0;
}
