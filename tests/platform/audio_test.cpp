#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "platform/platform.h"
#include "support/temp_folder.h"
#include "wait_until.h"

namespace {

TEST(AudioFiles, AnEncodedTrackDecodesFromMemoryAtTheDeviceRate) {
  const std::string tmpl = temp_folder_make("vexaline-audio-");
  ASSERT_FALSE(tmpl.empty());
  const std::string path = std::string(tmpl) + "/tone.mp3";
  const int rate = 44100;
  std::vector<float> stereo(rate * 2 * 2);
  for (int i = 0; i < rate * 2; i++) {
    const float v = 0.5f * std::sin(2.0f * float(M_PI) * 1000.0f * i / rate);
    stereo[i * 2] = v;
    stereo[i * 2 + 1] = -v;
  }
  ASSERT_EQ(platform_audio_encode_mp3(path.c_str(), stereo.data(), rate * 2, rate, 128000), 0);
  std::ifstream f(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 10000u);

  // The decoder hands over runs of 16-bit stereo frames.
  struct collected {
    std::vector<int16_t> samples;
    int runs = 0;
  } got;
  auto sink = [](const int16_t* s, int64_t n, void* user) {
    auto* c = static_cast<collected*>(user);
    c->samples.insert(c->samples.end(), s, s + n * 2);
    c->runs++;
    return true;
  };
  ASSERT_EQ(platform_audio_decode_memory(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), sink,
                                         &got),
            0);
  const int64_t frames = int64_t(got.samples.size() / 2);
  EXPECT_NEAR(double(frames), 2.0 * PLATFORM_AUDIO_RATE, 0.05 * PLATFORM_AUDIO_RATE);
  EXPECT_GT(got.runs, 1);
  float peak_left = 0, sum = 0;
  for (int64_t i = PLATFORM_AUDIO_RATE / 2; i < PLATFORM_AUDIO_RATE; i++) {
    peak_left = std::max(peak_left, got.samples[i * 2] / 32768.0f);
    sum += (got.samples[i * 2] + got.samples[i * 2 + 1]) / 32768.0f;  // the channels are opposite
  }
  EXPECT_NEAR(peak_left, 0.5f, 0.05f);
  EXPECT_NEAR(sum / PLATFORM_AUDIO_RATE, 0.0f, 0.01f);

  // A sink that wants no more stops the decode after its first run.
  collected first;
  auto once = [](const int16_t* s, int64_t n, void* user) {
    auto* c = static_cast<collected*>(user);
    c->samples.insert(c->samples.end(), s, s + n * 2);
    c->runs++;
    return false;
  };
  EXPECT_EQ(platform_audio_decode_memory(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), once,
                                         &first),
            0);
  EXPECT_EQ(first.runs, 1);

  collected none;
  EXPECT_NE(platform_audio_decode_memory(reinterpret_cast<const uint8_t*>("not sound at all"), 16, sink, &none), 0);
  EXPECT_EQ(none.runs, 0);
  std::filesystem::remove_all(tmpl);
}

// A driver that starts but finds no device to open: on a machine without a
// sound card, ALSA. (Where a card is present the device itself plays, and
// the same expectations hold.)
class SilentDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_shutdown();
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    log_set_capture(
        [](const char* text, void*) {
          if (std::string(text).find("playing silently") != std::string::npos) silent_lines++;
        },
        nullptr);
  }
  void TearDown() override {
    platform_audio_close();
    log_set_capture(nullptr, nullptr);
    platform_shutdown();
    unsetenv("SDL_AUDIODRIVER");
  }

  // What the mix was asked for.
  struct mixed {
    std::atomic<int64_t> frames{0};
    std::atomic<int> calls{0};
    std::atomic<int> other_sizes{0};  // calls not of the device's 1024 frames
  };
  static void count(float* out, int frames, void* user) {
    auto* m = static_cast<mixed*>(user);
    for (int i = 0; i < frames * 2; i++) out[i] = 0.0f;
    if (frames != 1024) m->other_sizes++;
    m->frames += frames;
    m->calls++;
  }
  static inline std::atomic<int> silent_lines{0};
};

TEST_F(SilentDevice, TheMixRunsAtTheDeviceRateUntilClosed) {
  silent_lines = 0;
  mixed m;
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(platform_audio_open(count, &m), 0);
  EXPECT_TRUE(platform_audio_is_open());
  // Half a second of sound, mixed no faster than it plays: a clock that ran
  // free would mix it in a moment.
  ASSERT_TRUE(wait_until([&] { return m.frames >= PLATFORM_AUDIO_RATE / 2; }));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LE(double(m.frames) / seconds, 1.5 * PLATFORM_AUDIO_RATE) << m.frames << " frames in " << seconds << " s";
  EXPECT_EQ(m.other_sizes, 0);
  EXPECT_LE(silent_lines, 1);

  platform_audio_close();
  EXPECT_FALSE(platform_audio_is_open());
  const int64_t at_close = m.frames;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(m.frames, at_close) << "the mix ran on after the close";

  // A second open mixes again, into the new mix only.
  mixed again;
  ASSERT_EQ(platform_audio_open(count, &again), 0);
  EXPECT_TRUE(wait_until([&] { return again.calls >= 3; }));
  platform_audio_close();
  EXPECT_EQ(m.frames, at_close);
}

TEST_F(SilentDevice, TheLockKeepsTheMixOut) {
  mixed m;
  ASSERT_EQ(platform_audio_open(count, &m), 0);
  ASSERT_TRUE(wait_until([&] { return m.calls >= 1; }));
  // Held over several of the device's periods (a little over 21 ms each).
  platform_audio_lock();
  const int calls = m.calls;
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(m.calls, calls) << "the mix ran while the lock was held";
  platform_audio_unlock();
  EXPECT_TRUE(wait_until([&] { return m.calls >= calls + 2; })) << "the mix did not resume after the unlock";
}

}  // namespace
