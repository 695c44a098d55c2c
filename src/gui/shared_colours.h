// The program-wide values the colors tool edits and other sources read: five
// shared colours (the "col" buttons of source panels copy them) and three dot
// styles (the model viewer draws its dots with them).
#pragma once
#include <cstdint>

struct shared_colour {
  int32_t r, g, b;  // 0..255 each
};

struct dot_style {
  int32_t colour;     // base index into the 32 dot colours
  int32_t size;       // base index into the 40 dot sprite sizes
  uint8_t size_wrap;  // 1: a size index outside 0..39 wraps, 0: it is clamped
  int32_t sin;        // period of the colour swing, ms
  int32_t amp;        // swing of the colour
  int32_t mul;        // time offset between dots for the colour swing
  int32_t zsub;       // size shrink with depth
  int32_t size_sin;   // period of the size swing, ms
  int32_t size_amp;   // swing of the size
  int32_t size_mul;   // time offset between dots for the size swing
};

constexpr int SHARED_COLOUR_COUNT = 5;
constexpr int DOT_STYLE_COUNT = 3;

// Colours 1 to 5 are entries 0 to 4; every channel is 255 at start.
extern shared_colour shared_colours[SHARED_COLOUR_COUNT];
// Styles 1 to 3 are entries 0 to 2.
extern dot_style dot_styles[DOT_STYLE_COUNT];

// Other names for the same storage: the picture sources' "current colour" is
// colour 1, and the text sources read colours 1 to 4 as the colour page's.
inline shared_colour (&tool_colours)[SHARED_COLOUR_COUNT] = shared_colours;
inline shared_colour (&colour_page_colours)[SHARED_COLOUR_COUNT] = shared_colours;
inline shared_colour& colors_tool_rgb = shared_colours[0];

// Back to the start values (tests; the program sets them once).
void shared_colours_reset();
