// The record list: order, finding, marking, cutting, the filing gate and the
// string variables.
#include <random>

#include "control/control_test_support.h"

namespace {

// The record list is global and reached through free functions, so the state is reset on both
// sides of every test. The log member lets a test count the lines written.
class RecordList : public testing::Test {
 protected:
  log_lines log;
  void SetUp() override { control_state_reset(); }
  void TearDown() override { control_state_reset(); }
};

// The text form is time|command|argument|done, with "-" for a null argument. A new record goes
// behind those of the same time, so a, b and c keep their order at 100 while 50 moves to the
// front.
TEST_F(RecordList, EqualTimesKeepFilingOrderAndAnEarlierRecordGoesFirst) {
  record_event(100, "a", nullptr, 0);
  record_event(100, "b", "x", 0);
  record_event(50, "first", nullptr, 0);
  record_event(100, "c", nullptr, 1);
  record_event(75, "mid", nullptr, 0);
  EXPECT_EQ(records_as_text(), (texts{"50|first|-|0", "75|mid|-|0", "100|a|-|0", "100|b|x|0", "100|c|-|1"}));
  EXPECT_EQ(records_count(), 5);
}

TEST_F(RecordList, FindMarkRearmAndDelete) {
  for (int32_t t : {100, 200, 200, 300}) record_event(t, t == 200 ? "x" : "y", nullptr, 0);
  EXPECT_EQ(records_find_command("x"), 200);
  EXPECT_EQ(records_find_command("none"), -1);
  // Both marking and re-arming include the given time: marking until 200 leaves only 300 pending,
  // and re-arming from 200 leaves only 100 done.
  records_mark_done_until(200);
  EXPECT_EQ(records_as_text(), (texts{"100|y|-|1", "200|x|-|1", "200|x|-|1", "300|y|-|0"}));
  records_rearm_from(200);
  EXPECT_EQ(records_as_text(), (texts{"100|y|-|1", "200|x|-|0", "200|x|-|0", "300|y|-|0"}));
  // Deleting removes strictly later times, so 300 keeps the record at 300, and 200 then removes
  // just that one.
  records_delete_after(300);
  EXPECT_EQ(records_count(), 4);
  records_delete_after(200);
  EXPECT_EQ(records_count(), 3);
  records_delete_after(0);
  EXPECT_EQ(records_count(), 0);
  // Filing after the list was cut to nothing shows that no link to a deleted record is still in
  // use.
  record_event(5, "again", nullptr, 0);
  EXPECT_EQ(records_as_text(), (texts{"5|again|-|0"}));
}

// With norecord nothing is filed, whoever files it: recorded input and
// scheduled commands alike. Only the replay script's loader still appends.
TEST_F(RecordList, NorecordFilesNothingButTheLoaderStillAppends) {
  const struct {
    const char* who;
    uint8_t derived;  // filed while another record runs
    int done;
    bool by_insert;  // through record_insert, as ramp steps are
  } cases[] = {
      {"recorded input", 0, 1, false},
      {"Q, W or the command line", 0, 0, false},
      {"a timeline row or an inserted script's line", 1, 0, false},
      {"a timeline row before the loop start", 1, 1, false},
      {"a ramp step", 1, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    for (const uint8_t norecord : {0, 1}) {
      records_reset();
      engine_settings.norecord = norecord;
      record_filing_context.derived = c.derived;
      if (c.by_insert)
        record_insert(1, "mixer", "cross_fade,10", c.done);
      else
        record_event(1, "mixer", "cross_fade,10", c.done);
      // The context is global, so it is cleared before the next pass, or the derived mark would
      // carry over.
      record_filing_context = {};
      EXPECT_EQ(records_count(), norecord ? 0 : 1) << "norecord " << int(norecord);
    }
    // norecord is still 1 here from the last inner pass, and the append must succeed all the same.
    EXPECT_TRUE(records_append(2, "nop", nullptr, 0));
    EXPECT_EQ(records_as_text(), (texts{"2|nop|-|0"}));
  }
}

// The first record stays though it is done. Purging starts at the second, removes b and stops at
// the pending c, so d stays even though it is done.
TEST_F(RecordList, PurgeDoneKeepsTheFirstRecordAndStopsAtAPendingOne) {
  record_event(1, "a", nullptr, 1);
  record_event(2, "b", nullptr, 1);
  record_event(3, "c", nullptr, 0);
  record_event(4, "d", nullptr, 1);
  records_purge_done();
  EXPECT_EQ(records_as_text(), (texts{"1|a|-|1", "3|c|-|0", "4|d|-|1"}));
}

TEST_F(RecordList, StringVariablesReplaceAndStayWithinTheirCount) {
  string_var_set("title", "hello");
  string_var_set("title", "world");
  EXPECT_STREQ(string_var_get("title"), "world");
  // title already holds one place, so counting from 1 fills the table exactly and one_more is the
  // first name too many.
  for (int i = 1; i < STRING_VAR_MAX; ++i) string_var_set(("v" + std::to_string(i)).c_str(), "x");
  string_var_set("one_more", "y");
  EXPECT_EQ(string_var_get("one_more"), nullptr);
  // A full table still lets existing variables change.
  string_var_set("title", "again");
  EXPECT_STREQ(string_var_get("title"), "again");
}

TEST_F(RecordList, TheWalkRunsDueRecordsOnceInOrder) {
  std::vector<std::string> ran;
  // The callback captures nothing, so it reaches the local vector through a static pointer that is
  // set anew on each run.
  static std::vector<std::string>* sink;
  sink = &ran;
  record_event(1000, "a", nullptr, 0);
  record_event(1001, "b", nullptr, 0);
  record_event(500, "old", nullptr, 1);
  auto run = [](record* r) { sink->push_back(r->command); };
  records_replay(1000, nullptr, run);
  // A record is done once it has run, so the same time again runs nothing.
  records_replay(1000, nullptr, run);
  EXPECT_EQ(ran, (texts{"a"}));
  records_replay(1001, nullptr, run);
  EXPECT_EQ(ran, (texts{"a", "b"}));
  // Re-arming from 1000 brings back a and b, while old at 500 stays done and never runs.
  records_rearm_from(1000);
  records_replay(2000, nullptr, run);
  EXPECT_EQ(ran, (texts{"a", "b", "a", "b"}));
}

// Appending does not sort, so 5000 stands before 1000. The walk may not stop at the first record
// that is not yet due.
TEST_F(RecordList, AnUnsortedReplayScriptStillRunsEveryDueRecord) {
  records_append(5000, "late", nullptr, 0);
  records_append(1000, "early", nullptr, 0);
  static std::vector<std::string> ran;
  ran.clear();
  records_replay(1000, nullptr, [](record* r) { ran.push_back(r->command); });
  EXPECT_EQ(ran, (texts{"early"}));
}

TEST_F(RecordList, ACommandThatCutsItsOwnRecordEndsTheWalkSafely) {
  record_event(100, "cut", nullptr, 0);
  record_event(100, "after", nullptr, 0);
  static int runs;
  runs = 0;
  // The callback deletes the record it was called for and the one behind it. The walk must
  // therefore not follow the old record's links after the call returns; "after" never runs.
  records_replay(100, nullptr, [](record* r) {
    ++runs;
    if (strcmp(r->command, "cut") == 0) records_delete_after(50);
  });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(records_count(), 0);
  record_event(100, "new", nullptr, 0);
  records_replay(100, nullptr, [](record*) { ++runs; });
  EXPECT_EQ(runs, 2);
}

TEST_F(RecordList, AWalkRunsAtMostItsLimitAndTheRestNextFrame) {
  for (int i = 0; i < REPLAY_WALK_MAX + 10; ++i) record_event(0, "nop", nullptr, 0);
  static int runs;
  runs = 0;
  records_replay(0, nullptr, [](record*) { ++runs; });
  EXPECT_EQ(runs, REPLAY_WALK_MAX);
  // All records are due at time 0, so the second walk picks up the ten that the limit left over.
  records_replay(0, nullptr, [](record*) { ++runs; });
  EXPECT_EQ(runs, REPLAY_WALK_MAX + 10);
}

// Records filed by other records that wait to run are capped, with one log
// line: what is recorded live, what is already done and what the script
// loader reads still go in, and the cap lifts as the waiting records run.
TEST_F(RecordList, FiledRecordsWaitingToRunAreCapped) {
  const std::string warning = "WARNING (replay) >> 262144 filed records wait to run, no more are filed until they have run";
  record_filing_context.derived = 1;
  // Dividing by 64 gives each time 64 records: with the cap of 262144 named in the warning, times
  // 0 to 4095 fill it. The last 100 are refused with a single log line.
  for (int i = 0; i < RECORDS_FILED_WAITING_MAX + 100; ++i) record_event(i / 64, "nop", nullptr, 0);
  EXPECT_EQ(records_filed_waiting(), RECORDS_FILED_WAITING_MAX);
  EXPECT_EQ(records_count(), RECORDS_FILED_WAITING_MAX);
  EXPECT_EQ(log.count(warning), 1);
  // Each of the next three goes in for its own reason: already done, not derived, or appended by
  // the loader. The total grows by 3 and the waiting count by none.
  record_event(0, "done", nullptr, 1);
  record_filing_context = {};
  record_event(0, "live", nullptr, 0);
  EXPECT_TRUE(records_append(5000, "loaded", nullptr, 0));
  EXPECT_EQ(records_count(), RECORDS_FILED_WAITING_MAX + 3);
  EXPECT_EQ(records_filed_waiting(), RECORDS_FILED_WAITING_MAX);
  // A walk runs some; marking done and re-arming count as well.
  records_replay(0, nullptr, [](record*) {});
  // The walk at time 0 runs the 64 filed records of that time; the live one runs too but was never
  // counted.
  const int after_walk = RECORDS_FILED_WAITING_MAX - 64;
  EXPECT_EQ(records_filed_waiting(), after_walk);
  // Marks times 0 to 2047 done, which is 2048 * 64 = 131072 records, half the cap.
  records_mark_done_until(RECORDS_FILED_WAITING_MAX / 64 / 2 - 1);
  EXPECT_EQ(records_filed_waiting(), RECORDS_FILED_WAITING_MAX / 2);
  // Only time 2047 is both done and in reach, so 64 records wait again. The later ones were still
  // pending and must not be counted twice.
  records_rearm_from(RECORDS_FILED_WAITING_MAX / 64 / 2 - 1);
  EXPECT_EQ(records_filed_waiting(), RECORDS_FILED_WAITING_MAX / 2 + 64);
  record_filing_context.derived = 1;
  record_event(1, "again", nullptr, 0);
  EXPECT_EQ(records_filed_waiting(), RECORDS_FILED_WAITING_MAX / 2 + 65);
  // Cuts everything after 4094: the 64 filed records of time 4095 leave the count, turning 65
  // extra into 1, and the loaded record at 5000 goes without changing it.
  records_delete_after(RECORDS_FILED_WAITING_MAX / 64 - 2);
  EXPECT_EQ(records_filed_waiting(), RECORDS_FILED_WAITING_MAX / 2 + 1);
  records_clear();
  EXPECT_EQ(records_filed_waiting(), 0);
  EXPECT_EQ(log.count(warning), 1);
}

// The filing rule as a plain walk over a model of the list: a record goes
// after the last one of time <= t, found from the previous filing point
// (which is what decides the place once a replay script left the list
// unsorted). The list must keep exactly this order through filing, loading,
// cutting and purging, sorted or not.
struct model_record {
  int32_t time;
  // Unique in a round and written into the command as "r" plus the number, which ties a model
  // entry to its real record.
  int id;
  bool done;
};

struct filing_model {
  std::vector<model_record> list;
  int finger = -1;  // id of the last record filed by record_event

  int position_of(int id) const {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].id == id) return static_cast<int>(i);
    return -1;
  }
  // With times 10, 50, 20, 60 and a new 30, the start decides the place: from 10 the walk goes
  // forward and stops before 50, while from 60 it goes back and stops behind 20. In a sorted list
  // both ways end at the same place.
  void file(int32_t t, int id, bool done) {
    const int n = static_cast<int>(list.size());
    int p = n - 1;
    // If the last time is not later than t, the record goes at the end, whatever the previous
    // filing point was.
    if (n > 0 && list[n - 1].time > t) {
      // Without a usable filing point the walk starts from the end of the list.
      int f = finger >= 0 ? position_of(finger) : -1;
      p = f >= 0 ? f : n - 1;
      if (list[p].time <= t) {
        while (p + 1 < n && list[p + 1].time <= t) ++p;
      } else {
        while (p >= 0 && list[p].time > t) --p;
      }
    }
    list.insert(list.begin() + (p + 1), {t, id, done});
    finger = id;
  }
  void append(int32_t t, int id, bool done) { list.push_back({t, id, done}); }
  void delete_after(int32_t t) {
    size_t i = 0;
    while (i < list.size() && list[i].time <= t) ++i;
    if (i == list.size()) return;
    // Cuts from the first later record to the end, so in an unsorted list earlier times behind it
    // go as well. A real cut also forgets the filing point, even if that record survived.
    list.resize(i);
    finger = -1;
  }
  void purge_done() {
    if (list.empty() || !list[0].done) return;
    size_t i = 1;
    while (i < list.size() && list[i].done) {
      // Here the filing point is lost only if its own record is among those removed.
      if (list[i].id == finger) finger = -1;
      ++i;
    }
    list.erase(list.begin() + 1, list.begin() + static_cast<long>(i));
  }
  void mark_done_until(int32_t t) {
    // Goes through the whole list, as an unsorted one may hold due times behind later ones.
    for (model_record& r : list)
      if (r.time <= t) r.done = true;
  }
};

