// The executor's words: sources and parameter lines on slots, injected keys
// and pointer input, inserted scripts, clock jumps, cuts and module events.
#include "../core/data_test_folder.h"
#include "../posteffects/pfx_fixture.h"
#include "control_test_support.h"
#include "engine/program_entry.h"
#include "faders/transitions.h"
#include "core/memory.h"
#include "core/mixer_state.h"

namespace {

struct seen {
  int slot;
  uint8_t command;
  std::string line;
  uint8_t key, ctrl, left_ctrl, shift;
  int32_t kind, x, y;
};
std::vector<seen> seen_commands;
uint8_t rec_params[16];

void recording_dispatch(uint8_t command, source_ctx* ctx) {
  seen s{ctx->slot, command, ctx->line ? ctx->line : "", 0, 0, 0, 0, 0, 0, 0};
  if (command == cmd_input && ctx->event) {
    auto* e = static_cast<input_record*>(ctx->event);
    s.key = e->key, s.ctrl = e->ctrl, s.left_ctrl = e->left_ctrl, s.shift = e->shift;
    s.kind = e->kind, s.x = e->x, s.y = e->y;
  }
  if (command != cmd_render) seen_commands.push_back(s);
  ctx->param_block = rec_params;
  ctx->param_size = sizeof rec_params;
}

class Executor : public DataFolderTest {
 protected:
  int plasma = -1;
  void SetUp() override {
    DataFolderTest::SetUp();
    control_state_reset();
    log_set_capture(&DataFolderTest::capture, this);
    plasma = source_row_find("plasma");
    sources_table[plasma].dispatch = recording_dispatch;
    sources_table[plasma].load_state = SOURCE_LOADED;
    sources_table[plasma].param_size = sizeof rec_params;
    seen_commands.clear();
    quit_state = 0;
  }
  void TearDown() override {
    for (auto& row : sources_table) row.dispatch = nullptr;
    source_host_reset();
    control_state_reset();
    quit_state = 0;
    DataFolderTest::TearDown();
  }
  // Runs one record as the walk would, at its own time.
  void run(int32_t time, const char* command, const char* value) {
    record_event(time, command, value, 0);
    records_replay(time, trigger_record_callback, record_execute);
  }
  std::vector<seen> inputs() const {
    std::vector<seen> out;
    for (const seen& s : seen_commands)
      if (s.command == cmd_input) out.push_back(s);
    return out;
  }
};

TEST_F(Executor, SourceWordsPutAndClearSlots) {
  run(0, "source", "s2,plasma");
  EXPECT_EQ(source_slots[1].source, plasma);
  run(0, "source", "tool,plasma");
  EXPECT_TRUE(logged("Records: can't find source plasma"));
  run(0, "source", "down,plasma");
  run(0, "source", "down,nosuch");
  EXPECT_EQ(source_slots[0].source, -1);
  EXPECT_TRUE(logged("Records: can't find source nosuch"));
  run(0, "source", "up,<none>");
  EXPECT_EQ(source_slots[1].source, -1);
}

TEST_F(Executor, StateLinesGoToEverySlotOfTheWord) {
  for (int s = 0; s < 4; ++s) slot_set_source(s, plasma);
  seen_commands.clear();
  run(0, "state", "all,speed,40");
  run(0, "state", "downup,speed,1");
  run(0, "state", "down");
  std::vector<int> slots;
  for (const seen& s : seen_commands) {
    EXPECT_EQ(s.command, cmd_load);
    EXPECT_EQ(s.line, "speed,40");
    slots.push_back(s.slot);
  }
  EXPECT_EQ(slots, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(Executor, InjectedKeysReachTheirTargetAndModifiersComeBack) {
  for (int s = 0; s < 4; ++s) slot_set_source(s, plasma);
  control_target = 2;
  input_event.right_ctrl = input_event.ctrl = 1;
  seen_commands.clear();
  struct Case {
    const char* value;
    int slot;
    uint8_t key;
    uint8_t left_ctrl;
  } cases[] = {
      {"up,lctrl-x", 1, 'X', 1},
      {"s1,enter", 0, 13, 0},
      {"master,shift-space", 3, 32, 0},
  };
  for (const Case& c : cases) {
    seen_commands.clear();
    run(0, "key_down", c.value);
    auto got = inputs();
    ASSERT_EQ(got.size(), 1u) << c.value;
    EXPECT_EQ(got[0].slot, c.slot) << c.value;
    EXPECT_EQ(got[0].key, c.key) << c.value;
    EXPECT_EQ(got[0].left_ctrl, c.left_ctrl) << c.value;
    EXPECT_EQ(got[0].kind, INPUT_KEY_DOWN);
    EXPECT_EQ(control_target, 2);
    EXPECT_EQ(input_event.right_ctrl, 1);
    EXPECT_EQ(input_event.left_ctrl, 0);
    EXPECT_EQ(input_event.ctrl, 1);
  }
  seen_commands.clear();
  run(0, "key_up", "all,a");
  EXPECT_TRUE(inputs().empty());
  EXPECT_EQ(control_target, 2);
}

TEST_F(Executor, MousePositionIsWhatTheReceiverSees) {
  slot_set_source(0, plasma);
  control_target = 0;
  seen_commands.clear();
  run(0, "mouse_position", "320,200");
  auto got = inputs();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].x, 320);
  EXPECT_EQ(got[0].y, 200);
  EXPECT_EQ(got[0].kind, INPUT_POINTER);
}

TEST_F(Executor, InsertSchedulesFromItsRecordAndInsertPlusShiftsAbsoluteTimes) {
  write_file("dat/p.vxs", "+500,nop\r\n00:00:02.000,end\r\n");
  record_event(10000, "insert", "p.vxs", 0);
  records_replay(10000, trigger_record_callback, [](record*) {});
  record_execute(const_cast<record*>(records_get(0)));
  EXPECT_EQ(records_as_text(), (texts{"2000|end|-|0", "10000|insert|p.vxs|1", "10500|nop|-|0"}));
  records_clear();
  run(10000, "insert+", "p.vxs");
  EXPECT_EQ(records_as_text(), (texts{"10000|insert+|p.vxs|1", "10500|nop|-|0", "12000|end|-|0"}));
  EXPECT_EQ(script_time_base, -1);
  run(0, "insert", "nothing.vxs");
  EXPECT_TRUE(logged("script > can't insert nothing.vxs"));
}

// With norecord the replay script, which its loader reads past the filing
// gate, still plays its own lines; what they would file is not filed: an
// inserted script's lines, a ramp's steps (the ramp keeps its first value),
// a cmd's lines. The walk still runs to the script's end.
TEST_F(Executor, WithNorecordTheReplayPlaysItsOwnLinesAndFilesNothing) {
  engine_settings.norecord = 1;
  write_file("dat/p.vxs", "mixer,gray,1\r\n");
  write_file("dat/show.ctl",
             "00:00:00.000,mixer,brightness,77\r\n"
             "00:00:00.100,insert,p.vxs\r\n"
             "00:00:00.200,mixer,cross_fade,{for,10,200,10,1000}\r\n"
             "00:00:00.300,cmd,mixer,contrast,5\r\n"
             "00:00:02.000,mixer,blur,3\r\n");
  ASSERT_EQ(records_load("show.ctl"), 1);
  ASSERT_EQ(records_count(), 5);
  mixer_state.gray = mixer_state.contrast = mixer_state.blur = mixer_state.brightness = 0;
  for (int32_t t = 0; t <= 3000; t += 40) records_replay(t, trigger_record_callback, record_execute);
  EXPECT_EQ(records_count(), 5);
  for (const record* r = records_first(); r; r = r->next) EXPECT_EQ(r->done, 1) << r->command;
  EXPECT_EQ(mixer_state.brightness, 77);
  EXPECT_EQ(mixer_state.blur, 3);
  EXPECT_EQ(mixer_state.cross_fade, 10);
  EXPECT_EQ(mixer_state.gray, 0);
  EXPECT_EQ(mixer_state.contrast, 0);
}

// A script that inserts a script already being inserted, itself or through
// others, would double its records at every level: the insert is refused.
TEST_F(Executor, AScriptAlreadyBeingInsertedIsNotInsertedAgain) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    int records;  // the first insert, and what the scripts filed before the refusal
    const char* refused;
  } cases[] = {
      {"itself", {{"dat/h.vxs", "insert,h.vxs\r\ninsert,h.vxs\r\n"}}, 3, "h.vxs"},
      {"through another", {{"dat/a.vxs", "insert,b.vxs\r\n"}, {"dat/b.vxs", "insert,a.vxs\r\nlog,b\r\n"}}, 4, "a.vxs"},
      {"by cmd", {{"dat/h.vxs", "cmd,insert+,h.vxs\r\n"}}, 3, "h.vxs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    control_state_reset();
    logged_.clear();
    for (const auto& f : c.files) write_file(f.first, f.second);
    // The replay script keeps the case of its values; data names ignore it.
    std::string first = c.files[0].first.substr(4);
    for (char& ch : first) ch = static_cast<char>(toupper(ch));
    run(0, "insert", first.c_str());
    for (int i = 0; i < 40; ++i) records_replay(0, trigger_record_callback, record_execute);
    EXPECT_EQ(records_count(), c.records);
    EXPECT_EQ(records_filed_waiting(), 0);
    const std::string word = c.name == std::string("by cmd") ? "insert+" : "insert";
    EXPECT_TRUE(logged("WARNING (" + word + ") >> " + c.refused + " is already being inserted, not inserted again"));
    int refusals = 0;
    for (const std::string& line : logged_) refusals += line.find("already being inserted") != std::string::npos;
    EXPECT_EQ(refusals, 1) << "the records of one script refuse together";
  }
}

