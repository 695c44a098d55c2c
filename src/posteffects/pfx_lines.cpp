// Post-effect lines: reading one line into a chain record (command 6) and
// writing a whole chain as lines (command 5).
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "picture/image_cache.h"
#include "posteffects/pfx_keys.h"
#include "posteffects/pfx_lists.h"
#include "posteffects/posteffects.h"

namespace {

// Field limits of the reader; longer fields are cut.
constexpr size_t KEY_CAP = 32;
// Field 2 gets the widest buffer because it can carry a picture or fader-map name. Names are
// matched whole, so one cut here no longer matches its entry.
constexpr size_t VALUE_CAP = 512;
// Fields 3 and 4 hold short text: a generator's word such as "rand", a choice word, or a number. A
// choice word read from field 3 has to fit here, since a cut word is not the listed one.
constexpr size_t TYPE_CAP = 16;

// A chain's lines carry the touch-pad axes (76, 77) that a selector may hold;
// they read back as written, every other text as the shared selector reading.
int line_selector_parse(const char* text) {
  // Only the numbers 76 and 77 are taken directly. "off" and other numbers go on to
  // gen_select_parse, so "76" returns 76 here while "12" gets the shared reading.
  if (strcmp(text, "off") != 0) {
    const int v = text_atoi(text);
    if (v == 76 || v == 77) return v;
  }
  return gen_select_parse(text);
}

// Finds the position of an exact word by walking the list until an entry comes back empty. The
// position is the same index that word_of passes to get the word back, so reordering a list
// changes the meaning of stored values. When nothing matches, `out` is left untouched.
bool words_index(const char* list, const char* text, int32_t* out) {
  char entry[64];
  for (int i = 0;; ++i) {
    text_field_nth(list, entry, i, '|', 1, sizeof entry);
    // This test comes before the comparison, so empty text never matches, and a list must not hold
    // an empty entry in its middle: the words after it would not be reached.
    if (!entry[0]) return false;
    if (strcmp(entry, text) == 0) {
      *out = i;
      return true;
    }
  }
}

// A single value in a row's own form; forms that need more fields are
// handled by the caller.
void apply_value(pfx_params* r, const pfx_key& k, const char* text) {
  // Each form either sets `v` and reaches the single store at the end, or returns early and leaves
  // the field as it was.
  int32_t v = 0;
  switch (k.form) {
    // The bounds are resolved when the line is read, so the same line can clamp differently after
    // the frame size or the number of loaded fonts changes.
    case KF_INT: {
      int32_t lo, hi;
      pfx_key_range(k, &lo, &hi);
      v = text_to_int_clamped(text, lo, hi);
      break;
    }
    // Empty text counts as on, so a key written alone without a value switches its flag on.
    case KF_FLAG_WORDS:
      if (!text[0] || strcmp(text, "on") == 0 || strcmp(text, "1") == 0)
        v = 1;
      else if (strcmp(text, "off") == 0 || strcmp(text, "0") == 0)
        v = 0;
      else
        return;
      break;
    case KF_BOOL:
      v = text_to_bool(text) == 0 ? 0 : 1;
      break;
    case KF_ON_OFF:
      v = text_on_off(text);
      break;
    // A negative result means the text is neither an on word nor an off word; the field then keeps
    // its value.
    case KF_STRICT_ON_OFF: {
      int b = text_to_bool(text);
      if (b < 0) return;
      v = b;
      break;
    }
    case KF_SELECTOR:
      v = line_selector_parse(text);
      break;
    // The index starts from the stored value and is written back only when choice_index accepts
    // the text. It passes through a uint8_t, so choice fields must stay within 0 to 255.
    case KF_CHOICE: {
      uint8_t index = static_cast<uint8_t>(pfx_key_get(r, k));
      if (!choice_index(&index, text, k.words)) return;
      v = index;
      break;
    }
    case KF_WORDS:
      if (!words_index(k.words, text, &v)) return;
      break;
    // Forms that need several fields or their own handler end here without a store. This also
    // stops a main row whose `extra` names such a row from doing more than its own switch.
    default:
      return;
  }
  // Storing through pfx_key_store also updates the row's twin field, or its module-wide target, so
  // no case above needs to know about them.
  pfx_key_store(r, k, v);
}

// An effect's switch: 0 off, 1 on, any other value on and read as the
// effect's level or type (field 2) and type (field 3).
void apply_main(pfx_params* r, const pfx_key& k, const char* f2, const char* f3) {
  // The result is 0 for an off word, 1 for an on word and -1 for other text. With "40" in field 2
  // it is -1, so the switch goes on and 40 is then read by the `extra` row under that row's own
  // range.
  int b = text_to_bool(f2);
  pfx_key_store(r, k, b == 0 ? 0 : 1);
  // A plain on or off ends the line, and field 3 is then ignored as well. A value of 1 therefore
  // means on and never level 1; a level of 1 or 0 has to be set through the level's own key.
  if (b != -1) return;
  // Empty text is passed on only when the row asks for it with `extra_empty`; otherwise a bare key
  // switches the effect on and keeps its current level.
  if (k.extra && (f2[0] || k.extra_empty)) {
    if (const pfx_key* e = pfx_key_find(k.extra)) apply_value(r, *e, f2);
  }
  // Field 3 does not depend on field 2 having a value, so a line with an empty second field can
  // still set the type.
  if (k.extra3 && f3[0]) {
    if (const pfx_key* e = pfx_key_find(k.extra3)) apply_value(r, *e, f3);
  }
}

// Two effects share one switch here and the row's `min` tells them apart as the mode. Switching
// off clears the shared switch and leaves the mode as it was.
void apply_lens_twirl(pfx_params* r, const pfx_key& k, const char* f2) {
  int b = text_to_bool(f2);
  if (b == 0) {
    r->lens_twirl = 0;
    return;
  }
  r->lens_twirl = 1;
  r->lens_twirl_mode = static_cast<uint8_t>(k.min);
  // Text that is neither on nor off is read as the level. Its row writes a module-wide value, so
  // the change reaches beyond this record.
  if (b == -1) {
    if (const pfx_key* e = pfx_key_find(k.extra)) apply_value(r, *e, f2);
  }
}

// Switching off keeps the window length, so a later bare "gapper" starts again with the same
// number of frames.
void apply_gapper(pfx_params* r, const char* f2) {
  int b = text_to_bool(f2);
  if (b == 0) {
    r->gapper = 0;
    return;
  }
  r->gapper = 1;
  // On without a number restarts from the current length. A number sets both the length and the
  // next length, held to 2..64: "gapper,100" stores 64 in both, while "gapper,1" is read as on,
  // not as a window of one frame.
  if (b == 1 || !f2[0]) {
    r->gapper_frames_next = r->gapper_frames;
  } else {
    int32_t n = text_to_int_clamped(f2, 2, 64);
    r->gapper_frames = n;
    r->gapper_frames_next = n;
  }
}

// Generators are numbered from 1 in the text and from 0 in the record. "gen,2,freq,200" sets `frq`
// of generators[1] to 127, the top of the range. A number outside the list or an unknown word
// changes nothing.
void apply_gen(pfx_params* r, const char* f2, const char* f3, const char* f4) {
  int n = text_atoi(f2);
  if (n < 1 || n > PFX_GENERATOR_COUNT) return;
  generator& g = r->generators[n - 1];
  int32_t v = text_to_int_clamped(f4, 0, 127);
  if (strcmp(f3, "rand") == 0)
    g.rnd = v;
  else if (strcmp(f3, "sin") == 0)
    g.sin = v;
  else if (strcmp(f3, "freq") == 0)
    g.frq = v;
  else if (strcmp(f3, "hold") == 0 || strcmp(f3, "delay") == 0)
    g.dly = v;
}

// Sets the pair of the row whose key matches field 2, with both numbers held to 0..360. The loop
// does not stop at the first match, so rows sharing a key would all get the pair, and an unknown
// key changes nothing.
void apply_pipeline(pfx_params* r, const char* f2, const char* f3, const char* f4) {
  int32_t a = text_to_int_clamped(f3, 0, 360);
  int32_t b = text_to_int_clamped(f4, 0, 360);
  for (int row = 0; row < PFX_ROW_COUNT; ++row) {
    if (strcmp(pfx_effects_table[row].key, f2) != 0) continue;
    r->pipeline[row].a = a;
    r->pipeline[row].b = b;
  }
}

// The record holds a position in the picture choice list, not a cache index, so a name has to be
// turned into a position. Integer text is taken as a position first, which is why the writer does
// not send out a name that looks like a number.
void apply_overlay_pic(pfx_params* r, const pfx_key& k, const char* f2) {
  int32_t lo, hi;
  pfx_key_range(k, &lo, &hi);
  if (text_is_int(f2)) {
    r->overlay_pic = text_to_int_clamped(f2, lo, hi);
    return;
  }
  // The name is looked up in the cache first, then the choice list is searched for the entry that
  // points at the same picture. A cached picture that is not listed therefore counts as not found.
  if (picture* pic = img_cache_find(f2)) {
    int32_t count = pfx_picture_choice_count();
    for (int32_t i = 0; i < count; ++i) {
      int32_t item = pfx_picture_choice_item(i);
      // Negative items have no cache entry and are skipped before the cache is asked. The first
      // matching position wins when a picture is listed twice.
      if (item >= 0 && img_cache_get(item) == pic) {
        r->overlay_pic = i;
        return;
      }
    }
  }
  // The old picture stays in place. The message is logged only while the overlay is on, so chains
  // that do not use it stay quiet.
  if (r->overlay) log_printf("Posteffects overlay map: image %s not found", f2);
}

void apply_grad_map_pic(pfx_params* r, const pfx_key& k, const char* f2) {
  int32_t lo, hi;
  pfx_key_range(k, &lo, &hi);
  // As with the overlay picture, a number is a position and is clamped to the current range; other
  // text has to equal a map name exactly, and a failed search keeps the old map.
  if (text_is_int(f2)) {
    r->grad_map_pic = text_to_int_clamped(f2, lo, hi);
    return;
  }
  int32_t count = pfx_fader_map_count();
  for (int32_t i = 0; i < count; ++i) {
    const char* name = pfx_fader_map_name(i);
    if (name && strcmp(name, f2) == 0) {
      r->grad_map_pic = i;
      return;
    }
  }
  log_printf("Posteffects grad map: offset map image %s not found", f2);
}

// Fills three components that lie 8 bytes apart in the record, starting at the row's field offset:
// an offset of 100 would give 100, 108 and 116. The W_RGB3 case of the writer uses the same step,
// so a change to that layout has to be made in both places.
void apply_rgb3(pfx_params* r, const pfx_key& k, const char* f2, const char* f3, const char* f4) {
  const char* values[3] = {f2, f3, f4};
  for (int c = 0; c < 3; ++c) {
    int32_t v = text_to_int_clamped(values[c], k.min, k.max);
    memcpy(reinterpret_cast<uint8_t*>(r) + k.field + 8 * c, &v, sizeof v);
  }
}

}  // namespace

