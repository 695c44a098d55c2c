/*
 * Runs the modules of sources_table in the slots and keeps their parameter buffers and post-effect
 * chains. A command reaches a slot's module as a source_ctx holding the slot's number, its buffer
 * and an input view from load_view; the module answers in the same ctx, and setting finished there
 * gets it released. slot_render lets the module draw, then runs the slot's chain and possibly one
 * more slot's chain over the frame. Swap and rotation tell the modules before the data moves, a
 * copy attaches the new one afterwards. params_size_max must be set before slot_buffers_alloc.
 */
#include "core/source_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/source_host_hooks.h"
#include "core/config_store.h"
#include "core/engine_settings.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/render_split.h"
#include "core/mixer_state.h"

// Every module, in the order the source chooser and the scripts know them.
// The engine's start-up fills in the dispatch of each module built into this
// program (sources_register_modules); a row left null is skipped at start-up
// with a log line.
source_entry sources_table[SOURCE_ROW_COUNT + 1] = {
    {nullptr, "black", "black", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "velmor", "velmor", SOURCE_FLAG_SOURCE, SOURCE_START_ONLY},
    {nullptr, "starfield", "starfld", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "rotozoom", "rotozum", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "alfapic", "alfapic", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "zt-3d", "zt-3d", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "colors", "colors", SOURCE_FLAG_TOOL, 0},
    {nullptr, "launchpad", "launchp", SOURCE_FLAG_TOOL, 0},
    {nullptr, "painter", "painter", SOURCE_FLAG_TOOL, 0},
    {nullptr, "painter", "painter", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "gifmaker", "gifmake", SOURCE_FLAG_TOOL, 0},
    {nullptr, "browser", "browser", SOURCE_FLAG_TOOL, 0},
    {nullptr, "clipboard", "clipbrd", SOURCE_FLAG_TOOL, 0},
    {nullptr, "shifter", "shifter", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "render", "render", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "capture", "capture", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "picblur", "picblur", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "aviplay", "aviplay", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "picliner", "picline", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "picblock", "picblck", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "picslicer", "picslic", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "picwave", "picwave", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "picmaze", "picmaze", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "picplasma", "picplsm", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "zt-schm", "zt-schm", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "copper", "copper", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "banner", "banner", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "slider", "slider", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "mtadist", "mtadist", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "spectrum", "spectrm", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "ms-dos", "ms-dos", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "typer", "typer", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "plasma", "plasma", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "curves", "curves", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "poemviz", "poemviz", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "ombrell", "ombrell", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "tinmesh", "tinmesh", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "strings", "strings", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "vectvid", "vectvid", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "extra3d", "extra3d", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "scratch", "scratch", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "olvalogo", "olvalog", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "marlbeck", "marlbeck", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "tapgrove", "tapgrove", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "lumatron", "lumatrn", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "genetron", "genetrn", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "crypto", "crypto", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "geoplay", "geoplay", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "noise", "noise", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "gridconnect", "gridcon", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "k42", "k42", SOURCE_FLAG_SOURCE, 0},
    {nullptr, "k42intro", "k42intro", SOURCE_FLAG_SOURCE, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

namespace {

// source_host_reset copies these rows back, so a change here alters both the state at program
// start and the state after a reset.
constexpr source_slot initial_slots[SLOT_COUNT] = {
    {"down", "s1", -1, "", nullptr, 0, 100, 0},
    {"up", "s2", -1, "", nullptr, 0, 100, 0},
    {"right", "s3", -1, "", nullptr, 0, 100, 0},
    {"master", "mst", -1, "", nullptr, 0, 100, 0},
    {"tool", "tl", -1, "", nullptr, 0, 100, 0},
};

// Buffers the host owns (slots may rotate their buffer pointers, so they are
// kept here for freeing).
uint8_t* owned_buffers[SLOT_COUNT];

bool valid_slot(int slot) { return slot >= 0 && slot < SLOT_COUNT; }
// Chains exist for slots 0 to 3 only; slot 4 has none, and pfx_chains has no entry for it.
bool valid_chain(int slot) { return slot >= 0 && slot < 4; }

// Loads the slot's input view: into input_event on the engine thread outside
// the render split, else into a private copy of the calling thread, so the
// shared record is only ever written by the engine thread while nothing else
// reads it.
input_record* load_view(int slot) {
  if (!on_render_worker() && !render_split_active) {
    input_target_select(slot + 3);
    return &input_event;
  }
  // One copy per thread, reused by each call: a pointer from an earlier call on this thread shows
  // the newly loaded slot's view from then on.
  thread_local input_record view;
  view = input_event;
  input_target_select_into(&view, slot + 3);
  return &view;
}

// Null stands for an empty slot as well as for a row whose dispatch was not filled in; callers
// treat both as nothing to run.
source_dispatch_fn module_of(int slot) {
  int row = source_slots[slot].source;
  if (row < 0 || row >= SOURCE_ROW_COUNT) return nullptr;
  return sources_table[row].dispatch;
}

// Sends cmd_release while the slot still names its row, then empties the slot; the buffer stays
// with it. The ctx is a fresh one whose answers are not read, so a module that sets finished
// during its release does not start another.
void release_slot(int slot, source_dispatch_fn fn) {
  source_ctx own{};
  own.slot = static_cast<uint8_t>(slot);
  own.slot_buffer = source_slots[slot].buffer;
  own.input = load_view(slot);
  if (fn) fn(cmd_release, &own);
  source_slots[slot].source = -1;
  source_slots[slot].pending[0] = 0;
}

// Acts on what a module left in ctx. finished is used up here, so the caller finds it 0
// afterwards; mark is only ever set on the slot here, not cleared, and is recorded even when the
// slot was just released.
void answers(int slot, source_ctx* ctx, source_dispatch_fn fn) {
  if (ctx->finished) {
    ctx->finished = 0;
    release_slot(slot, fn);
  }
  if (ctx->mark) source_slots[slot].mark = 1;
}

// The post-effects chain of the engine's start-up; none installed, no chain
// runs (the answers stay as the caller set them).
void pfx_run(uint8_t command, source_ctx* ctx) {
  if (source_host_hooks.pfx_dispatch) source_host_hooks.pfx_dispatch(command, ctx);
}

}  // namespace

source_host_hooks_t source_host_hooks;
source_slot source_slots[SLOT_COUNT] = {
    initial_slots[0], initial_slots[1], initial_slots[2], initial_slots[3], initial_slots[4],
};
uint8_t tool_count = 0;
// Bytes in each slot buffer and in the swap buffer. It must be no smaller than any row's
// param_size, since blocks of that length are copied into the slot buffers.
int32_t params_size_max = 0;
uint8_t* slot_swap_buffer = nullptr;
// Swaps and rotations exchange these pointers, not the contents. source_host_reset passes them to
// free, so they must come from the malloc family.
uint8_t* pfx_chains[4];
// One block of pfx_static_size bytes shared by the chains for save, restore and defaults; a reset
// forgets the pointer without freeing it.
void* pfx_static = nullptr;
int32_t pfx_static_size = 0;

// The first match wins: painter stands at rows 8 and 9, and the search gives 8, the tool row.
int source_row_find(const char* name) {
  for (int i = 0; i < SOURCE_ROW_COUNT; ++i)
    if (strcmp(sources_table[i].name, name) == 0) return i;
  return -1;
}

void slot_buffers_alloc() {
  for (int s = 0; s < SLOT_COUNT; ++s) {
    // A buffer that exists is kept, so a repeated call only puts each slot's pointer back on its
    // own buffer, whatever rotations did to it. A changed params_size_max therefore takes effect
    // only after source_host_reset.
    if (!owned_buffers[s]) alloc_zeroed(&owned_buffers[s], params_size_max);
    source_slots[s].buffer = owned_buffers[s];
  }
  if (!slot_swap_buffer) alloc_zeroed(&slot_swap_buffer, params_size_max);
}

void slot_dispatch(int slot, uint8_t command, source_ctx* ctx) {
  // Cleared ahead of the early returns, so a caller never reads answers left from an earlier
  // dispatch; slot_swap sends the same ctx twice.
  ctx->finished = 0;
  ctx->mark = 0;
  if (!valid_slot(slot)) return;
  source_dispatch_fn fn = module_of(slot);
  if (!fn) return;
  ctx->input = load_view(slot);
  ctx->slot = static_cast<uint8_t>(slot);
  ctx->slot_buffer = source_slots[slot].buffer;
  fn(command, ctx);
  answers(slot, ctx, fn);
}

namespace {

// A plus chain recorded during the render split: the chain of slot `plus`
// still to run over the frame that `slot` rendered into.
struct plus_request {
  int plus;  // -1 none
  uint32_t** frame;
};
// Indexed by the slot that rendered, so workers drawing different slots write different entries
// and need no lock.
plus_request plus_pending[SLOT_COUNT] = {{-1, nullptr}, {-1, nullptr}, {-1, nullptr}, {-1, nullptr}, {-1, nullptr}};

// The plus_slot this run leaves behind is not looked at, so links do not go on: if slot 0's chain
// names 1 and slot 1's names 2, the frame passes through chains 0 and 1 only.
void plus_chain_run(int plus, uint32_t** frame) {
  source_ctx ctx{};
  ctx.frame = frame;
  ctx.input = load_view(plus);
  ctx.slot = static_cast<uint8_t>(plus);
  ctx.slot_buffer = pfx_chains[plus];
  ctx.plus_slot = plus;  // not -1: the chain runs even with its own allfx off
  pfx_run(cmd_render, &ctx);
}

void render_module(int slot, uint32_t** frame, bool with_chain) {
  // The address of the frame pointer is handed on, so if a module or chain puts another frame
  // there, the later steps work on that one.
  uint32_t** target = frame ? frame : &frame_work;
  if (!valid_slot(slot)) {
    frame_clear(*target);
    return;
  }
  // Slot 4 answers to control_target 8, because 4 there means slots 0 and 1 together. With
  // control_target 4, slots 0 and 1 are both selected and slot 4 is not.
  int32_t role = slot == 4 ? 8 : slot;
  uint8_t selected = control_target == role || (control_target == 4 && (slot == 0 || slot == 1));
  source_ctx ctx{};
  ctx.event = &role;
  ctx.selected = selected;
  ctx.speed = source_slots[slot].speed;
  ctx.frame = target;
  source_dispatch_fn fn = module_of(slot);
  if (!fn) {
    // An empty slot does not end the render: its chain still runs below, over the cleared frame.
    frame_clear(*target);
  } else {
    ctx.input = load_view(slot);
    ctx.slot = static_cast<uint8_t>(slot);
    ctx.slot_buffer = source_slots[slot].buffer;
    fn(cmd_render, &ctx);
    // A module that finishes here is released at once, yet the frame it has just drawn still goes
    // through the chain.
    answers(slot, &ctx, fn);
  }
  if (!with_chain) return;
  // Slot 4 has to leave before pfx_chains is indexed; the master's chain runs only when the
  // setting asks for it.
  if (slot == 4 || (slot == 3 && !engine_settings.master_with_fx)) return;
  if (!pfx_chains[slot]) return;
  // Set to -1 first because the zeroed field would read as slot 0; a valid number after the run
  // then comes from the chain itself.
  ctx.plus_slot = -1;
  ctx.input = load_view(slot);
  ctx.slot = static_cast<uint8_t>(slot);
  ctx.slot_buffer = pfx_chains[slot];
  pfx_run(cmd_render, &ctx);
  int plus = ctx.plus_slot;
  if (!valid_chain(plus) || !pfx_chains[plus]) return;
  // While the render split runs, the plus slot's own render may be using its
  // chain's buffers on another thread: the plus chain waits until every
  // layer is drawn.
  if (on_render_worker() || render_split_active) {
    // The address is stored, not the frame, so the caller's pointer must live until
    // slot_plus_chains_run. There is one entry per slot: rendering the slot again before then
    // replaces the request.
    plus_pending[slot] = {plus, target};
    return;
  }
  plus_chain_run(plus, target);
}

}  // namespace

void slot_render(int slot, uint32_t** frame) { render_module(slot, frame, true); }

// To be called once the layers are drawn. Requests run in slot order, whichever worker finished
// first, and each entry is emptied before its chain runs, so it is served once. The chain is
// checked again because it may have gone since the request.
void slot_plus_chains_run() {
  for (int s = 0; s < SLOT_COUNT; ++s) {
    plus_request request = plus_pending[s];
    plus_pending[s] = {-1, nullptr};
    if (valid_chain(request.plus) && pfx_chains[request.plus] && request.frame)
      plus_chain_run(request.plus, request.frame);
  }
}

// Draws without any chain. Slot 4 is refused here like a number out of range, and the frame is
// cleared.
void slot_render_source(int slot, uint32_t** frame) {
  if (!valid_chain(slot)) {
    uint32_t* target = frame ? *frame : frame_work;
    frame_clear(target);
    return;
  }
  render_module(slot, frame, false);
}

void slot_clear(int slot) {
  if (!valid_slot(slot)) return;
  source_dispatch_fn fn = module_of(slot);
  if (fn) {
    release_slot(slot, fn);
  } else {
    // A row without a dispatch has nothing to release, but its number must leave the slot all the
    // same.
    source_slots[slot].source = -1;
    source_slots[slot].pending[0] = 0;
  }
}

void slot_reset_params(int slot) {
  if (!valid_slot(slot)) return;
  source_dispatch_fn fn = module_of(slot);
  if (!fn) return;
  source_ctx ctx{};
  ctx.step_mode = 0;
  ctx.input = load_view(slot);
  ctx.slot = static_cast<uint8_t>(slot);
  ctx.slot_buffer = source_slots[slot].buffer;
  // Must come before the copy below, which takes whatever param_block holds after this command
  // into the slot's buffer. The call is direct, so finished and mark are not acted on; only
  // step_mode is taken back.
  fn(cmd_defaults, &ctx);
  source_slots[slot].step_mode = ctx.step_mode;
  const source_entry& row = sources_table[source_slots[slot].source];
  if (row.param_block && source_slots[slot].buffer && row.param_size > 0)
    memcpy(source_slots[slot].buffer, row.param_block, static_cast<size_t>(row.param_size));
}

void slot_set_source(int slot, int row) {
  if (!valid_slot(slot) || row < -1 || row >= SOURCE_ROW_COUNT) return;
  // The old module is found through the slot's row number, so it is released before that number
  // changes. Row -1 just leaves the slot empty, as slot_reset_params then finds no module.
  slot_clear(slot);
  source_slots[slot].source = row;
  slot_reset_params(slot);
}

void slot_copy(int s, int t, int with_chain) {
  if (!valid_slot(s) || !valid_slot(t)) {
    log_line("ERROR (slot_copy) >> slot %d to %d refused", s, t);
    return;
  }
  // Copying a slot onto itself would release its own module first.
  if (s == t) return;
  slot_clear(t);
  int row = source_slots[s].source;
  source_slots[t].source = row;
  if (row >= 0 && row < SOURCE_ROW_COUNT && source_slots[s].buffer && source_slots[t].buffer &&
      sources_table[row].param_size > 0)
    memcpy(source_slots[t].buffer, source_slots[s].buffer, static_cast<size_t>(sources_table[row].param_size));
  if (module_of(t)) {
    source_ctx ctx{};
    // Sent after the row and the parameters are in place, so the module attaches to a slot that
    // already holds the copied values.
    slot_dispatch(t, cmd_attach, &ctx);
  }
  if (with_chain && valid_chain(s) && valid_chain(t) && pfx_chains[s] && pfx_chains[t]) {
    memcpy(pfx_chains[t], pfx_chains[s], static_cast<size_t>(pfx_static_size));
    source_ctx ctx{};
    // The chain's bytes are already copied; this tells it which slot they came from.
    ctx.copy_source = static_cast<uint8_t>(s);
    slot_posteffects_run(t, cmd_attach, &ctx);
  }
}

void slot_swap(int a, int b, int with_chain) {
  if (!valid_slot(a) || !valid_slot(b)) {
    log_line("ERROR (slot_swap) >> slot %d with %d refused", a, b);
    return;
  }
  source_ctx ctx{};
  ctx.swap_slot_a = static_cast<uint8_t>(a);
  ctx.swap_slot_b = static_cast<uint8_t>(b);
  if (source_slots[a].source == source_slots[b].source) {
    // One message is enough when both slots hold the same module, since ctx names both; a module
    // that exchanges its two slots' state would undo that on a second call.
    slot_dispatch(a, cmd_swap, &ctx);
  } else {
    slot_dispatch(a, cmd_swap, &ctx);
    slot_dispatch(b, cmd_swap, &ctx);
  }
  source_slot& x = source_slots[a];
  source_slot& y = source_slots[b];
  // A slot swapped with itself keeps its buffer (and a copy onto itself
  // would overlap).
  if (a != b && x.buffer && y.buffer && slot_swap_buffer && params_size_max > 0) {
    // The whole buffer is exchanged, not param_size bytes, because the two modules' blocks may
    // differ in length.
    size_t n = static_cast<size_t>(params_size_max);
    memcpy(slot_swap_buffer, x.buffer, n);
    memcpy(x.buffer, y.buffer, n);
    memcpy(y.buffer, slot_swap_buffer, n);
  }
  std::swap(x.source, y.source);
  std::swap(x.pending, y.pending);
  std::swap(x.mark, y.mark);
  std::swap(x.speed, y.speed);
  std::swap(x.step_mode, y.step_mode);
  if (with_chain && valid_chain(a) && valid_chain(b)) {
    source_ctx chain{};
    chain.swap_slot_a = static_cast<uint8_t>(a);
    chain.swap_slot_b = static_cast<uint8_t>(b);
    // Sent while the pointers are still in their old places; the ctx names both slots, so one
    // message covers the pair.
    slot_posteffects_run(a, cmd_swap, &chain);
    std::swap(pfx_chains[a], pfx_chains[b]);
  }
}

// Moves each slot's content one place up and the last one to 0: without the master 0 goes to 1, 1
// to 2 and 2 to 0; with it slot 3 joins the ring. Every module hears of it before anything moves,
// so the slot numbers in the messages are the old ones.
void slots_rotate(int with_master, int with_chain) {
  int count = with_master ? 4 : 3;
  for (int s = 0; s < count; ++s) {
    source_ctx ctx{};
    ctx.rotate_with_master = with_master ? 1 : 0;
    slot_dispatch(s, cmd_rotate, &ctx);
  }
  source_slot last = source_slots[count - 1];
  // Runs downwards so that each entry is read before it is overwritten; upwards, slot 0 would
  // spread over all of them. Buffer pointers travel along, so no parameters are copied.
  for (int s = count - 1; s > 0; --s) source_slots[s] = source_slots[s - 1];
  source_slots[0] = last;
  if (with_chain) {
    for (int s = 0; s < count; ++s) {
      source_ctx ctx{};
      ctx.rotate_with_master = with_master ? 1 : 0;
      slot_posteffects_run(s, cmd_rotate, &ctx);
    }
    uint8_t* last_chain = pfx_chains[count - 1];
    for (int s = count - 1; s > 0; --s) pfx_chains[s] = pfx_chains[s - 1];
    pfx_chains[0] = last_chain;
  }
}

// The block belongs to the row, not the slot: when two slots run the same module, the later save
// replaces the earlier one, and a restore gives either slot that content.
void slot_params_save(int slot) {
  if (!valid_slot(slot) || !module_of(slot)) return;
  // module_of gave a function, so the slot's source is a valid index here.
  const source_entry& row = sources_table[source_slots[slot].source];
  if (row.param_block && source_slots[slot].buffer && row.param_size > 0)
    memcpy(row.param_block, source_slots[slot].buffer, static_cast<size_t>(row.param_size));
}

void slot_params_restore(int slot) {
  if (!valid_slot(slot) || !module_of(slot)) return;
  const source_entry& row = sources_table[source_slots[slot].source];
  if (row.param_block && source_slots[slot].buffer && row.param_size > 0)
    memcpy(source_slots[slot].buffer, row.param_block, static_cast<size_t>(row.param_size));
}

// Returns 0 when the slot has no chain. With a chain but no dispatch installed, the result is
// whatever the caller had put in ctx.
uint8_t slot_posteffects_run(int slot, uint8_t message, source_ctx* ctx) {
  if (!valid_chain(slot) || !pfx_chains[slot]) return 0;
  ctx->input = load_view(slot);
  ctx->slot = static_cast<uint8_t>(slot);
  ctx->slot_buffer = pfx_chains[slot];
  pfx_run(message, ctx);
  return ctx->result;
}

// There is a single saved block, so saving from slot 0 and restoring into slot 2 carries the
// settings across.
void slot_posteffect_save(int slot) {
  if (!valid_chain(slot) || !pfx_chains[slot] || !pfx_static || pfx_static_size <= 0) return;
  memcpy(pfx_static, pfx_chains[slot], static_cast<size_t>(pfx_static_size));
}

void slot_posteffect_restore(int slot) {
  if (!valid_chain(slot) || !pfx_chains[slot] || !pfx_static || pfx_static_size <= 0) return;
  memcpy(pfx_chains[slot], pfx_static, static_cast<size_t>(pfx_static_size));
}

void slot_posteffects_reset(int slot) {
  if (!valid_chain(slot)) return;
  source_ctx ctx{};
  ctx.slot = static_cast<uint8_t>(slot);
  ctx.input = load_view(slot);
  // slot_buffer stays null for this command; the slot's chain gets its values from the restore
  // that follows, which copies pfx_static as the command left it.
  pfx_run(cmd_defaults, &ctx);
  slot_posteffect_restore(slot);
}

namespace {

void picture_added_send(uint8_t picture_flag, int32_t picture_item, picture* pic) {
  for (int i = 0; i < SOURCE_ROW_COUNT; ++i) {
    source_entry& row = sources_table[i];
    // Goes by row and not by slot, so a module running in two slots hears of the picture once, and
    // a loaded one in no slot hears of it too. Rows marked SOURCE_START_ONLY pass this test.
    if (row.load_state == SOURCE_NOT_LOADED || !row.dispatch) continue;
    source_ctx ctx{};
    ctx.name = row.name;
    ctx.picture_flag = picture_flag;
    ctx.picture_item = picture_item;
    ctx.picture_record = pic;
    ctx.input = &input_event;
    row.dispatch(cmd_picadd, &ctx);
  }
}

}  // namespace

void sources_picture_added(uint8_t picture_flag, int32_t picture_item) {
  picture_added_send(picture_flag, picture_item, nullptr);
}

void sources_picture_added(uint8_t picture_flag, picture* pic) { picture_added_send(picture_flag, 0, pic); }

// Puts the host back to its start state. No module is called, so those still in slots get no
// cmd_release from here. The dispatch pointers stay, and the modules need no new registration.
void source_host_reset() {
  for (plus_request& p : plus_pending) p = {-1, nullptr};
  for (int s = 0; s < SLOT_COUNT; ++s) {
    source_slots[s] = initial_slots[s];
    free(owned_buffers[s]);
    owned_buffers[s] = nullptr;
  }
  free(slot_swap_buffer);
  slot_swap_buffer = nullptr;
  for (auto& c : pfx_chains) {
    free(c);
    c = nullptr;
  }
  pfx_static = nullptr;
  pfx_static_size = 0;
  params_size_max = 0;
  tool_count = 0;
  for (int i = 0; i < SOURCE_ROW_COUNT; ++i) {
    source_entry& row = sources_table[i];
    // The same start values as in the table above: velmor alone begins as SOURCE_START_ONLY.
    row.load_state = strcmp(row.name, "velmor") == 0 ? SOURCE_START_ONLY : SOURCE_NOT_LOADED;
    row.flags &= static_cast<uint8_t>(~SOURCE_FLAG_TOOL_ANSWERED);
    row.panel = nullptr;
    // Only forgotten, not freed: the host does not own the rows' blocks.
    row.param_block = nullptr;
    row.param_size = 0;
  }
  engine_settings.overcontrol_row = 0;
}
