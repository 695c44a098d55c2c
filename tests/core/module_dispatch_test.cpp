// The shared dispatcher sends each command code to its own handler, leaves
// a command without a handler (or without what the module counts on)
// unanswered, and reports the module's block after every command.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/source_host.h"

namespace {

int called = -1;  // the command code of the handler last run, -1 none
// Only the address and size of this block matter to the tests; its value is never read.
int32_t block_value;

// Each code makes its own function, so the number left in called tells exactly which handler ran,
// even if two entries of a module were swapped.
template <int Code>
void handler(source_ctx*) {
  called = Code;
}

// needs is not named here, so it is zero and no command is held back by a guard. A new command
// needs an entry here as well as a place in the loop's range below.
const source_module every_handler = {
    .block = &block_value,
    .block_size = sizeof block_value,
    .startup = handler<cmd_startup>,
    .defaults = handler<cmd_defaults>,
    .tick = handler<cmd_tick>,
    .input = handler<cmd_input>,
    .render = handler<cmd_render>,
    .save = handler<cmd_save>,
    .load = handler<cmd_load>,
    .release = handler<cmd_release>,
    .attach = handler<cmd_attach>,
    .shutdown = handler<cmd_shutdown>,
    .swap = handler<cmd_swap>,
    .panel = handler<cmd_panel>,
    .overlay = handler<cmd_overlay>,
    .piclist = handler<cmd_piclist>,
    .picadd = handler<cmd_picadd>,
    .rotate = handler<cmd_rotate>,
    .refresh = handler<cmd_refresh>,
};

// Clearing called first means a result of -1 proves that no handler ran in this call, rather than
// showing a code left from the one before.
int run(const source_module& module, uint8_t command, source_ctx* ctx) {
  called = -1;
  source_module_dispatch(module, command, ctx);
  return called;
}

TEST(ModuleDispatch, EachCommandReachesItsOwnHandlerAndReportsTheBlock) {
  // The loop counts through the codes, so it relies on them running without gaps from cmd_startup
  // to cmd_refresh.
  for (int command = cmd_startup; command <= cmd_refresh; ++command) {
    source_ctx ctx{};
    EXPECT_EQ(run(every_handler, static_cast<uint8_t>(command), &ctx), command);
    EXPECT_EQ(ctx.param_block, &block_value) << command;
    EXPECT_EQ(ctx.param_size, static_cast<int32_t>(sizeof block_value)) << command;
  }
}

TEST(ModuleDispatch, AnUnansweredOrUnknownCommandStillReportsTheBlock) {
  // Handlers not named are null. The size 3 differs from the real size of block_value, so the
  // check below shows that the dispatcher passes on the module's own figure.
  const source_module panel_only = {.block = &block_value, .block_size = 3, .panel = handler<cmd_panel>};
  for (uint8_t command : {uint8_t{cmd_render}, uint8_t{cmd_shutdown}, uint8_t{cmd_refresh + 1}, uint8_t{255}}) {
    source_ctx ctx{};
    // Wrong values are put in first, so the checks fail if the dispatcher leaves the context
    // untouched when nothing answers.
    ctx.param_block = &called;
    ctx.param_size = -1;
    EXPECT_EQ(run(panel_only, command, &ctx), -1) << int(command);
    EXPECT_EQ(ctx.param_block, &block_value) << int(command);
    EXPECT_EQ(ctx.param_size, 3) << int(command);
  }
  source_ctx ctx{};
  // Even a module with every handler set must leave a code past the last command unanswered.
  EXPECT_EQ(run(every_handler, 255, &ctx), -1);
}

// What the context holds for one case.
enum : uint8_t { HAS_SLOT = 1, HAS_FRAME_REF = 2, HAS_FRAME = 4, HAS_WRITER = 8, HAS_LINE = 16 };
constexpr uint8_t HAS_ALL = HAS_SLOT | HAS_FRAME_REF | HAS_FRAME | HAS_WRITER | HAS_LINE;

// One dispatch: needs is the module's guard mask, has lists the HAS_ bits the context is built
// from, and answered says whether the handler must run.
struct needs_case {
  uint8_t needs;
  uint8_t command;
  uint8_t has;
  bool answered;
};

TEST(ModuleDispatch, ACommandRunsOnlyWhenTheContextHoldsWhatTheModuleNeeds) {
  const needs_case cases[] = {
      // Without needs every handler runs on a bare context.
      {0, cmd_tick, 0, true},
      {0, cmd_render, 0, true},
      {0, cmd_save, 0, true},
      {0, cmd_load, 0, true},
      // The slot's copy guards the five slot commands, no others.
      {MODULE_NEEDS_SLOT, cmd_tick, 0, false},
      {MODULE_NEEDS_SLOT, cmd_input, 0, false},
      {MODULE_NEEDS_SLOT, cmd_render, HAS_FRAME_REF | HAS_FRAME, false},
      {MODULE_NEEDS_SLOT, cmd_save, HAS_WRITER, false},
      {MODULE_NEEDS_SLOT, cmd_load, HAS_LINE, false},
      {MODULE_NEEDS_SLOT, cmd_tick, HAS_SLOT, true},
      {MODULE_NEEDS_SLOT, cmd_defaults, 0, true},
      {MODULE_NEEDS_SLOT, cmd_release, 0, true},
      {MODULE_NEEDS_SLOT, cmd_attach, 0, true},
      {MODULE_NEEDS_SLOT, cmd_swap, 0, true},
      {MODULE_NEEDS_SLOT, cmd_panel, 0, true},
      // A frame: both the reference and the frame it points at.
      {MODULE_NEEDS_FRAME, cmd_render, 0, false},
      {MODULE_NEEDS_FRAME, cmd_render, HAS_FRAME_REF, false},
      {MODULE_NEEDS_FRAME, cmd_render, HAS_FRAME_REF | HAS_FRAME, true},
      {MODULE_NEEDS_FRAME, cmd_tick, 0, true},
      {MODULE_NEEDS_FRAME, cmd_overlay, 0, true},
      // A writer to save with, a line to load.
      {MODULE_NEEDS_LINE, cmd_save, HAS_LINE, false},
      {MODULE_NEEDS_LINE, cmd_load, HAS_WRITER, false},
      {MODULE_NEEDS_LINE, cmd_save, HAS_WRITER, true},
      {MODULE_NEEDS_LINE, cmd_load, HAS_LINE, true},
      // All three together: each guard counts.
      {MODULE_NEEDS_SLOT | MODULE_NEEDS_FRAME | MODULE_NEEDS_LINE, cmd_render, HAS_ALL, true},
      {MODULE_NEEDS_SLOT | MODULE_NEEDS_FRAME | MODULE_NEEDS_LINE, cmd_render, HAS_ALL & ~HAS_SLOT, false},
      {MODULE_NEEDS_SLOT | MODULE_NEEDS_FRAME | MODULE_NEEDS_LINE, cmd_render, HAS_ALL & ~HAS_FRAME, false},
      {MODULE_NEEDS_SLOT | MODULE_NEEDS_FRAME | MODULE_NEEDS_LINE, cmd_save, HAS_ALL & ~HAS_WRITER, false},
      {MODULE_NEEDS_SLOT | MODULE_NEEDS_FRAME | MODULE_NEEDS_LINE, cmd_input, HAS_ALL & ~HAS_LINE, true},
  };
  int32_t slot_copy = 0;
  uint32_t pixels[4] = {};
  for (const needs_case& c : cases) {
    // The shared module is const, so each case sets its needs on a copy.
    source_module module = every_handler;
    module.needs = c.needs;
    // With HAS_FRAME_REF but not HAS_FRAME, the context gets a valid pointer to a null frame, the
    // case a check of the outer pointer alone would let through.
    uint32_t* frame = (c.has & HAS_FRAME) ? pixels : nullptr;
    source_ctx ctx{};
    if (c.has & HAS_SLOT) ctx.slot_buffer = &slot_copy;
    if (c.has & HAS_FRAME_REF) ctx.frame = &frame;
    if (c.has & HAS_WRITER) ctx.line_writer = [](const char*) {};
    if (c.has & HAS_LINE) ctx.line = "key,1";
    // An answered case must return its own command code, so running the wrong handler fails as
    // surely as running none.
    EXPECT_EQ(run(module, c.command, &ctx), c.answered ? c.command : -1)
        << "needs " << int(c.needs) << " command " << int(c.command) << " has " << int(c.has);
    // The block is reported even when a guard keeps the handler from running.
    EXPECT_EQ(ctx.param_block, &block_value);
  }
}

}  // namespace