// Splits the line into at most four fields and lets the key's row choose the handler. A null
// record, a null line or an unknown key returns before anything is changed.
void pfx_parse_text(pfx_params* r, int slot, const char* line) {
  if (!r || !line) return;
  char key[KEY_CAP], f2[VALUE_CAP], f3[TYPE_CAP], f4[TYPE_CAP];
  text_field_first(line, key, sizeof key);
  text_field2(line, f2, sizeof f2);
  text_field3(line, f3, sizeof f3);
  text_field4(line, f4, sizeof f4);
  const pfx_key* k = pfx_key_find(key);
  if (!k) return;
  // Set for every known key, even when the value is refused further on and the record stays the
  // same.
  pfx_gui_dirty = 1;
  switch (k->form) {
    // The reset goes by slot, and the record is then filled from pfx_edit_block, so this relies on
    // pfx_chain_reset leaving the fresh state there. The pointer test keeps memcpy from copying
    // the edit block onto itself, which memcpy does not allow.
    case KF_RESET:
      pfx_chain_reset(slot);
      if (r != &pfx_edit_block) memcpy(r, &pfx_edit_block, sizeof *r);
      break;
    // The key itself carries the value; whatever follows it on the line is ignored.
    case KF_CONST:
      pfx_key_store(r, *k, k->min);
      break;
    case KF_MAIN:
      apply_main(r, *k, f2, f3);
      break;
    case KF_LENS_TWIRL:
      apply_lens_twirl(r, *k, f2);
      break;
    case KF_GAPPER:
      apply_gapper(r, f2);
      break;
    case KF_RGB3:
      apply_rgb3(r, *k, f2, f3, f4);
      break;
    case KF_RGB_LEVEL: {
      int32_t v = text_to_int_clamped(f2, 0, 255);
      r->red_level = v;
      r->green_level = v;
      r->blue_level = v;
      break;
    }
    case KF_GEN:
      apply_gen(r, f2, f3, f4);
      break;
    case KF_PIPELINE:
      apply_pipeline(r, f2, f3, f4);
      break;
    case KF_OVERLAY_PIC:
      apply_overlay_pic(r, *k, f2);
      break;
    case KF_GRAD_MAP_PIC:
      apply_grad_map_pic(r, *k, f2);
      break;
    // The remaining forms need one value only, and apply_value ignores those it does not handle.
    default:
      apply_value(r, *k, f2);
      break;
  }
}

