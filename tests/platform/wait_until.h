// Waits on conditions for the tests that run threads or start programs. A
// condition that arrives in well under a second on an idle machine can take
// minutes in a sanitizer build on a machine shared with other builds, so the
// limits are generous (and wider still under a sanitizer); a wait ends as
// soon as its condition holds, so only a failing test ever reaches one.
#pragma once
#include <chrono>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VEXALINE_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VEXALINE_TEST_SANITIZED 1
#endif
#endif

#ifdef VEXALINE_TEST_SANITIZED
constexpr int WAIT_SCALE = 5;
#else
constexpr int WAIT_SCALE = 1;
#endif

// The limit for a condition that normally holds within a second or two.
constexpr int WAIT_LIMIT_MS = 60000 * WAIT_SCALE;

// Polls `done` every step until it holds (true) or the limit passes (false;
// the condition is asked once more at the end).
template <class Condition>
bool wait_until(Condition done, int limit_ms = WAIT_LIMIT_MS, int step_ms = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
  }
  return done();
}
