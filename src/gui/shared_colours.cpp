/*
 * Defines the storage for the shared colours and dot styles; white is written out in both
 * initialiser and reset, while both take dot_style_start.
 */
#include "gui/shared_colours.h"

namespace {

constexpr dot_style dot_style_start = {0, 8, 0, 5000, 0, 0, 0, 5000, 0, 0};

}  // namespace

shared_colour shared_colours[SHARED_COLOUR_COUNT] = {
    {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255},
};
dot_style dot_styles[DOT_STYLE_COUNT] = {dot_style_start, dot_style_start, dot_style_start};

void shared_colours_reset() {
  for (auto& c : shared_colours) c = {255, 255, 255};
  for (auto& d : dot_styles) d = dot_style_start;
}
