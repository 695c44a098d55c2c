// The source host drives a recording module through every command of the
// dispatch interface and checks what the module was given.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/render_workers.h"
#include "engine/engine_test_support.h"
#include "core/memory.h"
#include "faders/layer_buffers.h"

namespace {

// The parameter block of the recording module. Tests cast a slot's buffer to this type and expect
// the block's bytes there after a copy or a swap, so it has to stay plain data without pointers.
struct rec_params {
  int32_t value;      // loaded by cmd_load "value,<n>"
  int32_t defaults;   // 7 after cmd_defaults
  int32_t attached;
};

// What one dispatch call was given, copied out because callers reuse a ctx for several commands.
// Role, selection and speed are filled for cmd_render and stay 0 otherwise. The buffer is kept as
// an address, not as contents.
struct received {
  uint8_t command;
  int slot;
  void* buffer;
  std::string name;
  int32_t role;
  uint8_t selected;
  int32_t speed;
  int32_t input_x;
  uint8_t swap_a, swap_b, rotate_master;
  uint8_t elapsed;
};

// Appended to without a lock, so a test that renders on another thread must join it before reading
// here.
std::vector<received> got;
// One block shared by every row that uses recording_dispatch. What belongs to a single slot
// therefore has to be looked for in that slot's buffer, not here.
rec_params rec_static;
// Answers the next command with these.
uint8_t answer_finished, answer_mark, answer_failed, answer_tool, answer_step;
std::vector<std::string> written_lines;

// Records the call first and answers afterwards, so an entry shows what the host passed in and not
// what the module wrote back.
void recording_dispatch(uint8_t command, source_ctx* ctx) {
  received r{};
  r.command = command;
  r.slot = ctx->slot;
  r.buffer = ctx->slot_buffer;
  // A std::string must not be assigned from a null pointer; without a name the entry keeps an
  // empty one.
  if (ctx->name) r.name = ctx->name;
  // The event is read as a role for this command alone. The pixel written below lets a test see
  // that the frame handed over is the caller's own.
  if (command == cmd_render) {
    r.role = *static_cast<int32_t*>(ctx->event);
    r.selected = ctx->selected;
    r.speed = ctx->speed;
    (*ctx->frame)[0] = 0xABCD;
  }
  // A ctx may come without input, as in the direct cmd_save call below; input_x is then 0.
  if (ctx->input) r.input_x = ctx->input->x;
  r.swap_a = ctx->swap_slot_a;
  r.swap_b = ctx->swap_slot_b;
  r.rotate_master = ctx->rotate_with_master;
  r.elapsed = ctx->elapsed;
  got.push_back(r);
  auto* p = static_cast<rec_params*>(ctx->slot_buffer);
  switch (command) {
    case cmd_startup:
      ctx->failed = answer_failed;
      ctx->tool_flag = answer_tool;
      break;
    case cmd_defaults:
      // The 7 goes into the shared block and not into the slot's buffer. A test that finds it in
      // the buffer has thereby shown that the host copied the block after this command.
      rec_static = {0, 7, 0};
      ctx->step_mode = answer_step;
      break;
    case cmd_load: {
      int v = 0;
      // "value,42" matches one field and stores 42; a line of another form leaves the value as it
      // was.
      if (p && sscanf(ctx->line, "value,%d", &v) == 1) p->value = v;
      break;
    }
    case cmd_save: {
      // The text lives on this stack frame, so a line_writer has to copy it before returning.
      // Without a buffer the line reads "value,-1".
      char line[64];
      snprintf(line, sizeof line, "value,%d", p ? p->value : -1);
      ctx->line_writer(line);
      break;
    }
    case cmd_attach:
      if (p) p->attached = 1;
      break;
    default:
      break;
  }
  // These four commands concern a row, not a source running on a slot, so they carry no finished
  // or mark answer. cmd_release does get one, which means the host meets finished = 1 again while
  // it is releasing.
  if (command != cmd_startup && command != cmd_piclist && command != cmd_picadd && command != cmd_shutdown) {
    ctx->finished = answer_finished;
    ctx->mark = answer_mark;
  }
  // Named on every command, cmd_shutdown included, so a row whose block is null after shutdown was
  // cleared by the host.
  ctx->param_block = &rec_static;
  ctx->param_size = sizeof rec_static;
}

// Keeps the order of arrival, so a comparison with its result also checks which command came
// first.
std::vector<uint8_t> commands_of(int slot) {
  std::vector<uint8_t> out;
  for (const auto& r : got)
    if (r.slot == slot) out.push_back(r.command);
  return out;
}

// Puts the recording module into rows of the real, global sources table. The tests share that
// table, the slots and the answers, so both ends of each test reset them.
class SourceHost : public testing::Test {
 protected:
  log_lines log;
  // Looked up by name in SetUp, which keeps the tests independent of row numbers.
  int plasma = -1, copper = -1, noise = -1;

