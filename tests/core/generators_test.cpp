/*
 * Checks how a generator turns elapsed time, a phase and random draws into an x and a y offset,
 * and how those offsets are added to values. The first tests run generator_step on a zeroed
 * generator with few fields set, so that one part of the result shows at a time. The later ones
 * set out_x by hand and pass it to value_step and generator_offset_wrap. Random results can be
 * repeated because the seed is set again before each comparison.
 */
#include "core/generators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/crand.h"

namespace {

// Number of crand draws a call made: the next number after the call is
// compared with a reference sequence of the same seed.
template <typename F>
int draws_of(F&& call) {
  csrand(1234);
  call();
  int next = crand();
  csrand(1234);
  // After n draws the next number is item n of the sequence, counted from 0, so a call that drew
  // two numbers matches at n = 2. Sixteen tries cover up to 15 draws.
  for (int n = 0; n < 16; ++n)
    if (crand() == next) return n;
  return -1;
}

TEST(Generators, AllZeroGivesZeroAndDrawsNothing) {
  generator g{};
  for (int step = 0; step < 5; ++step) {
    EXPECT_EQ(draws_of([&] { generator_step(&g, 20, 2); }), 0);
    EXPECT_EQ(g.out_x, 0);
    EXPECT_EQ(g.out_y, 0);
  }
}

TEST(Generators, RandomOneGivesScaleAndDrawsTwo) {
  generator g{};
  g.rnd = 1;
  for (int step = 0; step < 4; ++step) {
    EXPECT_EQ(draws_of([&] { generator_step(&g, 1, 2); }), 2);
    EXPECT_EQ(g.out_x, 2);
    EXPECT_EQ(g.out_y, 2);
  }
}

TEST(Generators, RandomPartFollowsTheDrawsInOrder) {
  generator g{};
  g.rnd = 10;
  csrand(77);
  int r1 = crand(), r2 = crand();
  csrand(77);
  generator_step(&g, 1, 3);
  // With rnd 10 and scale 3 the result runs from 30 (remainder 0) down to -24 (remainder 9) in
  // steps of 6.
  EXPECT_EQ(g.out_x, 3 * 10 - 2 * 3 * (r1 % 10));
  EXPECT_EQ(g.out_y, 3 * 10 - 2 * 3 * (r2 % 10));
}

TEST(Generators, ElapsedZeroKeepsThePhase) {
  generator g{};
  g.sin = 50;
  g.frq = 100;
  g.phase = 1.0f;
  generator_step(&g, 0, 2);
  EXPECT_FLOAT_EQ(g.phase, 1.0f);
  EXPECT_EQ(g.out_x, static_cast<int>(std::sin(1.0) * 100));
  EXPECT_EQ(g.out_y, static_cast<int>(std::cos(1.0) * 100));
  // With a hold the step ends at the hold: nothing changes, nothing is drawn.
  g.dly = 3;
  // Would cost two draws if the step went on past the hold.
  g.rnd = 5;
  g.out_x = 7;
  EXPECT_EQ(draws_of([&] { generator_step(&g, 0, 2); }), 0);
  EXPECT_EQ(g.out_x, 7);
}

TEST(Generators, HoldRenewsOnTheSchedule) {
  generator g{};
  g.dly = 3;
  g.base = 1;
  // dly 3 x scale 2 = 6; elapsed 4: counter 4, 8->2, 6->0, 4, 8->2, 6->0, 4, 8->2
  const bool renewed[] = {false, true, true, false, true, true, false, true};
  const int counter[] = {4, 2, 0, 4, 2, 0, 4, 2};
  for (int step = 0; step < 8; ++step) {
    // Cleared so that a renewed output shows as the base, 1, while a held step leaves the 0.
    g.out_x = 0;
    generator_step(&g, 4, 2);
    EXPECT_EQ(g.out_x == 1, renewed[step]) << "step " << step + 1;
    EXPECT_EQ(g.hold_counter, counter[step]) << "step " << step + 1;
  }
}

TEST(Generators, LargePhaseComesBackOneTurnAStep) {
  generator g{};
  g.frq = 127;
  generator_step(&g, 100000, 1);  // phase += 128 x 100
  float before = g.phase;
  EXPECT_GT(before, 6.3f);
  g.frq = 0;
  // No time passes, so the one turn taken off is the only change. Near 12800 a float moves in
  // steps of about 0.001, hence the wide tolerance.
  generator_step(&g, 0, 1);
  EXPECT_NEAR(g.phase, before - 6.283185306, 0.01);
}

TEST(Generators, ManualOffsetAddsToBoth) {
  generator g{};
  g.base = -30;
  generator_step(&g, 1, 2);
  EXPECT_EQ(g.out_x, -30);
  EXPECT_EQ(g.out_y, -30);
}

struct value_case {
  int32_t value, out_x, lo, hi, wrap, expect;
};

TEST(Generators, ValueStepClampsAndWraps) {
  // 5 + 17 = 22 in 0..9 wraps over ten values to 2, or clamps to 9; 5 - 17 = -12 wraps to 8.
  const value_case cases[] = {
      {5, 17, 0, 9, 1, 2},      {5, 17, 0, 9, 0, 9},        {5, -17, 0, 9, 1, 8},
      {5, -17, 0, 9, 0, 0},     {0, 0, 0, 9, 1, 0},         {9, 1, 0, 9, 1, 0},
      {-9999, -1, -9999, 9999, 1, 9999},                    {100, 1000000, 3, 3, 1, 3},
      // An upside-down range ends, and the wrap gives the same as the upright one.
      {5, 17, 9, 0, 1, 2},      {5, 17, 9, 0, 0, 0},
  };
  for (const value_case& c : cases) {
    generator g{};
    g.out_x = c.out_x;
    g.out_y = 12345;  // never used
    EXPECT_EQ(value_step(c.value, &g, c.lo, c.hi, c.wrap), c.expect)
        << c.value << "+" << c.out_x << " in " << c.lo << ".." << c.hi << " wrap " << c.wrap;
  }
}

TEST(Generators, OffsetWrapTakesPairsOfXOutputs) {
  generator gens[6]{};
  for (int i = 0; i < 6; ++i) {
    gens[i].out_x = 10 * (i + 1);
    gens[i].out_y = -1000;
  }
  struct {
    uint8_t selector;
    int32_t x, y;
  } const cases[] = {{12, 20, 40}, {34, 40, 60}, {56, 60, 80},
                     {7, 10, 20},            {1, 10, 20},            {0, 10, 20}};
  for (const auto& c : cases) {
    int32_t x = 10, y = 20;
    generator_offset_wrap(c.selector, &x, &y, gens, 0, 99);
    EXPECT_EQ(x, c.x) << int(c.selector);
    EXPECT_EQ(y, c.y) << int(c.selector);
  }
  int32_t x = 5, y = 5;
  generator_offset_wrap(12, &x, &y, gens, 50, 40);  // upside down: no endless loop
  // The ends swap to 40..50, eleven values: 5 + 10 = 15 gives 40 + 85 % 11 = 48. The added 110
  // keeps the dividend positive.
  EXPECT_EQ(x, 40 + (5 + 10 - 40 + 11 * 10) % 11);
}

TEST(Generators, ClearZeroesEveryField) {
  generator g{1, 2, 3, 4, 5, 6.0f, 7, 8, 9, 10};
  generator_clear(&g);
  const generator zero{};
  EXPECT_EQ(memcmp(&g, &zero, sizeof g), 0);
}

}  // namespace
