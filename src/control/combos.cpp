/*
 * Keeps a fixed table of stored post-effect states, fills it from .cmb files, writes new ones and
 * applies them to chains. Loading runs a file's effect lines into chain 0 and copies the result
 * into a slot, so chain 0 is scratch space until combos_load resets it. Saving copies the edit
 * block and sends the lines through combo_line_write. A used slot owns its state and pictures,
 * which combos_clear frees. The index COMBO_SLOTS, one past the table, stands for the default
 * state.
 */
#include "control/combos.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/control_hooks.h"
#include "draw/gui_fonts.h"
#include "core/crand.h"
#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/data_text.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "picture/image_cache.h"
#include "picture/resample.h"
#include "picture/tga.h"
#include "posteffects/autochange.h"
#include "posteffects/pfx_lists.h"
#include "posteffects/posteffects.h"

// A slot with used set has a non-null state; the loader and the save both get the state before
// setting used.
combo_slot_record combo_slot[COMBO_SLOTS];
int32_t combo_used_count = 0;
// Owned copy of chain 0 as it is just after a reset; null until combos_load has run.
pfx_params* combo_default_state = nullptr;
int32_t launchpad_combo_count = 0;
// An empty name makes combo_save do nothing. Both entries are emptied once a save was tried,
// whether it landed or not.
char combo_name_entry[14] = "";
char combo_desc_entry[40] = "";
int32_t combo_panel_chain = 0;

