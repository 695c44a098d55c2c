// The 80x60 previews a source panel shows of the GUI-selected slot: sampled
// by the slot's render when the GUI is up, else from the slot's last output
// at the panel's update. A slot is never rendered a second time for them.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/frames.h"
#include "picture/picture.h"

struct slot_previews {
  picture pics[SLOT_COUNT];
  std::atomic<uint8_t> fresh[SLOT_COUNT];  // a render sampled it since the panel looked
};

// Allocates the pictures once (later calls keep them); fresh flags cleared.
void slot_previews_alloc(slot_previews* p);
// A render's finished frame, sampled when the GUI is up, the panel was built
// and the slot is the GUI-selected one.
void slot_previews_sample(slot_previews* p, int slot, const uint32_t* frame);
// The panel's update for the GUI-selected slot: its last output sampled when
// no render did this frame; clears the fresh flag. The slot's picture.
picture* slot_previews_refresh(slot_previews* p);
// The GUI-selected slot held to 0..3.
int slot_previews_slot();
