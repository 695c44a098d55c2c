// RASTER's widest forms start their steps where an output row meets a cache
// line, or (8-pixel blocks) join each step's rows to the step before's into
// whole lines; both hang on where the frames sit in memory. Frames placed at each 4-byte
// offset within a line (the input and the output apart) must come out as
// the block-by-block form places them, with nothing written before or after
// the output frame and the input left as it was.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/cpu_ident.h"
#include "core/crand.h"
#include "posteffects/effect_fixture.h"
#include "posteffects/pfx_effects.h"

namespace {

constexpr int GUARD_WORDS = 32;
constexpr uint32_t GUARD = 0xA5A5F00Du;

// A frame of w x h words at a chosen 4-byte offset within a cache line,
// with guard words on either side.
struct placed_frame {
  std::vector<uint32_t> words;
  uint32_t* frame = nullptr;
  size_t size = 0;
  placed_frame(int w, int h, int offset_words) : size(size_t(w) * h) {
    words.assign(size + 2 * GUARD_WORDS + 32, GUARD);
    uint32_t* p = words.data() + GUARD_WORDS;
    while (reinterpret_cast<uintptr_t>(p) & 63) ++p;
    frame = p + offset_words;
  }
  bool guards_intact() const {
    for (const uint32_t* p = words.data(); p < frame; ++p)
      if (*p != GUARD) return false;
    for (const uint32_t* p = frame + size; p < words.data() + words.size(); ++p)
      if (*p != GUARD) return false;
    return true;
  }
};

class RasterLineStart : public EffectTest {
 protected:
  // Type `type` from a frame of unique words at in_offset into one at
  // out_offset, with lanes capped at `lanes` bytes; the output's pixels.
  std::vector<uint32_t> run(int w, int h, int type, int in_offset, int out_offset, int lanes) {
    placed_frame in(w, h, in_offset), out(w, h, out_offset);
    for (size_t i = 0; i < in.size; ++i) in.frame[i] = uint32_t(i) * 2654435761u;
    std::memset(out.frame, 0x5C, in.size * 4);
    const std::vector<uint32_t> picture(in.frame, in.frame + in.size);
    rec.raster = 1, rec.raster_type = uint8_t(type);
    ptr = in.frame;
    slot_spare_frame[1] = out.frame;
    csrand(31);
    cpu_limit_lanes(lanes);
    apply(pfx_raster_apply);
    cpu_limit_lanes(0);
    EXPECT_EQ(ptr, out.frame) << "the output frame becomes the chain's frame";
    EXPECT_TRUE(in.guards_intact() && out.guards_intact())
        << "type " << type << " at " << w << "x" << h << ", offsets " << in_offset << "/" << out_offset << ", " << lanes;
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), in.frame)) << "the input frame was written";
    std::vector<uint32_t> got(out.frame, out.frame + out.size);
    restart();
    return got;
  }
};

TEST_F(RasterLineStart, EveryPlacementMatchesTheBlockLoop) {
  struct size_case {
    int w, h;
  };
  // Rows of whole lines (16, 48, 64) and not (20, 37); one block row, blocks
  // past a step's width, part blocks at the right and bottom; a frame
  // narrower than one step after the lead (16 x 4 at most offsets).
  const size_case sizes[] = {{16, 4}, {16, 8}, {20, 9}, {37, 11}, {48, 16}, {64, 10}, {2, 1}, {1, 1}};
  for (const size_case& size : sizes) {
    init(size.w, size.h);
    for (int type = 0; type <= 7; ++type)
      for (int out_offset = 0; out_offset < 16; ++out_offset)
        for (int in_offset : {0, out_offset, 15 - out_offset}) {
          const auto want = run(size.w, size.h, type, in_offset, out_offset, 16);
          for (int lanes : {32, 64})
            ASSERT_EQ(run(size.w, size.h, type, in_offset, out_offset, lanes), want)
                << "type " << type << " at " << size.w << "x" << size.h << ", offsets " << in_offset << "/"
                << out_offset << ", " << lanes << "-byte lanes";
        }
  }
}

}  // namespace
