/*
 * Turns elapsed time into modulation offsets and applies them to values. generator_step leaves a
 * pair of signed outputs in the generator, and value_step or generator_offset_wrap later adds them
 * to what the owner controls. Results are clamped, or wrapped through value_wrap, in 64-bit sums
 * so the addition cannot overflow.
 */
#include "core/generators.h"

#include <cmath>
#include <cstring>

#include "core/crand.h"

namespace {
// Slightly under two pi: the phase is brought back by one subtraction a step.
constexpr double PHASE_TURN = 6.283185306;
}  // namespace

void generator_step(generator* g, int32_t elapsed, int32_t scale) {
  if (g->dly != 0) {
    int32_t t = g->hold_counter + elapsed;
    int32_t period = g->dly * scale;
    if (t < period) {
      g->hold_counter = t;
      return;
    }
    // The excess carries into the next hold: with a period of 20, a counter of 15 plus 8 elapsed
    // renews and leaves 3.
    g->hold_counter = t - period;
  }
  int32_t rx = 0, ry = 0;
  if (g->rnd != 0) {
    int32_t r1 = crand();
    int32_t r2 = crand();
    // rnd is 0..127 in every writer; a negative one still gives a defined mod.
    int32_t m = g->rnd < 0 ? -g->rnd : g->rnd;
    // With scale 1 and rnd 10 this gives even values from 10 down to -8.
    rx = scale * g->rnd - 2 * scale * (r1 % m);
    ry = scale * g->rnd - 2 * scale * (r2 % m);
  }
  if (g->sin != 0) {
    double amount = static_cast<double>(g->sin) * scale;
    rx = static_cast<int32_t>(rx + std::sin(static_cast<double>(g->phase)) * amount);
    ry = static_cast<int32_t>(ry + std::cos(static_cast<double>(g->phase)) * amount);
  }
  rx += g->base;
  ry += g->base;
  // The + 1 keeps the phase moving when frq is 0.
  g->phase += (static_cast<float>(scale * g->frq + 1) / 1000.0f) * static_cast<float>(elapsed);
  if (static_cast<double>(g->phase) > PHASE_TURN) g->phase = static_cast<float>(g->phase - PHASE_TURN);
  g->out_x = rx;
  g->out_y = ry;
}

int32_t value_wrap(int64_t v, int32_t lo, int32_t hi) {
  if (lo > hi) {
    int32_t t = lo;
    lo = hi;
    hi = t;
  }
  int64_t span = static_cast<int64_t>(hi) - lo + 1;
  // The remainder takes the sign of v - lo: in 0..9, -3 gives -3, and adding the span of 10 gives
  // 7.
  int64_t r = (v - lo) % span;
  if (r < 0) r += span;
  return static_cast<int32_t>(lo + r);
}

int32_t value_step(int32_t value, const generator* g, int32_t lo, int32_t hi, int32_t wrap) {
  int64_t r = static_cast<int64_t>(value) + g->out_x;
  if (wrap) return value_wrap(r, lo, hi);
  if (r < lo) r = lo;
  if (r > hi) r = hi;
  return static_cast<int32_t>(r);
}

void generator_offset_wrap(uint8_t selector, int32_t* x, int32_t* y, const generator* gens, int32_t lo, int32_t hi) {
  int first;
  switch (selector) {
    case 12: first = 0; break;
    case 34: first = 2; break;
    case 56: first = 4; break;
    default: return;
  }
  *x = value_wrap(static_cast<int64_t>(*x) + gens[first].out_x, lo, hi);
  *y = value_wrap(static_cast<int64_t>(*y) + gens[first + 1].out_x, lo, hi);
}

void generator_clear(generator* g) { memset(g, 0, sizeof *g); }
