// The feedback-to-pixel-sort effects at 1920x1080, called through their
// applies with the settings named in each entry. Each run also times, in the
// same loop, a memcpy of the bytes the effect reads and writes ("x_memcpy")
// and the reference box blur (box_blur_pass3, n = 9: "x_box3"), so the
// ratios are read off the counters directly.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "control/combos.h"
#include "core/crand.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/source_host.h"
#include "draw/offset_warps.h"
#include "draw/triangles.h"
#include "faders/fader_maps.h"
#include "mixer/mixer_state.h"
#include "picture/colour_tables.h"
#include "picture/image_cache.h"
#include "picture/picture.h"
#include "posteffects/kernels/kernels.h"
#include "posteffects/pfx_effects.h"
#include "posteffects/posteffects.h"

namespace {

constexpr int W = 1920, H = 1080;
// The buffers hold one row more than the visible picture, 1920 x 1081 = 2,075,520 pixels. The byte
// counts in run use H alone, so the spare row is copied by reset but not counted in the ratios.
constexpr size_t FRAME = size_t(W) * (H + 1);

// Owns the memory that the program's globals (coltab, pfx_buffers, the spare frames) are pointed
// at. Those are raw pointers into the vectors, so the object must stay in place, and its vectors
// must not be resized, while effects run.
struct world_t {
  std::vector<uint32_t> noise, frame, spare, aux, copy_src, copy_dst;
  // Five of these become slot 0's hold, feedback, merge and two gapper frames. The sixth serves as
  // the offset table, which works because int32_t and a pixel are the same size.
  std::vector<std::vector<uint32_t>> buffers;
  std::vector<uint8_t> table;
  picture map{}, offset[2]{}, overlay32{};
  pfx_params rec{};
  uint32_t* frame_ptr = nullptr;
  world_t()
      : noise(FRAME), frame(FRAME), spare(FRAME), aux(FRAME), copy_src(FRAME * 4), copy_dst(FRAME * 4),
        buffers(6, std::vector<uint32_t>(FRAME)), table(384 * 256) {
    std::mt19937 gen(1);
    for (auto& p : noise) p = gen();
    frame_width = W, frame_height = H;
    log_set_stderr(false);
    coltab_default_rows(table.data());
    // Rows 256 to 383 are rows 127 to 0 in reverse: k = 0 copies row 127 to row 256, k = 127
    // copies row 0 to row 383. The default rows must therefore be filled in first.
    for (int k = 0; k < 128; k++) memcpy(&table[size_t(256 + k) * 256], &table[size_t(127 - k) * 256], 256);
    coltab = table.data();
    pfx_slot_buffers& b = pfx_buffers[0];
    b.hold_frame = buffers[0].data(), b.feedback_frame = buffers[1].data(), b.merge_frame = buffers[2].data();
    b.gapper_frames_pair[0] = buffers[3].data(), b.gapper_frames_pair[1] = buffers[4].data();
    b.offset_table = reinterpret_cast<int32_t*>(buffers[5].data());
    picture_alloc8(&map, W, H);
    // A diagonal ramp that wraps at 256: x = 200, y = 100 gives 300, stored as 44.
    for (int i = 0; i < W * H; i++) map.pixels[i] = uint8_t(i % W + i / W);
    fader_maps[0].map = map;
    fader_map_count = 1;
    // Picture 0 falls from 255 at the left edge to 0 at the right; picture 1 rises from 0 in the
    // top row to 255 in the bottom one. Dividing by W - 1 and H - 1 makes both ramps reach their
    // end values exactly.
    for (int k = 0; k < 2; k++) {
      picture_alloc8(&offset[k], W, H);
      for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) offset[k].pixels[size_t(y) * W + x] = uint8_t(k ? y * 255 / (H - 1) : 255 - x * 255 / (W - 1));
      pfx_offset_pictures[0][k] = offset[k];
    }
    pfx_offset_map_count = 1;
    picture_alloc32(&overlay32, 800, 600);
    for (int i = 0; i < 800 * 600; i++) reinterpret_cast<uint32_t*>(overlay32.pixels)[i] = gen();
    img_cache_add(&overlay32, "bench/overlay", "bench");
    // The index is read straight after the add, so that the last cache entry is the overlay.
    // Caching another picture in between would select the wrong one.
    picture_choice_list[0] = img_cache_count() - 1;
    picture_choice_count = 1;
    mixer_state.fader_map = 0;
    // With the fixed generator seed above, this gives every process the same noise and the same
    // starting random sequence, which keeps runs comparable.
    csrand(1);
  }
  // Applies receive the address of frame_ptr and can exchange buffers instead of copying pixels,
  // so the pointers are bound again before the noise is restored. The frames in pfx_buffers and
  // the settings in rec are not touched here: what an effect stored in its slot buffers carries
  // over to the next iteration.
  void reset() {
    slot_spare_frame[0] = spare.data();
    slot_spare_frame2[0] = aux.data();
    frame_ptr = frame.data();
    memcpy(frame.data(), noise.data(), FRAME * 4);
  }
  // Runs one apply on slot 0, the slot whose buffers the constructor filled in. The context is new
  // for each call but frame_ptr is not, so a second apply in the same iteration works on the frame
  // the first one left.
  void apply(void (*fn)(source_ctx*)) {
    source_ctx ctx{};
    ctx.slot = 0, ctx.slot_buffer = &rec, ctx.frame = &frame_ptr, ctx.plus_slot = -1;
    fn(&ctx);
  }
};

