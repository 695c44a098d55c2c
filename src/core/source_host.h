// The source host: the table of every visual module, the five slots that hold
// the running layers, the context record passed with every command, and the
// operations that start, stop, place, render, copy, swap and rotate them.
#pragma once
#include <cstdint>

#include "core/frames.h"

struct gui_window;
struct input_record;
struct picture;

// Commands of the dispatch interface.
enum : uint8_t {
  cmd_startup = 0,
  cmd_defaults = 1,
  cmd_tick = 2,
  cmd_input = 3,
  cmd_render = 4,
  cmd_save = 5,
  cmd_load = 6,
  cmd_release = 7,
  cmd_attach = 8,
  cmd_shutdown = 9,
  cmd_swap = 10,
  cmd_panel = 11,
  cmd_overlay = 12,
  cmd_piclist = 13,
  cmd_picadd = 14,
  cmd_rotate = 15,
  cmd_refresh = 16,
};

// Row flags and load states.
enum : uint8_t {
  SOURCE_FLAG_SOURCE = 1,
  SOURCE_FLAG_TOOL = 2,
  SOURCE_FLAG_TOOL_ANSWERED = 8,
  SOURCE_NOT_LOADED = 0,
  SOURCE_LOADED = 1,
  SOURCE_START_ONLY = 4,
};

struct source_ctx {
  uint8_t elapsed;          // cmd_tick: time to advance (held at 255)
  void* event;              // cmd_tick/cmd_input: input record; cmd_render: int32_t* layer role
  uint8_t selected;         // cmd_render: the slot receives keyboard and MIDI input
  uint8_t slot;             // slot index 0..4
  uint8_t result;           // answer byte of the post-effects module
  uint8_t finished;         // answer: leave the slot
  uint8_t mark;             // answer: mark the slot
  uint8_t failed;           // cmd_startup answer
  uint8_t step_mode;        // cmd_defaults answer
  uint8_t tool_flag;        // cmd_startup answer of a tool
  uint8_t copy_source;      // post-effects message 8
  uint8_t swap_slot_a;      // cmd_swap
  uint8_t swap_slot_b;
  uint8_t rotate_with_master;  // cmd_rotate
  int32_t speed;            // cmd_render: speed percent
  int32_t plus_slot;        // post-effects message 4 answer, -1 none
  const char* name;         // cmd_startup, cmd_piclist, cmd_picadd
  void (*line_writer)(const char* line);  // cmd_save
  const char* line;         // cmd_load
  int32_t param_size;       // answer to every command
  gui_window* panel;        // cmd_panel answer
  void* param_block;        // answer to every command
  void* slot_buffer;        // the slot's parameter buffer (or chain record)
  uint32_t** frame;         // cmd_render: frame by reference
  uint8_t picture_flag;     // cmd_picadd
  int32_t picture_item;     // cmd_picadd
  // The input view of the slot this command concerns. A render worker gets a
  // private copy here, so modules read pointer and buttons through this field
  // rather than from the shared input_event.
  input_record* input;
  picture* picture_record;   // cmd_picadd: the picture just added to the image cache
};

using source_dispatch_fn = void (*)(uint8_t command, source_ctx* ctx);

struct source_entry {
  source_dispatch_fn dispatch;  // null: the module is not built (or the end row)
  const char* name;             // null only in the end row
  const char* short_name;
  uint8_t flags;
  uint8_t load_state;
  gui_window* panel;
  void* param_block;
  int32_t param_size;
};

constexpr int SOURCE_ROW_COUNT = 52;
// 52 rows and an end row.
extern source_entry sources_table[SOURCE_ROW_COUNT + 1];

struct source_slot {
  char word[16];
  char short_word[16];
  int32_t source;   // row index, -1 empty
  char pending[16];
  uint8_t* buffer;
  uint8_t mark;
  uint8_t speed;
  uint8_t step_mode;
};

extern source_slot source_slots[SLOT_COUNT];
extern uint8_t tool_count;
extern int32_t params_size_max;
extern uint8_t* slot_swap_buffer;
extern uint8_t* pfx_chains[4];
extern void* pfx_static;
extern int32_t pfx_static_size;

// Row index by module name, -1 when no row has that name.
int source_row_find(const char* name);

// Gives every slot its parameter buffer and the host its swap buffer, each
// params_size_max bytes (the sources' start-up, once every module answered).
void slot_buffers_alloc();
void slot_dispatch(int slot, uint8_t command, source_ctx* ctx);
void slot_render(int slot, uint32_t** frame);
void slot_render_source(int slot, uint32_t** frame);
// Runs the plus chains that renders during the render split left for later,
// each over the frame its layer was drawn into (engine thread, workers done).
void slot_plus_chains_run();
void slot_clear(int slot);
void slot_reset_params(int slot);
void slot_copy(int source_slot_index, int target_slot, int with_chain);
void slot_swap(int slot_a, int slot_b, int with_chain);
void slots_rotate(int with_master, int with_chain);
void slot_params_save(int slot);
void slot_params_restore(int slot);
uint8_t slot_posteffects_run(int slot, uint8_t message, source_ctx* ctx);
void slot_posteffect_save(int slot);
void slot_posteffect_restore(int slot);
void slot_posteffects_reset(int slot);
void sources_picture_added(uint8_t picture_flag, int32_t picture_item);
// Announces a picture added to the image cache to every started module.
void sources_picture_added(uint8_t picture_flag, picture* pic);

// Puts the module of row `row` on a slot: clear, set, defaults.
void slot_set_source(int slot, int row);

// Returns the host to its state before sources_init (tests): every slot
// empty, buffers freed, rows unloaded.
void source_host_reset();

// Module records. Every source and tool is one record naming its handlers,
// and one dispatcher runs the command protocol for all of them: it calls the
// handler of the command (a command without one is left unanswered), then
// reports the module's edit block, as the host expects after every command.

using source_handler_fn = void (*)(source_ctx* ctx);

// What a module's handlers count on. The dispatcher leaves the command
// unanswered when the context lacks it, so the handlers need not test it.
enum : uint8_t {
  MODULE_NEEDS_SLOT = 1,   // tick, input, render, save, load: the slot's parameter copy
  MODULE_NEEDS_FRAME = 2,  // render: a frame to draw into
  MODULE_NEEDS_LINE = 4,   // save: a line writer; load: a line
};

struct source_module {
  void* block;         // the edit block, reported as param_block after every command
  int32_t block_size;  // reported as param_size
  uint8_t needs;       // MODULE_NEEDS_*
  // One handler per command, in the order of the command codes.
  source_handler_fn startup;
  source_handler_fn defaults;
  source_handler_fn tick;
  source_handler_fn input;
  source_handler_fn render;
  source_handler_fn save;
  source_handler_fn load;
  source_handler_fn release;
  source_handler_fn attach;
  source_handler_fn shutdown;
  source_handler_fn swap;
  source_handler_fn panel;
  source_handler_fn overlay;
  source_handler_fn piclist;
  source_handler_fn picadd;
  source_handler_fn rotate;
  source_handler_fn refresh;
};

// Runs one command of the protocol for the module that `module` describes.
void source_module_dispatch(const source_module& module, uint8_t command, source_ctx* ctx);
