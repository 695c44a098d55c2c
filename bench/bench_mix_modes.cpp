// The 26 mix modes at 1920x1080 and fader value 128, each next to
// "<name>/memcpy", a memcpy moving half the bytes the mode reads and writes
// (1.5 frames for a two-input blend); the map modes also with their outline.
// cross and addsatur also run beside pixman's OVER and ADD of an opaque
// source through a solid mask, when pixman is present. Transitions and
// overlays are timed per frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/crand.h"
#include "engine/engine_clock.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/log.h"
#include "faders/fader_maps.h"
#include "faders/layer_buffers.h"
#include "faders/mix_modes.h"
#include "faders/overlays.h"
#include "faders/transitions.h"
#include "mixer/mix_chain.h"
#include "core/mixer_state.h"
#include "picture/colour_tables.h"

#ifdef VEXALINE_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

// Times the mix modes, transitions and overlays through their tables, with one set of full-size
// frames shared by the runs. The mix handlers take no frames as arguments: they reach them through
// the global hooks mix_input_a, mix_input_b and mix_target, which the bench_state constructor
// points at its own buffers. Registration walks the tables before main and only stores lambdas;
// the shared state is built when the first run that needs it starts, and what one run leaves in
// the frames is what the next one finds.
constexpr int W = 1920, H = 1080;
constexpr size_t FRAME = size_t(W) * (H + 1);

struct bench_state {
  std::vector<uint32_t> a, b, spare, out, from;
  std::vector<uint8_t> table;
  // The frame that currently serves as input A. It starts as a but may move to another buffer when
  // a mode exchanges frames, so a.data() is no substitute for it.
  uint32_t* a_ptr;
  // mix_target holds the address of this pointer, which lets a handler replace the frame as well
  // as write into it.
  uint32_t* target;
  bench_state() : a(FRAME), b(FRAME), spare(FRAME), out(FRAME), from(FRAME), table(384 * 256) {
    log_set_stderr(false);
    frame_width = W, frame_height = H;
    for (int r = 0; r < 128; r++)
      for (int v = 0; v < 256; v++) table[r * 256 + v] = uint8_t(v * r / 127);
    coltab = table.data();
    csrand(1);
    for (size_t i = 0; i < FRAME; i++) {
      a[i] = uint32_t(crand()) * 65599u;
      b[i] = uint32_t(crand()) * 40503u;
      from[i] = a[i] ^ b[i];
    }
    faders_init();
    // Replaces whatever maps faders_init set up with a single one of frame size, so the map modes
    // do not depend on map files.
    fader_maps_free();
    picture_alloc8(&fader_maps[0].map, W, H);
    for (int i = 0; i < W * H; i++) fader_maps[0].map.pixels[i] = uint8_t(i * 7);
    fader_map_count = 1;
    slot_spare_frame[0] = spare.data();
    mixer_state.fader_key_level = 32;
    input_event.x = W / 2, input_event.y = H / 2;
    a_ptr = a.data();
    // The hooks are only stored here. Calling one before the constructor returns would enter
    // state() again while its static object is still being initialised.
    mix_input_a = [] { return state().a_ptr; };
    mix_input_b = [] { return state().b.data(); };
    target = a.data();
    mix_target = &target;
    transition_grid_init();
  }
  static bench_state& state() {
    static bench_state s;
    return s;
  }
};

void run_mode(benchmark::State& st, int row, bool outline) {
  bench_state& s = bench_state::state();
  mixer_state.fader_opt[0].outline = outline;
  mix_ctx ctx{};
  mix_modes_table[row].handler(MIX_DEFAULT, &ctx);
  // Set after MIX_DEFAULT so that the handler's defaults cannot overwrite it.
  ctx.value = 128;
  for (auto _ : st) {
    s.target = s.a_ptr;
    mix_modes_table[row].handler(MIX_RENDER, &ctx);
    // A mode that exchanged its result keeps the frames' roles apart.
    s.a_ptr = s.target;
    benchmark::ClobberMemory();
  }
  // The option is global, so it is cleared for the runs that follow.
  mixer_state.fader_opt[0].outline = 0;
}

void same_bytes_memcpy(benchmark::State& st, double frames_touched) {
  static std::vector<uint8_t> from(size_t(W) * H * 8, 1), to(size_t(W) * H * 8);
  // A mode touching 3 frames gives 1920 * 1080 * 4 * 3 / 2 = 12,441,600 bytes. The buffers hold
  // two frames, so frames_touched may not exceed 4.
  const size_t n = size_t(frames_touched * W * H * 4 / 2);
  for (auto _ : st) {
    std::memcpy(to.data(), from.data(), n);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(n));
}

