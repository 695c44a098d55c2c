/*
 * Gives kernel tests frames whose overruns can be detected, and swaps the program's global frame
 * size, spare frames and colour table for test-owned ones. SetUp saves the globals and ends in
 * set_size; TearDown checks the guards and puts them back. Frames stay in frames_ until the
 * fixture goes, so frames of earlier sizes are still checked and found by owner.
 */
#include "posteffects/kernel_fixture.h"

#include <random>

#include "picture/colour_tables.h"

// A 64 x 48 frame has 64 * 49 = 3136 words with its spare row, so its guards are words 3136 to
// 3199.
guarded_frame::guarded_frame(int32_t w, int32_t h, uint32_t fill_value)
    : words(size_t(w) * (h + 1) + GUARDS, fill_value), width(w), height(h) {
  for (int i = 0; i < GUARDS; i++) words[size_t(w) * (h + 1) + i] = GUARD;
  ptr = words.data();
}

bool guarded_frame::guards_intact() const {
  for (int i = 0; i < GUARDS; i++)
    if (words[size_t(width) * (height + 1) + i] != GUARD) return false;
  return true;
}

int guarded_frame::count_not(uint32_t v) const {
  int n = 0;
  // Stops before the spare row, as hash does; both fills include it.
  for (size_t i = 0; i < size_t(width) * height; i++) n += words[i] != v;
  return n;
}

void guarded_frame::fill(uint32_t v) { std::fill(words.begin(), words.begin() + size_t(width) * (height + 1), v); }

void guarded_frame::fill_random(uint32_t seed) {
  std::mt19937 gen(seed);
  for (size_t i = 0; i < size_t(width) * (height + 1); i++) words[i] = gen();
}

uint64_t bytes_hash(const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

uint64_t guarded_frame::hash() const { return bytes_hash(words.data(), size_t(width) * height * 4); }

void KernelTest::SetUp() {
  saved_w_ = frame_width, saved_h_ = frame_height, saved_work_ = frame_work;
  for (int s = 0; s < SLOT_COUNT; s++) saved_spare_[s] = slot_spare_frame[s], saved_spare2_[s] = slot_spare_frame2[s];
  saved_coltab_ = coltab;
  coltab_rows_.assign(384 * 256, 0);
  coltab_default_rows(coltab_rows_.data());
  // Mirrors rows already in the table, so the default rows must be written first.
  coltab_mirror_rows(coltab_rows_.data());
  coltab = coltab_rows_.data();
  set_size(64, 48);
}

void KernelTest::TearDown() {
  expect_guards();
  frame_width = saved_w_, frame_height = saved_h_, frame_work = saved_work_;
  coltab = saved_coltab_;
  for (int s = 0; s < SLOT_COUNT; s++) slot_spare_frame[s] = saved_spare_[s], slot_spare_frame2[s] = saved_spare2_[s];
}

void KernelTest::set_size(int32_t w, int32_t h) {
  // Must come first, because make_frame takes its size from these globals.
  frame_width = w, frame_height = h;
  for (int s = 0; s < SLOT_COUNT; s++) {
    spare_[s] = &make_frame(0x11223344u);
    slot_spare_frame[s] = spare_[s]->data();
    spare2_[s] = &make_frame(0x55667788u);
    slot_spare_frame2[s] = spare2_[s]->data();
  }
}

guarded_frame& KernelTest::make_frame(uint32_t fill) {
  frames_.push_back(std::make_unique<guarded_frame>(frame_width, frame_height, fill));
  return *frames_.back();
}

// Matches the start of a frame only; a pointer into its middle gives null.
guarded_frame* KernelTest::owner(const uint32_t* p) {
  for (auto& f : frames_)
    if (f->data() == p) return f.get();
  return nullptr;
}

void KernelTest::expect_guards() {
  for (auto& f : frames_) EXPECT_TRUE(f->guards_intact()) << "guard words after a " << f->width << "x" << f->height << " frame";
}