namespace {

const char* const combo_folder = "vexaline\\combos\\";
const char* const noicon_picture = "vexaline\\gui\\wpe_combo_noicon.tga";
constexpr int ICON_W = 64, ICON_H = 24;

// Works in place and changes ASCII letters only; other bytes stay as they are.
void text_upper(char* t) {
  for (; *t; ++t)
    if (*t >= 'a' && *t <= 'z') *t = static_cast<char>(*t - 'a' + 'A');
}

// Names and descriptions longer than their fields are cut.
void field_copy(char* out, const char* text) { snprintf(out, COMBO_TEXT, "%.*s", COMBO_TEXT - 1, text); }

// Gives the lowest free slot or -1 when the table is full. It reserves nothing: the slot stays
// free until the caller sets used.
int first_free() {
  for (int i = 0; i < COMBO_SLOTS; ++i)
    if (!combo_slot[i].used) return i;
  return -1;
}

// Null for an unused slot or an index out of range. The pointer still belongs to the table, so it
// must not be freed.
const pfx_params* combo_state_of(int32_t index) {
  if (index == COMBO_SLOTS) return combo_default_state;
  if (index < 0 || index >= COMBO_SLOTS || !combo_slot[index].used) return nullptr;
  return combo_slot[index].state;
}

int32_t picture_count() { return picture_choice_count; }
int32_t picture_item(int32_t index) {
  return index >= 0 && index < picture_choice_count ? picture_choice_list[index] : -1;
}

// The effect lists reach the combos and the picture choices through these pointers, so they are
// set before the first file is read.
void store_links() {
  pfx_list_source.combo_state = combo_state_of;
  pfx_list_source.picture_count = picture_count;
  pfx_list_source.picture_item = picture_item;
}

// An icon name is one file of the combos folder: no folder, no climbing out.
bool icon_name_safe(const char* name) {
  // An empty name fails too, which icon_load relies on to go straight to the no-icon picture. Two
  // dots anywhere refuse a name, even "a..tga".
  return name[0] && !strpbrk(name, "\\/:") && !strstr(name, "..");
}

// Tries the named icon, then the no-icon picture, then allocates a plain 64x24 block. The old icon
// is freed first, so the slot's picture must be valid or zeroed on entry.
void icon_load(combo_slot_record& slot, const char* icon_name) {
  picture_free(&slot.icon);
  std::string path = std::string(combo_folder) + icon_name;
  if (icon_name_safe(icon_name) && data_read_picture(path.c_str(), &slot.icon, ICON_W, ICON_H) == 0) return;
  if (data_read_picture(noicon_picture, &slot.icon, ICON_W, ICON_H) != 0) picture_alloc32(&slot.icon, ICON_W, ICON_H);
}

// A flat byte copy that the caller owns and frees; null when memory runs out.
pfx_params* state_copy(const pfx_params* from) {
  auto* copy = static_cast<pfx_params*>(malloc(sizeof(pfx_params)));
  if (copy && from) memcpy(copy, from, sizeof(pfx_params));
  return copy;
}

// One combo file: key lines and post-effect lines into chain 0.
void combo_file_read(const char* file_name) {
  std::string name = std::string("dat\\") + combo_folder + file_name;
  uint8_t* text = nullptr;
  int32_t size = data_read_file(name.c_str(), &text, 1);
  // This call can change both the text and the size, so the size is tested only after it.
  data_text_refused(&text, &size, name.c_str());
  if (size < 0) {
    log_line("> error loading %s combo", (std::string(combo_folder) + file_name).c_str());
    return;
  }
  char combo_name[COMBO_TEXT] = "", description[COMBO_TEXT] = "", icon[TEXT_FIELD_MAX] = "";
  // Without a $combo_pos line, or with "<free>", positioned stays false and the first free slot is
  // chosen after reading.
  int position = -1;
  bool positioned = false;
  const char* p = reinterpret_cast<const char*>(text);
  const char* end = p + size;
  p += text_bom_length(p, static_cast<size_t>(size));
  char line[1024];
  while (p < end) {
    const char* stop = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!stop) stop = end;
    size_t n = 0;
    // A line is cut at 1023 kept characters, with CR and NUL not counted. Its tail is skipped, not
    // read as a new line, because p moves on from the newline.
    for (const char* c = p; c < stop && n < sizeof line - 1; ++c)
      if (*c != '\r' && *c != 0) line[n++] = *c;
    line[n] = 0;
    p = stop + 1;
    text_trim_lower(line);
    if (!line[0] || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '$') {
      char key[TEXT_FIELD_MAX], value[TEXT_FIELD_MAX];
      text_field_first(line, key, sizeof key);
      text_field2(line, value, sizeof value);
      if (!strcmp(key, "$combo_name")) {
        field_copy(combo_name, value);
        text_upper(combo_name);
      } else if (!strcmp(key, "$combo_desc")) {
        field_copy(description, value);
      } else if (!strcmp(key, "$combo_pos")) {
        positioned = strcmp(value, "<free>") != 0;
        position = positioned ? text_atoi(value) : -1;
      } else if (!strcmp(key, "$combo_icon")) {
        snprintf(icon, sizeof icon, "%s", value);
      }
      continue;
    }
    // Any line without a leading $ is an effect line. It changes chain 0 at once, and the chain is
    // copied only after the last line.
    source_ctx ctx{};
    ctx.slot = 0;
    ctx.line = line;
    slot_posteffects_run(0, cmd_load, &ctx);
  }
  free(text);
  // A position given in the file is binding: if it is out of range or already taken, the combo is
  // dropped and not moved elsewhere. Between two files that name the same slot, the one read first
  // wins.
  if (!positioned) position = first_free();
  if (position < 0 || position >= COMBO_SLOTS || combo_slot[position].used) return;
  combo_slot_record& slot = combo_slot[position];
  pfx_params* chain = pfx_chain(0);
  // Every loaded combo gets this zoom size, whatever its file said, so it must be set before the
  // copy.
  if (chain) chain->zoom_size = 100;
  slot.state = state_copy(chain);
  if (!slot.state) return;
  slot.used = 1;
  field_copy(slot.name, combo_name);
  field_copy(slot.description, description);
  icon_load(slot, icon);
}

