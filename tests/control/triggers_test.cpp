// Trigger records and trigger actions: arming, firing, removing.
#include "control_test_support.h"

namespace {

class Triggers : public testing::Test {
 protected:
  log_lines log;
  void SetUp() override { control_state_reset(); }
  void TearDown() override { control_state_reset(); }
  // Replays the records up to the given time. The executor is empty, so whatever changes during a
  // walk was done by trigger_record_callback.
  void walk(int32_t now) { records_replay(now, trigger_record_callback, [](record*) {}); }
  // Filing the record does not arm the trigger; the walk over the same time does, so the trigger
  // is ready when this returns.
  void arm(const char* value, int32_t t = 0) {
    record_event(t, "trigger", value, 0);
    walk(t);
  }
  // Lists the triggers of one type in list order. A star marks a fired one, since firing leaves
  // the trigger in the list.
  std::vector<std::string> texts_of(int type) {
    std::vector<std::string> out;
    for (trigger* t = triggers_first(); t; t = t->next)
      if (t->type == type) out.push_back(std::string(t->text) + (t->fired ? "*" : ""));
    return out;
  }
  // With a null value, the record must have no value at all; an empty text would not match.
  bool filed(const char* command, const char* value) {
    for (const record* r = records_first(); r; r = r->next)
      if (!strcmp(r->command, command) && (value ? r->value && !strcmp(r->value, value) : !r->value)) return true;
    return false;
  }
};

TEST_F(Triggers, ATimeTriggerActsOnceAtItsTime) {
  arm("time,00:00:10.000,end");
  // One millisecond early does nothing, while 40 ms late still fires, so the time need not be hit
  // exactly.
  engine_now = 9999;
  triggers_fire(TRIGGER_TIME, trigger_action_execute);
  EXPECT_FALSE(filed("end", nullptr));
  engine_now = 10040;
  triggers_fire(TRIGGER_TIME, trigger_action_execute);
  triggers_fire(TRIGGER_TIME, trigger_action_execute);
  int ends = 0;
  for (const record* r = records_first(); r; r = r->next) ends += !strcmp(r->command, "end");
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(texts_of(TRIGGER_TIME), (texts{"00:00:10.000,end*"}));
}

TEST_F(Triggers, KeyTriggersActOnTheirKeyForPressAndReleaseTypes) {
  arm("key_down,a,source,down,plasma");
  arm("key_down,a,log,second");
  arm("key_up,a,log,released");
  // The upper-case key matches triggers armed with a lower-case letter, and both key_down triggers
  // on it act.
  input_event.key = 'A';
  triggers_fire(TRIGGER_KEY_DOWN, trigger_action_execute);
  EXPECT_TRUE(filed("source", "down,plasma"));
  EXPECT_TRUE(filed("log", "second"));
  EXPECT_FALSE(filed("log", "released"));
  triggers_fire(TRIGGER_KEY_UP, trigger_action_execute);
  EXPECT_TRUE(filed("log", "released"));
  // Actions answering live keys are plain records, saved as they are.
  for (const record* r = records_first(); r; r = r->next)
    if (!strcmp(r->command, "log")) {
      EXPECT_EQ(r->derived, 0);
    }
}

TEST_F(Triggers, RemovalsDisarmModulesAndDeleteTheFirstMatchingKey) {
  arm("module_instrument,3,log,x");
  arm("module_instrument,03,log,y");
  arm("key_down,abc,log,1");
  arm("key_down,a,log,2");
  arm("key_down,b,log,3");
  // Module triggers are compared as text, so 03 leaves the one armed as 3 alone, and the match is
  // marked as fired but stays listed. Key triggers are compared by their first letter without
  // regard to case, so A deletes abc, the first match in the list, and not the later a.
  record_event(0, "trigger_remove", "module_instrument,03", 0);
  record_event(0, "trigger_remove", "key_down,A", 0);
  walk(0);
  EXPECT_EQ(texts_of(TRIGGER_MODULE_INSTRUMENT), (texts{"3,log,x", "03,log,y*"}));
  EXPECT_EQ(texts_of(TRIGGER_KEY_DOWN), (texts{"a,log,2", "b,log,3"}));
  record_event(0, "trigger_remove", "key_down,a", 0);
  record_event(0, "trigger_remove", "key_down,b", 0);
  walk(0);
  EXPECT_TRUE(texts_of(TRIGGER_KEY_DOWN).empty());
  // Arming after the last key trigger is gone checks that an emptied list still takes new entries.
  arm("key_down,z,log,4");
  EXPECT_EQ(texts_of(TRIGGER_KEY_DOWN), (texts{"z,log,4"}));
}

TEST_F(Triggers, MalformedTriggersAreRefusedOrRetire) {
  arm("time");
  arm("nosuch,1,end");
  EXPECT_EQ(triggers_count(), 0);
  EXPECT_EQ(log.count("!! error insert trigger"), 1);
  EXPECT_EQ(log.count("trigger: unknown type 'nosuch'"), 1);
  // An empty time passes the insertion and is found out at firing, which logs it and marks it as
  // fired so that it is not tried again.
  arm("time,,end");
  triggers_fire(TRIGGER_TIME, trigger_action_execute);
  EXPECT_EQ(log.count("bad trigger data"), 1);
  EXPECT_EQ(texts_of(TRIGGER_TIME), (texts{",end*"}));
}

TEST_F(Triggers, JoystickButtonsActOnTheirEvent) {
  arm("joy_button_down,2,log,down");
  // Button numbers count from 1 and the event array from 0, so button 2 is index 1. Number 40 acts
  // as 32, index 31. Event value 1 is a press and 2 a release.
  arm("joy_button_up,40,log,up32");
  input_event.joystick_button_events[1] = 1;
  input_event.joystick_button_events[31] = 2;
  triggers_fire(TRIGGER_JOY_BUTTON_DOWN, trigger_action_execute);
  triggers_fire(TRIGGER_JOY_BUTTON_UP, trigger_action_execute);
  EXPECT_TRUE(filed("log", "down"));
  EXPECT_TRUE(filed("log", "up32"));
}

TEST_F(Triggers, SetRecordsAreTakenBeforeTheExecutor) {
  // The name ends at the first comma and the rest is the value, so the comma inside the title
  // survives. The num kind and a str without a value create no string variable.
  record_event(0, "set", "str,title,hello, world", 0);
  record_event(0, "set", "num,x,1", 0);
  record_event(0, "set", "str,nothing", 0);
  walk(0);
  EXPECT_STREQ(string_var_get("title"), "hello, world");
  EXPECT_EQ(string_var_get("x"), nullptr);
  EXPECT_EQ(string_var_get("nothing"), nullptr);
}

}  // namespace
