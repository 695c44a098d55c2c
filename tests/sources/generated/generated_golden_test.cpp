// Golden checksums of the first eight frames of every source and look at
// 320 x 180 (seed 1 before start-up, the clock stepping 40 ms), and four
// threads rendering one source on slots 0..3 at once, frame for frame equal
// to each slot rendered alone.
#include <gtest/gtest.h>

#include <barrier>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/crand.h"
#include "core/frames.h"
#include "sources/generated/starfield.h"
#include "mixer/render_store.h"
#include "sources/generated/generated_fixture.h"
#include "sources/generated/looks.h"

namespace {

// Guards the pictures of every look in two ways. The first test renders eight frames and compares
// their checksums with the golden table under the look's name. The second renders four slots one
// by one and then at once and wants the same frames, which fails when slots disturb each other.
// Both depend on begin, which fixes seed, clock and frame size and loads the look's lines;
// run_slots then resets the state that lives outside the blocks before each run.
constexpr int FRAMES = 8;
// Also the pace of the golden frames: another step changes the sums of looks that move with the
// clock.
constexpr int32_t STEP_MS = 40;

// Recorded from this build's own renders.
const std::map<std::string, std::vector<uint64_t>> golden = {
    {"black", {0x97422459bb4b3383ull, 0x97422459bb4b3383ull, 0x97422459bb4b3383ull, 0x97422459bb4b3383ull, 0x97422459bb4b3383ull, 0x97422459bb4b3383ull, 0x97422459bb4b3383ull, 0x97422459bb4b3383ull}},
    {"black_rgb", {0x40a9f0a843310b83ull, 0x40a9f0a843310b83ull, 0x40a9f0a843310b83ull, 0x40a9f0a843310b83ull, 0x40a9f0a843310b83ull, 0x40a9f0a843310b83ull, 0x40a9f0a843310b83ull, 0x40a9f0a843310b83ull}},
    {"copper", {0xefc658e00606f083ull, 0x0a88d793d95a8e83ull, 0xac5f010f04a22883ull, 0xfa29ece5b2710903ull, 0xba4aa5d476eb7883ull, 0x14a4141d047f8b83ull, 0xfb30ae74990f1983ull, 0xeedb4125cae57803ull}},
    {"copper_keep_shade", {0xf5531b1f7b542f16ull, 0x363bc5158e0ff458ull, 0x8ddb63dbbf1cbf35ull, 0xd3636e8abe9f8d02ull, 0x1bc8f949dbee54b5ull, 0x0864cde4e021038cull, 0x0b0e5c6365a33c44ull, 0x889737bd1f1b5a95ull}},
    {"plasma", {0xa77c969329e8d2c3ull, 0xa45866eac64e0cb7ull, 0x1202599e4208b158ull, 0x57c8fa590003f6a5ull, 0x50fac80750691a7eull, 0x76269b7ea7e99144ull, 0x651c3d4342022823ull, 0xc6b36265eb122d9bull}},
    {"starfield_stars", {0x4e85b184a3190febull, 0x5bed255d2712260bull, 0xfa59e9787bb4d621ull, 0x562966f665850979ull, 0x305e6b2159a788dcull, 0xcf7f782dd6f203adull, 0x9ab7e23c410c9454ull, 0xbebbcc170ffb000aull}},
    {"starfield_curl", {0x7dafdb8f57036e24ull, 0x5dd3d5333b5315a4ull, 0x0f8b451017015313ull, 0x6b1917a6f91026a3ull, 0xd3b7fbed6fd24394ull, 0xc5aa2a680eb2b224ull, 0x91dda48cc37f9e54ull, 0x3fe506fe306cbe84ull}},
    {"curves", {0x4a4c6fdf73ecb8c8ull, 0x2074638f4c4c5b0dull, 0x507c03d3459e155aull, 0x7057deba3a1b138dull, 0x9b7129aa82025007ull, 0xf0a59636a0a1da42ull, 0x0f8abbcc426d64fcull, 0xb8aeb055b0f9b98full}},
    {"strings_five", {0x490b10c76c173cb7ull, 0x490b10c76c173cb7ull, 0x490b10c76c173cb7ull, 0x490b10c76c173cb7ull, 0x490b10c76c173cb7ull, 0x490b10c76c173cb7ull, 0x490b10c76c173cb7ull, 0x490b10c76c173cb7ull}},
    {"strings_five_fade", {0x490b10c76c173cb7ull, 0x490b10c76c173cb7ull, 0x490b10c76c173cb7ull, 0x490b10c76c173cb7ull, 0x490b10c76c173cb7ull, 0x490b10c76c173cb7ull, 0x490b10c76c173cb7ull, 0x490b10c76c173cb7ull}},
    {"strings_hairy_sweep", {0x786cd614deba061eull, 0x9e8ae0cda88b1f44ull, 0xd8bd8197c2d7bec9ull, 0x35d6c8670f5df4b1ull, 0xd365bcf49154a4d1ull, 0x711a597f31fe1f57ull, 0xd3cfda616236a9a3ull, 0x7874e439e874d6a0ull}},
    {"strings_hairy_grow", {0x1492b9d795464e1cull, 0x0bac084256515d05ull, 0x33f0f5b91ffcce93ull, 0xef3e8e5fed08f003ull, 0xe3890871e5749253ull, 0x2a4d8ce368c61053ull, 0xa285c928eafe5fa9ull, 0xb7c13cf98b312482ull}},
    {"scratch", {0x96ca5a9e32112bc0ull, 0xbe055f9231046581ull, 0x930a8f65af71b0d9ull, 0x14e2df63ef087008ull, 0xa28dd5b550216b69ull, 0x645386584d506420ull, 0x9830cf41bdac38efull, 0xc2753c87dedd633bull}},
    {"tapgrove", {0x2ba9a542193e1b6dull, 0x0f873dd71fa3aa46ull, 0x0c13acbb07d34b02ull, 0xad1730b457b90689ull, 0xa04b04374516c1bfull, 0x2a0ee574f0b7f4bbull, 0x5e373a9e8eab14faull, 0x90c4680cc941b155ull}},
    {"gridconnect_pairs", {0x52f64685b09961a6ull, 0xe3068b5e101f6926ull, 0x73c8a8452067ae01ull, 0xa4757bccbb4ff081ull, 0xb62d489da7a7c7f1ull, 0x62ae27e8595ee246ull, 0xbaaa80946ef0aba1ull, 0x5548fa8e12029a61ull}},
    {"gridconnect_chain", {0x514e461cd19236a3ull, 0x9253eff87a4480bfull, 0xaa454c941907e313ull, 0xe20a23717c408e4bull, 0x4bb12f6279714bafull, 0x0360c697407ce9cbull, 0x46f7cab551c6290full, 0xb4fe2a6e485b9151ull}},
    {"render", {0x58687df80be1bb83ull, 0x94fe65613105c383ull, 0x94fe65613105c383ull, 0x94fe65613105c383ull, 0x94fe65613105c383ull, 0x94fe65613105c383ull, 0x94fe65613105c383ull, 0x94fe65613105c383ull}},
    {"crypto", {0x2773ee0a43a0e54eull, 0x2773ee0a43a0e54eull, 0x2773ee0a43a0e54eull, 0x2773ee0a43a0e54eull, 0x2773ee0a43a0e54eull, 0x2773ee0a43a0e54eull, 0x2773ee0a43a0e54eull, 0x2773ee0a43a0e54eull}},
};

class GeneratedLooks : public GeneratedSource, public ::testing::WithParamInterface<source_look> {
 protected:
  void SetUp() override {
    GeneratedSource::SetUp();
    write_file("dat/gridconnect/grid.3d", shipped_grid_model());
    // The render store's frames are globals. Each gets a buffer of 320 x 181 pixels, 180 rows and
    // a spare one, in a colour of its own (0x00010203, then 0x00020406), so a look that reads past
    // frames finds the same pixels in each run.
    for (int k = 0; k < RENDER_STORE_SLOTS; ++k) {
      saved_ring_[k] = render_store_frames[k];
      ring_[k].assign(static_cast<size_t>(320) * 181, 0x00010203u * (k + 1));
      render_store_frames[k] = ring_[k].data();
    }
    saved_index_ = render_store_index;
    render_store_index = 0;
  }
  // The globals must go back before the fixture dies, as they point into ring_, which it owns.
  void TearDown() override {
    for (int k = 0; k < RENDER_STORE_SLOTS; ++k) render_store_frames[k] = saved_ring_[k];
    render_store_index = saved_index_;
    GeneratedSource::TearDown();
  }
  // Start-up and defaults on seed 1, the look's lines loaded on every slot.
  void begin(int slots, int w = 320, int h = 180) {
    const source_look& look = GetParam();
    use(look.fn);
    frame_size(w, h);
    // Seeded before start-up, so random draws in start-up and defaults repeat from test to test.
    // The look's lines come after defaults, which would otherwise overwrite them.
    csrand(1);
    start();
    engine_now = 0;
    for (int s = 0; s < slots; ++s) {
      // The dispatch reports the size of its block here; the four-slot test needs it to copy whole
      // blocks.
      block_size_ = defaults(s).param_size;
      for (const char* line : look.lines) load(s, line);
    }
  }
  size_t block_size_ = 0;
  bool shared_by_design() const { return std::string(GetParam().name) == "starfield_curl"; }