// Frames read plus written by a mode at 128 (the map plane a quarter frame).
double frames_touched(const char* name) {
  if (!strcmp(name, "strobo") || !strcmp(name, "flash")) return 2.0;  // one input, copied whole or kept
  if (!strcmp(name, "map") || !strcmp(name, "mapalfa") || !strcmp(name, "mapalfarot")) return 3.25;
  if (!strcmp(name, "colorkey")) return 3.0;
  return 3.0;
}

#ifdef VEXALINE_HAVE_PIXMAN
void run_pixman(benchmark::State& st, pixman_op_t op) {
  bench_state& s = bench_state::state();
  // The x8 format has no alpha, so the source counts as opaque whatever its top byte holds. The
  // images borrow the bench frames, and the stride is in bytes.
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, W, H, s.b.data(), W * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, s.a.data(), W * 4);
  // 0x8080 is 128 of 255 widened to 16 bits, the same level that run_mode uses.
  const pixman_color_t half = {0x8080, 0x8080, 0x8080, 0x8080};
  pixman_image_t* mask = pixman_image_create_solid_fill(&half);
  for (auto _ : st) {
    pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, 0, 0, W, H);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(mask);
  pixman_image_unref(src);
  pixman_image_unref(dst);
}
#endif

void run_transition(benchmark::State& st, int row) {
  bench_state& s = bench_state::state();
  const transition& t = transitions_table[row];
  // A prepare step that draws random numbers gets the same sequence in each run.
  csrand(1);
  if (t.prepare) t.prepare(s.from.data());
  const int32_t param = row == 4 ? 100 : 0;
  int32_t elapsed = 0;
  for (auto _ : st) {
    t.render(s.out.data(), s.from.data(), s.b.data(), elapsed, 1000, param);
    // 37 and 1000 share no factor, so the steps visit all 1,000 positions before repeating: 0, 37
    // and so on to 999, then 36.
    elapsed = (elapsed + 37) % 1000;
    benchmark::ClobberMemory();
  }
}

void run_overlay(benchmark::State& st, int row, const char* setup) {
  bench_state& s = bench_state::state();
  const overlay_fx& o = overlay_fx_table[row];
  const int32_t param = o.setup ? o.setup(setup) : 0;
  for (auto _ : st) {
    // The output frame is not cleared between passes, so an overlay draws over its own earlier
    // result.
    o.render(s.out.data(), nullptr, 1500, param);
    benchmark::ClobberMemory();
  }
}

int register_all() {
  for (int i = 0; i < MIX_MODE_COUNT; i++) {
    const char* name = mix_modes_table[i].name;
    benchmark::RegisterBenchmark(name, [i](benchmark::State& s) { run_mode(s, i, false); })
        ->Unit(benchmark::kMicrosecond);
    const double touched = frames_touched(name);
    benchmark::RegisterBenchmark((std::string(name) + "/memcpy").c_str(),
                                 [touched](benchmark::State& s) { same_bytes_memcpy(s, touched); })
        ->Unit(benchmark::kMicrosecond);
    // The prefix selects map, mapalfa and mapalfarot, the modes that frames_touched counts with a
    // map plane.
    if (!strncmp(name, "map", 3))
      benchmark::RegisterBenchmark((std::string(name) + "_outline").c_str(),
                                   [i](benchmark::State& s) { run_mode(s, i, true); })
          ->Unit(benchmark::kMicrosecond);
  }
#ifdef VEXALINE_HAVE_PIXMAN
  benchmark::RegisterBenchmark("cross/pixman_over", [](benchmark::State& s) { run_pixman(s, PIXMAN_OP_OVER); })
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("addsatur/pixman_add", [](benchmark::State& s) { run_pixman(s, PIXMAN_OP_ADD); })
      ->Unit(benchmark::kMicrosecond);
#endif
  for (int i = 0; i < TRANSITION_COUNT; i++)
    benchmark::RegisterBenchmark((std::string("transition/") + transitions_table[i].name).c_str(),
                                 [i](benchmark::State& s) { run_transition(s, i); })
        ->Unit(benchmark::kMillisecond);
  // Indexed by overlay row, so the order must follow overlay_fx_table. Static, because the lambdas
  // read it long after this function has returned.
  static const char* setups[OVERLAY_COUNT] = {"", "0", "960-540-line-circ", "10-10", "0", "", ""};
  for (int i = 0; i < OVERLAY_COUNT; i++)
    benchmark::RegisterBenchmark((std::string("overlay/") + overlay_fx_table[i].name).c_str(),
                                 [i](benchmark::State& s) { run_overlay(s, i, setups[i]); })
        ->Unit(benchmark::kMillisecond);
  return 0;
}

const int registered = register_all();

}  // namespace
