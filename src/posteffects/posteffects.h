// The post-effects module: one chain per layer (slots 0..3), driven through
// the same dispatch form as a source. The host points each command at a
// chain record; every command answers with the edit block and its size.
#pragma once
#include <cstddef>
#include <cstdint>

#include "posteffects/pfx_params.h"

struct source_ctx;

constexpr int PFX_CHAIN_COUNT = 4;
// Room for four display names, each followed by a line break.
constexpr size_t PFX_ACTIVE_NAMES_SIZE = 64;

// One row of the effect table.
using pfx_apply_fn = void (*)(source_ctx* ctx);
using pfx_active_fn = bool (*)(pfx_params* r);
struct pfx_effect {
  const char* name;  // display name
  const char* key;   // row key of "pipeline" lines
  pfx_apply_fn apply;
  pfx_active_fn active;  // pure, except GAPPER's one write while it is off
};
// Exactly 60 rows, no end row.
// Not const: a test may point a row at a probe for the length of the test.
extern pfx_effect pfx_effects_table[PFX_ROW_COUNT];

// Per-slot buffers of the effects, moved with the slots by pointer. They are
// made by the start-up resources; every operation here skips a null one.
struct pfx_slot_buffers {
  uint32_t* hold_frame;            // SCREENSHOT's held picture, DIFFERENCE's history
  uint8_t* emboss_light_map;       // 512 x 512
  uint32_t* feedback_frame;
  uint32_t* merge_frame;
  uint32_t* gapper_frames_pair[2];
  int32_t* offset_table;           // W x H
};
extern pfx_slot_buffers pfx_buffers[PFX_CHAIN_COUNT];

// The edit block: the defaults after a reset and the panels' working copy.
extern pfx_params pfx_edit_block;
// Module-wide LENS/TWIRL strengths shared by every chain (0..255, start 64).
extern int32_t pfx_lens_level;
extern int32_t pfx_twirl_level;
// Set when the configuration holds posteffects_gens_all: the panels' selector
// items offer every code.
extern int32_t posteffects_gens_all;
// Raised whenever a chain changes outside the panels (commands, lines, keys,
// combos); the pipeline panel clears it after refreshing.
extern uint8_t pfx_gui_dirty;
// Counts of the start-up resources (0 while nothing is loaded).
extern int32_t pfx_font_count;
extern int32_t pfx_offset_map_count;

void pfx_dispatch(uint8_t message, source_ctx* ctx);

// Zeroes a record and writes the defaults: six cleared generators, order
// 0..59, cache stamps -1.
void pfx_reset(pfx_params* r);
// The reset of one chain: defaults into the edit block, the panels told,
// the slot's autochange record and its feedback, merge and offset buffers
// cleared. The caller copies the edit block where it is wanted.
void pfx_chain_reset(int slot);
// Tells the reset that the slots' feedback, merge and offset buffers are
// fresh from the allocator (all zero): it leaves each untouched until it is
// reported written.
void pfx_buffers_fresh();
// Reports that one of those blocks is about to be written or to become a
// frame (any thread): the reset clears it from now on.
void pfx_block_written(const void* p);
// Sets the six cache stamps to -1 so the effects rebuild their tables.
void pfx_stamps_clear(pfx_params* r);
// The chain record of a slot 0..3 as the host holds it (null otherwise).
pfx_params* pfx_chain(int slot);

// The chain run over ctx->frame with the record in ctx->slot_buffer.
void pfx_chain_run(source_ctx* ctx);
// Stable sort of r->order by the rows' pipeline rank b.
void pfx_order_sort(pfx_params* r);
bool pfx_row_active(int row, pfx_params* r);

// Panel queries for chain 0..3.
int pfx_count_active(int slot);
// Display names of the first four active rows in run order, each followed by
// a line break; cut to fit cap bytes.
void pfx_active_names(int slot, char* text, size_t cap = PFX_ACTIVE_NAMES_SIZE);

// Lines (commands 6 and 5).
void pfx_parse_line(source_ctx* ctx);
void pfx_save_lines(source_ctx* ctx);
// The same on a record directly (slot: the chain it belongs to).
void pfx_parse_text(pfx_params* r, int slot, const char* line);
void pfx_write_lines(const pfx_params* r, void (*writer)(const char* line, void* user), void* user);

// Keys, pointer and knobs (command 3).
void pfx_input(source_ctx* ctx);

// The value an effect works with this frame: the stored level moved by its
// selector's generator, or the touch pad (which rewrites the stored level for
// the next frame). slot: the chain's slot.
int32_t pfx_param_value(int slot, pfx_params* r, int32_t* level, uint8_t selector, int32_t min, int32_t max,
                        int wrap);
// Steps the six generators of a chain by elapsed 20-ms steps.
void pfx_generators_step(pfx_params* r, int32_t elapsed);
