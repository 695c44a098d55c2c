// Sound slots: each slot holds a whole decoded file (stereo float at the
// device rate) and a play position; the audio thread mixes the playing slots
// and keeps the newest mixed samples for the spectrum.
#include "engine/sound_slots.h"

#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/data_files.h"
#include "core/data_pack.h"
#include "platform/platform.h"

int32_t sound_ready = 0;

namespace {

struct sound_slot {
  int32_t present;
  uint8_t playing;
  float* samples;   // interleaved stereo
  int64_t frames;
  int64_t position; // next frame to play
};

sound_slot slots[SOUND_SLOT_COUNT];

constexpr int SPECTRUM_N = 2048;
std::mutex spectrum_mutex;
float spectrum_ring[SPECTRUM_N];   // mono mix, newest at ring_pos - 1
int spectrum_ring_pos = 0;

bool valid(int slot) { return slot >= 0 && slot < SOUND_SLOT_COUNT; }

// Runs on the audio thread with the device lock held by the audio layer.
void mix(float* out, int frames, void*) {
  memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
  for (sound_slot& s : slots) {
    if (!s.present || !s.playing || !s.samples) continue;
    int64_t left = s.frames - s.position;
    if (left <= 0) continue;
    int n = left < frames ? static_cast<int>(left) : frames;
    const float* src = s.samples + s.position * 2;
    for (int i = 0; i < n * 2; i++) out[i] += src[i];
    s.position += n;
  }
  for (int i = 0; i < frames * 2; i++) {
    if (out[i] > 1.0f) out[i] = 1.0f;
    if (out[i] < -1.0f) out[i] = -1.0f;
  }
  std::lock_guard<std::mutex> g(spectrum_mutex);
  for (int i = 0; i < frames; i++) {
    spectrum_ring[spectrum_ring_pos] = 0.5f * (out[2 * i] + out[2 * i + 1]);
    spectrum_ring_pos = (spectrum_ring_pos + 1) % SPECTRUM_N;
  }
}

void slot_release(sound_slot& s) {
  s.playing = 0;
  s.present = 0;
  free(s.samples);
  s.samples = nullptr;
  s.frames = 0;
  s.position = 0;
}

// In-place radix-2 transform of n (a power of two) values.
void fft(std::complex<float>* a, int n) {
  for (int i = 1, j = 0; i < n; i++) {
    int bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (int len = 2; len <= n; len <<= 1) {
    double ang = -2.0 * M_PI / len;
    std::complex<float> wl(static_cast<float>(cos(ang)), static_cast<float>(sin(ang)));
    for (int i = 0; i < n; i += len) {
      std::complex<float> w(1.0f, 0.0f);
      for (int k = 0; k < len / 2; k++) {
        std::complex<float> u = a[i + k];
        std::complex<float> v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= wl;
      }
    }
  }
}

// A file on disk, else the entry of that name in the data pack.
int decode_named(const char* name, float** samples, int64_t* frames) {
  char disk[2048];
  if (!data_disk_path(disk, sizeof disk, name, 0)) return 1;
  if (access(disk, F_OK) == 0) return platform_audio_decode(disk, samples, frames);
  uint8_t* bytes = nullptr;
  const int32_t size = data_read_file(name, &bytes, 0);
  int r = 1;
  if (size > 0 && bytes) r = platform_audio_decode_memory(bytes, size, samples, frames);
  free(bytes);
  return r;
}

}  // namespace

void sound_init() {
  if (sound_ready) return;
  platform_audio_lock();
  for (sound_slot& s : slots) s = sound_slot{};
  platform_audio_unlock();
  sound_ready = 1;
}

int sound_load(int slot, const char* path) {
  if (!sound_ready) sound_init();
  if (!valid(slot) || !path) return 1;
  platform_audio_lock();
  if (slots[slot].present) slot_release(slots[slot]);
  platform_audio_unlock();
  float* samples = nullptr;
  int64_t frames = 0;
  if (decode_named(path, &samples, &frames) != 0) return 1;
  if (!platform_audio_is_open() && platform_audio_open(mix, nullptr) != 0) {
    free(samples);
    return 1;
  }
  platform_audio_lock();
  sound_slot& s = slots[slot];
  s.samples = samples;
  s.frames = frames;
  s.position = 0;
  s.playing = 0;
  s.present = 1;
  platform_audio_unlock();
  return 0;
}

void sound_play(int slot) {
  if (sound_ready != 1 || !valid(slot)) return;
  platform_audio_lock();
  if (slots[slot].present) slots[slot].playing = 1;
  platform_audio_unlock();
}

void sound_stop(int slot) {
  if (sound_ready != 1 || !valid(slot)) return;
  platform_audio_lock();
  if (slots[slot].present) slots[slot].playing = 0;
  platform_audio_unlock();
}

void sound_seek(int slot, double seconds) {
  if (sound_ready != 1 || !valid(slot)) return;
  platform_audio_lock();
  sound_slot& s = slots[slot];
  if (s.present) {
    double f = seconds * PLATFORM_AUDIO_RATE;
    if (!(f > 0)) f = 0;  // also catches NaN
    s.position = f >= static_cast<double>(s.frames) ? s.frames : static_cast<int64_t>(f);
  }
  platform_audio_unlock();
}

void sound_release_all() {
  if (sound_ready != 1) return;
  platform_audio_lock();
  for (sound_slot& s : slots) {
    if (s.present) slot_release(s);
  }
  platform_audio_unlock();
}

int sound_present(int slot) {
  if (!valid(slot)) return 0;
  platform_audio_lock();
  int p = slots[slot].present;
  platform_audio_unlock();
  return p;
}

int sound_playing(int slot) {
  if (!valid(slot)) return 0;
  platform_audio_lock();
  int p = slots[slot].present && slots[slot].playing && slots[slot].position < slots[slot].frames;
  platform_audio_unlock();
  return p;
}

void sound_spectrum_fill(float* out, int count) {
  if (count <= 0) return;
  static thread_local std::complex<float> buf[SPECTRUM_N];
  bool silent = true;
  {
    std::lock_guard<std::mutex> g(spectrum_mutex);
    for (int i = 0; i < SPECTRUM_N; i++) {
      float v = spectrum_ring[(spectrum_ring_pos + i) % SPECTRUM_N];
      if (v != 0.0f) silent = false;
      buf[i] = std::complex<float>(v, 0.0f);
    }
  }
  int bins = count < SOUND_SPECTRUM_BINS ? count : SOUND_SPECTRUM_BINS;
  if (silent) {
    for (int i = 0; i < count; i++) out[i] = 0.0f;
    return;
  }
  for (int i = 0; i < SPECTRUM_N; i++) {
    float w = 0.5f - 0.5f * static_cast<float>(cos(2.0 * M_PI * i / (SPECTRUM_N - 1)));
    buf[i] *= w;
  }
  fft(buf, SPECTRUM_N);
  const float scale = 2.0f / SPECTRUM_N;
  for (int i = 0; i < bins; i++) out[i] = std::abs(buf[i]) * scale;
  for (int i = bins; i < count; i++) out[i] = 0.0f;
}
