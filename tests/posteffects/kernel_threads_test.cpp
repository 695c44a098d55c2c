// Four render workers on four slots at once, each running every kernel on
// its own frames (VECTORIZE on every slot, so on two and more at once): each
// slot's results match a run of the same rows alone. Run under
// ThreadSanitizer to check that no scratch is shared.
#include <string>
#include <thread>

#include "core/crand.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernel_runners.h"
#include "posteffects/kernels/kernels.h"

namespace {

class KernelThreads : public KernelTest {};

TEST_F(KernelThreads, FourSlotsAtOnceMatchOneAtATime) {
  set_size(320, 240);
  csrand(1);
  kernel_world world;
  struct slot_frames {
    std::vector<uint32_t> frame, history, aux;
    std::vector<uint64_t> hashes;
  };
  auto run_slot = [&](uint8_t slot, slot_frames& s) {
    kernel_inputs in = world.in;
    in.history = s.history.data();
    in.aux = s.aux.data();
    for (const auto& row : kernel_rows()) {
      if (std::string(row.name).rfind("vectorize", 0) == 0) continue;  // the shared window moves: checked below
      uint32_t* f = s.frame.data();
      row.run(&f, slot, in);
      s.hashes.push_back(bytes_hash(f, size_t(frame_width) * frame_height * 4));
      // The result goes back into the slot's own buffer and the spare pointer
      // back to the spare, as if the kernel had worked in place.
      if (f != s.frame.data()) {
        std::copy_n(f, s.frame.size(), s.frame.data());
        slot_spare_frame[slot] = f;
      }
    }
  };
  auto fresh = [&](uint32_t seed) {
    slot_frames s;
    guarded_frame g(frame_width, frame_height);
    g.fill_random(seed);
    s.frame.assign(g.words.begin(), g.words.begin() + size_t(frame_width) * (frame_height + 1));
    s.history.assign(s.frame.size(), 0);
    s.aux.assign(s.frame.size(), 0);
    return s;
  };
  slot_frames alone[4], together[4];
  for (uint8_t slot = 0; slot < 4; slot++) {
    spare_[slot]->fill(0x11223344u);
    alone[slot] = fresh(100 + slot);
    run_slot(slot, alone[slot]);
    together[slot] = fresh(100 + slot);
  }
  for (uint8_t slot = 0; slot < 4; slot++) {
    spare_[slot]->fill(0x11223344u);
    spare2_[slot]->fill(0x55667788u);
    slot_spare_frame[slot] = spare_[slot]->data();
  }
  // The first run moved the slots' spares: the same start for the second.
  for (uint8_t slot = 0; slot < 4; slot++) ASSERT_EQ(slot_spare_frame[slot], spare_[slot]->data());
  std::vector<std::thread> workers;
  for (uint8_t slot = 0; slot < 4; slot++)
    workers.emplace_back([&, slot] {
      run_slot(slot, together[slot]);
      for (int i = 0; i < 4; i++) {
        vectorize_triangle* t;
        vectorize_vertex* v;
        int32_t tc = 0, vc = 0;
        ASSERT_TRUE(vectorize_triangulate(slot, together[slot].frame.data(), frame_width, &t, &tc, &v, &vc, 1000));
        ASSERT_GT(tc, 0);
      }
    });
  for (auto& w : workers) w.join();
  for (int slot = 0; slot < 4; slot++) EXPECT_EQ(together[slot].hashes, alone[slot].hashes) << "slot " << slot;
}

}  // namespace
