// The render store: a ring of the last eight mix results or output frames,
// which the `render` source shows as past frames.
#pragma once
#include <cstdint>

#include "core/frame_pool.h"

constexpr int RENDER_STORE_SLOTS = 8;
// Ring slot k is frame-pool entry 11 + k; written only by render_store_put.
inline uint32_t** const render_store_frames = &frame_pool[11];
// Ring slot of the newest stored frame, 0..7.
extern uint8_t render_store_index;
// Slots holding the `render` source (it counts itself in and out).
extern uint8_t render_store_users;
// 0: store the mix result ("mixer"); 1: store the output frame ("output").
extern uint8_t render_store_point;
// render_store_users at the end of the previous complete frame.
extern int32_t render_store_users_last;

// Advances the ring and stores the frame; a change in the number of users
// fills all eight slots, so a new viewer never sees stale frames.
void render_store_put(const uint32_t* frame);
// The composer's two store points: point 0 after the mixes, 1 after the time
// distortion; each stores only while someone watches and the point is chosen.
void render_store_at(uint8_t point, const uint32_t* frame);