// The icon: 64x24 pixels at the pointer, kept inside the frame; frames
// smaller than the icon are scaled whole.
void icon_cut(picture* icon, const uint32_t* frame) {
  if (!picture_alloc32(icon, ICON_W, ICON_H) || !frame) return;
  auto* dst = reinterpret_cast<uint32_t*>(icon->pixels);
  int w = frame_width, h = frame_height;
  if (w < ICON_W || h < ICON_H) {
    image_scale_bilinear(dst, ICON_W, ICON_H, frame, w, h, w);
    return;
  }
  // With a 640x480 frame and the pointer at 630,470 the corner is clamped to 576,456, so the cut
  // ends exactly at the last column and row.
  int x = clamp_int(input_event.x, 0, w - ICON_W);
  int y = clamp_int(input_event.y, 0, h - ICON_H);
  for (int r = 0; r < ICON_H; ++r)
    memcpy(dst + r * ICON_W, frame + static_cast<int64_t>(y + r) * w + x, ICON_W * sizeof(uint32_t));
}

// The combos folder under dat/, made when a first combo is saved.
void folder_make() {
  char path[1024];
  if (!data_disk_path(path, sizeof path, "vexaline\\combos", 1)) return;
  // Makes each parent in turn: "/a/b" gives "/a", then "/a/b". Results are ignored because folders
  // that exist already fail here; a folder that is really absent shows up when the file is
  // created.
  std::string made;
  for (const char* p = path; *p; ++p) {
    made += *p;
    if (p[1] == '/' || p[1] == 0) mkdir(made.c_str(), 0700);
  }
}

bool dat_exists(const std::string& name) {
  char path[1024];
  struct stat st;
  return data_disk_path(path, sizeof path, name.c_str(), 1) && stat(path, &st) == 0;
}

// The line writer receives nothing but the text, so the open file and its result are kept here.
// The descriptor is -1 except while combo_save is writing.
int save_fd = -1;
bool save_ok = true;

void combo_draw_apply(int chain, bool selected_only) {
  auto& ac = autochange_states[chain];
  // Draws that hit an unused or unselected slot are thrown away. The limit ends the loop when no
  // slot qualifies, and then the chain keeps what it has.
  for (int draw = 0; draw < 100; ++draw) {
    // Two draws cover every slot: 32768 values alone reach slots 0..449 unevenly.
    int n = (crand() * (CRAND_MAX + 1) + crand()) % COMBO_SLOTS;
    if (!combo_slot[n].used || (selected_only && !ac.selected[n])) continue;
    combo_apply(chain, n);
    return;
  }
}

}  // namespace