// Reads the ids from the real list and checks on the way that each prev link matches the walk and
// that the walk ends at the recorded last record, null for an empty list.
std::vector<int> list_ids() {
  std::vector<int> ids;
  const record* back = nullptr;
  for (const record* r = records_first(); r; back = r, r = r->next) {
    EXPECT_EQ(r->prev, back) << "links";
    ids.push_back(atoi(r->command + 1));
  }
  EXPECT_EQ(back, records_last());
  return ids;
}

TEST_F(RecordList, FilingOrderMatchesTheWalkingRuleOnARandomTable) {
  engine_settings.norecord = 0;
  // The fixed seed repeats the same operations on every run, so a failing round and operation can
  // be found again.
  std::mt19937 rng(20261214);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    records_reset();
    filing_model model;
    const int32_t span = round % 2 ? 40 : 4000;  // many equal times, or few
    int id = 0;
    for (int op = 0; op < 4000; ++op) {
      const int kind = static_cast<int>(rng() % 100);
      const int32_t t = static_cast<int32_t>(rng() % span);
      const bool done = rng() % 3 == 0;
      char name[16];
      snprintf(name, sizeof name, "r%d", id);
      // Out of 100 operations, about 80 file, 6 append, 3 cut, 6 purge and 5 mark done. Each is
      // applied to the list and to the model with the same arguments.
      if (kind < 80) {
        record_event(t, name, nullptr, done);
        model.file(t, id++, done);
      } else if (kind < 86) {
        // The loader appends; in the last rounds times may go backwards.
        int32_t at = model.list.empty() || round >= 4 ? t : model.list.back().time + t % 3;
        // In rounds 0 to 3 the time is the last one plus 0 to 2, which keeps the list sorted;
        // rounds 4 and 5 take any time and so test the walk from the filing point.
        ASSERT_TRUE(records_append(at, name, nullptr, done));
        model.append(at, id++, done);
      } else if (kind < 89) {
        // The cut point is never below half the span, so cuts shorten the list without emptying it
        // of early times.
        records_delete_after(t + span / 2);
        model.delete_after(t + span / 2);
      } else if (kind < 95) {
        records_purge_done();
        model.purge_done();
      } else {
        records_mark_done_until(t / 4);
        model.mark_done_until(t / 4);
      }
      // Order and count are compared at every 97th operation and after the last.
      if (op % 97 == 0 || op == 3999) {
        std::vector<int> want;
        for (const model_record& r : model.list) want.push_back(r.id);
        ASSERT_EQ(list_ids(), want) << "after operation " << op;
        ASSERT_EQ(records_count(), static_cast<int>(want.size()));
      }
    }
  }
}

}  // namespace
