// The layer clipboard: copy runs inside the panel click, paste in the next
// control tick. A paste follows the host's slot-copy protocol, so sources
// that own handles (readers, keyboards, use counts) see every slot change.
#include "tools/clipboard/clipboard.h"

#include <cstdlib>
#include <cstring>

#include "core/clock_state.h"
#include "core/memory.h"
#include "core/source_host.h"
#include "gui/gui_windows.h"
#include "gui/panel_parts.h"
#include "core/mixer_state.h"
#include "posteffects/pfx_params.h"
#include "gui/source_panel.h"

// The panel's widgets hold pointers into this record and the module's block points at it, so a
// change made in the panel is what the next paste reads.
clipboard_params clipboard_static;
// Zero at program start, so every pointer is null until the first copy allocates. has_content also
// tells whether the buffers exist: it is set only after a full copy and cleared together with the
// pointers.
clipboard_store_record clipboard_store;

namespace {

// Each slot maps to the entry of its own number and every paste flag is off, so a paste with these
// settings changes nothing until a toggle is set.
constexpr clipboard_params defaults = {{0, 1, 2, 3}, {0, 1, 2, 3}, 0, {0, 0, 0, 0}, {0, 0, 0, 0}};

// A row whose module runs and whose parameters fit a slot buffer.
bool row_usable(int32_t row) {
  // The range test must come first, since row indexes sources_table. The size limit keeps the
  // copies in clipboard_copy and paste_source inside stored_buffer, which holds params_size_max
  // bytes.
  return row >= 0 && row < SOURCE_ROW_COUNT && sources_table[row].dispatch &&
         sources_table[row].param_size <= params_size_max;
}

// Replaces slot t's source with stored entry e. The order matters: the old source is cleared while
// its own row and parameters are still in place, then the new row and parameters are written, and
// only then do attach and refresh run, so both find the pasted values. An entry whose row is
// unusable leaves the slot as slot_clear left it.
void paste_source(int t, int e) {
  // The target's old source lets go of what its buffer holds first.
  slot_clear(t);
  int32_t row = clipboard_store.stored_source[e];
  if (!row_usable(row) || !source_slots[t].buffer) return;
  source_slots[t].source = row;
  if (sources_table[row].param_size > 0)
    memcpy(source_slots[t].buffer, clipboard_store.stored_buffer[e],
           static_cast<size_t>(sources_table[row].param_size));
  // Each command gets its own zeroed context, so nothing that attach writes there reaches refresh.
  source_ctx attach{};
  slot_dispatch(t, cmd_attach, &attach);
  source_ctx refresh{};
  slot_dispatch(t, cmd_refresh, &refresh);
}

// Overwrites chain t's whole record and then runs refresh over it, so the effects get a chance to
// act on the new parameters. A slot without a chain is skipped.
void paste_chain(int t, int e) {
  if (!pfx_chains[t]) return;
  memcpy(pfx_chains[t], clipboard_store.stored_pfx[e], sizeof(pfx_params));
  source_ctx ctx{};
  slot_posteffects_run(t, cmd_refresh, &ctx);
}

// ------------------------------------------------------------ panel

gui_window window;
// Widgets live at file scope because the window is given their addresses and is itself handed out
// through ctx->panel after panel() returns.
widget_custom header;
widget_text_menu buttons;
widget_toggle mixer_toggle;
widget_text caption;
widget_spinner source_choice[4], chain_choice[4];
widget_toggle source_toggle[4], chain_toggle[4];

const char* const src_labels[4] = {"#00#src1", "#00#src2", "#00#src3", "#00#src4"};
const char* const pfx_labels[4] = {"#00#pfx1", "#00#pfx2", "#00#pfx3", "#00#pfx4"};
const char* const src_off[4] = {"src1~166~#05#~160~~161~", "src2~166~#05#~160~~161~", "src3~166~#05#~160~~161~",
                                "src4~166~#05#~160~~161~"};
const char* const src_on[4] = {"src1~166~#01#~162~~163~", "src2~166~#01#~162~~163~", "src3~166~#01#~162~~163~",
                               "src4~166~#01#~162~~163~"};
const char* const pfx_off[4] = {"pfx1~166~#05#~160~~161~", "pfx2~166~#05#~160~~161~", "pfx3~166~#05#~160~~161~",
                                "pfx4~166~#05#~160~~161~"};
const char* const pfx_on[4] = {"pfx1~166~#01#~162~~163~", "pfx2~166~#01#~162~~163~", "pfx3~166~#01#~162~~163~",
                               "pfx4~166~#01#~162~~163~"};

// value is the map byte the spinner selects with, so its range 0..3 matches the four labels. The
// -1 in last equals no valid index.
void spinner(widget_spinner* s, uint8_t* value, const char* const* labels) {
  *s = {};
  s->count = 4;
  s->index = value;
  s->last = -1;
  for (int i = 0; i < 4; i++) s->entries[i] = {labels[i], ""};
}

void toggle(widget_toggle* t, uint8_t* flag, const char* off, const char* on) {
  *t = {};
  t->flag = flag;
  t->last = -1;
  t->off = {off, "^HELP^"};
  t->on = {on, "^HELP^"};
}

void panel(source_ctx* ctx) {
  window_init(&window, "CLIPBOARD", 0, 0, 0, 0);
  panel_header_add(&window, &header);
  buttons = panel_text_menu(clipboard_buttons, {{0, 0, "#09#~133~copy~134~", ""}, {10, 0, "#09#~133~paste~134~", ""}});
  window_add_item(&window, 1, 1, &buttons, item_text_menu);
  toggle(&mixer_toggle, &clipboard_static.paste_mixer, "mixer~166~#05#~160~~161~", "mixer~166~#01#~162~~163~");
  window_add_item(&window, 11, 3, &mixer_toggle, item_toggle);
  caption = {"paste src"};
  window_add_item(&window, 1, 3, &caption, item_text);
  for (int t = 0; t < 4; t++) {
    // Layers sit three rows apart: t = 0 uses rows 5 and 6, t = 3 uses rows 14 and 15. The source
    // choice is on the first row, the chain choice on the second.
    int r = 5 + 3 * t;
    spinner(&source_choice[t], &clipboard_static.source_map[t], src_labels);
    window_add_item(&window, 1, r, &source_choice[t], item_spinner);
    toggle(&source_toggle[t], &clipboard_static.paste_source[t], src_off[t], src_on[t]);
    window_add_item(&window, 13, r, &source_toggle[t], item_toggle);
    spinner(&chain_choice[t], &clipboard_static.pfx_map[t], pfx_labels);
    window_add_item(&window, 1, r + 1, &chain_choice[t], item_spinner);
    toggle(&chain_toggle[t], &clipboard_static.paste_pfx[t], pfx_off[t], pfx_on[t]);
    window_add_item(&window, 13, r + 1, &chain_toggle[t], item_toggle);
  }
  window_create_items(&window);
  ctx->panel = &window;
}

}  // namespace