// Built at the first call, inside a running benchmark. Registration happens before main and does
// not call this, so merely listing the benchmarks allocates no frames.
world_t& world() {
  static world_t w;
  return w;
}

using clock_type = std::chrono::steady_clock;

double seconds_of(const std::function<void()>& f) {
  const auto t0 = clock_type::now();
  f();
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// Times the blur seven times and keeps the fastest, which drops runs disturbed by other work. The
// result is kept for the whole process, so all entries are divided by the same figure. The frame
// is restored outside the timed call.
double reference_seconds() {
  static const double ref = [] {
    world_t& w = world();
    double best = 1e9;
    for (int i = 0; i < 7; i++) {
      w.reset();
      best = std::min(best, seconds_of([&] { box_blur_pass3(&w.frame_ptr, 9, 0); }));
    }
    return best;
  }();
  return ref;
}

// One benchmark: set writes only the fields it names, over the defaults from pfx_reset, and
// applies run in the order listed.
struct entry {
  const char* name;
  double frames_touched;  // bytes read plus written, in frames of W x H x 4
  std::function<void(pfx_params&)> set;
  std::vector<void (*)(source_ctx*)> applies;
  bool every_frame_rebuild = false;  // OFFSET: a generator moves the level
};

void run(benchmark::State& state, const entry& e) {
  world_t& w = world();
  // The record is shared by all entries, so without this reset an entry would inherit the switches
  // and levels of the one before it.
  pfx_reset(&w.rec);
  e.set(w.rec);
  // Halved because a memcpy of n bytes reads n and writes n. An entry of 3 frames copies 3 x 1920
  // x 1080 x 4 / 2 = 12,441,600 bytes. The copy buffers hold four frames each, so frames_touched
  // must not exceed 8.
  const size_t bytes = size_t(e.frames_touched * W * H * 4 / 2);
  // Fetched before the loop because the first call resets the frame and runs the blur seven times,
  // which must not fall within the library's timing.
  const double ref = reference_seconds();
  double effect = 0, copy = 0;
  int32_t level = 100;
  for (auto _ : state) {
    state.PauseTiming();
    w.reset();
    e.set(w.rec);  // FADER SNAP clears its switch
    // Must follow e.set, which writes the level back to 100. The first iteration uses 101, the
    // next 100, and so on, so the level differs from the previous iteration each time and a result
    // kept for a steady level does not fit.
    if (e.every_frame_rebuild) w.rec.offset_level = level = level == 100 ? 101 : 100;
    state.ResumeTiming();
    // Timed by hand because the library's own time spans both the effect and the memcpy below;
    // only the counters separate them.
    effect += seconds_of([&] {
      for (auto fn : e.applies) w.apply(fn);
    });
    copy += seconds_of([&] { memcpy(w.copy_dst.data(), w.copy_src.data(), bytes); });
    benchmark::ClobberMemory();
  }
  // Both sums cover the same iterations, so the count cancels out. The blur figure is for a single
  // run and has to be multiplied by the iterations: 0.05 s over 10 iterations against a 0.002 s
  // blur gives 2.5. This sets the effect's mean against the blur's best run.
  state.counters["x_memcpy"] = effect / copy;
  state.counters["x_box3"] = effect / (ref * double(state.iterations()));
  state.counters["ms"] = effect * 1000 / double(state.iterations());
}

using P = pfx_params;
// Must stay above the registered constant: objects in one file are initialised in order, and
// register_all walks this table. The merge entries differ only in merge_fader, 0 to 9, so their
// times compare the fader modes on equal terms.
const entry kEntries[] = {
    {"feedback_cross", 3, [](P& r) { r.feedback = 1, r.feedback_level = 100; }, {pfx_feedback_out_apply}},
    {"feedback_in", 2, [](P& r) { r.feedback = 1; }, {pfx_feedback_in_apply}},
    {"merge_cross", 3, [](P& r) { r.merge = 1, r.merge_level = 100, r.merge_fader = 0; }, {pfx_merge_out_apply}},
    {"merge_lumakey", 3, [](P& r) { r.merge = 1, r.merge_level = 100, r.merge_fader = 1; }, {pfx_merge_out_apply}},
    {"merge_lumashade", 3, [](P& r) { r.merge = 1, r.merge_level = 100, r.merge_fader = 2; }, {pfx_merge_out_apply}},
    {"merge_colorize", 3, [](P& r) { r.merge = 1, r.merge_level = 100, r.merge_fader = 3; }, {pfx_merge_out_apply}},
    {"merge_add", 3, [](P& r) { r.merge = 1, r.merge_level = 100, r.merge_fader = 4; }, {pfx_merge_out_apply}},
    {"merge_addsatur", 3, [](P& r) { r.merge = 1, r.merge_level = 100, r.merge_fader = 5; }, {pfx_merge_out_apply}},
    {"merge_dif", 3, [](P& r) { r.merge = 1, r.merge_level = 100, r.merge_fader = 6; }, {pfx_merge_out_apply}},
    {"merge_offset", 3, [](P& r) { r.merge = 1, r.merge_level = 100, r.merge_fader = 7; }, {pfx_merge_out_apply}},
    {"merge_lumacut", 3, [](P& r) { r.merge = 1, r.merge_level = 100, r.merge_fader = 8; }, {pfx_merge_out_apply}},
    {"merge_lumacutinv", 3, [](P& r) { r.merge = 1, r.merge_level = 100, r.merge_fader = 9; }, {pfx_merge_out_apply}},
    {"merge_swap", 0.01, [](P& r) { r.merge_swap = 1; }, {pfx_merge_swap_apply}},
    {"gapper_xfd", 3, [](P& r) { r.gapper = 1, r.gapper_xfd = 1, r.gapper_frames = r.gapper_frames_next = 8; },
     {pfx_gapper_apply}},
    {"fader_snap", 1.25, [](P& r) { r.fader_snap = 1; }, {pfx_fader_snap_apply}},
    {"levels", 2, [](P& r) { r.red_level = 100, r.green_level = 200; }, {pfx_levels_apply}},
    {"gamma", 2, [](P& r) { r.gamma = 1, r.gamma_level = 200; }, {pfx_gamma_apply}},
    {"saturation", 2, [](P& r) { r.saturation = 1, r.saturation_level = 100; }, {pfx_saturation_apply}},
    {"hue", 2, [](P& r) { r.hue = 1, r.hue_level = 200; }, {pfx_hue_apply}},
    {"histo_dist", 2, [](P& r) { r.histodistort = 1, r.histodistort_level = 200; }, {pfx_histo_dist_apply}},
    {"rgb_split", 2, [](P& r) { r.rgb_split = 1, r.rgb_split_level = 100, r.rgb_split_rx = 10, r.rgb_split_by = 5; },
     {pfx_rgb_split_apply}},
    {"copper_left_right_shade", 2,
     [](P& r) { r.copper = 1, r.copper_level = 200, r.copper_type = 5, r.copper_shade = 1; }, {pfx_copper_apply}},
    {"crt_v1", 2, [](P& r) { r.crt = 1, r.crt_type = 0; }, {pfx_crt_apply}},
    {"crt_v2", 2, [](P& r) { r.crt = 1, r.crt_type = 1; }, {pfx_crt_apply}},
    {"crt_v3", 2, [](P& r) { r.crt = 1, r.crt_type = 2; }, {pfx_crt_apply}},
    {"grad_map_cross", 3.25, [](P& r) { r.grad_map = 1, r.grad_map_level = 200, r.grad_map_fader = 0; },
     {pfx_grad_map_apply}},
    {"overlay_cross", 3, [](P& r) { r.overlay = 1, r.overlay_level = 200, r.overlay_fader = 0; }, {pfx_overlay_apply}},
    {"median", 2, [](P& r) { r.median = 1, r.median_level = 60; }, {pfx_median_apply}},
    {"sharpen", 2, [](P& r) { r.sharpen = 1; }, {pfx_sharpen_apply}},
    {"block_swap", 2, [](P& r) { r.block_swap = 1, r.block_swap_size = 32, r.block_swap_rand = 256; },
     {pfx_block_swap_apply}},
    {"offset_steady", 3, [](P& r) { r.offset = 1, r.offset_level = 100; }, {pfx_offset_apply}},
    {"offset_rebuilt", 3, [](P& r) { r.offset = 1, r.offset_level = 100, r.offset_antialias = 1; },
     {pfx_offset_apply}, true},
    {"rotate_90", 2, [](P& r) { r.rotate_90 = 1; }, {pfx_rotate_90_apply}},
    {"hologram", 2, [](P& r) { r.hologram = 1; }, {pfx_hologram_apply}},
    {"pixel_sort_rgb", 2, [](P& r) { r.pixel_sort = 1, r.pixel_sort_type = 0; }, {pfx_pixel_sort_apply}},
    {"pixel_sort_grey", 2, [](P& r) { r.pixel_sort = 1, r.pixel_sort_type = 2; }, {pfx_pixel_sort_apply}},
    {"stretch_hor", 1, [](P& r) { r.stretch = 1, r.stretch_level = 200, r.stretch_type = 0; }, {pfx_stretch_apply}},
    {"shift", 2, [](P& r) { r.pos_x = 300, r.pos_y = 200; }, {pfx_shift_apply}},
};

void BM_effect(benchmark::State& state, const entry* e) { run(state, *e); }

int register_all() {
  // Each benchmark keeps the address of its entry, which is valid because the table lives as long
  // as the program; a loop over copies would leave dangling pointers.
  for (const auto& e : kEntries) benchmark::RegisterBenchmark(e.name, BM_effect, &e)->Unit(benchmark::kMillisecond);
  return 0;
}

// Initialising this constant is what runs the registration, before main starts the benchmarks.
const int registered = register_all();

}  // namespace
