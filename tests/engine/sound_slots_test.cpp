#include "engine/sound_slots.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/data_pack.h"
#include "core/data_test_folder.h"
#include "core/pack_writer.h"
#include "engine/engine_clock.h"
#include "core/le_io.h"
#include "../platform/wait_until.h"
#include "platform/platform.h"
#include "support/wav_file.h"

namespace {

// Bin 43 of a 2048-point spectrum at 48000 Hz.
constexpr double TONE_HZ = 43.0 * 48000.0 / 2048.0;

// A mono 16-bit PCM WAV file of a sine tone.
void write_tone_wav(const std::string& path, double seconds, int rate, double hz, double amplitude) {
  std::ofstream(path, std::ios::binary) << tone_wav_bytes(seconds, rate, hz, amplitude);
}

// A stereo 16-bit PCM WAV file at the device rate, of the given frames.
void write_stereo_wav(const std::string& path, const std::vector<int16_t>& interleaved) {
  std::ofstream(path, std::ios::binary) << wav_bytes(interleaved, 2, 48000);
}

class SoundSlots : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    // The disk driver writes what the device plays into a file.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    out_path_ = root_ + "/played.raw";
    setenv("SDL_DISKAUDIOFILE", out_path_.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "10", 1);
  }
  void TearDown() override {
    sound_release_all();
    platform_audio_close();
    DataFolderTest::TearDown();
  }
  std::string out_path_;
};

TEST_F(SoundSlots, AToneFilePlaysAndShowsInItsSpectrumBin) {
  write_tone_wav("tone.wav", 3.0, 44100, TONE_HZ, 0.5);
  float before[SOUND_SPECTRUM_BINS];
  sound_spectrum_fill(before, SOUND_SPECTRUM_BINS);
  for (float v : before) ASSERT_EQ(v, 0.0f) << "silent before anything plays";

  ASSERT_EQ(sound_load(3, "tone.wav"), 0);
  EXPECT_EQ(sound_present(3), 1);
  sound_play(3);
  // The loudest sample the device has played so far (the disk driver writes
  // stereo floats).
  auto loudest_played = [&] {
    const std::string played = read_whole(out_path_);
    float loudest = 0.0f;
    for (size_t i = 0; i + 4 <= played.size(); i += 4) {
      float v;
      memcpy(&v, played.data() + i, 4);
      loudest = std::max(loudest, std::fabs(v));
    }
    return loudest;
  };
  // Wait until the device has played a good part of a second, and the tone
  // has reached it: on a loaded machine (a sanitizer build) the device may
  // play its first half second as silence before the decoder has caught up.
  EXPECT_TRUE(wait_until([&] {
    std::ifstream f(out_path_, std::ios::binary | std::ios::ate);
    return f && f.tellg() > 48000 * 8 / 2 && loudest_played() > 0.3f;
  })) << "the device played less than half a second of the tone";
  // The spectrum follows what was played last: once the tone plays it shows
  // in its bin within the analyser's window.
  float spectrum[SOUND_SPECTRUM_BINS];
  wait_until([&] {
    sound_spectrum_fill(spectrum, SOUND_SPECTRUM_BINS);
    return std::fabs(spectrum[43] - 0.5f * std::sqrt(0.5f) / 2.0f) <= 0.02f;
  });
  sound_spectrum_fill(spectrum, SOUND_SPECTRUM_BINS);
  sound_stop(3);
  int peak = 0;
  for (int i = 1; i < SOUND_SPECTRUM_BINS; i++)
    if (spectrum[i] > spectrum[peak]) peak = i;
  EXPECT_EQ(peak, 43);
  // A mono file reaches both channels at -3 dB; the spectrum of their mean
  // peaks at half the amplitude.
  EXPECT_NEAR(spectrum[43], 0.5f * std::sqrt(0.5f) / 2.0f, 0.02f);
  EXPECT_LT(spectrum[200], 0.01f);

  ASSERT_GT(read_whole(out_path_).size(), 48000u * 4);
  EXPECT_GT(loudest_played(), 0.3f) << "the played output is not silent";
}

TEST_F(SoundSlots, ATextFileFailsAndItsSlotStaysEmpty) {
  write_file("notes.txt", "these are not sounds\nat all\n");
  EXPECT_EQ(sound_load(5, "notes.txt"), 1);
  EXPECT_EQ(sound_present(5), 0);
  sound_play(5);
  EXPECT_EQ(sound_playing(5), 0);
  EXPECT_EQ(sound_load(5, "missing.wav"), 1);
  EXPECT_EQ(sound_load(68, "notes.txt"), 1) << "slots outside 0..67 are refused";
}

TEST_F(SoundSlots, ANewLoadReplacesTheSlotAndSeekMovesItsPosition) {
  write_tone_wav("a.wav", 1.0, 48000, 440.0, 0.3);
  write_tone_wav("b.wav", 0.5, 48000, 880.0, 0.3);
  ASSERT_EQ(sound_load(0, "a.wav"), 0);
  sound_play(0);
  EXPECT_EQ(sound_playing(0), 1);
  ASSERT_EQ(sound_load(0, "b.wav"), 0);
  EXPECT_EQ(sound_playing(0), 0) << "the replaced file stopped";
  sound_play(0);
  sound_seek(0, 10.0);
  EXPECT_EQ(sound_playing(0), 0) << "a seek past the end has nothing left to play";
  sound_seek(0, 0.0);
  EXPECT_EQ(sound_playing(0), 1);
  sound_release_all();
  EXPECT_EQ(sound_present(0), 0);
}

