// The hand-over of output pictures between the engine thread and a presenter
// on a thread of its own, as the main thread serves it in the program.
#include "engine/present_handover.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int32_t W = 64, H = 48;

// A presenter thread that runs posted work in order, like the main thread.
struct stand_in_presenter {
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::pair<void (*)(void*), void*>> work;
  bool stop = false;
  bool serving = true;
  bool busy = false;
  std::thread thread{[this] { run(); }};

  void run() {
    std::unique_lock<std::mutex> lk(m);
    for (;;) {
      cv.wait(lk, [&] { return stop || !work.empty(); });
      if (work.empty()) return;
      auto w = work.front();
      work.pop_front();
      busy = true;
      lk.unlock();
      w.first(w.second);
      lk.lock();
      busy = false;
    }
  }
  // Returns once every posted work item has run: a hand-over must outlive
  // the presents it asked for.
  void drain() {
    std::unique_lock<std::mutex> lk(m);
    cv.notify_all();
    while (!work.empty() || busy) {
      lk.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      lk.lock();
    }
  }
  ~stand_in_presenter() {
    {
      std::lock_guard<std::mutex> g(m);
      stop = true;
    }
    cv.notify_all();
    thread.join();
  }
};

stand_in_presenter* presenter = nullptr;

bool post(void (*fn)(void*), void* arg) {
  {
    std::lock_guard<std::mutex> g(presenter->m);
    if (!presenter->serving) return false;
    presenter->work.emplace_back(fn, arg);
  }
  presenter->cv.notify_all();
  return true;
}

// What the slow presenter saw: every picture must be one frame's stamp in
// every pixel, before and after its (slow) show.
std::atomic<int> shown{0}, torn{0};
std::atomic<uint32_t> last_stamp{0};
std::atomic<int> out_of_order{0};
std::atomic<int> show_ms{2};
// While set, a show waits until it is cleared: a present under way.
std::atomic<bool> hold{false};
std::atomic<bool> in_show{false};

bool whole(const uint8_t* pixels, int32_t pitch, uint32_t* stamp) {
  const uint32_t first = reinterpret_cast<const uint32_t*>(pixels)[0];
  for (int32_t y = 0; y < H; y++) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(y) * pitch);
    for (int32_t x = 0; x < W; x++)
      if (row[x] != first) return false;
  }
  *stamp = first;
  return true;
}

