// The store of post-effect combos: 450 stored chain states with names and
// icons in nine pages of fifty, their .cmb files, and the `combo` command.
#pragma once
#include <cstdint>

#include "picture/picture.h"
#include "posteffects/pfx_resources.h"

struct source_ctx;
struct pfx_params;

constexpr int COMBO_SLOTS = 450;
constexpr int COMBO_PAGE_SIZE = 50;
constexpr int COMBO_TEXT = 64;

struct combo_slot_record {
  uint8_t used;
  char name[COMBO_TEXT];
  char description[COMBO_TEXT];
  picture name_picture;
  picture icon;
  pfx_params* state;
};
extern combo_slot_record combo_slot[COMBO_SLOTS];
extern int32_t combo_used_count;
extern pfx_params* combo_default_state;
extern int32_t launchpad_combo_count;

// The COMBO panel's entries and the chain it shows.
extern char combo_name_entry[14];
extern char combo_desc_entry[40];
extern int32_t combo_panel_chain;

void combos_load();
// The picture of a combo's name (8-bit, 7 pixels high, as wide as the text).
void combo_name_image(int32_t combo);
// The line sink of combo_save: the text and CR LF into the combo file open.
void combo_line_write(const char* line);
void combo_save();
void combo_apply(int chain, int combo);
// The `combo` command: ctx->slot is the chain, ctx->line the sub-command.
void combo_commands(source_ctx* ctx);
int combo_page_get();
void combo_page_set(int page);
// Frees every stored combo (tests).
void combos_clear();