  std::vector<uint32_t> ring_[RENDER_STORE_SLOTS];
  uint32_t* saved_ring_[RENDER_STORE_SLOTS] = {};
  uint8_t saved_index_ = 0;
};

TEST_P(GeneratedLooks, FirstEightFramesMatchTheirChecksums) {
  begin(1);
  std::vector<uint64_t> got = hashes(0, FRAMES, STEP_MS);
  auto it = golden.find(GetParam().name);
  // The sums are printed in the form of a golden row, so the message of a failure can be pasted
  // into the table.
  std::string printed;
  for (uint64_t h : got) {
    char text[32];
    snprintf(text, sizeof text, "0x%016" PRIx64 "ull, ", h);
    printed += text;
  }
  // Must stop the test here, since the next check reads through the iterator, which is end() for a
  // look without a row.
  ASSERT_NE(it, golden.end()) << "{\"" << GetParam().name << "\", {" << printed << "}},";
  EXPECT_EQ(got, it->second) << "{\"" << GetParam().name << "\", {" << printed << "}},";
}

// Folds in the visible pixels in order, leaving out the spare row; the product wraps at 64 bits.
// These sums are only compared between runs of the four-slot test, not with the golden table.
uint64_t frame_hash(const std::vector<uint32_t>& frame) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < static_cast<size_t>(frame_width) * frame_height; ++i) {
    h ^= frame[i];
    h *= 1099511628211ull;
  }
  return h;
}