// Adds CRLF and does nothing when no save is open. One short or failed write clears save_ok for
// the rest of the save, as later good lines don't set it again.
void combo_line_write(const char* line) {
  std::string text = std::string(line) + "\r\n";
  if (save_fd >= 0 && write(save_fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) save_ok = false;
}

// Must run again whenever a slot's name changes. The picture is as wide as the measured text and 7
// pixels high; an empty name leaves none.
void combo_name_image(int32_t n) {
  if (n < 0 || n >= COMBO_SLOTS) return;
  combo_slot_record& s = combo_slot[n];
  picture_free(&s.name_picture);
  int32_t w = 0, h = 0;
  font_text_size(&w, &h, 0, "%s", s.name);
  if (w <= 0 || !picture_alloc8(&s.name_picture, w, 7)) return;
  memset(s.name_picture.pixels, 0, static_cast<size_t>(w) * 7);
  font_printf(&s.name_picture, 255, 0, 0, 0, "%s", s.name);
}

// Resetting each slot after freeing also clears its pointers, so this can run repeatedly.
void combos_clear() {
  for (combo_slot_record& slot : combo_slot) {
    free(slot.state);
    picture_free(&slot.icon);
    picture_free(&slot.name_picture);
    slot = {};
  }
  free(combo_default_state);
  combo_default_state = nullptr;
  combo_used_count = 0;
  launchpad_combo_count = 0;
}

void combos_load() {
  combos_clear();
  store_links();
  const std::string pattern = std::string(combo_folder) + "*.cmb";
  int count = file_count(pattern.c_str(), 0);
  for (int i = 0; i < count; ++i) {
    const char* name = file_nth(pattern.c_str(), i, 0, nullptr);
    if (name) combo_file_read(std::string(name).c_str());
  }
  // Has to follow the file loop, since the last file's effects are still in chain 0. Only after
  // this reset is the chain fit to be the default state.
  pfx_reset(&pfx_edit_block);
  pfx_chain_reset(0);
  combo_default_state = state_copy(pfx_chain(0));
  combo_used_count = 0;
  for (int i = 0; i < COMBO_SLOTS; ++i) {
    combo_used_count += combo_slot[i].used;
    if (combo_slot[i].used) combo_name_image(i);
  }
  launchpad_combo_count = combo_used_count;
}

// COMBO_SLOTS itself is let through as the default state, which is why the upper test uses > and
// the used test covers lower indexes only.
void combo_apply(int chain, int combo) {
  if (chain < 0 || chain > 3 || combo < 0 || combo > COMBO_SLOTS) return;
  if (combo < COMBO_SLOTS && !combo_slot[combo].used) return;
  combo_change_start(chain, combo);
}

void combo_commands(source_ctx* ctx) {
  if (!ctx || !ctx->line || ctx->slot > 3) return;
  int chain = ctx->slot;
  char a[4][TEXT_FIELD_MAX];
  // Fields are split at commas: "select,5,on" gives a[0] "select", a[1] "5" and a[2] "on".
  for (int i = 0; i < 4; ++i) text_field_nth(ctx->line, a[i], i, ',', 1, TEXT_FIELD_MAX);
  auto& ac = autochange_states[chain];
  if (!strcmp(a[0], "select")) {
    uint8_t on = static_cast<uint8_t>(text_on_off(a[2]) ? 1 : 0);
    if (!strcmp(a[1], "all")) {
      for (int i = 0; i < COMBO_SLOTS; ++i)
        if (combo_slot[i].used) ac.selected[i] = on;
      return;
    }
    // A number beyond the table is clamped to the last slot, not refused; unused slots are left
    // alone.
    int n = text_to_int_clamped(a[1], 0, COMBO_SLOTS - 1);
    if (combo_slot[n].used) ac.selected[n] = on;
  } else if (!strcmp(a[0], "apply")) {
    if (!a[1][0]) return;
    if (!strcmp(a[1], "rnd")) {
      combo_draw_apply(chain, false);
    } else if (!strcmp(a[1], "rnd_sel")) {
      combo_draw_apply(chain, true);
    } else if (!strcmp(a[1], "def")) {
      combo_apply(chain, COMBO_SLOTS);
    } else {
      combo_apply(chain, text_to_int_clamped(a[1], 0, COMBO_SLOTS - 1));
    }
  } else {
    // Any other first word is passed on as an autochange setting with the second field as its
    // value.
    autochange_setting(chain, a[0], a[1]);
  }
}

int combo_page_get() { return autochange_states[clamp_int(combo_panel_chain, 0, 3)].page; }

void combo_page_set(int page) {
  autochange_states[clamp_int(combo_panel_chain, 0, 3)].page = static_cast<uint8_t>(clamp_int(page, 0, 8));
  if (control_hooks.combo_grid_redraw) control_hooks.combo_grid_redraw();
}

// A full table returns early and keeps the typed name; a landed or failed write goes on to the
// end, where the entries are emptied.
void combo_save() {
  if (!combo_name_entry[0]) return;
  int n = first_free();
  if (n < 0) {
    log_line("ERROR (combo_save) >> maximum %d combos", COMBO_SLOTS);
    return;
  }
  int chain = clamp_int(combo_panel_chain, 0, 3);
  // The combo is made aside and takes its slot only once its file is whole:
  // a save that fails leaves the slot, the counts, the page and the grid as
  // they were, and nothing is shown that the next start would not load.
  combo_slot_record made{};
  made.state = state_copy(&pfx_edit_block);
  if (!made.state) return;
  field_copy(made.name, combo_name_entry);
  field_copy(made.description, combo_desc_entry);
  text_upper(made.name);
  text_upper(made.description);
  icon_cut(&made.icon, frame_work);
  char stamp[32];
  timestamp_text(stamp);
  // A second save within one second takes a numbered name; the icon follows.
  // Both names must be free: the icon is made new too, never written over a
  // picture of that name the program did not make with this combo.
  std::string base = std::string(combo_folder) + "vexa-" + stamp;
  std::string id = std::string("vexa-") + stamp;
  // Tries the plain stamp first, then the same stamp with 001, 002 and so on up to 999.
  for (int k = 1; (dat_exists(base + ".cmb") || dat_exists(base + ".tga")) && k < 1000; ++k) {
    char number[8];
    snprintf(number, sizeof number, "%03d", k);
    base = std::string(combo_folder) + "vexa-" + stamp + number;
    id = std::string("vexa-") + stamp + number;
  }
  std::string file = base + ".cmb";
  folder_make();
  char made_name[4096];
  save_fd = data_create_as(file.c_str(), 0, 1, made_name, sizeof made_name);
  bool landed = false;
  if (save_fd < 0) {
    log_line("ERROR (combo_save) >> can't create %s file", file.c_str());
  } else {
    save_ok = true;
    char line[256];
    snprintf(line, sizeof line, "$combo_name,%s", made.name);
    combo_line_write(line);
    snprintf(line, sizeof line, "$combo_desc,%s", made.description);
    combo_line_write(line);
    // The slot number goes into the file so the next load puts the combo back in the same place.
    snprintf(line, sizeof line, "$combo_pos,%d", n);
    combo_line_write(line);
    snprintf(line, sizeof line, "$combo_icon,%s.tga", id.c_str());
    combo_line_write(line);
    source_ctx ctx{};
    ctx.line_writer = combo_line_write;
    slot_posteffects_run(chain, cmd_save, &ctx);
    // Some write errors are reported only at close, so its result counts as well.
    if (close(save_fd) != 0) save_ok = false;
    save_fd = -1;
    if (!save_ok) {
      // A cut-off file goes again, so the next start loads nothing of it.
      char disk[4096];
      // Removes the file under the name data_create_as handed back, not the one that was asked
      // for.
      if (data_disk_path(disk, sizeof disk, made_name, 1)) unlink(disk);
      log_line("ERROR (combo_save) >> can't write %s file", file.c_str());
    } else {
      // The icon follows a whole file only. A whole file is the combo: when
      // only its icon cannot be written (the writer removes what it began)
      // the combo is kept and shows the no-icon picture, as it will when
      // loaded at the next start.
      errno = 0;
      if (made.icon.pixels && tga_write_new((base + ".tga").c_str(), made.icon.pixels, ICON_W, ICON_H, 2, 1) != 0) {
        const int why = errno;
        log_line("WARNING (combo_save) >> can't write icon %s.tga: %s; the combo is kept without it", base.c_str(),
                 why ? strerror(why) : "not written");
        icon_load(made, "");
      }
      log_line("> COMBO SAVE < %s", file.c_str());
      landed = true;
    }
  }
  if (landed) {
    combo_slot_record& slot = combo_slot[n];
    picture_free(&slot.icon);
    picture_free(&slot.name_picture);
    free(slot.state);
    // The struct copy hands the state and icon over to the slot, so made must not be freed on this
    // path. The name picture is drawn afterwards for the slot itself.
    slot = made;
    slot.used = 1;
    ++combo_used_count;
    launchpad_combo_count = combo_used_count;
    combo_name_image(n);
    // Whole-number division turns to the page that holds the new combo: slots 0 to COMBO_PAGE_SIZE
    // - 1 give page 0.
    autochange_states[chain].page = static_cast<uint8_t>(n / COMBO_PAGE_SIZE);
  } else {
    free(made.state);
    picture_free(&made.icon);
  }
  combo_name_entry[0] = 0;
  combo_desc_entry[0] = 0;
  if (control_hooks.combo_saved) control_hooks.combo_saved();
}