  void SetUp() override {
    engine_test_reset();
    got.clear();
    written_lines.clear();
    answer_finished = answer_mark = answer_failed = answer_tool = answer_step = 0;
    plasma = source_row_find("plasma");
    copper = source_row_find("copper");
    noise = source_row_find("noise");
    // noise is looked up but gets no dispatch, which makes it the row that counts as not built.
    sources_table[plasma].dispatch = recording_dispatch;
    sources_table[copper].dispatch = recording_dispatch;
  }
  void TearDown() override {
    // Clears all rows and not just the two from SetUp, because some tests also fill browser or
    // velmor.
    for (auto& row : sources_table) row.dispatch = nullptr;
    source_host_reset();
  }
  // The configuration has to be in place before the init calls read it. The start-up commands are
  // dropped at the end, so a test that wants to see them calls sources_init itself.
  void start(std::initializer_list<const char*> lines) {
    ini_lines(lines);
    faders_init();
    sources_init();
    posteffects_init();
    got.clear();
  }
};

TEST(SourcesTable, HoldsTheFiftyTwoModulesInOrder) {
  const char* names[] = {"black", "velmor", "starfield", "rotozoom", "alfapic", "zt-3d", "colors", "launchpad",
                         "painter", "painter", "gifmaker", "browser", "clipboard", "shifter", "render", "capture",
                         "picblur", "aviplay", "picliner", "picblock", "picslicer", "picwave", "picmaze",
                         "picplasma", "zt-schm", "copper", "banner", "slider", "mtadist", "spectrum", "ms-dos",
                         "typer", "plasma", "curves", "poemviz", "ombrell", "tinmesh", "strings", "vectvid",
                         "extra3d", "scratch", "olvalogo", "marlbeck", "tapgrove", "lumatron", "genetron",
                         "crypto", "geoplay", "noise", "gridconnect", "k42", "k42intro"};
  // Ties the list to the table's size, so the loop below cannot run past its end.
  static_assert(sizeof names / sizeof names[0] == SOURCE_ROW_COUNT);
  int tools = 0;
  for (int i = 0; i < SOURCE_ROW_COUNT; ++i) {
    EXPECT_STREQ(sources_table[i].name, names[i]) << i;
    // Comparing the two masked bits with each single flag rejects a row that has both as well as
    // one that has neither.
    uint8_t kind = sources_table[i].flags & (SOURCE_FLAG_SOURCE | SOURCE_FLAG_TOOL);
    EXPECT_TRUE(kind == SOURCE_FLAG_SOURCE || kind == SOURCE_FLAG_TOOL) << i;
    tools += kind == SOURCE_FLAG_TOOL;
  }
  EXPECT_EQ(tools, 6);
  // One more row follows the last module, with a null name and a null dispatch.
  EXPECT_EQ(sources_table[SOURCE_ROW_COUNT].name, nullptr);
  EXPECT_EQ(sources_table[SOURCE_ROW_COUNT].dispatch, nullptr);
  EXPECT_EQ(sources_table[1].load_state, SOURCE_START_ONLY);
  EXPECT_STREQ(sources_table[source_row_find("gridconnect")].short_name, "gridcon");
  // "painter" stands in the table twice, so these rows are checked by number: 8 is the tool, 9 the
  // source.
  EXPECT_EQ(sources_table[8].flags, SOURCE_FLAG_TOOL);
  EXPECT_EQ(sources_table[9].flags, SOURCE_FLAG_SOURCE);
}

TEST_F(SourceHost, StartUpLoadsConfiguredRowsAndSkipsUnbuiltOnes) {
  // copper has an overcontrol line but no source_copper line, and the first alone must not load
  // it.
  start({"source_plasma", "source_noise", "source_copper_overcontrol"});
  EXPECT_EQ(log.count("SOURCE > plasma < loading"), 1);
  EXPECT_EQ(log.count("SOURCE > noise < not built, skipping"), 1);
  EXPECT_EQ(log.count("SOURCE > velmor < not built, skipping"), 1);
  EXPECT_EQ(sources_table[plasma].load_state, SOURCE_LOADED);
  EXPECT_EQ(sources_table[plasma].param_block, &rec_static);
  EXPECT_EQ(sources_table[plasma].param_size, static_cast<int32_t>(sizeof rec_static));
  EXPECT_EQ(sources_table[noise].load_state, SOURCE_NOT_LOADED);
  EXPECT_EQ(sources_table[copper].load_state, SOURCE_NOT_LOADED);  // not configured: never started
  EXPECT_EQ(params_size_max, static_cast<int32_t>(sizeof rec_static));
  for (auto& s : source_slots) EXPECT_NE(s.buffer, nullptr);
  EXPECT_NE(pfx_chains[3], nullptr);
}

// Runs the start-up twice over the same configuration, first with every recorded row failing, then
// with every one succeeding and answering as a tool.
TEST_F(SourceHost, StartUpAnswersFailedToolAndOvercontrol) {
  ini_lines({"source_plasma", "source_plasma_overcontrol"});
  answer_failed = 1;
  sources_table[source_row_find("browser")].dispatch = recording_dispatch;
  ini_add_line("tool_browser");
  faders_init();
  sources_init();
  EXPECT_EQ(log.count("source > plasma < skipping due to error"), 1);
  EXPECT_EQ(log.count("TOOL > browser < loading"), 1);
  EXPECT_EQ(sources_table[plasma].load_state, SOURCE_NOT_LOADED);
  EXPECT_EQ(engine_settings.overcontrol_row, 0);  // a failed row never becomes the overcontrol
  // Failed rows get no picture-list command.
  for (const auto& r : got) EXPECT_NE(r.command, cmd_piclist);
  EXPECT_EQ(tool_count, 0);

  // Resets the host but not the configuration lines, so the second start-up reads the same
  // settings.
  source_host_reset();
  got.clear();
  answer_failed = 0;
  answer_tool = 1;
  sources_init();
  int browser = source_row_find("browser");
  EXPECT_EQ(sources_table[browser].flags, SOURCE_FLAG_TOOL | SOURCE_FLAG_TOOL_ANSWERED);
  // plasma gave the same tool answer, yet the count is 1: the answer counts for rows flagged as
  // tools.
  EXPECT_EQ(tool_count, 1);
  EXPECT_EQ(engine_settings.overcontrol_row, plasma);
  std::vector<std::string> piclist;
  for (const auto& r : got)
    if (r.command == cmd_piclist) piclist.push_back(r.name);
  // Table order, not configuration order: browser is row 11 and plasma row 32, though plasma was
  // configured first.
  EXPECT_EQ(piclist, (std::vector<std::string>{"browser", "plasma"}));
}

// A start-up that reads 40 MB of work buffers and frees them again holds
// nothing; one that keeps 40 MB holds them. The report names what is held.
uint8_t* kept_block = nullptr;
// Takes 40 << 20 = 41943040 bytes and gives them back before it returns, so the amount held is the
// same before and after the command.
void passing_dispatch(uint8_t command, source_ctx* ctx) {
  if (command == cmd_startup) {
    uint8_t* work = nullptr;
    if (alloc_zeroed(&work, 40 << 20)) free(work);
  }
  ctx->param_block = &rec_static;
  ctx->param_size = sizeof rec_static;
}
// The null check keeps a second start-up from overwriting the pointer and losing the first block.
void keeping_dispatch(uint8_t command, source_ctx* ctx) {
  if (command == cmd_startup && !kept_block) alloc_zeroed(&kept_block, 40 << 20);
  ctx->param_block = &rec_static;
  ctx->param_size = sizeof rec_static;
}

TEST_F(SourceHost, StartUpReportsTheMegabytesItHoldsNotThoseItPassedThrough) {
  {
    // Tries the measure itself first: with 8 MB allocated, memory_held() must rise by at least
    // 8388608 bytes. Otherwise the expectations below would judge the allocator and not the host,
    // and the test is skipped.
    const int64_t before = memory_held();
    uint8_t* probe = nullptr;
    alloc_zeroed(&probe, 8 << 20);
    const bool counts = probe && memory_held() - before >= (8 << 20);
    free(probe);
    if (!counts) GTEST_SKIP() << "this allocator does not report what it holds";
  }
  sources_table[plasma].dispatch = passing_dispatch;
  sources_table[copper].dispatch = keeping_dispatch;
  start({"source_plasma", "source_copper"});
  EXPECT_EQ(log.count("SOURCE > plasma < use 40 MB"), 0);
  EXPECT_EQ(log.count("SOURCE > copper < use 40 MB"), 1);
  free(kept_block);
  // Back to null, so a repeated run in the same process allocates again instead of finding a
  // dangling pointer.
  kept_block = nullptr;
}

TEST_F(SourceHost, SourcesOffStartsOnlyTheStartOnlyRowWithoutLoadingIt) {
  sources_table[1].dispatch = recording_dispatch;  // velmor
  start({"sources_off", "source_plasma"});
  // start() cleared the list; check the states instead.
  EXPECT_EQ(sources_table[1].load_state, SOURCE_NOT_LOADED);
  EXPECT_EQ(sources_table[plasma].load_state, SOURCE_NOT_LOADED);
  got.clear();
  source_host_reset();
  sources_init();
  // plasma is configured and has a dispatch, but sources_off keeps it from getting even a start-up
  // command.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].command, cmd_startup);
  EXPECT_EQ(got[0].name, "velmor");
}

TEST_F(SourceHost, PuttingASourceOnASlotSendsDefaultsAndCopiesTheBlock) {
  start({"source_plasma"});
  answer_step = 1;
  slot_set_source(1, plasma);
  ASSERT_EQ(commands_of(1), (std::vector<uint8_t>{cmd_defaults}));
  EXPECT_EQ(got[0].buffer, source_slots[1].buffer);
  EXPECT_EQ(source_slots[1].step_mode, 1);
  EXPECT_EQ(reinterpret_cast<rec_params*>(source_slots[1].buffer)->defaults, 7);

  // Replacing it releases the old module first.
  got.clear();
  slot_set_source(1, plasma);
  // The order matters: the old module must be released while the buffer still holds its values,
  // before the defaults replace them.
  EXPECT_EQ(commands_of(1), (std::vector<uint8_t>{cmd_release, cmd_defaults}));
}

TEST_F(SourceHost, TickInputLoadAndRefreshReachTheSlotWithItsBuffer) {
  start({"source_plasma"});
  slot_set_source(2, plasma);
  // Each slot has its own entry, three above its number: slot 2 reads 5 here, and slot 1 reads 4
  // in the worker test.
  input_event.target_x[5] = 123;  // slot 2's view
  got.clear();
  for (uint8_t command : {cmd_tick, cmd_input, cmd_refresh}) {
    source_ctx ctx{};
    ctx.elapsed = 40;
    slot_dispatch(2, command, &ctx);
  }
  source_ctx load{};
  load.line = "value,42";
  slot_dispatch(2, cmd_load, &load);
  ASSERT_EQ(commands_of(2), (std::vector<uint8_t>{cmd_tick, cmd_input, cmd_refresh, cmd_load}));
  for (const auto& r : got) {
    EXPECT_EQ(r.buffer, source_slots[2].buffer);
    EXPECT_EQ(r.input_x, 123);
  }
  EXPECT_EQ(got[0].elapsed, 40);
  EXPECT_EQ(reinterpret_cast<rec_params*>(source_slots[2].buffer)->value, 42);
  // The module writes its lines back in the same form (cmd_save).
  source_ctx save{};
  // This call goes straight to the module and not through slot_dispatch, so the buffer has to be
  // set by hand.
  save.slot_buffer = source_slots[2].buffer;
  // Static, so that the lambda can use it without a capture.
  static std::vector<std::string>* sink = &written_lines;
  save.line_writer = [](const char* line) { sink->emplace_back(line); };
  sources_table[plasma].dispatch(cmd_save, &save);
  EXPECT_EQ(written_lines, (std::vector<std::string>{"value,42"}));
  // An empty slot gets nothing.
  got.clear();
  source_ctx ctx{};
  slot_dispatch(0, cmd_tick, &ctx);
  EXPECT_TRUE(got.empty());
}

TEST_F(SourceHost, FinishedAnswerReleasesTheSlotAndMarkSetsIt) {
  start({"source_plasma"});
  slot_set_source(0, plasma);
  got.clear();
  answer_mark = 1;
  source_ctx ctx{};
  slot_dispatch(0, cmd_tick, &ctx);
  EXPECT_EQ(source_slots[0].mark, 1);
  answer_mark = 0;
  answer_finished = 1;
  strcpy(source_slots[0].pending, "copper");
  slot_dispatch(0, cmd_tick, &ctx);
  // The module answers finished to the release as well, and still exactly one release may follow
  // the second tick.
  EXPECT_EQ(commands_of(0), (std::vector<uint8_t>{cmd_tick, cmd_tick, cmd_release}));
  EXPECT_EQ(source_slots[0].source, -1);
  EXPECT_STREQ(source_slots[0].pending, "");
  // The ctx comes back with the answer taken out, so using it again does not carry an old finished
  // into the next call.
  EXPECT_EQ(ctx.finished, 0);
}

TEST_F(SourceHost, RenderGivesRoleSelectionSpeedAndFrame) {
  start({"source_plasma"});
  slot_set_source(1, plasma);
  slot_set_source(4, plasma);
  source_slots[1].speed = 50;
  control_target = 4;  // slots 0 and 1
  got.clear();
  slot_render(1, &layer_buffers[1]);
  slot_render(4, &layer_buffers[4]);
  ASSERT_EQ(got.size(), 2u);
  // The role is not the slot number: slot 1 is given 1 and slot 4 is given 8.
  EXPECT_EQ(got[0].role, 1);
  EXPECT_EQ(got[0].selected, 1);
  EXPECT_EQ(got[0].speed, 50);
  EXPECT_EQ(got[1].role, 8);
  EXPECT_EQ(got[1].selected, 0);
  EXPECT_EQ(layer_buffers[1][0], 0xABCDu);
  // An empty slot and a slot number above 4 clear the frame.
  layer_buffers[2][0] = 99;
  slot_render(2, &layer_buffers[2]);
  EXPECT_EQ(layer_buffers[2][0], 0u);
  layer_buffers[2][0] = 99;
  slot_render(7, &layer_buffers[2]);
  EXPECT_EQ(layer_buffers[2][0], 0u);
}

TEST_F(SourceHost, WorkerRenderReadsItsViewFromAPrivateCopy) {
  start({"source_plasma"});
  slot_set_source(1, plasma);
  input_event.x = 5;
  input_event.target_x[4] = 77;
  got.clear();
  // The flag is global and tells the host that slots render on several threads. It is set before
  // the thread starts and cleared after the join, so no render sees it change.
  render_split_active = true;
  std::thread other([] { slot_render(1, &layer_buffers[1]); });
  other.join();
  render_split_active = false;
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].input_x, 77);
  EXPECT_EQ(input_event.x, 5);  // the shared record was not written
}

