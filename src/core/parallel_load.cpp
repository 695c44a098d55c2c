#include "core/parallel_load.h"

#include <atomic>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/log.h"
#include "core/program_state.h"

namespace {

int run_items(int count, int workers, const std::function<void(int)>& item, bool stop_ends) {
  if (count <= 0) return 0;
  std::vector<std::vector<std::string>> held(static_cast<size_t>(count));
  std::atomic<int> next{0};
  auto work = [&] {
    for (;;) {
      // The stop is looked at before an item is taken, so the items taken
      // are the first ones and every one taken runs to its end.
      if (stop_ends && quit_state.load(std::memory_order_relaxed) == 2) return;
      const int i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) return;
      std::vector<std::string>* outer = log_hold(&held[static_cast<size_t>(i)]);
      item(i);
      log_hold(outer);
    }
  };
  std::vector<std::thread> helpers;
  const int extra = (workers < count ? workers : count) - 1;
  for (int t = 0; t < extra; t++) {
    // A thread that cannot be started leaves its share to the others.
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (std::thread& t : helpers) t.join();
  const int taken = next.load(std::memory_order_relaxed);
  const int run = taken < count ? taken : count;
  for (int i = 0; i < run; i++) log_held_add(held[static_cast<size_t>(i)]);
  return run;
}

}  // namespace

int parallel_load(int count, int workers, const std::function<void(int)>& item) {
  return run_items(count, workers, item, false);
}

int parallel_load_until_stop(int count, int workers, const std::function<void(int)>& item) {
  return run_items(count, workers, item, true);
}

int parallel_load_workers(int count) {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  int n = PARALLEL_LOAD_MAX;
  if (cores > 0 && cores < n) n = cores;
  if (count < n) n = count;
  return n < 1 ? 1 : n;
}
