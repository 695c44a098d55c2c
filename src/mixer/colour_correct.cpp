// TEMPORARY: a plain copy of frame_work into frame_out until the colour stage is built.
#include "mixer/colour_correct.h"

#include <cstring>

#include "core/frames.h"

void colour_correct() {
  if (frame_out && frame_work && frame_out != frame_work)
    memcpy(frame_out, frame_work, static_cast<size_t>(frame_width) * frame_height * 4);
}