TEST_F(SourceHost, CopyAttachesAndRefusesItselfAndForeignTargets) {
  start({"source_plasma", "source_copper"});
  slot_set_source(0, plasma);
  slot_set_source(1, copper);
  reinterpret_cast<rec_params*>(source_slots[0].buffer)->value = 9;
  got.clear();
  slot_copy(0, 1, 0);
  // The target's old module, copper, is released, then plasma gets cmd_attach in place of
  // cmd_defaults, which would have reset the copied value.
  EXPECT_EQ(commands_of(1), (std::vector<uint8_t>{cmd_release, cmd_attach}));
  EXPECT_EQ(source_slots[1].source, plasma);
  auto* copied = reinterpret_cast<rec_params*>(source_slots[1].buffer);
  EXPECT_EQ(copied->value, 9);
  // The source slot's block has 0 here, so a 1 shows that the attach ran after the copy and on the
  // target's buffer.
  EXPECT_EQ(copied->attached, 1);

  got.clear();
  slot_copy(0, 0, 1);  // onto itself: nothing happens
  slot_copy(0, 5, 0);  // no such slot
  slot_copy(-1, 2, 0);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(source_slots[0].source, plasma);
  EXPECT_EQ(log.count("ERROR (slot_copy) >> slot 0 to 5 refused"), 1);
}

