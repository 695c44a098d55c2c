// The main thread's service of window work other threads ask for.
#include "platform/platform.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/platform_private.h"

namespace {

std::atomic<uint32_t> last_serve_ms{0};
// Set while the main thread runs queued requests. One request (a window with
// its renderer, on a loaded machine) can take far longer than the wait after
// which a caller does its own work; SDL and the GL driver behind it must then
// not be entered from a second thread at the same time.
std::atomic<bool> main_serving{false};

struct request {
  void (*fn)(void*);
  void* arg;
  std::atomic<int> state{0};  // 0 waiting, 1 taken, 2 done
  bool posted = false;        // nobody waits: the server frees it
};
std::mutex request_mutex;
std::condition_variable request_cv;   // main thread waits for work
std::condition_variable done_cv;      // callers wait for completion
std::deque<request*> requests;

void run_request(request* r) {
  r->fn(r->arg);
  if (r->posted) {
    delete r;
    return;
  }
  {
    std::lock_guard<std::mutex> g(request_mutex);
    r->state.store(2);
  }
  done_cv.notify_all();
}

}  // namespace

namespace platform_detail {

void serve_requests() {
  main_serving.store(true);
  for (;;) {
    last_serve_ms.store(SDL_GetTicks());
    request* r = nullptr;
    {
      std::lock_guard<std::mutex> g(request_mutex);
      while (!requests.empty()) {
        request* c = requests.front();
        requests.pop_front();
        int expect = 0;
        if (c->state.compare_exchange_strong(expect, 1)) {
          r = c;
          break;
        }
      }
    }
    if (!r) break;
    run_request(r);
  }
  last_serve_ms.store(SDL_GetTicks());
  main_serving.store(false);
}

}  // namespace platform_detail

using platform_detail::serve_requests;

void platform_call(void (*fn)(void*), void* arg) {
  if (platform_is_main_thread()) {
    // The main thread's own window work (its first window, made while the
    // engine thread already starts) counts as serving: a caller waits for it
    // rather than entering SDL beside it.
    const bool was = main_serving.exchange(true);
    fn(arg);
    last_serve_ms.store(SDL_GetTicks());
    main_serving.store(was);
    return;
  }
  request r;
  r.fn = fn;
  r.arg = arg;
  std::unique_lock<std::mutex> lk(request_mutex);
  requests.push_back(&r);
  request_cv.notify_all();
  while (r.state.load() != 2) {
    done_cv.wait_for(lk, std::chrono::milliseconds(20));
    if (r.state.load() != 0) continue;
    // The main thread is not serving (a test, or a main thread that is gone):
    // do the work here rather than wait for ever. A main thread busy with
    // another request is serving, however long that request takes.
    uint32_t last = last_serve_ms.load();
    if (!main_serving.load() && SDL_GetTicks() - last > 100) {
      int expect = 0;
      if (r.state.compare_exchange_strong(expect, 1)) {
        for (auto it = requests.begin(); it != requests.end(); ++it) {
          if (*it == &r) {
            requests.erase(it);
            break;
          }
        }
        lk.unlock();
        r.fn(r.arg);
        lk.lock();
        r.state.store(2);
      }
    }
  }
}

bool platform_post(void (*fn)(void*), void* arg) {
  if (platform_is_main_thread()) {
    fn(arg);
    return true;
  }
  // Served lately or serving now: the main loop will come back for it.
  const uint32_t last = last_serve_ms.load();
  if (!main_serving.load() && (last == 0 || SDL_GetTicks() - last > 100)) return false;
  request* r = new request;
  r->fn = fn;
  r->arg = arg;
  r->posted = true;
  {
    std::lock_guard<std::mutex> g(request_mutex);
    requests.push_back(r);
  }
  request_cv.notify_all();
  return true;
}

void platform_main_wait(int ms) {
  if (!platform_is_main_thread()) {
    platform_sleep_ms(ms);
    return;
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    serve_requests();
    std::unique_lock<std::mutex> lk(request_mutex);
    if (std::chrono::steady_clock::now() >= until) break;
    request_cv.wait_until(lk, until, [] { return !requests.empty(); });
    if (requests.empty() && std::chrono::steady_clock::now() >= until) break;
  }
  serve_requests();
}
