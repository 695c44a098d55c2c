// The start-up that wires the modules together: the sources' and the
// post-effects' start and shutdown, and the tables of function pointers the
// layers below the engine call up through.
#include "engine/module_startup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "control/combos.h"
#include "control/replay.h"
#include "control/scripts.h"
#include "core/config_lines.h"
#include "core/config_store.h"
#include "core/device_hooks.h"
#include "core/engine_settings.h"
#include "core/frame_pool.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/program_state.h"
#include "core/records.h"
#include "core/source_host.h"
#include "core/source_host_hooks.h"
#include "draw/pixels.h"
#include "engine/config_check.h"
#include "engine/displays.h"
#include "engine/midi_input.h"
#include "engine/output_copy.h"
#include "engine/program_entry.h"
#include "engine/sound_slots.h"
#include "mixer/key_commands.h"
#include "picture/image_cache.h"
#include "posteffects/posteffects.h"

namespace {

const char* kind_word(const source_entry& row) {
  return (row.flags & SOURCE_FLAG_TOOL) ? "TOOL" : "SOURCE";
}

// Right Ctrl+1: the output released, every display and the output made again.
void displays_rebuild() {
  output_release();
  displays_recreate();
  output_recreate();
}

}  // namespace

// Nothing is called or allocated here, only pointers are stored, so the hooks can be set before
// the modules they lead to have started. A layer that calls up before this has run finds its table
// as that layer set it up.
void engine_hooks_install() {
  source_host_hooks.pfx_dispatch = pfx_dispatch;
  frame_pool_hooks.records_load = records_load;
  device_hooks.sound_load_start = sound_load_start;
  device_hooks.sound_load_finish = sound_load_finish;
  device_hooks.sound_play = sound_play;
  device_hooks.sound_stop = sound_stop;
  device_hooks.sound_seek = sound_seek;
  device_hooks.midi_inputs_open_all = midi_inputs_open_all;
  device_hooks.midi_inputs_close_all = midi_inputs_close_all;
  device_hooks.displays_rebuild = displays_rebuild;
  device_hooks.gui_display_set_surface = gui_display_set_surface;
  record_walk_hooks.walk_start = record_ramp_budget_reset;
  record_walk_hooks.value_expand = record_value_expand;
  key_command_hook = key_command;
  // Both readers of the configuration file know the sources', tools' and
  // MIDI controls' keys through these.
  config_vocabulary.known = config_key_known;
  config_vocabulary.nearest = config_key_nearest;
}

