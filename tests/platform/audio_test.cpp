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

namespace {

TEST(AudioFiles, AnEncodedTrackDecodesFromMemoryAtTheDeviceRate) {
  char tmpl[] = "/tmp/vexaline-audio-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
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

  float* samples = nullptr;
  int64_t frames = 0;
  ASSERT_EQ(platform_audio_decode_memory(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()),
                                         &samples, &frames),
            0);
  EXPECT_NEAR(double(frames), 2.0 * PLATFORM_AUDIO_RATE, 0.05 * PLATFORM_AUDIO_RATE);
  float peak_left = 0, sum = 0;
  for (int64_t i = PLATFORM_AUDIO_RATE / 2; i < PLATFORM_AUDIO_RATE; i++) {
    peak_left = std::max(peak_left, samples[i * 2]);
    sum += samples[i * 2] + samples[i * 2 + 1];  // the channels are opposite
  }
  EXPECT_NEAR(peak_left, 0.5f, 0.05f);
  EXPECT_NEAR(sum / PLATFORM_AUDIO_RATE, 0.0f, 0.01f);
  free(samples);

  EXPECT_NE(platform_audio_decode_memory(reinterpret_cast<const uint8_t*>("not sound at all"), 16, &samples, &frames),
            0);
  EXPECT_EQ(samples, nullptr);
  std::filesystem::remove_all(tmpl);
}

}  // namespace
