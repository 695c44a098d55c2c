// TEMPORARY: calls into the mixer, faders, post-effect chains, MIDI control
// and launcher that are being built elsewhere, declared as their owners name
// them. The weak forms in pending_partners.cpp stand in until the owners land.
#pragma once
#include <cstdint>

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
// MIDI control.
int midi_control_number(const char* name);
void midi_control_event(uint8_t controller, uint8_t value);
// Launcher banks.
void launcher_select_name(const char* name);
void launcher_selection_set(const char* text);
// Filing a snapshot in the launcher and on the launch pad.
void launchpad_record_reload(const char* name);
void launchpad_record_add(const char* name);
void launcher_add_preset(const char* name, int replace);