// Works in two passes: cmd_startup goes to each chosen row, then cmd_piclist to the rows still
// marked loaded, and the slots' buffers come after both. The first pass ends at the first row
// without a name.
void sources_init() {
  // Holds back the rows chosen by a configuration key; start-only rows still get their
  // cmd_startup.
  bool sources_off = ini_has("sources_off");
  for (int i = 0; i < SOURCE_ROW_COUNT && sources_table[i].name; ++i) {
    // Asked again before each row, since a stop may come while the module before it was starting.
    if (quit_state == 2) {
      // A stop: the rows not reached start no more, and a start-only one is
      // then not shut down either; the pictures' lists and the slots'
      // buffers are not made for a show that will not run.
      for (int j = i; j < SOURCE_ROW_COUNT && sources_table[j].name; ++j)
        if (sources_table[j].load_state == SOURCE_START_ONLY) sources_table[j].load_state = SOURCE_NOT_LOADED;
      return;
    }
    source_entry& row = sources_table[i];
    char key[96];
    snprintf(key, sizeof key, (row.flags & SOURCE_FLAG_TOOL) ? "tool_%s" : "source_%s", row.name);
    bool start = row.load_state == SOURCE_START_ONLY || (!sources_off && ini_has(key));
    if (!start) continue;
    if (!row.dispatch) {
      log_line("%s > %s < not built, skipping", kind_word(row), row.name);
      // Marked not loaded so that the second pass and sources_shutdown, which both go by
      // load_state, pass the row by.
      row.load_state = SOURCE_NOT_LOADED;
      continue;
    }
    if (row.load_state == SOURCE_NOT_LOADED) {
      log_line("%s > %s < loading", kind_word(row), row.name);
      row.load_state = SOURCE_LOADED;
    } else if (row.load_state == SOURCE_START_ONLY) {
      // A start-only row still gets the cmd_startup below, but goes back to not loaded first, so
      // it counts as a module that has nothing to shut down.
      row.load_state = SOURCE_NOT_LOADED;
    }
    source_ctx ctx{};
    ctx.name = row.name;
    ctx.failed = 0;
    ctx.input = &input_event;
    // What the start-up keeps, not what it allocated: buffers it read and
    // freed again are not the source's.
    int64_t before = memory_held();
    row.dispatch(cmd_startup, &ctx);
    // Whole megabytes, rounded down: 32.9 MB held gives 32 and stays silent, 33 MB is logged.
    int64_t megabytes = (memory_held() - before) / 1048576;
    if (row.load_state == SOURCE_LOADED && megabytes > 32)
      log_line("%s > %s < use %d MB", kind_word(row), row.name, static_cast<int>(megabytes));
    // Taken before the failure check, so the size a failed module reported counts towards the
    // maximum too.
    if (ctx.param_size > params_size_max) params_size_max = ctx.param_size;
    if (ctx.failed) {
      row.load_state = SOURCE_NOT_LOADED;
      log_line("source > %s < skipping due to error", row.name);
    } else {
      // The row keeps the module's own pointer, not a copy; a failed module's block is not taken
      // over.
      row.param_block = ctx.param_block;
      row.param_size = ctx.param_size;
      if (row.flags & SOURCE_FLAG_TOOL) {
        if (ctx.tool_flag) row.flags |= SOURCE_FLAG_TOOL_ANSWERED;
        ++tool_count;
      }
      char over[128];
      snprintf(over, sizeof over, "source_%s_overcontrol", row.name);
      // With the key set for several started rows the last one in table order wins.
      if (ini_has(over)) engine_settings.overcontrol_row = i;
    }
    program_progress();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (int i = 0; i < SOURCE_ROW_COUNT; ++i) {
    source_entry& row = sources_table[i];
    // This loop has no name check as the first one has; rows without a dispatch are left out here.
    if (row.load_state == SOURCE_NOT_LOADED || !row.dispatch) continue;
    source_ctx ctx{};
    ctx.name = row.name;
    ctx.input = &input_event;
    row.dispatch(cmd_piclist, &ctx);
  }
  slot_buffers_alloc();
  img_cache_init_generated();
}

void posteffects_init() {
  source_host_hooks.pfx_dispatch = pfx_dispatch;
  log_line("> posteffects < init");
  source_ctx ctx{};
  ctx.input = &input_event;
  pfx_dispatch(cmd_startup, &ctx);
  for (int s = 0; s < 4; ++s) {
    ctx.slot = static_cast<uint8_t>(s);
    pfx_dispatch(cmd_defaults, &ctx);
    // Freed first so that a second call does not leak the chains; on the first call the pointer is
    // null and free does nothing.
    free(pfx_chains[s]);
    pfx_chains[s] = nullptr;
    alloc_zeroed(&pfx_chains[s], ctx.param_size);
    // Each slot gets its own copy of the defaults, so a change in one chain leaves the other three
    // alone.
    if (pfx_chains[s] && ctx.param_block && ctx.param_size > 0)
      memcpy(pfx_chains[s], ctx.param_block, static_cast<size_t>(ctx.param_size));
  }
  // These hold what the last cmd_defaults, the one for slot 3, answered.
  pfx_static = ctx.param_block;
  pfx_static_size = ctx.param_size;
  log_line(". loading combos");
  combos_load();
  // Chain 0 is filled with the defaults once more after the combos are loaded, so it does not
  // start with what loading them may have left there. The copy relies on param_size being the one
  // the chain was allocated with.
  ctx.slot = 0;
  pfx_dispatch(cmd_defaults, &ctx);
  if (pfx_chains[0] && ctx.param_block && ctx.param_size > 0)
    memcpy(pfx_chains[0], ctx.param_block, static_cast<size_t>(ctx.param_size));
  log_line("> 3dsystem < init");
  gfx_build_row_table();
}

void sources_shutdown() {
  for (int i = 0; i < SOURCE_ROW_COUNT; ++i) {
    source_entry& row = sources_table[i];
    if (row.load_state == SOURCE_NOT_LOADED) continue;
    // Cleared before the dispatch, so a second call sends this row no further cmd_shutdown. The
    // post-effects below have no such mark and get theirs on each call.
    row.load_state = SOURCE_NOT_LOADED;
    if (row.dispatch) {
      source_ctx ctx{};
      ctx.name = row.name;
      ctx.input = &input_event;
      row.dispatch(cmd_shutdown, &ctx);
      program_progress();
    }
    // The block belongs to the module that has just shut down; the row only drops its pointer and
    // frees nothing.
    row.param_block = nullptr;
    row.param_size = 0;
  }
  source_ctx ctx{};
  ctx.input = &input_event;
  pfx_dispatch(cmd_shutdown, &ctx);
  gfx_free_row_table();
}

void shutdown_save_records() {
  // The records are written while the modules are still up, and only to a path that
  // script_path_inside accepts.
  if (ini_has("record") && !engine_settings.norecord && script_path_inside(ini_get("record")))
    records_save(ini_get("record"));
  sources_shutdown();
}
