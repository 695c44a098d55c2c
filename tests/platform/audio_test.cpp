#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/temp_folder.h"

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

}  // namespace