// Works on a partly allocated store too, since free accepts null. Resetting the record afterwards
// makes a second call harmless and lets the next copy allocate afresh.
void clipboard_store_free() {
  for (int e = 0; e < 4; e++) {
    free(clipboard_store.stored_buffer[e]);
    free(clipboard_store.stored_pfx[e]);
  }
  free(clipboard_store.stored_mixer);
  clipboard_store = {};
}

void clipboard_copy() {
  clipboard_store_record& s = clipboard_store;
  // Buffers are allocated by the first copy only; later copies overwrite them in place.
  if (!s.has_content) {
    bool ok = true;
    for (int e = 0; e < 4 && ok; e++) {
      ok = alloc_zeroed(&s.stored_pfx[e], static_cast<int32_t>(sizeof(pfx_params))) &&
           alloc_zeroed(&s.stored_buffer[e], params_size_max);
    }
    ok = ok && alloc_zeroed(&s.stored_mixer, static_cast<int32_t>(sizeof(mixer_state_record)));
    if (!ok) {
      // Nothing half-made stays behind: the store remains empty.
      clipboard_store_free();
      return;
    }
  }
  memcpy(s.stored_mixer, &mixer_state, sizeof(mixer_state_record));
  for (int e = 0; e < 4; e++) {
    int32_t row = source_slots[e].source;
    // The row is recorded even when it is unusable, and its parameters are then not copied.
    // paste_source makes the same test before it reads the buffer.
    s.stored_source[e] = row;
    if (row_usable(row) && source_slots[e].buffer && sources_table[row].param_size > 0)
      memcpy(s.stored_buffer[e], source_slots[e].buffer, static_cast<size_t>(sources_table[row].param_size));
  }
  for (int e = 0; e < 4; e++) {
    if (pfx_chains[e]) memcpy(s.stored_pfx[e], pfx_chains[e], sizeof(pfx_params));
  }
  s.has_content = 1;
}

// Copy acts at once, but paste only raises paste_request, because changing slots has to wait for
// the control tick. With an empty store the click does nothing.
void clipboard_buttons(int32_t index) {
  if (index == 0)
    clipboard_copy();
  else if (index == 1 && clipboard_store.has_content == 1)
    paste_request = 1;
}

// Reads only the store, never another live slot, so slots can be swapped: with source_map {1, 0,
// 2, 3} and the first two source toggles on, slot 0 takes entry 1 and slot 1 still gets the old
// slot 0 from entry 0. One entry may also feed several slots. The store is left intact, so the
// same copy can be pasted again.
void clipboard_paste() {
  if (!clipboard_store.has_content) return;
  const clipboard_params& p = clipboard_static;
  if (p.paste_mixer) memcpy(&mixer_state, clipboard_store.stored_mixer, sizeof(mixer_state_record));
  for (int t = 0; t < 4; t++) {
    // A map value of 4 or more would index past the stored entries, so that part is skipped.
    if (p.paste_source[t] && p.source_map[t] < 4) paste_source(t, p.source_map[t]);
    if (p.paste_pfx[t] && p.pfx_map[t] < 4) paste_chain(t, p.pfx_map[t]);
  }
}

namespace {

// Startup empties the store, while defaults resets only the panel settings and leaves a stored
// copy alone.
const source_module clipboard_module = {
    .block = &clipboard_static, .block_size = static_cast<int32_t>(sizeof clipboard_static),
    .startup = [](source_ctx*) { clipboard_store_free(); },
    .defaults = [](source_ctx*) { clipboard_static = defaults; },
    .panel = panel,
};

}  // namespace

void clipboard_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(clipboard_module, command, ctx); }
