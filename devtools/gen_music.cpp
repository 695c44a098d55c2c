// Build-time program: synthesises the show's music, an original three-minute
// track at 128 beats a minute in A minor, and writes it as intruder.mp3 into
// the output folder given as the only argument.
//
// Voices: a pitch-swept sine kick, noise hats and claps, a filtered saw bass,
// detuned saw pads over an i-VI-III-VII progression, and a sixteenth-note
// arpeggio with a ping-pong echo. Sections of 16 bars bring the voices in and
// out. Noise comes from the per-thread C-library rule, seeded, so every build
// makes the same file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/crand.h"
#include "platform/platform.h"

namespace {

constexpr int RATE = 44100;
constexpr double BPM = 128.0;
constexpr int BARS = 96;
constexpr double BEAT = 60.0 / BPM;
constexpr double BAR = 4 * BEAT;
constexpr double TWO_PI = 6.283185307179586;

double midi_hz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

struct mix_buffer {
  std::vector<float> left, right;
  explicit mix_buffer(size_t frames) : left(frames), right(frames) {}
  void add(size_t i, double l, double r) {
    if (i >= left.size()) return;
    left[i] += static_cast<float>(l);
    right[i] += static_cast<float>(r);
  }
};

// Chord of each pair of bars: root (bass octave) and the pad's three notes.
struct chord {
  int root;
  int notes[3];
};
constexpr chord progression[4] = {
    {45, {57, 60, 64}},  // A minor
    {41, {57, 60, 65}},  // F major
    {48, {55, 60, 64}},  // C major
    {43, {55, 59, 62}},  // G major
};

const chord& chord_at(int bar) { return progression[(bar / 2) % 4]; }

double saw(double phase) { return 2.0 * (phase - std::floor(phase)) - 1.0; }

// How loud a voice is in a bar: sections of 16 bars.
struct arrangement {
  double kick, hats, clap, bass, pad, arp;
};
arrangement section(int bar) {
  const int s = bar / 16;
  switch (s) {
    case 0: return {0, 0.6, 0, 0, 1, 0};
    case 1: return {1, 1, 0, 1, 1, 0};
    case 2: return {1, 1, 1, 1, 0.8, 1};
    case 3: return bar % 16 < 8 ? arrangement{0, 0.4, 0, 0, 1, 0.8} : arrangement{1, 1, 1, 1, 0.7, 1};
    case 4: return {1, 1, 1, 1, 0.8, 1};
    default: return {1, 0.8, 0.6, 0.8, 1, 0.5};
  }
}

void kick(mix_buffer& m, size_t start, double level) {
  double phase = 0;
  for (int i = 0; i < RATE * 0.35; i++) {
    const double t = static_cast<double>(i) / RATE;
    const double hz = 45.0 + 110.0 * std::exp(-t * 28.0);
    phase += hz / RATE;
    const double v = std::sin(TWO_PI * phase) * std::exp(-t * 9.0) * 0.9 * level;
    m.add(start + i, v, v);
  }
}

void noise_hit(mix_buffer& m, size_t start, double seconds, double decay, double level, double tone_hz, double pan) {
  double last = 0;
  for (int i = 0; i < RATE * seconds; i++) {
    const double t = static_cast<double>(i) / RATE;
    const double n = crand() / 16383.5 - 1.0;
    const double bright = n - last;  // a first difference keeps the highs
    last = n;
    double v = (tone_hz > 0 ? 0.5 * n + 0.5 * std::sin(TWO_PI * tone_hz * t) : bright) * std::exp(-t * decay) * level;
    m.add(start + i, v * (1 - pan), v * (1 + pan));
  }
}

void bass_note(mix_buffer& m, size_t start, double seconds, int note, double level) {
  const double hz = midi_hz(note);
  double lp = 0;
  for (int i = 0; i < RATE * seconds; i++) {
    const double t = static_cast<double>(i) / RATE;
    const double cutoff = 0.04 + 0.25 * std::exp(-t * 14.0);
    lp += cutoff * (saw(hz * t) - lp);
    const double env = std::min(1.0, t * 400.0) * std::exp(-t * 3.0);
    const double v = lp * env * 0.55 * level;
    m.add(start + i, v, v);
  }
}

void pad_chord(mix_buffer& m, size_t start, double seconds, const chord& c, double level) {
  for (int k = 0; k < 3; k++) {
    const double hz = midi_hz(c.notes[k]);
    double lp_l = 0, lp_r = 0;
    for (int i = 0; i < RATE * seconds; i++) {
      const double t = static_cast<double>(i) / RATE;
      const double env = std::min(1.0, t / 0.6) * std::min(1.0, (seconds - t) / 0.4);
      lp_l += 0.05 * (saw(hz * 1.003 * t) - lp_l);
      lp_r += 0.05 * (saw(hz * 0.997 * t + 0.31) - lp_r);
      m.add(start + i, lp_l * env * 0.16 * level, lp_r * env * 0.16 * level);
    }
  }
}

void arp_note(mix_buffer& m, size_t start, double seconds, int note, double level, double pan) {
  const double hz = midi_hz(note);
  for (int i = 0; i < RATE * seconds; i++) {
    const double t = static_cast<double>(i) / RATE;
    const double square = std::sin(TWO_PI * hz * t) + 0.3 * std::sin(3 * TWO_PI * hz * t);
    const double v = square * std::exp(-t * 18.0) * 0.12 * level;
    m.add(start + i, v * (1 - pan), v * (1 + pan));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  csrand(1337);
  const size_t frames = static_cast<size_t>((BARS * BAR + 2.0) * RATE);
  mix_buffer m(frames);
  const double sixteenth = BEAT / 4;
  for (int bar = 0; bar < BARS; bar++) {
    const arrangement a = section(bar);
    const chord& c = chord_at(bar);
    const double bar_start = bar * BAR;
    const double fade = bar >= BARS - 8 ? (BARS - bar) / 8.0 : 1.0;
    if (bar % 2 == 0 && a.pad > 0) pad_chord(m, size_t(bar_start * RATE), 2 * BAR, c, a.pad * fade);
    for (int beat = 0; beat < 4; beat++) {
      const double t = bar_start + beat * BEAT;
      if (a.kick > 0) kick(m, size_t(t * RATE), a.kick * fade);
      if (a.clap > 0 && (beat == 1 || beat == 3)) noise_hit(m, size_t(t * RATE), 0.2, 22.0, 0.35 * a.clap * fade, 190.0, 0.1);
      if (a.hats > 0) noise_hit(m, size_t((t + BEAT / 2) * RATE), 0.06, 70.0, 0.22 * a.hats * fade, 0.0, beat % 2 ? 0.3 : -0.3);
    }
    for (int step = 0; step < 16; step++) {
      const double t = bar_start + step * sixteenth;
      if (a.bass > 0 && step % 2 == 0) {
        const int note = c.root + ((step % 8 == 6) ? 12 : 0);
        bass_note(m, size_t(t * RATE), sixteenth * 1.8, note, a.bass * fade);
      }
      if (a.arp > 0) {
        static const int pattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
        const int octave = (step / 8 + bar / 4) % 2;
        const int note = c.notes[pattern[step % 8]] + 12 * (1 + octave);
        const double pan = step % 2 ? 0.5 : -0.5;
        arp_note(m, size_t(t * RATE), sixteenth * 2, note, a.arp * fade, pan);
        // The echo, three sixteenths later on the other side.
        arp_note(m, size_t((t + 3 * sixteenth) * RATE), sixteenth * 2, note, 0.4 * a.arp * fade, -pan);
      }
    }
  }
  float peak = 0.0f;
  for (size_t i = 0; i < frames; i++) peak = std::max(peak, std::max(std::fabs(m.left[i]), std::fabs(m.right[i])));
  const float gain = peak > 0 ? 0.9f / peak : 1.0f;
  std::vector<float> interleaved(frames * 2);
  for (size_t i = 0; i < frames; i++) {
    interleaved[i * 2] = m.left[i] * gain;
    interleaved[i * 2 + 1] = m.right[i] * gain;
  }
  std::filesystem::path dir(argv[1]);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::filesystem::path file = dir / "intruder.mp3";
  if (platform_audio_encode_mp3(file.c_str(), interleaved.data(), static_cast<int64_t>(frames), RATE, 160000) != 0) {
    fprintf(stderr, "gen_music: cannot encode %s\n", file.c_str());
    return 1;
  }
  return 0;
}
