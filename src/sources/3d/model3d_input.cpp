// The model viewer's keys and MIDI knobs: three key maps (plain, Ctrl for
// object 1, Ctrl with left Alt for object 2) and three knobs whose meaning
// the modifiers choose. Every change goes into the slot's block.
#include <cstdint>

#include "core/clock_state.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "sources/3d/model3d.h"

namespace {

// Only bit 0 flips, so 0 and 1 swap, while a byte holding 2 becomes 3 and stays nonzero.
void toggle(uint8_t& b) { b ^= 1; }

// field + 1, wrapping to 0 at count.
void step_up(int32_t& field, int32_t count) {
  field += 1;
  // The test is >= and not ==, so an index left past the end of a shorter list also returns to 0.
  // With a count of 5, both 4 and 9 step to 0.
  if (field >= count) field = 0;
}
// field - 1, wrapping to count - 1 below 0.
void step_down(int32_t& field, int32_t count) {
  field -= 1;
  if (field < 0) field = count - 1;
}

void knobs(model3d_params* p, const input_record* e, int slot) {
  // The slot picks the knob indices below, so one outside 0..MODEL3D_SLOTS - 1 would read past the
  // slots' knobs.
  if (slot < 0 || slot >= MODEL3D_SLOTS) return;
  const bool shift = e->shift != 0, lalt = e->left_alt != 0, lctrl = e->left_ctrl != 0;
  if (shift && lalt) return;
  for (int k = 0; k < 3; k++) {
    // Knobs come in banks of eight per slot, of which the first three are read: slot 2 uses 16, 17
    // and 18.
    const int i = slot * 8 + k;
    // An unturned knob skips the clamp as well, so a loaded pos_x of 50000 stays until its knob
    // moves and only then drops to the limit of 10000.
    if (!e->midi_knob_changed[i]) continue;
    const int32_t d = e->midi_knob_delta[i];
    if (!shift && !lalt) {
      int32_t* f[3] = {&p->rot_xadd, &p->rot_yadd, &p->rot_zadd};
      *f[k] = clamp_int(*f[k] + d * (lctrl ? 1000 : 100), -40000, 40000);
    } else if (shift) {
      int32_t* f[3] = {&p->pos_x, &p->pos_y, &p->pos_z};
      *f[k] = clamp_int(*f[k] + d * (lctrl ? 100 : 10), -10000, 10000);
    } else {
      int32_t* f[3] = {&p->fft_gain, &p->fft_bins, &p->fft_threshold};
      // The bounds run parallel to f above. Gain and bins stop at 1 and only the threshold can
      // reach 0; left Ctrl doesn't change the step here.
      static const int32_t lo[3] = {1, 1, 0}, hi[3] = {256, 1024, 256};
      *f[k] = clamp_int(*f[k] + d, lo[k], hi[k]);
    }
  }
}

void plain_key(model3d_params* p, uint8_t key) {
  const int32_t models = model3d_models.count, textures = model3d_texture_count;
  // With no models the model keys would name none: they do nothing.
  switch (key) {
    case 'W': if (models > 0) step_up(p->model, models); break;
    case 'Q': if (models > 0) step_down(p->model, models); break;
    case 'S': if (models > 0) step_up(p->model2, models); break;
    case 'A': if (models > 0) step_down(p->model2, models); break;
    // Texture fields can hold negative numbers. From -4 this key climbs to -3, while the E key
    // jumps straight to the last texture.
    case 'R': step_up(p->model_txt, textures); break;
    case 'E': step_down(p->model_txt, textures); break;
    case 'F': step_up(p->model2_txt, textures); break;
    case 'D': step_down(p->model2_txt, textures); break;
    case 'T': toggle(p->model_tmap); break;
    case 'Y': toggle(p->model_flat); break;
    case 'U': toggle(p->model_on); break;
    case 'G': toggle(p->model2_tmap); break;
    case 'H': toggle(p->model2_flat); break;
    case 'J': toggle(p->model2_on); break;
    case 'M': toggle(p->merge_on); break;
    case 'P':
      p->show_effect_obj1 = 1;
      p->show_effect_obj1_time = 1000;
      // The start is stamped on each press, so pressing the key again while the effect shows
      // begins its 1000 anew.
      p->show_effect_obj1_start = engine_now;
      break;
    case 'L':
      p->show_effect_obj2 = 1;
      p->show_effect_obj2_time = 1000;
      p->show_effect_obj2_start = engine_now;
      break;
    default: break;
  }
}

// The distortion fields of one object.
struct distort_fields {
  // These are references into the block, so an assignment through the struct changes the slot's
  // parameters directly.
  int32_t& level;
  int32_t& style;
  int32_t& type;
  uint8_t& component;
  uint8_t& dir;
  uint8_t& fft;
  uint8_t& morph;
  int32_t& morph_start;
};

void ctrl_key(model3d_params* p, uint8_t key, int o) {
  // The initialisers go by position. Swapping two neighbours of the same type, such as component
  // and dir, would still compile but send the keys to the wrong field.
  distort_fields f = o == 0 ? distort_fields{p->distort_level, p->distort_style, p->distort_type,
                                             p->distort_component, p->distort_dir, p->fft_distort, p->obj_morph,
                                             p->obj_morph_start}
                            : distort_fields{p->distort2_level, p->distort2_style, p->distort2_type,
                                             p->distort2_component, p->distort2_dir, p->fft2_distort,
                                             p->obj2_morph, p->obj2_morph_start};
  // Indexed by the digit: '0' gives 0, '5' gives 16 and '9' gives 255.
  static const int32_t levels[10] = {0, 1, 2, 4, 8, 16, 32, 64, 128, 255};
  if (key >= '0' && key <= '9') {
    f.level = levels[key - '0'];
    return;
  }
  switch (key) {
    case 'Z': f.style = 0; break;
    case 'X': f.style = 1; break;
    case 'C': f.style = 2; break;
    case 'V': f.style = 3; break;
    case 'A': f.style = 4; break;
    case 'Q': f.type = 0; break;
    case 'W': f.type = 1; break;
    case 'E': f.type = 2; break;
    case 'R': f.type = 3; break;
    // The component and dir keys each flip one bit of a three-bit mask: from 7, B leaves 3 and a
    // second press restores 7.
    case 'B': f.component ^= 4; break;
    case 'N': f.component ^= 2; break;
    case 'M': f.component ^= 1; break;
    case 'J': f.dir ^= 4; break;
    case 'K': f.dir ^= 2; break;
    case 'L': f.dir ^= 1; break;
    // Resets the shape of the distortion, with all three component bits on, but keeps the level
    // and the fft and morph switches.
    case 'I':
      f.style = 0;
      f.type = 0;
      f.component = 7;
      f.dir = 0;
      break;
    case 'D':
      toggle(f.fft);
      if (o == 0) log_line("fft distort: %d", f.fft);
      break;
    case 'T':
      toggle(f.morph);
      // Only switching on stamps the start; switching off leaves the old time in place.
      if (f.morph == 1) f.morph_start = engine_now;
      break;
    default: break;
  }
}

}  // namespace

void model3d_input(source_ctx* ctx) {
  model3d_params* p = static_cast<model3d_params*>(ctx->slot_buffer);
  const input_record* e = ctx->input ? ctx->input : &input_event;
  if (e->kind == INPUT_MIDI) {
    knobs(p, e, ctx->slot);
  } else if (e->kind == INPUT_KEY_DOWN) {
    // Either map is chosen by ctrl alone, so left Alt without Ctrl still reaches the plain keys.
    // Events of other kinds change nothing.
    if (!e->ctrl)
      plain_key(p, e->key);
    else
      ctrl_key(p, e->key, e->left_alt ? 1 : 0);
  }
}
