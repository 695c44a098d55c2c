// The mixer windows: MIXER ALL shows MIXER FADER1, MIXER FADER2 and MIXER
// MASTER side by side, with the keyboard and touch-pad focus read-outs; MIXER
// FADER3 is built for fader 3 but placed nowhere.
#pragma once
#include <cstdint>

#include "gui/gui_items.h"
#include "gui/gui_windows.h"

struct mix_mode_label {
  const char* name;  // null ends the table
  const char* label;
  int32_t code;      // entry of the mix-mode choice, -1 none
};
extern const mix_mode_label mix_mode_labels[27];

extern gui_window mixer_all_window;
extern gui_window mixer_fader_windows[3];
extern gui_window mixer_master_window;
// Per fader: the thumbnail, its last-shown map number and the MIX flag.
extern picture fader_thumbs[3];
// The last-shown map numbers are the GUI's cached values (the post-effects'
// keys set them to -1 to have the thumbnails copied again).
extern int32_t (&fader_thumb_shown)[3];
extern int32_t mixer_mix_flags[3];
extern picture wmix_ccol, wmix_keycl;
extern widget_slider colorize_bar_item, colour_bar_item, key_colour_bar_item;
extern widget_number fmap_numbers[3];
extern widget_number td_map_number;

void mixer_windows_open();
// Mix-mode choice of fader f (0..2).
int32_t mix_choice_get(int32_t fader);
void mix_choice_set(int32_t fader, int32_t entry);
const char* mix_mode_readout(int32_t fader);
int32_t blur_choice_get();
void blur_choice_set(int32_t entry);
// The fader-map thumbnail's wheel for fader f.
void fader_thumb_wheel(int32_t fader, int32_t steps);
// The three last-shown map numbers become -1: every thumbnail is copied again.
void fader_thumbs_invalidate();
const char* keyboard_focus_text();
const char* touchpad_focus_text();
// The custom bars.
void colorize_bar_draw(widget_slider* s);
void colour_bar_draw(widget_slider* s);
void key_colour_bar_draw(widget_slider* s);
