// Brace groups of record values: rnd, for and str, and the values left alone.
#include "control_test_support.h"

namespace {

class ValueExpansion : public testing::Test {
 protected:
  log_lines log;
  void SetUp() override { control_state_reset(); }
  void TearDown() override { control_state_reset(); }
  static std::vector<std::string>& ran() {
    static std::vector<std::string> list;
    return list;
  }
  // Files one record and walks until `now`; returns the values run, in order.
  texts run_value(const char* value, int32_t t = 10000, int32_t now = 10000) {
    ran().clear();
    record_event(t, "mixer", value, 0);
    walk(now);
    return ran();
  }
  void walk(int32_t now) {
    records_replay(now, trigger_record_callback, [](record* r) {
      ran().push_back(std::to_string(r->time) + ":" + (r->value ? r->value : "-"));
    });
  }
};

TEST_F(ValueExpansion, ValuesLeftAsTheyAre) {
  for (const char* v : {"a}b{rnd,1,3}", "{}", "{rnd,5}", "{nope,1}", "x{rnd,1,3};y", "plain"}) {
    records_clear();
    EXPECT_EQ(run_value(v), (texts{std::string("10000:") + v})) << v;
  }
}

TEST_F(ValueExpansion, RandomGroupsStayInsideTheirBounds) {
  define_add("max", 100);
  struct Case {
    const char* value;
    int lo, hi;
  } cases[] = {{"{rnd}", 0, 0}, {"{ RND , 1 , 6 }", 1, 6}, {"{rnd,-1000,1000}", -512, 512}, {"{rnd,-$max,$max}", -100, 100}};
  for (const Case& c : cases) {
    for (int i = 0; i < 50; ++i) {
      records_clear();
      texts got = run_value(c.value);
      ASSERT_EQ(got.size(), 1u);
      int v = std::stoi(got[0].substr(6));
      EXPECT_GE(v, c.lo) << c.value;
      EXPECT_LE(v, c.hi) << c.value;
    }
  }
  records_clear();
  texts got = run_value("x{rnd,1,3}y{rnd,1,3}");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].substr(6, 1), "x");
  EXPECT_EQ(got[0].substr(8), "y{rnd,1,3}");
}

TEST_F(ValueExpansion, RampsFileTheirStepsAsRecords) {
  struct Case {
    const char* value;
    texts runs;
  } cases[] = {
      {"v{for,100,0,30,1000}", {"10000:v100", "10300:v70", "10600:v40", "10900:v10", "11000:v0"}},
      {"{for,5,5,1,500}", {"10000:5", "10500:5"}},
      {"{for,0,10,20,1000}", {"10000:0", "11000:10"}},
      // A step of 0 runs a and files only the last value.
      {"{for,0,10,0,1000}", {"10000:0", "11000:10"}},
  };
  for (const Case& c : cases) {
    records_clear();
    run_value(c.value);
    walk(20000);
    EXPECT_EQ(ran(), c.runs) << c.value;
  }
  records_clear();
  run_value("cross_fade,{for,0,255,16,2000}");
  walk(20000);
  ASSERT_EQ(ran().size(), 17u);
  EXPECT_EQ(ran()[1], "10125:cross_fade,16");
  EXPECT_EQ(ran()[3], "10376:cross_fade,48");
  EXPECT_EQ(ran()[15], "11882:cross_fade,240");
  EXPECT_EQ(ran()[16], "12000:cross_fade,255");
}

TEST_F(ValueExpansion, ARampWithoutDurationRunsAllItsStepsInTheSameWalk) {
  texts got = run_value("{for,0,10,1,0}");
  ASSERT_EQ(got.size(), 11u);
  EXPECT_EQ(got.front(), "10000:0");
  EXPECT_EQ(got.back(), "10000:10");
}

TEST_F(ValueExpansion, RampsThatFileRampsStopAtTheWalksBudget) {
  // Each of the first ramp's 10,001 records holds a second ramp: unbounded,
  // one walk would file a hundred million records.
  record_event(0, "mixer", "{for,0,10000,1,0}{for,0,10000,1,0}", 0);
  records_replay(0, trigger_record_callback, [](record*) {});
  // The record, the steps within the budget, one last value per ramp run.
  EXPECT_LE(records_count(), 1 + REPLAY_RAMP_STEPS_MAX + REPLAY_WALK_MAX);
  // The walk runs inside one frame: one line may not stall it for long.
  EXPECT_LE(records_count(), 20001);
  EXPECT_EQ(log.count("WARNING (replay) >> too many ramp steps in one walk, mixer jumps to its end"), 1);
}

TEST_F(ValueExpansion, StringGroupsReadVariablesSetByRecords) {
  record_event(100, "set", "str,title,hello world", 0);
  record_event(200, "log", "[{str,title}]", 0);
  record_event(200, "log", "{str,nothing}", 0);
  ran().clear();
  walk(1000);
  EXPECT_EQ(ran(), (texts{"200:[hello world]", "200:"}));
}

TEST_F(ValueExpansion, AnOverlongBraceFieldIsLeftWithALogLine) {
  std::string value = "{rnd," + std::string(40, '1') + ",2}";
  EXPECT_EQ(run_value(value.c_str()), (texts{"10000:" + value}));
  EXPECT_EQ(log.count("WARNING (replay) >> brace field over 31 characters, mixer left as it is"), 1);
}

TEST_F(ValueExpansion, ARearmedRecordRunsItsExpandedValueAgain) {
  texts first = run_value("{rnd,1,500}");
  records_rearm_from(0);
  ran().clear();
  walk(10000);
  EXPECT_EQ(ran(), first);
}

}  // namespace