// The slots hold 16-bit samples: a 16-bit file at the device rate reaches
// the device sample for sample (v / 32768, no rounding left to differ).
TEST_F(SoundSlots, A16BitFilePlaysExactlyItsSamples) {
  std::vector<int16_t> wave(48000 * 2);
  for (size_t i = 0; i < wave.size(); i++) {
    const double t = double(i / 2) / 48000.0;
    const double v = 0.6 * std::sin(2.0 * M_PI * 331.0 * t) + 0.3 * std::sin(2.0 * M_PI * 1777.0 * t);
    wave[i] = int16_t(std::lround((i % 2 ? -v : v) * 32767.0));
  }
  wave[0] = 32767;  // a first sample that marks where the file starts
  wave[1] = -32768;
  write_stereo_wav("wave.wav", wave);
  ASSERT_EQ(sound_load(2, "wave.wav"), 0);
  sound_play(2);
  EXPECT_TRUE(wait_until([&] { return sound_playing(2) == 0; })) << "the second of sound did not play out";
  const std::string played = read_whole(out_path_);
  std::vector<float> out(played.size() / 4);
  memcpy(out.data(), played.data(), out.size() * 4);
  size_t start = 0;
  while (start + 1 < out.size() && !(out[start] == 32767.0f / 32768.0f && out[start + 1] == -1.0f)) start += 2;
  ASSERT_LE(start + wave.size(), out.size()) << "the file's first frame is not in the output";
  int wrong = 0;
  for (size_t i = 0; i < wave.size(); i++) wrong += out[start + i] != float(wave[i]) / 32768.0f;
  EXPECT_EQ(wrong, 0);
}

// A file longer than a load decodes itself: the rest follows on the decoder
// thread, and a seek past what is decoded keeps the time until the file's
// true end is known.
TEST_F(SoundSlots, ALongFileDecodesOnAfterTheLoadAndEndsAtItsLength) {
  write_tone_wav("long.wav", 12.0, 44100, 440.0, 0.4);
  ASSERT_EQ(sound_load(4, "long.wav"), 0);
  sound_play(4);
  sound_seek(4, 11.5);
  EXPECT_TRUE(wait_until([&] { return sound_playing(4) == 0; })) << "the last half second never ended";
  sound_seek(4, 11.9);
  EXPECT_EQ(sound_playing(4), 1) << "the whole file is there";
  sound_seek(4, 30.0);
  EXPECT_EQ(sound_playing(4), 0);
  // A new load while nothing stops the old decoder first would write into it.
  ASSERT_EQ(sound_load(4, "long.wav"), 0);
  ASSERT_EQ(sound_load(4, "long.wav"), 0);
  EXPECT_EQ(sound_present(4), 1);
}

// A load begun long before it is wanted (the timeline's music at start-up):
// the file is found at once, read and decoded on the decoder thread (a pack
// entry too), and its outcome is the finish's answer.
TEST_F(SoundSlots, ALoadBegunEarlyAnswersWhenFinished) {
  write_tone_wav("disk.wav", 1.0, 48000, 440.0, 0.3);
  write_tone_wav("packed.wav", 1.0, 44100, 440.0, 0.3);
  const std::string tone = read_whole("packed.wav");
  std::filesystem::remove("packed.wav");
  std::vector<uint8_t> pack;
  std::string error;
  ASSERT_TRUE(pack_build({{"packed.wav", std::vector<uint8_t>(tone.begin(), tone.end()), false},
                          {"words.mp3", std::vector<uint8_t>(5000, uint8_t('w')), false}},
                         &pack, &error))
      << error;
  write_file("vexaline.dat", std::string(pack.begin(), pack.end()));
  ASSERT_EQ(datapack_open(""), 0);

  struct load_case {
    const char* name;
    int started, finished;
  };
  const load_case cases[] = {
      {"disk.wav", 0, 0},
      {"Packed.WAV", 0, 0},
      {"words.mp3", 0, 1},   // in the pack, but no sound
      {"missing.wav", 1, 1},  // nowhere
  };
  for (const load_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sound_load_start(6, c.name), c.started);
    EXPECT_EQ(sound_load_finish(6), c.finished);
    EXPECT_EQ(sound_present(6), c.finished == 0 ? 1 : 0);
    EXPECT_EQ(sound_load_finish(6), c.finished) << "a second finish answers the same";
    if (c.finished == 0) {
      sound_play(6);
      EXPECT_EQ(sound_playing(6), 1);
    }
  }
  EXPECT_EQ(sound_load_finish(9), 1) << "no load was begun in the slot";
  datapack_close();
}

TEST(SoundSpectrum, SharedValuesHold1024AndTheRangeReadsTheFirst256) {
  float* v = fft_values();
  v[600] = 9.0f;
  float lo = 1, hi = 1, range = 1;
  fft_values_range(&lo, &hi, &range);
  EXPECT_EQ(hi, 0.0f);
  v[255] = 2.0f;
  fft_values_range(&lo, &hi, &range);
  EXPECT_EQ(hi, 2.0f);
  v[600] = v[255] = 0.0f;
}

}  // namespace
