// Small pieces every generated source shares: the slot's copy of a block,
// the engine-clock oscillator, the key and knob readers, and the panel
// header record.
#pragma once
#include <cmath>
#include <cstdint>

#include "core/input_record.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "gui/gui_items.h"
#include "gui/panel_parts.h"
#include "gui/source_panel.h"

namespace generated {

// 2 pi as the oscillators have always written it; kept as written so that
// recorded pictures stay the same.
constexpr double TWO_PI = 6.283185306;
constexpr double PI = 3.141592653;

// The slot's copy of the block; the module's own block when the host gives
// none (a command outside a slot).
template <typename T>
T* slot_block(source_ctx* ctx, T* own) {
  return ctx->slot_buffer ? static_cast<T*>(ctx->slot_buffer) : own;
}

// A period below 1 counts as 1, so a loaded 0 never divides by zero.
inline int32_t period_at_least_1(int32_t period) { return period < 1 ? 1 : period; }

// sin(2 pi (t mod period) / period): the remainder on integers (it keeps the
// sign of t), the rest in double precision.
inline double osc(int32_t t, int32_t period) {
  period = period_at_least_1(period);
  return std::sin(TWO_PI * static_cast<double>(t % period) / static_cast<double>(period));
}

// The frame a render draws into.
inline uint32_t* render_target(source_ctx* ctx) { return ctx->frame ? *ctx->frame : nullptr; }

// A key press without a Ctrl key held: its code, else 0.
inline uint8_t pressed_key(const source_ctx* ctx) {
  const input_record* in = ctx->input;
  if (!in || in->kind != INPUT_KEY_DOWN || in->ctrl) return 0;
  return in->key;
}

// The relative knob k (0..7) of the context's slot: true when it moved, with
// its signed step.
inline bool knob_moved(const source_ctx* ctx, int k, int32_t* delta) {
  const input_record* in = ctx->input;
  if (!in || in->kind != INPUT_MIDI || ctx->slot > 3) return false;
  int index = ctx->slot * 8 + k;
  if (!in->midi_knob_changed[index]) return false;
  *delta = in->midi_knob_delta[index];
  return true;
}

// The key and the value of a parameter line: its first two comma fields,
// trimmed and lowercased, cut to 33 and 119 characters.
struct line_fields {
  char key[34] = "";
  char value[120] = "";
  explicit line_fields(const char* line) {
    if (!line) return;
    text_field_first(line, key, sizeof key);
    text_field2(line, value, sizeof value);
  }
};

// A panel of the header alone, titled "BLACK", for the sources without
// settings.
void header_panel(source_ctx* ctx, gui_window* window, widget_custom* header);

}  // namespace generated