// Adapter for the source host. pfx_parse_text copes with a null buffer or line, but `ctx` itself
// must be valid.
void pfx_parse_line(source_ctx* ctx) {
  pfx_parse_text(static_cast<pfx_params*>(ctx->slot_buffer), ctx->slot, ctx->line);
}

// ---------------------------------------------------------------------------
// Writer

namespace {

// Carries the callback and one string that is reused for each line. The pointer given to the
// writer is valid only during that call, because the next emit overwrites the string; a writer
// that wants to keep the text has to copy it.
struct line_sink {
  void (*writer)(const char* line, void* user);
  void* user;
  std::string line;

  // Each line is built in a string of its own size, so names of any length
  // go out whole.
  void emit(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    // The text is formatted twice, first to measure it and then to fill the string. The first pass
    // uses up its argument list, so it runs on a copy.
    va_list ap;
    va_start(ap, fmt);
    va_list copy;
    va_copy(copy, ap);
    int n = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // A formatting error is treated as length 0, so the writer gets an empty line instead of a
    // huge size from a negative number.
    if (n < 0) n = 0;
    // One extra byte makes room for the terminator that vsnprintf writes, and the resize below
    // drops it again. "zoom,12" measures 7, is built in 8 bytes and ends as a string of 7.
    line.assign(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(line.data(), line.size(), fmt, ap);
    va_end(ap);
    line.resize(static_cast<size_t>(n));
    writer(line.c_str(), user);
  }
};

const char* on_off(int32_t v) { return v ? "on" : "off"; }

// The reverse of words_index. A negative index gives an empty string, because the buffer is
// cleared before the lookup is skipped.
std::string word_of(const char* list, int32_t index) {
  char entry[64];
  entry[0] = 0;
  if (index >= 0) text_field_nth(list, entry, index, '|', 1, sizeof entry);
  return entry;
}

// Kinds that leave out a zero value rely on the "init" line at the top to have set the field to
// its default. They suit fields whose default is 0; a field with another default needs a kind that
// also writes its zero.
enum write_kind : uint8_t {
  W_BARE,    // the key alone, when the flag is on
  W_INT,     // "key,%d"
  W_INT_NZ,  // "key,%d" when not 0
  W_ON_OFF,  // "key,on" / "key,off"
  W_WORD,    // "key,<word of the stored index>"
  W_SEL,     // "key,%d", "key,off" for none
  W_SEL_NZ,  // "key,%d" when not 0
  W_RGB3,    // "key,%d,%d,%d"
  W_SPECIAL,
};

using special_fn = void (*)(const pfx_params* r, line_sink& out);

// One entry of the output order. A W_SPECIAL step uses only `special` and has no key; the other
// kinds use only `key`, whose row supplies the field and the words.
struct write_step {
  write_kind kind;
  const char* key;
  special_fn special;
};

// "init" has to come first: reading it resets the chain, so it would wipe out any line placed
// before it. The lines after it then build on the defaults.
void write_head(const pfx_params* r, line_sink& out) {
  out.emit("init");
  // Only the off state has a line; the on state is left to the reset.
  if (r->allfx == 0) out.emit("allfx_off");
  if (r->plusfx_on) {
    out.emit("plusfx_on");
    out.emit("plusfx_pos,%d", r->plusfx_pos);
  }
}

// The level comes from a module-wide variable, not from the record, so chains saved with the same
// mode carry the same level. Mode 1 is written as twirl and every other mode as lens.
void write_lens_twirl(const pfx_params* r, line_sink& out) {
  if (!r->lens_twirl) return;
  if (r->lens_twirl_mode == 1) {
    out.emit("twirl");
    out.emit("twirl_level,%d", pfx_twirl_level);
  } else {
    out.emit("lens");
    out.emit("lens_level,%d", pfx_lens_level);
  }
}

// Five levels have keys of their own and the rest go out as numbers: 127 becomes "red_50%" and 128
// becomes "red_level,128". The generator line follows only when one is set.
void write_level(line_sink& out, const char* colour, int32_t level, uint8_t gen) {
  switch (level) {
    case 0: out.emit("%s_off", colour); break;
    case 63: out.emit("%s_25%%", colour); break;
    case 127: out.emit("%s_50%%", colour); break;
    case 191: out.emit("%s_75%%", colour); break;
    case 255: out.emit("%s_on", colour); break;
    default: out.emit("%s_level,%d", colour, level); break;
  }
  if (gen) out.emit("%s_level_gen,%d", colour, gen);
}

void write_levels(const pfx_params* r, line_sink& out) {
  write_level(out, "red", r->red_level, r->red_level_gen);
  write_level(out, "green", r->green_level, r->green_level_gen);
  write_level(out, "blue", r->blue_level, r->blue_level_gen);
}

// The axis is written only together with a generator, so a chosen axis without one is not saved.
// The word list here has to keep the same order as the list its key is read with.
void write_plane_gen(const pfx_params* r, line_sink& out) {
  if (!r->plane3d_angle_gen) return;
  out.emit("3dplane_angle_gen,%d", r->plane3d_angle_gen);
  out.emit("3dplane_angle_control,%s", word_of("x|y|z", r->plane3d_angle_control).c_str());
}

// A name goes out only when it reads back as itself: otherwise the index.
bool name_writable(const char* name) { return name && name[0] && !strchr(name, ',') && !text_is_int(name); }

// A name is preferred because it is looked up again on reading and so survives a change in the
// order of the maps. An index outside the list leaves the name null and goes out as a number.
void write_grad_map_pic(const pfx_params* r, line_sink& out) {
  const char* name = nullptr;
  if (r->grad_map_pic >= 0 && r->grad_map_pic < pfx_fader_map_count()) name = pfx_fader_map_name(r->grad_map_pic);
  if (name_writable(name))
    out.emit("grad_map_pic,%s", name);
  else
    out.emit("grad_map_pic,%d", r->grad_map_pic);
}

// Goes from list position to cache item to picture name, checking the bounds at each step. If any
// step fails, the stored position is written instead.
void write_overlay_pic(const pfx_params* r, line_sink& out) {
  const char* name = nullptr;
  if (r->overlay_pic >= 0 && r->overlay_pic < pfx_picture_choice_count()) {
    int32_t item = pfx_picture_choice_item(r->overlay_pic);
    if (item >= 0 && item < img_cache_count()) {
      name = img_cache_name_of(img_cache_get(item));
      // The cache name "unknown" is treated as no name, so the position is written in its place.
      if (name && strcmp(name, "unknown") == 0) name = nullptr;
    }
  }
  if (name_writable(name))
    out.emit("overlay_pic,%s", name);
  else
    out.emit("overlay_pic,%d", r->overlay_pic);
}

// Every generator is written in full, zeros included, with the numbering from 1 that apply_gen
// expects. `dly` goes out as "hold", one of the two words that read back into it.
void write_gens(const pfx_params* r, line_sink& out) {
  for (int n = 1; n <= PFX_GENERATOR_COUNT; ++n) {
    const generator& g = r->generators[n - 1];
    out.emit("gen,%d,rand,%d", n, g.rnd);
    out.emit("gen,%d,sin,%d", n, g.sin);
    out.emit("gen,%d,freq,%d", n, g.frq);
    out.emit("gen,%d,hold,%d", n, g.dly);
  }
}

// Each row is identified by its effect key and not by its position, so the pairs find their rows
// again even if the table is reordered. That needs a unique key per row, as apply_pipeline sets
// every row that matches.
void write_pipeline(const pfx_params* r, line_sink& out) {
  for (int row = 0; row < PFX_ROW_COUNT; ++row)
    out.emit("pipeline,%s,%d,%d", pfx_effects_table[row].key, r->pipeline[row].a, r->pipeline[row].b);
}

// The written lines in their order.
const write_step write_steps[] = {
    {W_SPECIAL, nullptr, write_head},
    {W_BARE, "nega", nullptr}, {W_BARE, "strobo", nullptr}, {W_INT, "strobo_delay", nullptr},
    {W_ON_OFF, "strobo_xfd", nullptr},
    {W_BARE, "flip_hor", nullptr}, {W_BARE, "flip_ver", nullptr}, {W_BARE, "mirror_hor", nullptr},
    {W_BARE, "mirror_ver", nullptr}, {W_BARE, "mirror_hor_cross", nullptr}, {W_BARE, "mirror_ver_cross", nullptr},
    {W_INT, "zoom", nullptr}, {W_INT, "zoom_size", nullptr}, {W_ON_OFF, "zoom_aa", nullptr},
    {W_SEL_NZ, "zoom_size_gen", nullptr},
    {W_BARE, "zoom2x", nullptr}, {W_INT, "zoom2x_mouse", nullptr}, {W_INT, "zoom2x_pos_x", nullptr},
    {W_INT, "zoom2x_pos_y", nullptr},
    {W_INT, "mosaic", nullptr}, {W_WORD, "mosaic_type", nullptr}, {W_INT, "mosaic_size", nullptr},
    {W_SEL_NZ, "mosaic_size_gen", nullptr},
    {W_BARE, "mosaic816", nullptr}, {W_WORD, "mosaic816_type", nullptr},
    {W_BARE, "vectorize", nullptr}, {W_INT, "vectorize_level", nullptr}, {W_SEL_NZ, "vectorize_level_gen", nullptr},
    {W_WORD, "vectorize_type", nullptr},
    {W_BARE, "blur", nullptr}, {W_INT, "blur_size", nullptr},
    {W_INT, "pos_x", nullptr}, {W_INT, "pos_y", nullptr}, {W_SEL, "pos_gen", nullptr}, {W_INT, "shift_x", nullptr},
    {W_INT, "shift_y", nullptr}, {W_INT, "shift_delay", nullptr},
    {W_BARE, "gray", nullptr}, {W_BARE, "trashhold", nullptr}, {W_WORD, "trashhold_mix", nullptr},
    {W_INT, "trashhold_level", nullptr}, {W_SEL_NZ, "trashhold_level_gen", nullptr},
    {W_RGB3, "high_color", nullptr}, {W_RGB3, "low_color", nullptr},
    {W_BARE, "posterize", nullptr}, {W_INT, "posterize_level", nullptr}, {W_SEL_NZ, "posterize_level_gen", nullptr},
    {W_BARE, "dither", nullptr}, {W_INT, "dither_type", nullptr}, {W_INT, "dither_level", nullptr},
    {W_SEL_NZ, "dither_level_gen", nullptr},
    {W_SPECIAL, nullptr, write_lens_twirl},
    {W_BARE, "font", nullptr}, {W_INT, "font_face", nullptr}, {W_WORD, "font_mix", nullptr},
    {W_BARE, "hue", nullptr}, {W_INT, "hue_level", nullptr}, {W_SEL_NZ, "hue_level_gen", nullptr},
    {W_SPECIAL, nullptr, write_levels},
    {W_BARE, "vertical3d", nullptr}, {W_WORD, "vertical3d_type", nullptr}, {W_INT, "vertical3d_size", nullptr},
    {W_SEL_NZ, "vertical3d_size_gen", nullptr},
    {W_BARE, "3dsphere", nullptr}, {W_WORD, "3dsphere_type", nullptr}, {W_INT, "3dsphere_size", nullptr},
    {W_SEL_NZ, "3dsphere_size_gen", nullptr},
    {W_BARE, "emboss", nullptr}, {W_WORD, "emboss_type", nullptr}, {W_INT, "emboss_level", nullptr},
    {W_INT, "emboss_x", nullptr}, {W_INT, "emboss_y", nullptr},
    {W_BARE, "difference", nullptr}, {W_WORD, "difference_type", nullptr},
    {W_BARE, "luma_pixel", nullptr}, {W_WORD, "luma_pixel_type", nullptr}, {W_INT, "luma_pixel_size", nullptr},
    {W_SEL_NZ, "luma_pixel_size_gen", nullptr},
    {W_BARE, "luma_blur", nullptr}, {W_WORD, "luma_blur_type", nullptr}, {W_INT, "luma_blur_size", nullptr},
    {W_SEL_NZ, "luma_blur_size_gen", nullptr},
    {W_BARE, "emboss_blur", nullptr}, {W_INT, "emboss_blur_size", nullptr},
    {W_SEL_NZ, "emboss_blur_size_gen", nullptr},
    {W_BARE, "pixelate_interpol", nullptr}, {W_INT, "pixelate_interpol_size", nullptr},
    {W_SEL_NZ, "pixelate_interpol_size_gen", nullptr},
    {W_BARE, "offset", nullptr}, {W_ON_OFF, "offset_antialias", nullptr}, {W_INT, "offset_map", nullptr},
    {W_INT, "offset_level", nullptr}, {W_SEL_NZ, "offset_level_gen", nullptr},
    {W_BARE, "gausian", nullptr}, {W_INT, "gausian_size", nullptr}, {W_INT, "gausian_type", nullptr},
    {W_SEL_NZ, "gausian_size_gen", nullptr},
    {W_BARE, "modulo", nullptr}, {W_INT, "modulo_type", nullptr},
    {W_BARE, "countour", nullptr}, {W_WORD, "countour_type", nullptr}, {W_INT, "countour_step", nullptr},
    {W_SEL_NZ, "countour_step_gen", nullptr},
    {W_BARE, "feedback", nullptr}, {W_WORD, "feedback_fader", nullptr}, {W_INT, "feedback_level", nullptr},
    {W_WORD, "feedback_level_dir", nullptr}, {W_SEL_NZ, "feedback_level_gen", nullptr},
    {W_BARE, "merge", nullptr}, {W_WORD, "merge_fader", nullptr}, {W_INT, "merge_level", nullptr},
    {W_WORD, "merge_level_dir", nullptr}, {W_SEL_NZ, "merge_level_gen", nullptr},
    {W_BARE, "merge_swap", nullptr},
    {W_BARE, "gamma", nullptr}, {W_INT, "gamma_level", nullptr}, {W_SEL_NZ, "gamma_level_gen", nullptr},
    {W_BARE, "gapper", nullptr}, {W_INT, "gapper_frames", nullptr}, {W_ON_OFF, "gapper_xfd", nullptr},
    {W_BARE, "saturation", nullptr}, {W_INT, "saturation_level", nullptr},
    {W_SEL_NZ, "saturation_level_gen", nullptr},
    {W_BARE, "3dplane", nullptr}, {W_INT, "3dplane_angle_x", nullptr}, {W_INT, "3dplane_angle_y", nullptr},
    {W_INT, "3dplane_angle_z", nullptr}, {W_SPECIAL, nullptr, write_plane_gen}, {W_INT, "3dplane_scale", nullptr},
    {W_INT, "3dplane_pos_x", nullptr}, {W_INT, "3dplane_pos_y", nullptr},
    {W_BARE, "raster", nullptr}, {W_INT, "raster_type", nullptr},
    {W_BARE, "stretch", nullptr}, {W_WORD, "stretch_type", nullptr}, {W_INT, "stretch_level", nullptr},
    {W_SEL_NZ, "stretch_level_gen", nullptr},
    {W_BARE, "tile", nullptr}, {W_INT, "tile_size", nullptr}, {W_SEL_NZ, "tile_size_gen", nullptr},
    {W_BARE, "copper", nullptr}, {W_WORD, "copper_type", nullptr}, {W_INT, "copper_level", nullptr},
    {W_SEL_NZ, "copper_level_gen", nullptr}, {W_ON_OFF, "copper_shade", nullptr},
    {W_BARE, "kaleido", nullptr}, {W_WORD, "kaleido_type", nullptr}, {W_INT, "kaleido_size", nullptr},
    {W_SEL_NZ, "kaleido_size_gen", nullptr}, {W_INT, "kaleido_rot", nullptr}, {W_INT, "kaleido_pos_x", nullptr},
    {W_INT, "kaleido_pos_y", nullptr},
    {W_BARE, "histodistort", nullptr}, {W_INT, "histodistort_level", nullptr},
    {W_SEL_NZ, "histodistort_level_gen", nullptr},
    {W_BARE, "anaglyph", nullptr}, {W_INT, "anaglyph_level", nullptr}, {W_SEL_NZ, "anaglyph_level_gen", nullptr},
    {W_WORD, "anaglyph_type", nullptr},
    {W_BARE, "median", nullptr}, {W_WORD, "median_type", nullptr}, {W_INT, "median_level", nullptr},
    {W_SEL_NZ, "median_level_gen", nullptr},
    {W_BARE, "crt", nullptr}, {W_INT, "crt_type", nullptr}, {W_BARE, "sharpen", nullptr},
    {W_BARE, "pixel_sort", nullptr}, {W_WORD, "pixel_sort_type", nullptr},
    {W_BARE, "rgb_split", nullptr}, {W_INT, "rgb_split_level", nullptr}, {W_WORD, "rgb_split_level_type", nullptr},
    {W_SEL_NZ, "rgb_split_level_gen", nullptr}, {W_INT, "rgb_split_rx", nullptr}, {W_INT, "rgb_split_ry", nullptr},
    {W_SEL_NZ, "rgb_split_r_gen", nullptr}, {W_INT, "rgb_split_r_wrap", nullptr}, {W_INT, "rgb_split_gx", nullptr},
    {W_INT, "rgb_split_gy", nullptr}, {W_SEL_NZ, "rgb_split_g_gen", nullptr}, {W_INT, "rgb_split_g_wrap", nullptr},
    {W_INT, "rgb_split_bx", nullptr}, {W_INT, "rgb_split_by", nullptr}, {W_SEL_NZ, "rgb_split_b_gen", nullptr},
    {W_INT, "rgb_split_b_wrap", nullptr},
    {W_BARE, "grad_map", nullptr}, {W_SPECIAL, nullptr, write_grad_map_pic}, {W_INT, "grad_map_inv", nullptr},
    {W_INT, "grad_map_level", nullptr}, {W_WORD, "grad_map_level_dir", nullptr},
    {W_SEL_NZ, "grad_map_level_gen", nullptr}, {W_WORD, "grad_map_fader", nullptr},
    {W_RGB3, "grad_high_color", nullptr}, {W_RGB3, "grad_low_color", nullptr}, {W_INT, "grad_interval", nullptr},
    {W_INT, "grad_interval_pos", nullptr}, {W_WORD, "grad_interval_type", nullptr},
    {W_SEL_NZ, "grad_interval_gen", nullptr}, {W_SEL_NZ, "grad_interval_pos_gen", nullptr},
    {W_BARE, "overlay", nullptr}, {W_SPECIAL, nullptr, write_overlay_pic}, {W_WORD, "overlay_fader", nullptr},
    {W_INT, "overlay_level", nullptr}, {W_SEL_NZ, "overlay_level_gen", nullptr},
    {W_WORD, "overlay_level_dir", nullptr}, {W_INT, "overlay_pic_len", nullptr}, {W_SEL, "overlay_pic_len_gen", nullptr},
    {W_INT, "overlay_pos_x", nullptr}, {W_INT, "overlay_pos_y", nullptr}, {W_SEL, "overlay_pos_gen", nullptr},
    {W_BARE, "block_swap", nullptr}, {W_INT, "block_swap_size", nullptr}, {W_SEL_NZ, "block_swap_size_gen", nullptr},
    {W_WORD, "block_swap_type", nullptr}, {W_INT, "block_swap_rand", nullptr},
    {W_SEL_NZ, "block_swap_rand_gen", nullptr}, {W_WORD, "block_swap_rand_type", nullptr},
    {W_INT, "block_swap_rand_seed", nullptr},
    {W_INT, "gpf_on", nullptr}, {W_INT, "gpf_fill", nullptr}, {W_INT, "gpf_shader", nullptr},
    {W_INT, "gpf_alfa", nullptr}, {W_INT, "gpf_pixel_start_dist", nullptr}, {W_INT, "gpf_pixel_dist", nullptr},
    {W_INT, "gpf_pixel_similiar", nullptr}, {W_INT, "gpf_angle_start", nullptr},
    {W_INT, "gpf_angle_start_rand", nullptr}, {W_INT, "gpf_arc_length", nullptr}, {W_INT, "gpf_dist_fade", nullptr},
    {W_INT, "gpf_steps", nullptr}, {W_INT, "gpf_walk_steps", nullptr},
    {W_SPECIAL, nullptr, write_gens},
    {W_SPECIAL, nullptr, write_pipeline},
};
// Taken from the table itself, so a new step needs no count to be changed; it also sizes the array
// of looked-up rows.
constexpr int WRITE_STEP_COUNT = static_cast<int>(sizeof write_steps / sizeof write_steps[0]);

// The key rows of the steps, looked up once.
const pfx_key* const* step_keys() {
  // Runs parallel to write_steps: entry i belongs to step i and stays null for special steps and
  // for keys without a row.
  static const pfx_key* rows[WRITE_STEP_COUNT] = {};
  // The initializer of a function-level static runs once, even with several threads calling, so
  // the lookups are not repeated for each saved chain.
  static const bool ready = [] {
    for (int i = 0; i < WRITE_STEP_COUNT; ++i)
      if (write_steps[i].key) rows[i] = pfx_key_find(write_steps[i].key);
    return true;
  }();
  (void)ready;
  return rows;
}

void write_step_line(const pfx_params* r, const write_step& s, const pfx_key* k, line_sink& out) {
  // Handled before the null test, since special steps have no row and would otherwise be dropped.
  if (s.kind == W_SPECIAL) {
    s.special(r, out);
    return;
  }
  // A step whose key has no row is skipped without a message, so a misspelt key in the table shows
  // up only as a missing line.
  if (!k) return;
  int32_t v = pfx_key_get(r, *k);
  switch (s.kind) {
    case W_BARE:
      if (v) out.emit("%s", s.key);
      break;
    case W_INT:
      out.emit("%s,%d", s.key, v);
      break;
    case W_INT_NZ:
    case W_SEL_NZ:
      if (v) out.emit("%s,%d", s.key, v);
      break;
    // Zero is written as "off" rather than left out, so reading the line back does not depend on
    // the field's default.
    case W_SEL:
      if (v)
        out.emit("%s,%d", s.key, v);
      else
        out.emit("%s,off", s.key);
      break;
    case W_ON_OFF:
      out.emit("%s,%s", s.key, on_off(v));
      break;
    // The word comes from the same row the reader uses, so both sides share one list.
    case W_WORD:
      out.emit("%s,%s", s.key, word_of(k->words, v).c_str());
      break;
    // Reads the components directly from the record with the 8-byte step of apply_rgb3; the single
    // value fetched above is not used here.
    case W_RGB3: {
      int32_t c[3];
      for (int i = 0; i < 3; ++i) memcpy(&c[i], reinterpret_cast<const uint8_t*>(r) + k->field + 8 * i, sizeof c[i]);
      out.emit("%s,%d,%d,%d", s.key, c[0], c[1], c[2]);
      break;
    }
    default:
      break;
  }
}

// Here `user` is not data but the host's one-argument function, cast back to its own type. The
// signature must match that of `line_writer`, or the call is undefined.
void ctx_writer(const char* line, void* user) {
  auto* fn = reinterpret_cast<void (*)(const char*)>(user);
  fn(line);
}

}  // namespace

// Writes the steps in table order through one sink, so the writer is called once per line in that
// order. A null record or writer produces no output.
void pfx_write_lines(const pfx_params* r, void (*writer)(const char* line, void* user), void* user) {
  if (!r || !writer) return;
  line_sink out{writer, user, {}};
  const pfx_key* const* rows = step_keys();
  for (int i = 0; i < WRITE_STEP_COUNT; ++i) write_step_line(r, write_steps[i], rows[i], out);
}

// Without a line writer there is nothing to do. The function pointer travels through the `user`
// argument and ctx_writer turns it back; a null slot buffer is caught in pfx_write_lines.
void pfx_save_lines(source_ctx* ctx) {
  if (!ctx->line_writer) return;
  pfx_write_lines(static_cast<const pfx_params*>(ctx->slot_buffer), ctx_writer,
                  reinterpret_cast<void*>(ctx->line_writer));
}