TEST_F(SourceHost, SwapSendsOncePerDistinctModuleAndExchangesEverything) {
  start({"source_plasma", "source_copper"});
  slot_set_source(1, plasma);
  slot_set_source(2, plasma);
  got.clear();
  slot_swap(1, 2, 1);
  // Both slots hold plasma, so one command naming both slots is enough; a second would make the
  // module swap its own state back.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].command, cmd_swap);
  EXPECT_EQ(got[0].slot, 1);
  EXPECT_EQ(got[0].swap_a, 1);
  EXPECT_EQ(got[0].swap_b, 2);

  slot_set_source(2, copper);
  reinterpret_cast<rec_params*>(source_slots[1].buffer)->value = 11;
  reinterpret_cast<rec_params*>(source_slots[2].buffer)->value = 22;
  source_slots[1].speed = 30;
  uint8_t* buffer1 = source_slots[1].buffer;
  uint8_t* chain1 = pfx_chains[1];
  uint8_t* chain2 = pfx_chains[2];
  got.clear();
  slot_swap(1, 2, 1);
  EXPECT_EQ(commands_of(1), (std::vector<uint8_t>{cmd_swap}));
  EXPECT_EQ(commands_of(2), (std::vector<uint8_t>{cmd_swap}));
  EXPECT_EQ(source_slots[1].source, copper);
  EXPECT_EQ(source_slots[2].source, plasma);
  EXPECT_EQ(source_slots[1].buffer, buffer1);  // pointers stay, contents move
  EXPECT_EQ(reinterpret_cast<rec_params*>(source_slots[1].buffer)->value, 22);
  EXPECT_EQ(source_slots[2].speed, 30);
  // The word belongs to the place and does not travel in a swap, while speed and source do.
  EXPECT_STREQ(source_slots[1].word, "up");
  // The effect chains change places as pointers, unlike the slot buffers, whose addresses stay
  // put.
  EXPECT_EQ(pfx_chains[1], chain2);
  EXPECT_EQ(pfx_chains[2], chain1);

  // A slot swapped with itself hears of it once and keeps its values.
  got.clear();
  slot_swap(1, 1, 1);
  EXPECT_EQ(commands_of(1), (std::vector<uint8_t>{cmd_swap}));
  EXPECT_EQ(reinterpret_cast<rec_params*>(source_slots[1].buffer)->value, 22);
  EXPECT_EQ(source_slots[1].source, copper);
  EXPECT_EQ(pfx_chains[1], chain2);
}

