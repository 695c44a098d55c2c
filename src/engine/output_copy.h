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
