/*
 * Hands finished pictures from the engine to a presenter through a small set of buffers, so that
 * drawing and showing can overlap. A buffer goes from FREE to WRITING in acquire, to READY in
 * submit, to SHOWING in present_pending and back to FREE. The states, serials and counters are
 * guarded by mutex_, and changed_ wakes those who wait for a buffer or for the screen. setup comes
 * first, then acquire and submit in turn; shutdown waits for a picture being shown before it frees
 * the buffers.
 */
#include "engine/present_handover.h"

#include <chrono>
#include <cstdlib>

#include "core/log.h"

namespace {
// How long the engine waits for the screen to catch up before it goes on
// without it (a presenter that stopped serving must not stop the show).
constexpr auto SHOWN_WAIT_MAX = std::chrono::seconds(1);
}  // namespace

present_handover::~present_handover() { shutdown(); }

bool present_handover::setup(int count, int32_t width, int32_t height, present_show_fn show, present_post_fn post) {
  // The old buffers go first, so a call refused for its arguments leaves the handover empty, not
  // as it was.
  shutdown();
  // With a single buffer the engine could not draw while a picture is being shown.
  if (count < 2) count = 2;
  if (count > MAX_BUFFERS) count = MAX_BUFFERS;
  if (width <= 0 || height <= 0 || !show) return false;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  std::lock_guard<std::mutex> g(mutex_);
  for (int i = 0; i < count; ++i) {
    slots_[i] = slot{};
    slots_[i].pixels = static_cast<uint32_t*>(calloc(1, bytes));
    if (!slots_[i].pixels) {
      // count_ is still 0 at this point, so after a failure acquire returns null and shutdown has
      // nothing to free.
      for (int j = 0; j < i; ++j) {
        free(slots_[j].pixels);
        slots_[j].pixels = nullptr;
      }
      return false;
    }
  }
  count_ = count;
  width_ = width;
  height_ = height;
  show_ = show;
  post_ = post;
  writing_ = -1;
  posted_ = false;
  result_ = 0;
  return true;
}

uint32_t* present_handover::acquire() {
  std::unique_lock<std::mutex> lk(mutex_);
  if (count_ == 0) return nullptr;
  // A buffer acquired and never submitted is still the engine's own.
  if (writing_ >= 0) return slots_[writing_].pixels;
  auto free_slot = [this] {
    for (int i = 0; i < count_; ++i)
      if (slots_[i].st == FREE) return i;
    return -1;
  };
  int i = free_slot();
  if (i < 0) {
    const auto t0 = std::chrono::steady_clock::now();
    // The predicate also stores the slot it finds in i. A count_ of 0 means shutdown has run
    // meanwhile, and the slots are gone.
    changed_.wait(lk, [&] { return count_ == 0 || (i = free_slot()) >= 0; });
    waits_ += 1;
    wait_ms_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (count_ == 0) return nullptr;
  }
  slots_[i].st = WRITING;
  writing_ = i;
  return slots_[i].pixels;
}

void present_handover::wait_shown() {
  std::unique_lock<std::mutex> lk(mutex_);
  auto pending = [this] {
    for (int i = 0; i < count_; ++i)
      if (slots_[i].st == READY || slots_[i].st == SHOWING) return true;
    return false;
  };
  if (!pending()) return;
  const auto t0 = std::chrono::steady_clock::now();
  // Wakes early when the handover is shut down. The time spent counts as a wait even when the
  // limit runs out.
  if (!changed_.wait_for(lk, SHOWN_WAIT_MAX, [&] { return count_ == 0 || !pending(); }))
    log_line("> display < the presenter did not show a picture in time, the show goes on");
  waits_ += 1;
  wait_ms_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void present_handover::submit(uint32_t window) {
  bool post = false;
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (writing_ < 0) return;
    // A newer picture replaces one that has not been taken yet, so the presenter skips it instead
    // of falling behind.
    for (int i = 0; i < count_; ++i)
      if (slots_[i].st == READY) slots_[i].st = FREE;
    slot& s = slots_[writing_];
    s.st = READY;
    s.window = window;
    s.serial = ++serial_;
    writing_ = -1;
    // One posted call is enough: while posted_ is set, the running or coming present_pending picks
    // this picture up too.
    if (!posted_) posted_ = post = true;
  }
  changed_.notify_all();
  // Without a post function, or when it refuses, the picture is shown on the calling thread. The
  // lock is released by then, as present_pending takes it again.
  if (post && !(post_ && post_(run_posted, this))) present_pending();
}

int present_handover::take_newest_locked() {
  int best = -1;
  for (int i = 0; i < count_; ++i)
    if (slots_[i].st == READY && (best < 0 || slots_[i].serial > slots_[best].serial)) best = i;
  return best;
}

void present_handover::run_posted(void* self) { static_cast<present_handover*>(self)->present_pending(); }

void present_handover::present_pending() {
  for (;;) {
    int i;
    uint32_t window;
    const uint32_t* pixels;
    int32_t w, h;
    present_show_fn show;
    {
      std::lock_guard<std::mutex> g(mutex_);
      i = take_newest_locked();
      if (i < 0) {
        // Cleared under the same lock that found nothing ready, so a submit coming later sees it
        // and posts anew; no picture is left lying.
        posted_ = false;
        changed_.notify_all();
        return;
      }
      // Keeps acquire and shutdown away from this buffer while show reads it without the lock.
      slots_[i].st = SHOWING;
      window = slots_[i].window;
      pixels = slots_[i].pixels;
      w = width_;
      h = height_;
      show = show_;
    }
    const auto t0 = std::chrono::steady_clock::now();
    const int r = show(window, reinterpret_cast<const uint8_t*>(pixels), w, h, w * 4);
    const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    {
      std::lock_guard<std::mutex> g(mutex_);
      result_ = r;
      shows_ += 1;
      show_ms_ += took;
      slots_[i].st = FREE;
    }
    changed_.notify_all();
  }
}

int present_handover::last_result() const {
  std::lock_guard<std::mutex> g(mutex_);
  return result_;
}

void present_handover::shutdown() {
  std::unique_lock<std::mutex> lk(mutex_);
  // Makes a second call harmless, such as the destructor's after an explicit shutdown.
  if (count_ == 0) return;
  // Pictures not yet taken are dropped: a present asked for that runs later
  // finds nothing to show. One under way reads its buffer to the end.
  for (int i = 0; i < count_; ++i)
    if (slots_[i].st == READY) slots_[i].st = FREE;
  // Has no time limit: called from inside show it would wait for itself.
  changed_.wait(lk, [this] {
    for (int i = 0; i < count_; ++i)
      if (slots_[i].st == SHOWING) return false;
    return true;
  });
  for (int i = 0; i < count_; ++i) {
    free(slots_[i].pixels);
    slots_[i] = slot{};
  }
  count_ = 0;
  writing_ = -1;
  lk.unlock();
  // Wakes an acquire or wait_shown still waiting; they see count_ at 0 and return.
  changed_.notify_all();
}

int32_t present_handover::waits() const {
  std::lock_guard<std::mutex> g(mutex_);
  return waits_;
}

double present_handover::wait_ms() const {
  std::lock_guard<std::mutex> g(mutex_);
  return wait_ms_;
}

int32_t present_handover::shows() const {
  std::lock_guard<std::mutex> g(mutex_);
  return shows_;
}

double present_handover::show_ms() const {
  std::lock_guard<std::mutex> g(mutex_);
  return show_ms_;
}