// Different scripts each inserting the next still stop at the nesting depth.
TEST_F(Executor, AChainOfScriptsStopsAtItsDepth) {
  for (int i = 0; i <= SCRIPT_DEPTH_MAX + 2; ++i)
    write_file("dat/s" + std::to_string(i) + ".vxs", "insert,s" + std::to_string(i + 1) + ".vxs\r\n");
  run(0, "insert", "s0.vxs");
  for (int i = 0; i < 40; ++i) records_replay(0, trigger_record_callback, record_execute);
  EXPECT_EQ(records_count(), SCRIPT_DEPTH_MAX + 1);
  EXPECT_TRUE(logged("WARNING (insert) >> nested deeper than 32, s32.vxs not run"));
}

// The show of the report: a replay inserts a script holding two inserts of
// itself. Over many frames the list and the records waiting in it stay where
// the first frame left them.
TEST_F(Executor, ASelfInsertingScriptFromAReplayStaysFlatOverManyFrames) {
  write_file("dat/h.vxs", "insert,h.vxs\r\ninsert,h.vxs\r\n");
  const std::string replay = "00:00:00.000,insert,h.vxs\r\n00:00:05.000,log,late\r\n";
  records_load_text(replay.data(), static_cast<int32_t>(replay.size()), "replay");
  std::vector<int> counts, waiting;
  // A minute of the engine's clock at 60 frames a second.
  for (int frame = 0; frame < 3750; ++frame) {
    records_replay(frame * 16, trigger_record_callback, record_execute);
    counts.push_back(records_count());
    waiting.push_back(records_filed_waiting());
    ASSERT_LT(records_count(), 100000) << "the list grows at frame " << frame;
    if (frame % 250 == 0) {
      ASSERT_LT(memory_held(), int64_t{300} << 20) << "held at frame " << frame;
    }
  }
  EXPECT_EQ(counts[1], 4);
  EXPECT_EQ(*std::max_element(counts.begin(), counts.end()), 4);
  EXPECT_EQ(counts.back(), counts[1]);
  EXPECT_EQ(*std::max_element(waiting.begin() + 1, waiting.end()), 0);
  EXPECT_TRUE(logged("late"));
}

