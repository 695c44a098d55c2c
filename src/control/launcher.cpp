/*
 * Keeps presets in a fixed table of banks and slots, each slot owning its name, script text and
 * icon. Adding a preset reads its file first, then fills the first free slot or replaces the texts
 * of the slot with the same name. Lookups go by exact name or by a range-checked bank and slot,
 * and a choice ends in midi_script_run. launcher_selection only borrows the chosen script, so code
 * here that frees a script also moves or clears the selection.
 */
#include "control/launcher.h"

#include <cstdlib>
#include <cstring>

#include "control/midi_control.h"
#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/data_text.h"
#include "core/log.h"
#include "core/memory.h"
#include "picture/tga.h"

const char* launcher_selection = nullptr;

namespace {

launcher_slot launcher_banks[LAUNCHER_BANKS][LAUNCHER_BANK_SLOTS];

launcher_slot* slot_at(int bank, int slot) {
  if (bank < 0 || bank >= LAUNCHER_BANKS || slot < 0 || slot >= LAUNCHER_BANK_SLOTS) return nullptr;
  return &launcher_banks[bank][slot];
}

// The first used slot of that name in launcher order, null when none.
launcher_slot* used_named(const char* name, int32_t* bank_out = nullptr, int32_t* slot_out = nullptr) {
  // Adding without replace doesn't look for duplicates, so one name can stand in several slots;
  // the lowest bank and slot wins.
  if (!name) return nullptr;
  for (int b = 0; b < LAUNCHER_BANKS; b++)
    for (int s = 0; s < LAUNCHER_BANK_SLOTS; s++) {
      launcher_slot& l = launcher_banks[b][s];
      if (!l.used || !l.name || strcmp(l.name, name) != 0) continue;
      if (bank_out) *bank_out = b;
      if (slot_out) *slot_out = s;
      return &l;
    }
  return nullptr;
}

launcher_slot* first_free() {
  for (auto& bank : launcher_banks)
    for (auto& l : bank)
      if (!l.used) return &l;
  return nullptr;
}

// Nothing compares with the current selection, so choosing the same preset again runs its script
// again.
void select(const launcher_slot& l) {
  launcher_selection = l.script;
  midi_script_run(l.script, l.name);
}

}  // namespace

void launcher_clear() {
  for (auto& bank : launcher_banks)
    for (auto& l : bank) {
      free(l.name);
      free(l.script);
      picture_free(&l.icon);
      l = launcher_slot{};
    }
  // The selected script may have been freed just above.
  launcher_selection = nullptr;
}

int launcher_add_preset(const char* path, int replace) {
  if (!path) return 1;
  uint8_t* text = nullptr;
  int32_t size = data_read_file(path, &text, 1);
  if (data_text_refused(&text, &size, path) || size < 0) {
    log_line("launcher add preset: error loading %s", path);
    return 1;
  }
  // Picked only after the file was read, so a failed read leaves the slot as it was.
  launcher_slot* target = replace ? used_named(path) : first_free();
  if (!target) {
    free(text);
    return 1;
  }
  // Room for ".tga" after any dot, however short the extension it replaces.
  const size_t icon_cap = strlen(path) + sizeof ".tga";
  char* icon_path = static_cast<char*>(malloc(icon_cap));
  picture icon{};
  if (icon_path) path_with_ext(icon_path, icon_cap, path, ".tga");
  // A missing icon doesn't fail the call: the preset is kept with an empty picture.
  if (!icon_path || tga_read(icon_path, 0, &icon) != 0) {
    log_line("presets launcher: error loading icon %s", icon_path ? icon_path : path);
    icon = picture{};
  }
  free(icon_path);
  char* old_script = target->script;
  // Compares addresses, not text, and so must come before the old script is freed.
  const bool was_selected = old_script && launcher_selection == old_script;
  target->script = reinterpret_cast<char*>(text);
  picture_free(&target->icon);
  // The slot takes over the icon's contents, so the local one isn't freed.
  target->icon = icon;
  if (replace) {
    // The superseded text goes; a selection of it follows the new one.
    if (was_selected) launcher_selection = target->script;
    free(old_script);
  } else {
    // Only a new slot needs the name; a replaced one was found by it and keeps its type mark too.
    target->name = strdup(path);
    target->used = 1;
  }
  return 0;
}

int launcher_find_any(const char* name, int32_t* bank, int32_t* slot) {
  int32_t b, s;
  if (!used_named(name, &b, &s)) return 1;
  *bank = b;
  *slot = s;
  return 0;
}

void launcher_select_name(const char* name) {
  if (const launcher_slot* l = used_named(name)) select(*l);
}

uint8_t launcher_slot_used(int bank, int slot) {
  const launcher_slot* l = slot_at(bank, slot);
  return l ? l->used : 0;
}

const char* launcher_slot_name(int bank, int slot) {
  const launcher_slot* l = slot_at(bank, slot);
  return l ? l->name : nullptr;
}

const char* launcher_slot_name_if_used(int bank, int slot) {
  const launcher_slot* l = slot_at(bank, slot);
  return l && l->used ? l->name : nullptr;
}

// An unused slot in range gives its empty picture, not null.
picture* launcher_slot_data(int bank, int slot) {
  launcher_slot* l = slot_at(bank, slot);
  return l ? &l->icon : nullptr;
}

uint8_t launcher_slot_type(int bank, int slot) {
  const launcher_slot* l = slot_at(bank, slot);
  return l ? l->type : 0;
}

void launcher_slot_set_type(int bank, int slot, uint8_t value) {
  if (launcher_slot* l = slot_at(bank, slot)) l->type = value;
}

void launcher_slot_select(int bank, int slot) {
  const launcher_slot* l = slot_at(bank, slot);
  if (l && l->used) select(*l);
}

// The text isn't copied: the caller keeps it alive while it is selected. preset_drop passes null
// when its file can't be read, which leaves nothing selected.
void launcher_selection_set(const char* script) {
  launcher_selection = script;
  midi_script_run(script, "dropped preset");
}