TEST_F(SourceHost, RotateMovesWholeRecordsOnePlaceUp) {
  start({"source_plasma", "source_copper"});
  slot_set_source(0, plasma);
  slot_set_source(3, copper);
  uint8_t* master_buffer = source_slots[3].buffer;
  uint8_t* chain3 = pfx_chains[3];
  got.clear();
  slots_rotate(1, 1);
  std::vector<int> rotated;
  for (const auto& r : got) {
    EXPECT_EQ(r.command, cmd_rotate);
    EXPECT_EQ(r.rotate_master, 1);
    rotated.push_back(r.slot);
  }
  // Slots 1 and 2 are empty and hear nothing. The numbers are those from before the move.
  EXPECT_EQ(rotated, (std::vector<int>{0, 3}));
  EXPECT_STREQ(source_slots[0].word, "master");
  EXPECT_EQ(source_slots[0].source, copper);
  // Here the buffer pointer and the word move with the record, unlike in a swap. Slot 3 goes to 0
  // and slot 0 to 1.
  EXPECT_EQ(source_slots[0].buffer, master_buffer);
  EXPECT_EQ(source_slots[1].source, plasma);
  EXPECT_STREQ(source_slots[1].word, "down");
  EXPECT_EQ(pfx_chains[0], chain3);

  // Without master only slots 0..2 move.
  slots_rotate(0, 0);
  // "right" came from slot 2 in the first rotation and now stays. Among the others 2 goes to 0, 0
  // to 1 and 1 to 2, which carries plasma on to slot 2.
  EXPECT_STREQ(source_slots[3].word, "right");
  EXPECT_EQ(source_slots[2].source, plasma);
  EXPECT_STREQ(source_slots[0].word, "up");
}

TEST_F(SourceHost, PictureAddedAndShutdownReachEveryLoadedRow) {
  start({"source_plasma", "source_copper"});
  slot_set_source(0, plasma);  // copper sits on no slot
  sources_picture_added(1, 17);
  int picadds = 0;
  // Counts this one command, because putting plasma on the slot has already left a cmd_defaults in
  // the list.
  for (const auto& r : got) picadds += r.command == cmd_picadd;
  EXPECT_EQ(picadds, 2);
  got.clear();
  sources_shutdown();
  std::vector<std::string> shut;
  for (const auto& r : got) {
    EXPECT_EQ(r.command, cmd_shutdown);
    shut.push_back(r.name);
  }
  EXPECT_EQ(shut, (std::vector<std::string>{"copper", "plasma"}));
  EXPECT_EQ(sources_table[plasma].load_state, SOURCE_NOT_LOADED);
  EXPECT_EQ(sources_table[plasma].param_block, nullptr);
  EXPECT_EQ(sources_table[plasma].param_size, 0);
}

}  // namespace
