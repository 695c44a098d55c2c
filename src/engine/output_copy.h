// Copies and scales the output frame into a display's back surface or the
// windowed surface.
#pragma once
#include <cstdint>

struct picture;

// Fills an output display's back surface from frame_out.
void output_draw(uint8_t* dest, int32_t pitch);
// Copies frame_out unscaled into a GUI display's surface.
void gui_display_draw(uint8_t* dest, int32_t pitch);
// Copies frame_height rows of frame_width pixels, rows pitch bytes apart.
void blit_frame(uint8_t* dest, const uint32_t* source, int32_t pitch);
// Size of the surface the GUI display draw may write (its mode); the copy is
// clipped to it. Set by the display set-up.
void gui_display_set_size(int32_t width, int32_t height);
// While the engine's GUI screen runs the GUI display copies its surface
// (packed rows of width pixels) instead of frame_out; null goes back.
void gui_display_set_surface(const uint32_t* pixels, int32_t width, int32_t height);

// Pictures drawn over the output while the program stops (may stay empty).
extern picture* shutdown_pictures[3];

// Fills a picture of width x height pixels (rows pitch bytes apart) with a
// display's draw function (null: frame_out as it is). The plain copy of an
// output frame of the picture's size, and the output display's scale into a
// picture of its mode, are split in bands over the render workers; a null
// draw with a picture of another size leaves it as it was.
void output_copy_to(uint8_t* dest, int32_t width, int32_t height, int32_t pitch,
                    void (*draw)(uint8_t* dest, int32_t pitch));

// Fixed-size frame scalers into a destination rows pitch bytes apart; a
// picture wider than 4:3 is centred between zeroed rows. Nothing calls these
// yet; the show keeps them. The "any" members read the render size.
void scale_640x480_to_320x240_pairs(uint32_t* dest, int32_t pitch, const uint32_t* src);
void scale_800x600_to_320x240_pairs(uint32_t* dest, int32_t pitch, const uint32_t* src);
void scale_1280x720_to_320x240_pairs(uint32_t* dest, int32_t pitch, const uint32_t* src);
void scale_1920x1080_to_320x240_pairs(uint32_t* dest, int32_t pitch, const uint32_t* src);
void scale_640x480_to_320x240_avg(uint32_t* dest, int32_t pitch, const uint32_t* src);
void scale_800x600_to_320x240_avg(uint32_t* dest, int32_t pitch, const uint32_t* src);
void scale_1280x720_to_320x240_avg(uint32_t* dest, int32_t pitch, const uint32_t* src);
void scale_1920x1080_to_320x240_avg(uint32_t* dest, int32_t pitch, const uint32_t* src);
void scale_1280x720_to_160x120_avg(uint32_t* dest, int32_t pitch, const uint32_t* src);
void scale_1920x1080_to_160x120_avg(uint32_t* dest, int32_t pitch, const uint32_t* src);
void scale_640x480_to_160x120_avg(uint32_t* dest, int32_t pitch, const uint32_t* src);
void scale_800x600_to_160x120_avg(uint32_t* dest, int32_t pitch, const uint32_t* src);
void scale_1280x720_to_640x480_avg(uint32_t* dest, int32_t pitch, const uint32_t* src);
void scale_1920x1080_to_640x480_avg(uint32_t* dest, int32_t pitch, const uint32_t* src);
void scale_any_to_640x480(uint32_t* dest, int32_t pitch, const uint32_t* src);
void scale_any_rows(uint32_t* dest, int32_t pitch, const uint32_t* src, int32_t count, int32_t n, int32_t row_a, int32_t row_b);
void scale_any_to_1024(uint32_t* dest, int32_t pitch, const uint32_t* src);
void scale_any_fitted(uint32_t* dest, int32_t pitch, const uint32_t* src, int32_t count, int32_t n);
void scale_1024_to_count(uint32_t* dest, int32_t pitch, const uint32_t* src, int32_t src_height, int32_t count, int32_t n);
// Bilinear through bilinear_weights (which must be filled first).
void scale_640_to_1024x767(uint32_t* dest, int32_t pitch, const uint32_t* src);
