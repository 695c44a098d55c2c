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

#include "core/crand.h"
#include "core/log.h"
#include "platform/platform.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/wav_file.h"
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

// Music whose sound changes part way through: two files end to end, or the
// show's own music damaged. Every frame is converted as it comes, or left out
// with one line for the file; none takes the process down.
class DamagedMusic : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_folder_make("vexaline-damaged-");
    ASSERT_FALSE(dir_.empty());
    lines_ = 0;
    log_set_capture(
        [](const char* text, void*) {
          if (std::string(text).find("> sound <") != std::string::npos) lines_++;
        },
        nullptr);
  }
  void TearDown() override {
    log_set_capture(nullptr, nullptr);
    std::filesystem::remove_all(dir_);
  }

  struct decoded {
    int result = 1;
    std::vector<int16_t> samples;  // interleaved stereo at the device rate
    int64_t frames() const { return int64_t(samples.size() / 2); }
  };
  static decoded decode(const std::string& path) {
    decoded d;
    auto sink = [](const int16_t* s, int64_t n, void* user) {
      auto* c = static_cast<decoded*>(user);
      c->samples.insert(c->samples.end(), s, s + n * 2);
      return true;
    };
    d.result = platform_audio_decode(path.c_str(), sink, nullptr, &d);
    return d;
  }
  static std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  static void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
  }
  // One second of a 440 Hz tone: in stereo the right channel is the left one
  // inverted, so that a stereo part tells itself from a mono one.
  static std::string tone_mp3(const std::string& path, int rate, int channels) {
    std::vector<float> samples(size_t(rate) * size_t(channels));
    for (int i = 0; i < rate; i++) {
      const float v = 0.5f * std::sin(2.0f * float(M_PI) * 440.0f * float(i) / float(rate));
      for (int c = 0; c < channels; c++) samples[size_t(i) * size_t(channels) + size_t(c)] = c == 0 ? v : -v;
    }
    EXPECT_EQ(platform_audio_encode_mp3(path.c_str(), samples.data(), rate, rate, 128000, channels), 0);
    return read_file(path);
  }

  std::string dir_;
  static inline std::atomic<int> lines_{0};
};

TEST_F(DamagedMusic, TwoFilesEndToEndPlayBothAtTheirOwnChannelsAndRate) {
  struct part {
    int rate;
    int channels;
  };
  const struct {
    part first, second;
  } cases[] = {
      {{44100, 2}, {44100, 1}},  // the file that crashed the show
      {{44100, 1}, {44100, 2}},
      {{44100, 2}, {32000, 2}},  // at the first rate the second second would play fast
      {{48000, 2}, {32000, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first.rate << " Hz " << c.first.channels << " ch, then " << c.second.rate
                                    << " Hz " << c.second.channels << " ch");
    const std::string path = dir_ + "/intruder.mp3";
    write_file(path, tone_mp3(dir_ + "/first.mp3", c.first.rate, c.first.channels) +
                         tone_mp3(dir_ + "/second.mp3", c.second.rate, c.second.channels));
    lines_ = 0;
    const decoded d = decode(path);
    ASSERT_EQ(d.result, 0);
    // Two seconds, give or take the encoder's padding around each part.
    EXPECT_NEAR(double(d.frames()), 2.0 * PLATFORM_AUDIO_RATE, 0.1 * PLATFORM_AUDIO_RATE);
    ASSERT_GE(d.frames(), int64_t(1.8 * PLATFORM_AUDIO_RATE));
    // The middle of each second: as loud as it was made, and as many
    // channels as it was made with.
    for (int second = 0; second < 2; second++) {
      const int channels = second == 0 ? c.first.channels : c.second.channels;
      float peak = 0.0f;
      double side = 0.0;  // what differs between the channels
      for (int64_t i = PLATFORM_AUDIO_RATE / 4; i < PLATFORM_AUDIO_RATE * 3 / 4; i++) {
        const int64_t at = (second * PLATFORM_AUDIO_RATE + i) * 2;
        peak = std::max(peak, std::fabs(d.samples[at] / 32768.0f));
        side += std::fabs((d.samples[at] - d.samples[at + 1]) / 32768.0);
      }
      side /= PLATFORM_AUDIO_RATE / 2;
      EXPECT_GT(peak, 0.25f) << "second " << second;
      if (channels == 1) {
        EXPECT_LT(side, 0.01) << "second " << second;
      } else {
        EXPECT_GT(side, 0.3) << "second " << second;
      }
    }
    EXPECT_EQ(lines_, 0) << "a change the converter takes is no fault of the file";
  }
}

TEST_F(DamagedMusic, TheShowsMusicWithOnePercentOfItsBitsFlippedStillPlays) {
  const std::string original = std::string(VEXALINE_BINARY_DIR) + "/data-gen/intruder.mp3";
  const std::string music = read_file(original);
  ASSERT_GT(music.size(), 100000u) << "the show's music is made by the build";
  const int64_t length = decode(original).frames();
  for (uint32_t seed : {1u, 77u, 2026u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::string damaged = music;
    csrand(seed);
    const uint64_t bits = uint64_t(damaged.size()) * 8;
    for (uint64_t k = 0; k < bits / 100; k++) {
      const uint64_t at = ((uint64_t(crand()) << 30) | (uint64_t(crand()) << 15) | uint64_t(crand())) % bits;
      damaged[at / 8] = char(damaged[at / 8] ^ (1 << (at % 8)));
    }
    const std::string path = dir_ + "/intruder.mp3";
    write_file(path, damaged);
    lines_ = 0;
    const decoded d = decode(path);
    // Every frame is damaged, yet most still hold music: the frames the
    // decoder makes of them play, each at its own shape.
    EXPECT_EQ(d.result, 0);
    EXPECT_GT(d.frames(), length / 4) << "of " << length;
    EXPECT_LE(lines_, 1);
  }
}

TEST_F(DamagedMusic, SoundNoConverterTakesIsLeftOutWithOneLineForTheFile) {
  // More channels than the converter mixes, in a file of many frames.
  const int channels = 100, rate = 8000;
  std::vector<int16_t> samples(size_t(channels) * rate);
  for (size_t i = 0; i < samples.size(); i++) samples[i] = int16_t((i % 200) * 100);
  const std::string path = dir_ + "/intruder.wav";
  write_file(path, wav_bytes(samples, channels, rate));
  const decoded d = decode(path);
  EXPECT_NE(d.result, 0);
  EXPECT_EQ(d.frames(), 0);
  EXPECT_EQ(lines_, 1);
}

// A driver that starts but finds no device to open: ALSA, told to open a card
// no machine has, so that the test plays on no sound card and reaches no
// sound server (ALSA's default device may lead to one) wherever it runs.
class SilentDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_shutdown();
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
  }
  const scoped_env driver_{"SDL_AUDIODRIVER", "alsa"}, device_{"AUDIODEV", "hw:CARD=NoSuchCard"};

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
  EXPECT_EQ(silent_lines, 1) << "the silent clock runs in place of the missing card";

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
