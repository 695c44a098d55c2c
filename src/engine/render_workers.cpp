#include "engine/render_workers.h"

#include <semaphore>
#include <system_error>
#include <thread>

#include "engine/engine_thread.h"
#include "core/source_host.h"
#include "faders/layer_buffers.h"
#include "core/mixer_state.h"

namespace {

// One worker: the engine thread posts `work` to start a frame and waits on
// `gate` for its end. Each post of `work` is consumed by exactly one render
// pass and answered by exactly one post of `gate`, whatever the scheduling,
// so a worker renders exactly once per released frame.
struct render_worker {
  std::binary_semaphore work{0};
  std::binary_semaphore gate{0};
  std::thread thread;
  bool running = false;
};

render_worker workers[3];  // A, B, C
int worker_count = 0;
bool workers_stop = false;  // written by the engine thread before it posts `work`
// A banded job instead of the slots; set by the engine thread before it
// posts `work`, cleared after every `gate`.
void (*band_fn)(int, int, void*) = nullptr;
void* band_user = nullptr;

void render_slot(int slot) {
  slot_render(slot, &layer_buffers[slot]);
  mixer_state.slot_rendered[slot] = 1;
}

int worker_loop(render_worker& w, int first_slot, int second_slot) {
  const int index = static_cast<int>(&w - workers);
  render_worker_mark();
  for (;;) {
    w.work.acquire();
    if (workers_stop) {
      w.gate.release();
      return 0;
    }
    if (band_fn) {
      band_fn(index + 1, worker_count + 1, band_user);
      w.gate.release();
      continue;
    }
    render_slot(first_slot);
    if (second_slot >= 0) render_slot(second_slot);
    w.gate.release();
  }
}

}  // namespace

int render_thread_slot1(void*) { return worker_loop(workers[0], 1, -1); }
int render_thread_slot2(void*) { return worker_loop(workers[1], 2, -1); }
int render_thread_slot3(void*) { return worker_loop(workers[2], 3, -1); }
int render_thread_slots13(void*) { return worker_loop(workers[0], 1, 3); }

bool render_workers_start(uint8_t mode) {
  workers_stop = false;
  int (*const four[])(void*) = {render_thread_slot1, render_thread_slot2, render_thread_slot3};
  int (*const two[])(void*) = {render_thread_slots13};
  const int count = mode == 4 ? 3 : mode == 2 ? 1 : 0;
  worker_count = 0;
  // Without memory for a thread's stack the start throws; the workers already
  // running are ended so the start-up can fail cleanly.
  try {
    for (int i = 0; i < count; ++i) {
      workers[i].thread = std::thread(mode == 4 ? four[i] : two[i], nullptr);
      workers[i].running = true;
      worker_count = i + 1;
    }
  } catch (const std::system_error&) {
    render_workers_end();
    return false;
  }
  return true;
}

void render_workers_release() {
  render_split_active = true;
  for (int i = 0; i < worker_count; ++i) workers[i].work.release();
}

void render_workers_wait() {
  for (int i = 0; i < worker_count; ++i) workers[i].gate.acquire();
  render_split_active = false;
}

void render_workers_bands(void (*fn)(int band, int bands, void* user), void* user) {
  if (worker_count == 0) {
    fn(0, 1, user);
    return;
  }
  band_fn = fn;
  band_user = user;
  for (int i = 0; i < worker_count; ++i) workers[i].work.release();
  fn(0, worker_count + 1, user);
  for (int i = 0; i < worker_count; ++i) workers[i].gate.acquire();
  band_fn = nullptr;
  band_user = nullptr;
}

void render_workers_end() {
  workers_stop = true;
  for (int i = 0; i < worker_count; ++i) {
    if (!workers[i].running) continue;
    workers[i].work.release();
    workers[i].gate.acquire();
    workers[i].thread.join();
    workers[i].running = false;
  }
  worker_count = 0;
  workers_stop = false;
}
