// TEMPORARY: calls into the mixer, faders, post-effect chains, MIDI control
// and launcher that are being built elsewhere, declared as their owners name
// them. The weak forms in pending_partners.cpp stand in until the owners land.
#pragma once
#include <cstdint>

// Mixer.
void blur_mode_select(const char* name, int record);
void blur_seq_set(int row, const char* name);
// Faders, transitions and overlays.
void fader_mode_apply(const char* name);
void fader2_mode_apply(const char* name);
void fader3_mode_apply(const char* name);
void fader_param_set(int fader, const char* text);
void fader_seq_set(int fader, int row, const char* name);
void fader_param_seq_set(int fader, int row, const char* text);
int scene_fade_arm(const char* name, int32_t duration_ms, const char* param_text);
int overlay_start(const char* name, int32_t fade_in_ms, int32_t hold_ms, int32_t fade_out_ms, int32_t level_start,
                  int32_t level_peak, const char* setup_text);
int overlay_control(const char* word, const char* name);
// Stops a running scene transition (the timeline's start and stop).
void scene_fade_idle();
// The mixer's MIDI controls, read through the MIDI control map's queries.
void midi_mixer_apply();
// The presets panel: a timeline row for the launcher preset of that name.
void timeline_add_row(const char* preset_name);
