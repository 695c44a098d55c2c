// The vocabulary of post-effect lines: one row per key with the record field
// it sets, the value form, the range and the reset default. The same table
// drives the line reader, the clamps and the defaults.
#pragma once
#include <cstdint>

#include "posteffects/pfx_params.h"

enum pfx_key_form : uint8_t {
  KF_RESET,          // "init", "reset"
  KF_CONST,          // no value: stores `min`
  KF_INT,            // integer clamped to the range
  KF_FLAG_WORDS,     // empty, "on", "1" on; "off", "0" off; else unchanged
  KF_BOOL,           // "off", "0" off; anything else on
  KF_ON_OFF,         // "off" 0, "on" 1, else the number's truth
  KF_STRICT_ON_OFF,  // "on", "1" on; "off", "0" off; anything else ignored
  KF_SELECTOR,       // generator selector
  KF_CHOICE,         // word or its position in `words`
  KF_WORDS,          // exact word of `words`
  KF_MAIN,           // an effect's switch, with `extra` reading field 2 and `extra3` field 3
  KF_LENS_TWIRL,     // switch and mode (`min`), `extra` the module-wide level
  KF_GAPPER,         // GAPPER's switch with its window length
  KF_RGB3,           // three colour components from fields 2..4
  KF_RGB_LEVEL,      // one value into the three LEVELS
  KF_GEN,            // generator field
  KF_PIPELINE,       // a row's pipeline pair
  KF_OVERLAY_PIC,    // picture list index or picture name
  KF_GRAD_MAP_PIC,   // fader-map index or name
};

// Upper bounds known only at run time.
enum pfx_key_dyn : uint8_t {
  DYN_NONE,
  DYN_WIDTH_1,    // frame width - 1
  DYN_HEIGHT_1,   // frame height - 1
  DYN_HEIGHT,     // frame height
  DYN_FONTS,      // loaded fonts - 1
  DYN_OFFSET_MAPS,
  DYN_FADER_MAPS,
  DYN_PICTURES,   // listed pictures - 1
};

struct pfx_key {
  const char* key;
  pfx_key_form form;
  int16_t field;  // byte offset in pfx_params, -1 none
  uint8_t size;   // 1 or 4
  int16_t twin;   // a second field set to the same value, -1 none
  int32_t min;
  int32_t max;
  pfx_key_dyn dyn;
  int32_t def;
  const char* words;   // "|"-separated
  const char* extra;   // main key: key whose form reads field 2
  const char* extra3;  // main key: key whose form reads a non-empty field 3
  uint8_t extra_empty; // main key: field 2 is read even when empty
  int32_t* global;     // module-wide target instead of a field (never reset)
};

extern const pfx_key pfx_keys[];
extern const int pfx_key_count;

// The row of a key, null when no row has it.
const pfx_key* pfx_key_find(const char* key);
// The range of a row as it holds now (dynamic bounds resolved, never below min).
void pfx_key_range(const pfx_key& k, int32_t* min, int32_t* max);
// Writes every row's default into the record (module-wide rows excepted).
void pfx_key_defaults(pfx_params* r);
// The value of a row's field (0 for rows without one).
int32_t pfx_key_get(const pfx_params* r, const pfx_key& k);
// Stores a value into a row's field and its twin, or its module-wide target.
void pfx_key_store(pfx_params* r, const pfx_key& k, int32_t v);
