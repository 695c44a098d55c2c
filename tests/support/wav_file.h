// 16-bit PCM WAV files for the tests that play sound.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// A WAV file of the given interleaved samples.
inline std::string wav_bytes(const std::vector<int16_t>& samples, int channels, int rate) {
  auto u16 = [](std::string& s, uint32_t v) { s.append({char(v & 255), char((v >> 8) & 255)}); };
  auto u32 = [&](std::string& s, uint32_t v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
  };
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  std::string s = "RIFF";
  u32(s, 36 + bytes);
  s += "WAVEfmt ";
  u32(s, 16);
  u16(s, 1);
  u16(s, static_cast<uint32_t>(channels));
  u32(s, static_cast<uint32_t>(rate));
  u32(s, static_cast<uint32_t>(rate * channels * 2));
  u16(s, static_cast<uint32_t>(channels * 2));
  u16(s, 16);
  s += "data";
  u32(s, bytes);
  for (int16_t v : samples) u16(s, static_cast<uint16_t>(v));
  return s;
}

// A mono WAV file of a sine tone; amplitude 1 is full scale.
inline std::string tone_wav_bytes(double seconds, int rate, double hz, double amplitude) {
  std::vector<int16_t> samples(static_cast<size_t>(seconds * rate));
  for (size_t i = 0; i < samples.size(); i++)
    samples[i] = static_cast<int16_t>(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * double(i) / rate)));
  return wav_bytes(samples, 1, rate);
}