// One render of a slot from its own block on the calling thread.
uint64_t render_once(source_dispatch_fn fn, int slot, std::vector<uint8_t>& block, std::vector<uint32_t>& frame) {
  // Record and context are local, and block and frame come from the caller, so threads on
  // different slots share no arguments.
  uint32_t* target = frame.data();
  input_record none{};
  source_ctx ctx{};
  ctx.slot = static_cast<uint8_t>(slot);
  ctx.slot_buffer = block.data();
  ctx.frame = &target;
  ctx.input = &none;
  fn(cmd_render, &ctx);
  return frame_hash(frame);
}

// 200 rounds of 40 ms take the clock from 30000 to 38000.
constexpr int ROUNDS = 200;
constexpr int32_t START_MS = 30000;

// Each slot's frames when slots 0..3 render one after another, each alone on
// a thread of its own, or all four at once on four threads.
std::vector<std::vector<uint64_t>> run_slots(source_dispatch_fn fn, std::vector<std::vector<uint8_t>> blocks,
                                             bool together) {
  const size_t n = static_cast<size_t>(frame_width) * (frame_height + 1);
  // Sized before any thread starts, and each thread appends to its own slot's list only, so no
  // lock is needed.
  std::vector<std::vector<uint64_t>> out(4);
  for (int s = 0; s < 4; ++s)
    if (uint32_t* kept = slot_keep_frame(s)) memset(kept, 0, n * 4);
  // State outside the blocks (the grid's objects with their last vertex
  // positions, the time of the last star render) starts each run afresh:
  // start-up, then one render of every slot at the start time, on this
  // thread and seed.
  engine_now = START_MS;
  csrand(1);
  input_record none{};
  source_ctx startup{};
  startup.input = &none;
  fn(cmd_startup, &startup);
  std::vector<uint32_t> warm(n, 0);
  // Works on this run's own copy of the blocks, passed by value, so both runs begin their rounds
  // from the same state.
  for (int s = 0; s < 4; ++s) render_once(fn, s, blocks[s], warm);
  // std::barrier demands a completion step that can't throw, hence noexcept.
  auto step = []() noexcept { engine_now += STEP_MS; };
  if (!together) {
    for (int s = 0; s < 4; ++s) {
      // Each slot starts over at 30000 and steps the clock itself; the join before the next slot
      // keeps engine_now with one thread at a time.
      engine_now = START_MS;
      std::thread alone([&, s] {
        std::vector<uint32_t> frame(n, 0);
        for (int r = 0; r < ROUNDS; ++r) {
          out[s].push_back(render_once(fn, s, blocks[s], frame));
          step();
        }
      });
      alone.join();
    }
    return out;
  }
  // The step runs once per round, when all four have arrived and before any goes on. So the clock
  // doesn't move during a render, and round r is drawn at 30000 + 40r, as in the lone runs.
  std::barrier sync(4, step);
  std::vector<std::thread> threads;
  // s is captured by value because the loop changes it; the rest is by reference, so the joins
  // must come before the return.
  for (int s = 0; s < 4; ++s)
    threads.emplace_back([&, s] {
      std::vector<uint32_t> frame(n, 0);
      for (int r = 0; r < ROUNDS; ++r) {
        out[s].push_back(render_once(fn, s, blocks[s], frame));
        sync.arrive_and_wait();
      }
    });
  for (std::thread& t : threads) t.join();
  return out;
}

