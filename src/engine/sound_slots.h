// 68 numbered sound slots: each holds one decoded music or sound file that
// plays, stops and seeks; one audio device mixes every playing slot. The
// mixed output also feeds the shared sound spectrum.
#pragma once
#include <cstdint>

constexpr int SOUND_SLOT_COUNT = 68;

extern int32_t sound_ready;

void sound_init();
// 0 on success, 1 on any failure (the slot is then not present).
int sound_load(int slot, const char* path);
// sound_load in two halves, for a load begun long before the slot is wanted:
// start finds the file, opens the device and sets the decoder going (1 when
// that fails); finish waits for the first seconds and answers as sound_load
// (again for a slot already finished; 1 for a slot with no load begun).
int sound_load_start(int slot, const char* path);
int sound_load_finish(int slot);
void sound_play(int slot);
void sound_stop(int slot);
void sound_seek(int slot, double seconds);
void sound_release_all();
// 1 while the slot holds a file.
int sound_present(int slot);
// 1 while the slot is playing.
int sound_playing(int slot);

// The spectrum of the sound being played: count magnitudes (bin k covers
// k x 48000 / 2048 Hz) of the newest 2048 mixed output samples, Hann-windowed
// and scaled so that a full-scale sine peaks near 0.5; all 0 while nothing
// plays. Safe to call on any thread.
constexpr int SOUND_SPECTRUM_BINS = 1024;
void sound_spectrum_fill(float* out, int count);
