// The effect set panels SET 1, SET 2 and SET 3 and the callbacks of their
// custom items.
#pragma once
#include <cstdint>

#include "gui/gui_items.h"

void emboss_pad_paint(widget_xy_pad* s);
void pad_plus_paint(widget_xy_pad* s);
void pad_cross_paint(widget_xy_pad* s);
// The label of post-effect font i (one buffer, reused by the next call).
const char* font_face_label(int32_t i);
// The LENS/TWIRL spinner's get: binds the slider and number to the lens or
// twirl level by the mode byte and answers the mode.
int32_t lens_twirl_bind();
void shift_clear_menu(int32_t i);
void fader_snap_click();
void block_swap_fit();
double gamma_of(int32_t level);
const char* gamma_value_text(int32_t arg, uint8_t* force);
void gamma_curve_draw(picture& pic, int32_t level);

// Items whose limits follow the frame size and the loaded resources.
extern widget_number_fmt* pfx_zoom2x_x_item;
extern widget_number_fmt* pfx_zoom2x_y_item;
extern widget_number_fmt* pfx_pos_x_item;
extern widget_number_fmt* pfx_pos_y_item;
extern widget_xy_pad* pfx_pos_pad;
extern widget_number* pfx_offset_map_item;
extern widget_number* pfx_grad_map_item;
extern widget_spinner_fn* pfx_font_item;
extern widget_number* pfx_overlay_pic_item;
extern widget_slider* pfx_lens_slider;
extern widget_number* pfx_lens_number;