TEST_P(GeneratedLooks, FourSlotsAtOnceDrawAsEachAlone) {
  if (shared_by_design()) GTEST_SKIP() << "the curl's scale and divisor are one for all slots";
  begin(4, 96, 64);
  std::vector<std::vector<uint8_t>> blocks(4);
  for (int s = 0; s < 4; ++s) {
    // The time distortion's ring is the mixer's: one history for everyone.
    if (std::string(GetParam().name).rfind("copper", 0) == 0) load(s, "time_ds,0");
    const uint8_t* b = static_cast<const uint8_t*>(slot_buffer(s));
    // Copies, so both runs get the same bytes, with the loaded lines in them.
    blocks[s].assign(b, b + block_size_);
  }
  std::vector<std::vector<uint64_t>> alone = run_slots(GetParam().fn, blocks, false);
  std::vector<std::vector<uint64_t>> together = run_slots(GetParam().fn, blocks, true);
  for (int s = 0; s < 4; ++s) {
    ASSERT_EQ(alone[s].size(), static_cast<size_t>(ROUNDS));
    EXPECT_EQ(together[s], alone[s]) << "slot " << s;
  }
}

// The name is the key into golden as well, so a new look needs a row there.
INSTANTIATE_TEST_SUITE_P(Sources, GeneratedLooks, ::testing::ValuesIn(source_looks()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