int slow_show(uint32_t, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch) {
  EXPECT_EQ(width, W);
  EXPECT_EQ(height, H);
  in_show = true;
  uint32_t before = 0, after = 0;
  bool ok = whole(pixels, pitch, &before);
  std::this_thread::sleep_for(std::chrono::milliseconds(show_ms.load()));
  while (hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ok = ok && whole(pixels, pitch, &after) && before == after;
  if (!ok) torn += 1;
  if (before <= last_stamp.load()) out_of_order += 1;
  last_stamp = before;
  shown += 1;
  in_show = false;
  return 0;
}

void stamp(uint32_t* pixels, uint32_t value) {
  for (int32_t i = 0; i < W * H; i++) pixels[i] = value;
}

class PresentHandover : public ::testing::Test {
 protected:
  void SetUp() override {
    shown = torn = out_of_order = 0;
    last_stamp = 0;
    show_ms = 2;
    hold = false;
    in_show = false;
    presenter = new stand_in_presenter;
  }
  void TearDown() override {
    hold = false;
    delete presenter;
    presenter = nullptr;
  }
};

// A slow presenter never sees a picture the engine is writing, never a torn
// or half old one, and shows them in the order they were made; the engine
// with three buffers never waits for it.
TEST_F(PresentHandover, ASlowPresenterSeesOnlyWholeFramesInOrder) {
  for (int buffers : {2, 3}) {
    present_handover h;
    ASSERT_TRUE(h.setup(buffers, W, H, slow_show, post));
    shown = 0;
    last_stamp = 0;
    for (uint32_t frame = 1; frame <= 300; frame++) {
      uint32_t* p = h.acquire();
      ASSERT_NE(p, nullptr);
      // Written in two halves with a pause: a presenter reading this buffer
      // now would see two stamps.
      for (int32_t i = 0; i < W * H / 2; i++) p[i] = frame;
      std::this_thread::yield();
      for (int32_t i = W * H / 2; i < W * H; i++) p[i] = frame;
      h.submit(7);
    }
    const int32_t frame_waits = h.waits();
    h.wait_shown();
    presenter->drain();
    h.shutdown();
    EXPECT_EQ(torn.load(), 0) << buffers;
    EXPECT_EQ(out_of_order.load(), 0) << buffers;
    EXPECT_GT(shown.load(), 0) << buffers;
    // Frames the presenter had no time for are dropped, the newest shown.
    EXPECT_LE(shown.load(), 300) << buffers;
    EXPECT_EQ(last_stamp.load(), 300u) << buffers;
    if (buffers == 3) {
      EXPECT_EQ(frame_waits, 0);
    }
  }
}

// While a present is under way, the engine takes the free buffers without
// waiting; only when every buffer is taken (one shown, one waiting to be
// shown) does it wait, and that frame is counted.
TEST_F(PresentHandover, TheEngineWaitsOnlyWhenEveryBufferIsTaken) {
  for (int buffers : {2, 3}) {
    present_handover h;
    ASSERT_TRUE(h.setup(buffers, W, H, slow_show, post));
    hold = true;
    stamp(h.acquire(), 1);
    h.submit(7);
    while (!in_show.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Frames while frame 1 is on its way: with three buffers each replaces
    // the one before it that was not yet taken; with two the second one
    // takes the last free buffer.
    const uint32_t last = buffers == 3 ? 20 : 2;
    for (uint32_t frame = 2; frame <= last; frame++) {
      stamp(h.acquire(), frame);
      h.submit(7);
    }
    if (buffers == 3) {
      uint32_t* p = h.acquire();  // one is shown, one waits: the third is free
      EXPECT_NE(p, nullptr);
      EXPECT_EQ(h.waits(), 0);
      stamp(p, 21);
      h.submit(7);
    } else {
      EXPECT_EQ(h.waits(), 0);
      std::atomic<bool> got{false};
      std::thread engine([&] {
        stamp(h.acquire(), 21);
        got = true;
        h.submit(7);
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      EXPECT_FALSE(got.load()) << "the engine took a buffer that was shown or about to be";
      hold = false;
      engine.join();
      EXPECT_EQ(h.waits(), 1);
    }
    hold = false;
    h.wait_shown();
    presenter->drain();
    h.shutdown();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(last_stamp.load(), 21u) << "the newest picture is the last shown";
  }
}

// A show on fixed clock steps without pacing waits for the screen before
// each hand-over: every picture is shown, in order, none dropped, and the
// next picture is written while the one before it is on its way.
TEST_F(PresentHandover, FixedStepsShowEveryPictureInTurn) {
  present_handover h;
  ASSERT_TRUE(h.setup(3, W, H, slow_show, post));
  // Picture 2 is written while picture 1 is held on its way to the screen.
  hold = true;
  stamp(h.acquire(), 1);
  h.submit(7);
  while (!in_show.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  uint32_t* p = h.acquire();
  ASSERT_NE(p, nullptr);
  stamp(p, 2);
  EXPECT_TRUE(in_show.load());
  EXPECT_EQ(h.waits(), 0) << "the engine waited to write the next picture";
  hold = false;
  h.wait_shown();
  EXPECT_EQ(last_stamp.load(), 1u);
  h.submit(7);
  show_ms = 3;
  for (uint32_t frame = 3; frame <= 40; frame++) {
    p = h.acquire();
    ASSERT_NE(p, nullptr);
    stamp(p, frame);
    h.wait_shown();
    EXPECT_EQ(last_stamp.load(), frame - 1) << "the picture before was on the screen first";
    h.submit(7);
  }
  h.wait_shown();
  presenter->drain();
  h.shutdown();
  EXPECT_EQ(shown.load(), 40);
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(out_of_order.load(), 0);
}

// Shutdown with a present under way waits for its end before the buffers go;
// pictures a present has not taken are dropped at once, so a presenter that
// stopped serving holds neither the shutdown nor the engine's wait for the
// screen for long; without a server the engine presents itself.
TEST_F(PresentHandover, ShutdownEndsCleanly) {
  {
    present_handover h;
    ASSERT_TRUE(h.setup(3, W, H, slow_show, post));
    hold = true;
    stamp(h.acquire(), 1);
    h.submit(7);
    while (!in_show.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::thread releaser([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      hold = false;
    });
    h.shutdown();
    EXPECT_FALSE(in_show.load()) << "the buffers went while a present read one";
    EXPECT_EQ(shown.load(), 1);
    EXPECT_EQ(h.acquire(), nullptr);
    releaser.join();
    presenter->drain();
  }
  {
    // The present is asked for and never run (the server stopped).
    present_handover h;
    ASSERT_TRUE(h.setup(2, W, H, slow_show, [](void (*)(void*), void*) { return true; }));
    shown = 0;
    stamp(h.acquire(), 5);
    h.submit(7);
    const auto t0 = std::chrono::steady_clock::now();
    h.wait_shown();
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(waited, std::chrono::seconds(5)) << "the engine waited for ever for a presenter that never came";
    EXPECT_EQ(h.waits(), 1);
    h.shutdown();
    EXPECT_EQ(shown.load(), 0);
    EXPECT_EQ(h.acquire(), nullptr);
  }
  {
    std::lock_guard<std::mutex> g(presenter->m);
    presenter->serving = false;
  }
  present_handover h;
  ASSERT_TRUE(h.setup(2, W, H, slow_show, post));
  shown = 0;
  stamp(h.acquire(), 9);
  h.submit(7);
  EXPECT_EQ(shown.load(), 1) << "without a server the picture is shown at once";
  h.shutdown();
}

}  // namespace
