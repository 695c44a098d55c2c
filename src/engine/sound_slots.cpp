// Sound slots: each slot holds a file decoded to stereo 16-bit at the device
// rate (half the memory of float) and a play position; the audio thread mixes
// the playing slots and keeps the newest mixed samples for the spectrum. A
// load reads and decodes the file on a decoder thread that stays well ahead
// of the playing, and waits only for its first seconds, so a long track does
// not hold up the start of the show; a load begun early (the timeline's
// music) need not wait until the slot is first wanted.
#include "engine/sound_slots.h"

#include <unistd.h>

#include <cmath>
#include <complex>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/log.h"
#include "core/program_state.h"
#include "platform/platform.h"

int32_t sound_ready = 0;

namespace {

struct sound_slot {
  int32_t present;
  uint8_t playing;
  uint8_t complete;  // the whole file is decoded: frames is its length
  int16_t* samples;  // interleaved stereo
  int64_t frames;    // decoded so far
  int64_t capacity;  // frames the block holds
  int64_t position;  // next frame to play
};

sound_slot slots[SOUND_SLOT_COUNT];

// What a load decodes before it returns: the rest follows on the decoder
// thread at many times the playing speed.
constexpr int64_t LOAD_AHEAD_FRAMES = int64_t(PLATFORM_AUDIO_RATE) * 5;
// A longer decode is refused rather than exhausting memory (about 3 hours).
constexpr int64_t MAX_FRAMES = int64_t(PLATFORM_AUDIO_RATE) * 60 * 60 * 3;

// One decode in flight. Shared by the loading thread and the decoder thread,
// which runs detached: whoever finishes last frees it.
struct decode_job {
  int slot = 0;
  std::string disk_path;  // a file on disk, or
  datapack_entry_ref entry{};  // a pack entry, read on the decoder thread
  uint8_t* bytes = nullptr;  // the entry's bytes (freed by the job)
  int32_t size = 0;
  bool waited = false;  // the load has seen its first seconds (engine thread)
  std::mutex lock;
  std::condition_variable changed;
  bool ahead = false;  // the first seconds (or the whole file) are in
  bool done = false;   // the decoder thread has ended
  int result = 1;
  bool cancel = false;
  ~decode_job() { free(bytes); }
};

std::shared_ptr<decode_job> decoders[SOUND_SLOT_COUNT];

constexpr int SPECTRUM_N = 2048;
std::mutex spectrum_mutex;
float spectrum_ring[SPECTRUM_N];   // mono mix, newest at ring_pos - 1
int spectrum_ring_pos = 0;

bool valid(int slot) { return slot >= 0 && slot < SOUND_SLOT_COUNT; }

// Runs on the audio thread with the device lock held by the audio layer.
void mix(float* out, int frames, void*) {
  memset(out, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
  constexpr float SCALE = 1.0f / 32768.0f;
  for (sound_slot& s : slots) {
    if (!s.present || !s.playing || !s.samples) continue;
    int64_t left = s.frames - s.position;
    if (left <= 0) {
      // Ahead of the decoder (a seek into what is still coming): the time
      // runs on in silence so the music stays with the show's clock.
      if (!s.complete) s.position += frames;
      continue;
    }
    int n = left < frames ? static_cast<int>(left) : frames;
    const int16_t* src = s.samples + s.position * 2;
    for (int i = 0; i < n * 2; i++) out[i] += static_cast<float>(src[i]) * SCALE;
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

// Stops the slot's decoder and waits for its thread to end: after this no
// other thread writes the slot. Never called with the device lock held.
void decoder_stop(int slot) {
  std::shared_ptr<decode_job> job = std::move(decoders[slot]);
  if (!job) return;
  std::unique_lock<std::mutex> hold(job->lock);
  job->cancel = true;
  job->changed.wait(hold, [&] { return job->done; });
}

void slot_release(sound_slot& s) {
  s.playing = 0;
  s.present = 0;
  s.complete = 0;
  free(s.samples);
  s.samples = nullptr;
  s.frames = 0;
  s.capacity = 0;
  s.position = 0;
}

// The decoder's sink: appends a run to the slot (the mix reads it under the
// same lock) and tells the loading thread once the first seconds are in.
bool append_run(const int16_t* samples, int64_t frames, void* user) {
  auto* job = static_cast<decode_job*>(user);
  {
    std::lock_guard<std::mutex> hold(job->lock);
    if (job->cancel) return false;
  }
  sound_slot& s = slots[job->slot];
  bool ok = true;
  platform_audio_lock();
  if (s.frames + frames > s.capacity) {
    int64_t cap = s.capacity ? s.capacity : 65536;
    while (cap < s.frames + frames) cap *= 2;
    void* p = cap <= MAX_FRAMES ? realloc(s.samples, static_cast<size_t>(cap) * 2 * sizeof(int16_t)) : nullptr;
    if (p) {
      s.samples = static_cast<int16_t*>(p);
      s.capacity = cap;
    } else {
      ok = false;
    }
  }
  if (ok) {
    memcpy(s.samples + s.frames * 2, samples, static_cast<size_t>(frames) * 2 * sizeof(int16_t));
    s.frames += frames;
  }
  const int64_t have = s.frames;
  platform_audio_unlock();
  if (!ok) log_line("> sound < slot %d: no memory for more of the file, it ends after %d s", job->slot,
                    static_cast<int>(have / PLATFORM_AUDIO_RATE));
  if (have >= LOAD_AHEAD_FRAMES) {
    std::lock_guard<std::mutex> hold(job->lock);
    if (!job->ahead) {
      job->ahead = true;
      job->changed.notify_all();
    }
  }
  return ok;
}

// Asked before every read of the file: a cancelled load, or the program
// stopping (a signal during the start-up's load of a long file), ends it.
bool decode_stop(void* user) {
  if (quit_state.load() == 2) return true;
  auto* job = static_cast<decode_job*>(user);
  std::lock_guard<std::mutex> hold(job->lock);
  return job->cancel;
}

void decode_run(std::shared_ptr<decode_job> job) {
  int r = 1;
  if (job->disk_path.empty()) {
    job->size = datapack_entry_read(job->entry, &job->bytes, DATA_FILE_MAX);
    if (job->size > 0 && job->bytes) r = platform_audio_decode_memory(job->bytes, job->size, append_run, job.get());
  } else {
    r = platform_audio_decode(job->disk_path.c_str(), append_run, decode_stop, job.get());
  }
  platform_audio_lock();
  sound_slot& s = slots[job->slot];
  // What is held is all there will be; the block shrinks to it.
  s.complete = 1;
  if (s.samples && s.frames > 0 && s.frames < s.capacity) {
    void* p = realloc(s.samples, static_cast<size_t>(s.frames) * 2 * sizeof(int16_t));
    if (p) {
      s.samples = static_cast<int16_t*>(p);
      s.capacity = s.frames;
    }
  }
  platform_audio_unlock();
  std::lock_guard<std::mutex> hold(job->lock);
  job->result = r;
  job->ahead = true;
  job->done = true;
  job->changed.notify_all();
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

}  // namespace

void sound_init() {
  if (sound_ready) return;
  platform_audio_lock();
  for (sound_slot& s : slots) s = sound_slot{};
  platform_audio_unlock();
  sound_ready = 1;
}

int sound_load_start(int slot, const char* path) {
  if (!sound_ready) sound_init();
  if (!valid(slot) || !path) return 1;
  decoder_stop(slot);
  platform_audio_lock();
  if (slots[slot].present || slots[slot].samples) slot_release(slots[slot]);
  platform_audio_unlock();
  // A file on disk, else a performer's copy under dat/ (where a folder
  // without a pack keeps the show's files), else the entry of that name in
  // the data pack (looked up here: the pack's directory belongs to the
  // engine thread).
  auto job = std::make_shared<decode_job>();
  job->slot = slot;
  char disk[2048], lowered[300];
  if (!data_disk_path(disk, sizeof disk, path, 0)) return 1;
  if (access(disk, F_OK) == 0) {
    job->disk_path = disk;
  } else if (!data_name_is_absolute(path) && data_name_lower(lowered, sizeof lowered, path) &&
             data_dat_file(lowered, disk, sizeof disk)) {
    job->disk_path = disk;
  } else if (!datapack_entry_take(path, &job->entry)) {
    return 1;
  }
  if (!platform_audio_is_open() && platform_audio_open(mix, nullptr) != 0) return 1;
  try {
    std::thread(decode_run, job).detach();
  } catch (...) {
    log_line("> sound < no thread to decode %s", path);
    return 1;
  }
  decoders[slot] = job;
  return 0;
}

int sound_load_finish(int slot) {
  if (!valid(slot)) return 1;
  std::shared_ptr<decode_job> job = decoders[slot];
  if (!job) return 1;
  if (job->waited) return sound_present(slot) ? 0 : 1;
  job->waited = true;
  bool failed = false;
  {
    std::unique_lock<std::mutex> hold(job->lock);
    job->changed.wait(hold, [&] { return job->ahead; });
    failed = job->done && job->result != 0;
  }
  if (failed) {
    decoder_stop(slot);
    platform_audio_lock();
    slot_release(slots[slot]);
    platform_audio_unlock();
    return 1;
  }
  platform_audio_lock();
  sound_slot& s = slots[slot];
  s.position = 0;
  s.playing = 0;
  s.present = 1;
  platform_audio_unlock();
  return 0;
}

int sound_load(int slot, const char* path) { return sound_load_start(slot, path) != 0 ? 1 : sound_load_finish(slot); }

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
    // While the decoder is still at work the length is not known yet.
    const double end = static_cast<double>(s.complete ? s.frames : MAX_FRAMES);
    s.position = f >= end ? static_cast<int64_t>(end) : static_cast<int64_t>(f);
  }
  platform_audio_unlock();
}

void sound_release_all() {
  if (sound_ready != 1) return;
  for (int slot = 0; slot < SOUND_SLOT_COUNT; ++slot) decoder_stop(slot);
  platform_audio_lock();
  for (sound_slot& s : slots) {
    if (s.present || s.samples) slot_release(s);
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
  const sound_slot& s = slots[slot];
  int p = s.present && s.playing && (s.position < s.frames || !s.complete);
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
