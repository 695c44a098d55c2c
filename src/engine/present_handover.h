// The hand-over of finished output pictures from the engine thread to the
// presenter. The engine writes a free buffer, submits it and goes on with the
// next frame; the presenter shows the newest submitted buffer. A buffer being
// written is never shown and a buffer being shown is never written, so every
// picture on the screen is one whole frame.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

// Shows a whole picture (rows `pitch` bytes apart) in `window`; 0 on success.
// Runs on the presenter's side, never while the engine writes `pixels`.
typedef int (*present_show_fn)(uint32_t window, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch);
// Asks the presenter's thread to run fn(arg) soon, without waiting for it;
// false when nobody serves, and fn is then never called.
typedef bool (*present_post_fn)(void (*fn)(void*), void* arg);

class present_handover {
 public:
  static constexpr int MAX_BUFFERS = 3;

  present_handover() = default;
  present_handover(const present_handover&) = delete;
  present_handover& operator=(const present_handover&) = delete;
  ~present_handover();

  // Makes `count` (2..3) buffers of width x height pixels; false without
  // memory. A hand-over that is set up already is first shut down.
  bool setup(int count, int32_t width, int32_t height, present_show_fn show, present_post_fn post);
  bool ready() const { return count_ > 0; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

  // Engine thread: a buffer nobody shows, waiting only while every buffer is
  // taken (counted in waits()); null after shutdown. The buffer is the
  // engine's until submit.
  uint32_t* acquire();
  // Engine thread: hands the acquired buffer to the presenter for `window`.
  // A submitted buffer the presenter has not yet taken goes back to the free
  // ones: only the newest picture is worth showing.
  void submit(uint32_t window);
  // Engine thread: waits until the presenter has shown every picture
  // submitted so far (counted in waits() when it had to wait). A show that
  // runs fixed clock steps without pacing calls it before each submit, so
  // that every step is seen and the clock cannot run ahead of the screen,
  // while the next frame still renders during the show of the one before.
  void wait_shown();
  // The result of the last finished present (0, or the show function's
  // failure), for the display's re-creation.
  int last_result() const;

  // Presenter: shows every submitted buffer, newest first, until none is
  // left. Run through the post function, or at once when nobody serves it.
  void present_pending();

  // Drops the pictures no present has taken yet, waits for the end of a
  // present under way, then frees the buffers. A present asked for that
  // runs later finds nothing to show, so the hand-over must outlive the
  // requests it posted (the program's live as long as the program).
  void shutdown();

  // Frames in which acquire had to wait for the presenter.
  int32_t waits() const;
  // Milliseconds acquire spent waiting, all frames together.
  double wait_ms() const;
  // Pictures shown, and the milliseconds the show function took for them.
  int32_t shows() const;
  double show_ms() const;

 private:
  enum state : uint8_t { FREE, WRITING, READY, SHOWING };
  struct slot {
    uint32_t* pixels = nullptr;
    state st = FREE;
    uint32_t window = 0;
    uint64_t serial = 0;
  };

  static void run_posted(void* self);
  int take_newest_locked();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  slot slots_[MAX_BUFFERS];
  int count_ = 0;
  int32_t width_ = 0, height_ = 0;
  present_show_fn show_ = nullptr;
  present_post_fn post_ = nullptr;
  int writing_ = -1;
  bool posted_ = false;  // a present is asked for and has not yet ended
  uint64_t serial_ = 0;
  int result_ = 0;
  int32_t waits_ = 0;
  double wait_ms_ = 0;
  int32_t shows_ = 0;
  double show_ms_ = 0;
};
