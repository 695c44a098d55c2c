/*
 * Copies frames into a ring while the user count is non-zero: one slot per frame, or all slots at
 * once when the count differs from the last recorded one.
 */
#include "mixer/render_store.h"

#include <cstring>

#include "core/frames.h"

uint8_t render_store_index = 0;
uint8_t render_store_users = 0;
uint8_t render_store_point = 0;
int32_t render_store_users_last = 0;

void render_store_put(const uint32_t* frame) {
  render_store_index = static_cast<uint8_t>((render_store_index + 1) % RENDER_STORE_SLOTS);
  // The index has already moved, so a null frame leaves the newest slot with its older contents.
  if (!frame) return;
  size_t bytes = static_cast<size_t>(frame_width) * frame_height * 4;
  if (render_store_users == render_store_users_last) {
    if (uint32_t* slot = render_store_frames[render_store_index]) memcpy(slot, frame, bytes);
    return;
  }
  for (int k = 0; k < RENDER_STORE_SLOTS; ++k)
    if (render_store_frames[k]) memcpy(render_store_frames[k], frame, bytes);
}

void render_store_at(uint8_t point, const uint32_t* frame) {
  if (render_store_users != 0 && render_store_point == point) render_store_put(frame);
}