TEST_F(Executor, GotoJumpsTheClockAndMarksOrRearms) {
  for (int32_t t : {10000, 30000, 50000, 64000, 70000}) record_event(t, "nop", nullptr, t <= 50000);
  run(60000, "goto", "00:00:30.000");
  EXPECT_EQ(engine_now, 30000);
  EXPECT_EQ(records_as_text()[0], "10000|nop|-|1");
  EXPECT_EQ(records_as_text()[1], "30000|nop|-|0");
  EXPECT_EQ(records_as_text()[2], "50000|nop|-|0");
  records_clear();
  for (int32_t t : {64000, 70000}) record_event(t, "nop", nullptr, 0);
  run(60000, "goto", "+5000");
  EXPECT_EQ(engine_now, 65000);
  EXPECT_EQ(records_as_text(), (texts{"60000|goto|+5000|1", "64000|nop|-|1", "70000|nop|-|0"}));
}

// Times from a script that set the clock stay where the clock can still add
// and subtract them; the jump marks or re-arms from the clamped time.
TEST_F(Executor, GotoTargetsAreClampedToTheClocksRange) {
  struct Case {
    int32_t at;
    const char* value;
    int32_t now;
  } cases[] = {
      {2023, "-2147483648", -CLOCK_TIME_LIMIT},
      {2023, "2147483647", CLOCK_TIME_LIMIT},
      {1000, "+2147483647", CLOCK_TIME_LIMIT},
      {-1000, "-2147483647", -CLOCK_TIME_LIMIT},
      {5000, "00:00:01.000", 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    records_clear();
    engine_set_time(c.at);
    record_event(CLOCK_TIME_LIMIT, "nop", nullptr, 1);
    run(c.at, "goto", c.value);
    EXPECT_EQ(engine_now, c.now);
    engine_clock_update();
    EXPECT_GE(engine_elapsed, 0);
    EXPECT_LT(engine_elapsed, 1000) << "one frame after the jump, not the distance jumped";
    // Back from the record's time re-arms what lies at or after the target.
    EXPECT_EQ(records_as_text().back(), "1073741824|nop|-|" + std::string(c.now < c.at ? "0" : "1"));
  }
}

// A goto back to the start is how a show loops: every pass runs the script's
// records once, at their own times, and an inserted script runs what it filed
// the first time rather than a new copy at every pass.
int32_t loop_ms = 0;
int32_t loop_timer() { return loop_ms; }

TEST_F(Executor, AGotoBackLoopsTheShowAtItsScriptsPace) {
  write_file("dat/p.vxs", "+1000,log,tock\r\n");
  const std::string replay =
      "00:00:00.000,insert,p.vxs\r\n00:00:00.500,log,tick\r\n00:00:02.000,goto,00:00:00.000\r\n";
  records_load_text(replay.data(), static_cast<int32_t>(replay.size()), "replay");
  loop_ms = 0;
  engine_clock_set_timer(loop_timer);
  std::vector<int> sizes;
  int32_t latest = 0;
  // 9.9 seconds of 20-ms frames: passes start at 0, 2, 4, 6 and 8 seconds.
  for (; loop_ms < 9900; loop_ms += 20) {
    engine_clock_update();
    latest = std::max(latest, engine_now);
    records_replay(engine_now, trigger_record_callback, record_execute);
    sizes.push_back(records_count());
  }
  engine_clock_set_timer(nullptr);
  auto count = [&](const char* text) { return std::count(logged_.begin(), logged_.end(), std::string(text)); };
  EXPECT_EQ(count("tick"), 5);
  EXPECT_EQ(count("tock"), 5);
  EXPECT_EQ(latest, 2000) << "the clock never passes the jump";
  EXPECT_EQ(sizes.front(), 4);
  EXPECT_EQ(*std::max_element(sizes.begin(), sizes.end()), 4) << "no pass adds records";
  EXPECT_EQ(records_filed_waiting(), 0);
}

// Refused inserts of a looping show meet their refusal at every pass: each
// file's refusal is logged once in the run, a different file's still is.
TEST_F(Executor, ALoopingShowLogsEachRefusalOnce) {
  write_file("dat/h.vxs", "cmd,insert+,h.vxs\r\n");
  const std::string replay =
      "00:00:00.000,insert,missing.vxs\r\n00:00:00.100,insert+,missing2.vxs\r\n"
      "00:00:00.200,insert_rand,nofolder\r\n00:00:00.300,insert,h.vxs\r\n00:00:02.000,goto,00:00:00.000\r\n";
  records_load_text(replay.data(), static_cast<int32_t>(replay.size()), "replay");
  loop_ms = 0;
  engine_clock_set_timer(loop_timer);
  for (; loop_ms < 9900; loop_ms += 20) {
    engine_clock_update();
    records_replay(engine_now, trigger_record_callback, record_execute);
  }
  engine_clock_set_timer(nullptr);
  auto count = [&](const std::string& text) {
    return std::count_if(logged_.begin(), logged_.end(),
                         [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_EQ(count("script > can't insert missing.vxs"), 1);
  EXPECT_EQ(count("script > can't insert missing2.vxs"), 1);
  EXPECT_EQ(count("WARNING (insert_rand) >> no *.vxs files here nofolder"), 1);
  EXPECT_EQ(count("h.vxs is already being inserted"), 1);
  EXPECT_EQ(count("WARNING (insert_rand)"), 1);
}

TEST_F(Executor, TimelineDeleteUpCutsTheListBehindATime) {
  for (int32_t t : {3000, 4500, 6000}) record_event(t, "nop", nullptr, 0);
  run(5000, "timeline_delete_up", "-1000");
  EXPECT_EQ(records_as_text(), (texts{"3000|nop|-|1"}));
}

TEST_F(Executor, ModuleEventsReachTheirTriggers) {
  run(0, "trigger", "module_position,3,0,cmd,fader,cross");
  run(0, "trigger", "module_instrument,2,log,first");
  run(0, "trigger", "module_instrument,2,log,second");
  run(100, "module_position", "3,0");
  run(100, "module_instrument", "2,on");
  run(100, "module_instrument", "99,on");
  auto filed = [](const char* command, const char* value) {
    for (const record* r = records_first(); r; r = r->next)
      if (!strcmp(r->command, command) && r->value && !strcmp(r->value, value)) return true;
    return false;
  };
  EXPECT_TRUE(filed("cmd", "fader,cross"));
  EXPECT_TRUE(filed("log", "first"));
  EXPECT_FALSE(filed("log", "second"));
}

TEST_F(Executor, FaderWordsReachTheFaders) {
  for (auto& o : mixer_state.fader_opt) {
    memset(o.history_mode, 0, sizeof o.history_mode);
    memset(o.history_param, 0, sizeof o.history_param);
    o.history_next = 0;
  }
  run(0, "fader2", "lumakey");
  EXPECT_STREQ(mixer_state.fader_mode[1].mode_name, "lumakey");
  run(0, "fader2_param", "rgb");
  EXPECT_STREQ(mixer_state.fader_mode[1].param_text, "rgb");
  EXPECT_STREQ(mixer_state.fader_opt[1].history_param[0], "rgb");
  // Sequence rows: the row is clamped into 0..7 and the ring does not move.
  const struct {
    const char *word, *value;
    int fader, row;
    bool mode;
    const char* want;
  } cases[] = {
      {"fader_seq", "3,map", 0, 3, true, "map"},
      {"fader3_seq", "12,cross", 2, 7, true, "cross"},
      {"fader2_seq", "-5,dif", 1, 0, true, "dif"},
      {"fader_param_seq", "2,abc", 0, 2, false, "abc"},
      {"fader3_param_seq", "7,0123456789012345678901234567890123", 2, 7, false, "01234567890123456789012345678"},
  };
  for (const auto& c : cases) {
    run(0, c.word, c.value);
    const fader_options& o = mixer_state.fader_opt[c.fader];
    EXPECT_STREQ(c.mode ? o.history_mode[c.row] : o.history_param[c.row], c.want) << c.word << " " << c.value;
  }
  EXPECT_EQ(mixer_state.fader_opt[0].history_next, 0);
  EXPECT_EQ(mixer_state.fader_opt[1].history_next, 1);
  EXPECT_EQ(mixer_state.fader_opt[2].history_next, 0);

  run(0, "fx_scene_fade", "1000,cross");
  EXPECT_EQ(scene_fade_state.state, FADE_ARMED);
  EXPECT_EQ(scene_fade_state.duration_ms, 1000);
  EXPECT_EQ(scene_fade_state.row, transition_index("cross"));
  scene_fade_idle();
}

// posteffect and combo hand the rest of their value to one slot's chain;
// an unknown slot word, no rest or no value at all does nothing.
TEST_F(Executor, PosteffectAndComboWordsReachOneChain) {
  pfx_module_reset(64, 48);
  run(0, "posteffect", "up,nega");
  run(0, "posteffect", "nosuch,gray");
  run(0, "posteffect", "down");
  run(0, "posteffect", nullptr);
  run(0, "combo", nullptr);
  run(0, "combo", "tool");
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(pfx_chain(s)->nega, s == 1) << s;
    EXPECT_EQ(pfx_chain(s)->gray, 0) << s;
  }
  run(0, "combo", "right,autochange_time,90");
  EXPECT_EQ(autochange_states[2].time, 90);
  EXPECT_NE(autochange_states[0].time, 90);
}

TEST_F(Executor, EndAndUnknownWords) {
  run(0, "nosuchword", "x");
  run(0, "start", nullptr);
  EXPECT_EQ(quit_state, 0);
  run(0, "end", nullptr);
  EXPECT_EQ(quit_state, 2);
}

}  // namespace
