// The post-effect kernels at 1920x1080 with the arguments their effects
// pass. Each run also times, in the same loop, a memcpy of the bytes the
// kernel reads and writes ("x_memcpy" = kernel time / memcpy time) and the
// reference box blur (box_blur_pass3, n = 9: "x_box3" = kernel time /
// reference time), so the ratios are read off the counters directly.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "core/crand.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/memory.h"
#include "draw/triangles.h"
#include "picture/colour_tables.h"
#include "picture/picture.h"
#include "posteffects/kernels/kernels.h"
#include "control/combos.h"
#include "core/source_host.h"
#include "draw/offset_warps.h"
#include "faders/fader_maps.h"
#include "core/mixer_state.h"
#include "picture/image_cache.h"
#include "posteffects/pfx_effects.h"
#include "posteffects/pfx_resources.h"
#include "posteffects/posteffects.h"

namespace {

// Times the operations listed in three tables. run() refills the slot's frame, times the
// operation, times a memcpy sized to it and turns the sums into counters. Entries of kEntries call
// kernels directly, those of kEffectEntries call the effects' apply functions with buffers from
// effect_world, and BM_effect wraps each kEffects item into an entry for the same run(). All of
// them work on slot 0 and its global pointers, so state that an operation exchanges has to be put
// back before the next. Two further benchmarks time start-up work alone.
constexpr int W = 1920, H = 1080;
constexpr size_t FRAME = size_t(W) * (H + 1);

// Owns the memory behind coltab and slot 0's spare frames, so it has to live as long as the
// kernels are called. The copy buffers hold four frames each, more than run() copies for the
// largest entry.
struct bench_world {
  std::vector<uint32_t> noise, white, black, frame, spare, spare2, history, aux, copy_src, copy_dst;
  std::vector<uint8_t> table, map, glyphs8, glyphs16, glyphs8x16, glyph_table;
  uint32_t* frame_ptr = nullptr;
  // Sets the frame size and tables before the kernel buffers and the vectorize storage are made.
  bench_world()
      : noise(FRAME), white(FRAME, 0xFFFFFFFFu), black(FRAME, 0xFF000000u), frame(FRAME), spare(FRAME), spare2(FRAME),
        history(FRAME), aux(FRAME), copy_src(FRAME * 4), copy_dst(FRAME * 4), table(384 * 256), map(512 * 512),
        glyphs8(256 * 8), glyphs16(256 * 32), glyphs8x16(256 * 16), glyph_table(256) {
    // The fixed seed gives the same noise and glyph bits in each program run, so that timings can
    // be compared between runs.
    std::mt19937 gen(1);
    for (auto& p : noise) p = gen();
    for (auto* g : {&glyphs8, &glyphs16, &glyphs8x16})
      for (auto& b : *g) b = uint8_t(gen());
    // An identity table: each index selects the glyph of the same number.
    for (int i = 0; i < 256; i++) glyph_table[size_t(i)] = uint8_t(i);
    frame_width = W, frame_height = H;
    log_set_stderr(false);
    coltab_default_rows(table.data());
    // Rows 256 to 383 mirror rows 127 down to 0: k = 0 copies row 127 to row 256, and k = 127
    // copies row 0 to row 383.
    for (int k = 0; k < 128; k++) memcpy(&table[size_t(256 + k) * 256], &table[size_t(127 - k) * 256], 256);
    coltab = table.data();
    slot_spare_frame[0] = spare.data();
    slot_spare_frame2[0] = spare2.data();
    picture light = {};
    picture_alloc8(&light, 256, 256);
    // The cast keeps the low 8 bits, so the light picture is a repeating ramp: i = 37 gives 259,
    // stored as 3.
    for (int i = 0; i < 256 * 256; i++) light.pixels[i] = uint8_t(i * 7);
    emboss_light_adopt(&light);
    emboss_light_table(map.data(), 0, 0, 127);
    difference_table_init();
    pfx_kernel_buffers_init();
    csrand(1);
    vectorize_alloc(1000, 0, 0, W - 1, H - 1);
    frame_ptr = frame.data();
  }
  // The slot's frame pointer back on the bench frame, filled from src.
  void reset(const std::vector<uint32_t>& src) {
    // A kernel given &frame_ptr may swap it with the spare. Both pointers go back, since resetting
    // frame_ptr alone after a swap would leave the frame and the spare on the same memory. The
    // spare keeps its old contents.
    slot_spare_frame[0] = spare.data();
    frame_ptr = frame.data();
    memcpy(frame.data(), src.data(), FRAME * 4);
  }
};

bench_world& world() {
  static bench_world w;
  return w;
}

using clock_type = std::chrono::steady_clock;

// Uses the steady clock, which isn't moved by changes to the system time.
double seconds_of(const std::function<void()>& f) {
  const auto t0 = clock_type::now();
  f();
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// Keeps the fastest of seven blurs, the one least disturbed by other work on the machine. The
// refill before each blur is outside the timed call, and the static makes the measurement happen
// once, so the ratios in a program run share one reference.
double reference_seconds() {
  static const double ref = [] {
    bench_world& w = world();
    double best = 1e9;
    for (int i = 0; i < 7; i++) {
      w.reset(w.noise);
      best = std::min(best, seconds_of([&] { box_blur_pass3(&w.frame_ptr, 9, 0); }));
    }
    return best;
  }();
  return ref;
}

enum class input { noise, white, black };

// One operation to time. op is called with the frame already filled from the input named by in,
// and may leave the frame and spare pointers swapped, because reset() runs before the next call.
struct entry {
  const char* name;
  double frames_touched;  // bytes read plus written, in frames of W x H x 4
  input in;
  std::function<void(bench_world&)> op;
};

// Adds up kernel and copy time separately over the same iterations. The library's own time for the
// benchmark covers both the operation and the memcpy, so the "ms" counter is the one to read for
// the operation alone.
void run(benchmark::State& state, const entry& e) {
  bench_world& w = world();
  const std::vector<uint32_t>& src = e.in == input::noise ? w.noise : e.in == input::white ? w.white : w.black;
  // An entry of 3 frames gives 3 * 1920 * 1080 * 4 / 2 = 12441600 bytes, which the memcpy reads
  // once and writes once. The count is a double so that parts of a frame, such as 1.25, can be
  // given.
  const size_t bytes = size_t(e.frames_touched * W * H * 4 / 2);  // a copy of n reads n and writes n
  // Taken before the loop, so that on first use its seven blurs don't fall into the timed
  // iterations.
  const double ref = reference_seconds();
  double kernel = 0, copy = 0;
  for (auto _ : state) {
    // Refilling the frame costs a memcpy of its own and is kept out of the library's timing.
    state.PauseTiming();
    w.reset(src);
    state.ResumeTiming();
    kernel += seconds_of([&] { e.op(w); });
    copy += seconds_of([&] { memcpy(w.copy_dst.data(), w.copy_src.data(), bytes); });
    benchmark::ClobberMemory();
  }
  // Both sums cover the same number of iterations, so it cancels out here. The reference is the
  // time of a single blur and has to be multiplied by the iterations: a kernel sum of 0.05 s over
  // 10 iterations against 0.002 s gives an x_box3 of 2.5.
  state.counters["x_memcpy"] = kernel / copy;
  state.counters["x_box3"] = kernel / (ref * double(state.iterations()));
  state.counters["ms"] = kernel * 1000 / double(state.iterations());
}

// A view of the spare frame, not a copy: it owns no pixels and is valid only while the frame is.
// It takes the pointer at the time of the call, so an entry that swaps the frames must do so
// first.
picture spare_picture(bench_world& w) {
  picture p = {};
  p.type = 2, p.width = W, p.height = H, p.pixels = reinterpret_cast<uint8_t*>(slot_spare_frame[0]);
  (void)w;
  return p;
}

// Carries the triangle count from the vectorize entry to BM_kernel, which reports it as a counter;
// op has no return value to do this with.
int vectorize_triangles = 0;

// The number after each name is frames_touched and sets only the size of the memcpy, so an entry
// whose operation changes needs its number checked too. The entries are registered by address, so
// the table must keep static storage.
const entry kEntries[] = {
    {"box_blur_pass3_n9_reference", 4, input::noise, [](bench_world& w) { box_blur_pass3(&w.frame_ptr, 9, 0); }},
    {"box_blur_pass1_n9", 2, input::noise, [](bench_world& w) { box_blur_pass1(&w.frame_ptr, 9, 0); }},
    {"box_blur_pass2_n9", 2, input::noise, [](bench_world& w) { box_blur_pass2(&w.frame_ptr, 9, 0); }},
    {"difference_kernel", 4, input::noise, [](bench_world& w) { difference_kernel(w.history.data(), 1, w.frame_ptr); }},
    {"difference_kernel_b", 4, input::noise, [](bench_world& w) { difference_kernel_b(w.history.data(), 1, w.frame_ptr); }},
    {"modulo_kernel", 2, input::noise, [](bench_world& w) { modulo_kernel(w.frame_ptr, 0); }},
    {"hue_rotate", 2, input::noise, [](bench_world& w) { hue_rotate(w.frame_ptr, 200, -1); }},
    {"tile_kernel_255", 2, input::noise, [](bench_world& w) { tile_kernel(w.frame_ptr, 255); }},
    {"font_mosaic8", 2, input::noise, [](bench_world& w) { font_mosaic8(w.frame_ptr, w.glyphs8.data(), w.glyph_table.data()); }},
    {"font_mosaic8_rgb", 2, input::noise, [](bench_world& w) { font_mosaic8_rgb(w.frame_ptr, w.glyphs8.data(), w.glyph_table.data()); }},
    {"font_mosaic16", 2, input::noise, [](bench_world& w) { font_mosaic16(w.frame_ptr, w.glyphs16.data(), w.glyph_table.data()); }},
    {"font_mosaic16_rgb", 2, input::noise, [](bench_world& w) { font_mosaic16_rgb(w.frame_ptr, w.glyphs16.data(), w.glyph_table.data()); }},
    {"font_mosaic8x16", 2, input::noise, [](bench_world& w) { font_mosaic8x16(w.frame_ptr, w.glyphs8x16.data(), w.glyph_table.data()); }},
    {"font_mosaic8x16_rgb", 2, input::noise, [](bench_world& w) { font_mosaic8x16_rgb(w.frame_ptr, w.glyphs8x16.data(), w.glyph_table.data()); }},
    {"frame_copy_shifted", 2, input::noise, [](bench_world& w) { frame_copy_shifted(slot_spare_frame[0], w.frame_ptr, 300, 200); }},
    {"row_rotate_copy_frame", 2, input::noise, [](bench_world& w) {
       // Each of the 1080 rows is handled three times, starting at byte 0, 1 and 2 of its first
       // pixel, which makes 3240 calls a frame. The fourth byte isn't given a pass.
       for (int y = 0; y < H; y++)
         for (int c = 0; c < 3; c++)
           row_rotate_copy(reinterpret_cast<uint8_t*>(w.frame_ptr + size_t(y) * W) + c,
                           reinterpret_cast<uint8_t*>(slot_spare_frame[0] + size_t(y) * W) + c, 37);
     }},
    {"row_channel_shift_frame", 2, input::noise, [](bench_world& w) {
       // Walks rows and channels as the entry above does, from the frame into the spare.
       for (int y = 0; y < H; y++)
         for (int c = 0; c < 3; c++)
           row_channel_shift(reinterpret_cast<uint8_t*>(w.frame_ptr + size_t(y) * W) + c,
                             reinterpret_cast<uint8_t*>(slot_spare_frame[0] + size_t(y) * W) + c, 5);
     }},
    {"block_shuffle_kernel", 2, input::noise, [](bench_world& w) { block_shuffle_kernel(w.aux.data(), w.frame_ptr); }},
    {"blur3x3_a", 2, input::noise, [](bench_world& w) { blur3x3_a(&w.frame_ptr, 0); }},
    {"blur3x3_b", 2, input::noise, [](bench_world& w) { blur3x3_b(&w.frame_ptr, 0); }},
    {"blur5x5_b", 2, input::noise, [](bench_world& w) { blur5x5_b(&w.frame_ptr, 0); }},
    {"blur5x5_a", 2, input::noise, [](bench_world& w) { blur5x5_a(&w.frame_ptr, 0); }},
    {"blur7x7", 2, input::noise, [](bench_world& w) { blur7x7(&w.frame_ptr, 0); }},
    {"blur9x9", 2, input::noise, [](bench_world& w) { blur9x9(&w.frame_ptr, 0); }},
    {"emboss_kernel", 3, input::noise, [](bench_world& w) { emboss_kernel(&w.frame_ptr, 0, w.map.data(), 0, 127); }},
    {"luma_pixel_kernel", 2, input::noise, [](bench_world& w) { luma_pixel_kernel(&w.frame_ptr, 0, 0, 128); }},
    {"luma_pixel_kernel_b", 2, input::noise, [](bench_world& w) { luma_pixel_kernel_b(&w.frame_ptr, 0, 0, 128); }},
    {"luma_blur_pass", 2, input::noise, [](bench_world& w) { luma_blur_pass(&w.frame_ptr, 0, 0, 128); }},
    {"luma_blur_pass_b", 2, input::noise, [](bench_world& w) { luma_blur_pass_b(&w.frame_ptr, 0, 0, 128); }},
    {"emboss_blur_kernel", 2, input::noise, [](bench_world& w) { emboss_blur_kernel(&w.frame_ptr, 0, 128); }},
    {"vertical3d_mode0", 2, input::noise, [](bench_world& w) { vertical3d_mode0(&w.frame_ptr, 0, 128); }},
    {"vertical3d_mode1", 2, input::noise, [](bench_world& w) { vertical3d_mode1(&w.frame_ptr, 0, 128); }},
    {"vertical3d_mode2", 2, input::noise, [](bench_world& w) { vertical3d_mode2(&w.frame_ptr, 0, 128); }},
    {"vertical3d_mode3", 2, input::noise, [](bench_world& w) { vertical3d_mode3(&w.frame_ptr, 0, 128); }},
    {"vertical3d_mode4", 2, input::noise, [](bench_world& w) { vertical3d_mode4(&w.frame_ptr, 0, 128); }},
    {"anaglyph_320_white", 2, input::white, [](bench_world& w) { anaglyph_kernel(&w.frame_ptr, 0, 320); }},
    {"pixelate_interpol_0_noise", 2, input::noise, [](bench_world& w) { pixelate_interpol(w.frame_ptr, 0); }},
    {"sphere3d_s1", 2, input::noise, [](bench_world& w) { sphere3d_kernel(&w.frame_ptr, 0, 1, 0); }},
    {"sphere3d_s255_dark_black", 2, input::black, [](bench_world& w) { sphere3d_kernel(&w.frame_ptr, 0, 255, 1); }},
    {"contour_edges_step16_15_passes", 2, input::noise, [](bench_world& w) { contour_edges(&w.frame_ptr, 0, 16, 1); }},
    {"contour_levels_step16_45_passes", 2, input::noise, [](bench_world& w) { contour_levels(&w.frame_ptr, 0, 16, 1); }},
    {"contour_edges_step16_mode2", 2, input::noise, [](bench_world& w) { contour_edges(&w.frame_ptr, 0, 16, 2); }},
    {"contour_levels_step16_mode2", 2, input::noise, [](bench_world& w) { contour_levels(&w.frame_ptr, 0, 16, 2); }},
    {"contour_edges_step16_mode0", 2, input::noise, [](bench_world& w) { contour_edges(&w.frame_ptr, 0, 16, 0); }},
    {"contour_levels_step16_mode0", 2, input::noise, [](bench_world& w) { contour_levels(&w.frame_ptr, 0, 16, 0); }},
    {"plane3d_unturned", 1, input::noise, [](bench_world& w) {
       // reset() has put the noise into the frame. The swap turns that frame into the spare, where
       // spare_picture() finds it as the texture, and leaves the other buffer to be drawn on.
       // Building the texture before the swap would pick the wrong buffer.
       swap_buffer_ptrs(&w.frame_ptr, &slot_spare_frame[0]);
       picture tex = spare_picture(w);
       plane3d_kernel(w.frame_ptr, 0, &tex, 0.3f, 0.2f, 0.1f, 1.0f, 0, 0);
     }},
    {"poly_fill_textured_full_frame", 1, input::noise, [](bench_world& w) {
       // No swap here: the texture is the spare frame as earlier operations left it, drawn over
       // the noise.
       picture tex = spare_picture(w);
       vertex3d v[4] = {};
       const int xs[4] = {0, W, 0, W}, ys[4] = {0, 0, H, H};
       // Bit 0 of i picks left or right and bit 1 picks top or bottom, for the texture coordinates
       // as for the positions: i = 2 is the corner (0, H) with u = 0, v = 1.
       for (int i = 0; i < 4; i++) v[i].sx = xs[i], v[i].sy = ys[i], v[i].tz = 1.0f, v[i].u = float(i & 1), v[i].v = float(i >> 1);
       face3d a{}, b{};
       // The two triangles share the edge from the top right to the bottom left corner, and
       // together cover the whole frame.
       a.a = &v[0], a.b = &v[1], a.c = &v[2], a.texture = &tex;
       b.a = &v[1], b.b = &v[3], b.c = &v[2], b.texture = &tex;
       poly_fill_textured(w.frame_ptr, 0, &a, 0);
       poly_fill_textured(w.frame_ptr, 0, &b, 0);
     }},
    {"kaleido_size256", 1, input::noise, [](bench_world& w) {
       // Swaps first, as for plane3d, so that the noise is the texture and the kernel draws into
       // the other buffer.
       swap_buffer_ptrs(&w.frame_ptr, &slot_spare_frame[0]);
       picture tex = spare_picture(w);
       kaleido_kernel(w.frame_ptr, 0, &tex, 256, 0, 0, 5);
     }},
    {"kaleido_size32", 1, input::noise, [](bench_world& w) {
       swap_buffer_ptrs(&w.frame_ptr, &slot_spare_frame[0]);
       picture tex = spare_picture(w);
       kaleido_kernel(w.frame_ptr, 0, &tex, 32, 0, 0, 5);
     }},
    {"kaleido_b_size32", 1, input::noise, [](bench_world& w) {
       swap_buffer_ptrs(&w.frame_ptr, &slot_spare_frame[0]);
       picture tex = spare_picture(w);
       kaleido_kernel_b(w.frame_ptr, 0, &tex, 32, 0, 0, 5);
     }},
    {"vectorize_1000_noise", 1, input::noise, [](bench_world& w) {
       vectorize_triangle* t;
       vectorize_vertex* v;
       int32_t tc = 0, vc = 0;
       // The last argument is the 1000 that the constructor gave vectorize_alloc. Of the results
       // only the triangle count is kept.
       vectorize_triangulate(0, w.frame_ptr, W, &t, &tc, &v, &vc, 1000);
       vectorize_triangles = tc;
     }},
};


// ---- Effects through their applies -------------------------------------------
// The feedback-to-pixel-sort effects called as the chain calls them, with
// the per-slot buffers, a fader map, an offset map and an overlay picture of
// their own; the record is set by each entry before every run.

struct effect_world {
  // Six frame-size buffers: 0 for hold, 1 for feedback, 2 for merge, 3 and 4 for the gapper pair,
  // and 5 read as the signed offset table, whose entries are as wide as a pixel.
  std::vector<std::vector<uint32_t>> buffers;
  picture map{}, offset[2]{}, overlay{};
  std::vector<int32_t> full;
  pfx_params rec{};
  effect_world() : buffers(6, std::vector<uint32_t>(FRAME)), full(size_t(W) * H) {
    // Called for its effect: frame size, colour table and kernel buffers must be there before the
    // maps and pictures below are made.
    world();
    pfx_slot_buffers& b = pfx_buffers[0];
    b.hold_frame = buffers[0].data(), b.feedback_frame = buffers[1].data(), b.merge_frame = buffers[2].data();
    b.gapper_frames_pair[0] = buffers[3].data(), b.gapper_frames_pair[1] = buffers[4].data();
    b.offset_table = reinterpret_cast<int32_t*>(buffers[5].data());
    picture_alloc8(&map, W, H);
    // A diagonal ramp that wraps at 256: x = 200, y = 100 gives 300, stored as 44.
    for (int i = 0; i < W * H; i++) map.pixels[i] = uint8_t(i % W + i / W);
    fader_maps[0].map = map;
    fader_map_count = 1;
    mixer_state.fader_map = 0;
    for (int k = 0; k < 2; k++) {
      picture_alloc8(&offset[k], W, H);
      for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
          offset[k].pixels[size_t(y) * W + x] = uint8_t(k ? y * 255 / (H - 1) : 255 - x * 255 / (W - 1));
      pfx_offset_pictures[0][k] = offset[k];
    }
    pfx_offset_map_count = 1;
    // Follows the loop that registers the two offset pictures and the count, and fills the full
    // table before its pointer is published for slot 0.
    offset_map_build(0, full.data(), 255, 1);
    pfx_offset_full_tables[0] = full.data();
    picture_alloc32(&overlay, 800, 600);
    std::mt19937 gen(2);
    for (int i = 0; i < 800 * 600; i++) reinterpret_cast<uint32_t*>(overlay.pixels)[i] = gen();
    img_cache_add(&overlay, "bench/overlay", "bench");
    // Takes the last cache entry for the overlay just added, so nothing else may be added to the
    // cache between these two lines.
    picture_choice_list[0] = img_cache_count() - 1;
    picture_choice_count = 1;
  }
};

effect_world& effects() {
  static effect_world e;
  return e;
}

using setting = void (*)(pfx_params&);

// One call of the applies on slot 0 with a record set by set; the scratch
// frames the applies exchanged go back to their places afterwards.
void run_applies(bench_world& w, setting set, std::initializer_list<void (*)(source_ctx*)> applies) {
  effect_world& e = effects();
  // The reset, the setting and the pointer bookkeeping run inside the timed call; they are small
  // beside work on a whole frame. Starting from a reset record keeps one entry's fields out of the
  // next.
  pfx_reset(&e.rec);
  set(e.rec);
  // A copy of slot 0's buffer pointers, not of the pixels: the contents of the held frames carry
  // over from run to run. The slot's first spare frame isn't saved here because reset() puts it
  // back.
  const pfx_slot_buffers kept = pfx_buffers[0];
  uint32_t* aux = slot_spare_frame2[0];
  source_ctx ctx{};
  ctx.slot = 0, ctx.slot_buffer = &e.rec, ctx.frame = &w.frame_ptr, ctx.plus_slot = -1;
  // The applies run in the order listed, on one context, so each of them sees the frame pointer
  // the previous one left.
  for (auto fn : applies) fn(&ctx);
  pfx_buffers[0] = kept;
  slot_spare_frame2[0] = aux;
}

// A global because a setting is a plain function pointer, which a lambda with captures can't
// convert to.
int32_t offset_level_flip = 100;

// Variants of an effect differ only in the record: the ten merge entries set merge_fader from 0 to
// 9 and are otherwise alike. The setting lambdas must stay free of captures.
const entry kEffectEntries[] = {
    {"fx_feedback_cross", 3, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.feedback = 1, r.feedback_level = 100; }, {pfx_feedback_out_apply}); }},
    {"fx_merge_cross", 3, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.merge = 1, r.merge_level = 100, r.merge_fader = 0; }, {pfx_merge_out_apply}); }},
    {"fx_merge_lumakey", 3, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.merge = 1, r.merge_level = 100, r.merge_fader = 1; }, {pfx_merge_out_apply}); }},
    {"fx_merge_lumashade", 3, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.merge = 1, r.merge_level = 100, r.merge_fader = 2; }, {pfx_merge_out_apply}); }},
    {"fx_merge_colorize", 3, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.merge = 1, r.merge_level = 100, r.merge_fader = 3; }, {pfx_merge_out_apply}); }},
    {"fx_merge_add", 3, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.merge = 1, r.merge_level = 100, r.merge_fader = 4; }, {pfx_merge_out_apply}); }},
    {"fx_merge_addsatur", 3, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.merge = 1, r.merge_level = 100, r.merge_fader = 5; }, {pfx_merge_out_apply}); }},
    {"fx_merge_dif", 3, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.merge = 1, r.merge_level = 100, r.merge_fader = 6; }, {pfx_merge_out_apply}); }},
    {"fx_merge_offset", 3, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.merge = 1, r.merge_level = 100, r.merge_fader = 7; }, {pfx_merge_out_apply}); }},
    {"fx_merge_lumacut", 3, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.merge = 1, r.merge_level = 100, r.merge_fader = 8; }, {pfx_merge_out_apply}); }},
    {"fx_merge_lumacutinv", 3, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.merge = 1, r.merge_level = 100, r.merge_fader = 9; }, {pfx_merge_out_apply}); }},
    {"fx_gapper_xfd", 3, input::noise, [](bench_world& w) {
       // The chained assignment gives gapper_frames and gapper_frames_next the same value, 8.
       run_applies(w, [](pfx_params& r) { r.gapper = 1, r.gapper_xfd = 1, r.gapper_frames = r.gapper_frames_next = 8; },
                   {pfx_gapper_apply});
     }},
    {"fx_fader_snap", 1.25, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.fader_snap = 1; }, {pfx_fader_snap_apply}); }},
    {"fx_levels", 2, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.red_level = 100, r.green_level = 200; }, {pfx_levels_apply}); }},
    {"fx_gamma", 2, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.gamma = 1, r.gamma_level = 200; }, {pfx_gamma_apply}); }},
    {"fx_saturation", 2, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.saturation = 1, r.saturation_level = 100; }, {pfx_saturation_apply}); }},
    {"fx_histo_dist", 2, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.histodistort = 1, r.histodistort_level = 200; }, {pfx_histo_dist_apply}); }},
    {"fx_rgb_split", 2, input::noise, [](bench_world& w) {
       run_applies(w, [](pfx_params& r) { r.rgb_split = 1, r.rgb_split_level = 100, r.rgb_split_rx = 10, r.rgb_split_by = 5; },
                   {pfx_rgb_split_apply});
     }},
    {"fx_copper_left_right_shade", 2, input::noise, [](bench_world& w) {
       run_applies(w, [](pfx_params& r) { r.copper = 1, r.copper_level = 200, r.copper_type = 5, r.copper_shade = 1; },
                   {pfx_copper_apply});
     }},
    {"fx_crt_v1", 2, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.crt = 1, r.crt_type = 0; }, {pfx_crt_apply}); }},
    {"fx_crt_v2", 2, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.crt = 1, r.crt_type = 1; }, {pfx_crt_apply}); }},
    {"fx_crt_v3", 2, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.crt = 1, r.crt_type = 2; }, {pfx_crt_apply}); }},
    {"fx_grad_map_cross", 3.25, input::noise, [](bench_world& w) {
       run_applies(w, [](pfx_params& r) { r.grad_map = 1, r.grad_map_level = 200, r.grad_map_fader = 0; }, {pfx_grad_map_apply});
     }},
    {"fx_overlay_cross", 3, input::noise, [](bench_world& w) {
       run_applies(w, [](pfx_params& r) { r.overlay = 1, r.overlay_level = 200, r.overlay_fader = 0; }, {pfx_overlay_apply});
     }},
    {"fx_median", 2, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.median = 1, r.median_level = 60; }, {pfx_median_apply}); }},
    {"fx_sharpen", 2, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.sharpen = 1; }, {pfx_sharpen_apply}); }},
    {"fx_block_swap", 2, input::noise, [](bench_world& w) {
       run_applies(w, [](pfx_params& r) { r.block_swap = 1, r.block_swap_size = 32, r.block_swap_rand = 256; },
                   {pfx_block_swap_apply});
     }},
    {"fx_offset_steady", 3, input::noise, [](bench_world& w) {
       // Goes round run_applies() on purpose of its set-up: the record is made once and then left
       // alone, so each call presents the same offset settings and keeps whatever the apply has
       // written into the record.
       static pfx_params steady = [] {
         pfx_params r;
         pfx_reset(&r);
         r.offset = 1, r.offset_level = 100;
         return r;
       }();
       effects();
       source_ctx ctx{};
       ctx.slot = 0, ctx.slot_buffer = &steady, ctx.frame = &w.frame_ptr, ctx.plus_slot = -1;
       pfx_offset_apply(&ctx);
     }},
    {"fx_offset_rebuilt", 3, input::noise, [](bench_world& w) {
       // The level alternates, 101 on the first call, then 100, then 101, so no call finds the
       // level of the one before. This is the counterpart of the steady entry.
       offset_level_flip = offset_level_flip == 100 ? 101 : 100;  // as a generator on the level does
       run_applies(w, [](pfx_params& r) { r.offset = 1, r.offset_level = offset_level_flip, r.offset_antialias = 1; },
                   {pfx_offset_apply});
     }},
    {"fx_rotate_90", 2, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.rotate_90 = 1; }, {pfx_rotate_90_apply}); }},
    {"fx_hologram", 2, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.hologram = 1; }, {pfx_hologram_apply}); }},
    {"fx_pixel_sort_rgb", 2, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.pixel_sort = 1, r.pixel_sort_type = 0; }, {pfx_pixel_sort_apply}); }},
    {"fx_pixel_sort_grey", 2, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.pixel_sort = 1, r.pixel_sort_type = 2; }, {pfx_pixel_sort_apply}); }},
    {"fx_stretch_hor", 1, input::noise, [](bench_world& w) {
       run_applies(w, [](pfx_params& r) { r.stretch = 1, r.stretch_level = 200, r.stretch_type = 0; }, {pfx_stretch_apply});
     }},
    {"fx_shift", 2, input::noise,
     [](bench_world& w) { run_applies(w, [](pfx_params& r) { r.pos_x = 300, r.pos_y = 200; }, {pfx_shift_apply}); }},
};

// The effects' buffers and pictures are made before the first timed run.
void BM_group_effect(benchmark::State& state, const entry* e) {
  effects();
  run(state, *e);
}

void BM_kernel(benchmark::State& state, const entry* e) {
  run(state, *e);
  // Compares the first nine characters, so another entry whose name starts with "vectorize" would
  // get the counter as well. The value is the count from the last iteration.
  if (std::strncmp(e->name, "vectorize", 9) == 0) state.counters["triangles"] = vectorize_triangles;
}

// pfx_kernel_buffers_init and vectorize_alloc at 1920x1080, the start-up cost.
void BM_startup_tables(benchmark::State& state) {
  // Makes the buffers once before the loop, so that the first free has something to release.
  world();
  for (auto _ : state) {
    // Each iteration frees the kernel buffers before making them again, so the measured time is
    // that of the release and the rebuild together.
    pfx_kernel_buffers_free();
    pfx_kernel_buffers_init();
    vectorize_alloc(1000, 0, 0, W - 1, H - 1);
  }
}

// Hands the library pointers to the table elements, which are read when the benchmarks run, long
// after this function has returned. The start-up benchmark is held to 3 iterations.
int register_all() {
  for (const auto& e : kEntries) benchmark::RegisterBenchmark(e.name, BM_kernel, &e)->Unit(benchmark::kMillisecond);
  for (const auto& e : kEffectEntries) benchmark::RegisterBenchmark(e.name, BM_group_effect, &e)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("startup_tables", BM_startup_tables)->Unit(benchmark::kMillisecond)->Iterations(3);
  return 0;
}

// Exists for the call in its initialiser, which registers the benchmarks before main() runs.
// Objects in one source file are initialised in the order they are defined, so this has to stay
// below both tables.
const int registered = register_all();

}  // namespace

// ---- The effects' own pixel work ------------------------------------------
// Each effect's apply on slot 0 of a chain record set up for it, beside the
// same memcpy and reference blur; and the effects' start-up at 1920x1080
// with the resident memory after it.
#include "core/data_pack.h"
#include "core/input_record.h"
#include "core/source_host.h"
#include "posteffects/pfx_effects.h"
#include "posteffects/pfx_resources.h"
#include "posteffects/posteffects.h"

namespace {

// Like entry, but with the apply and the record setting kept apart as plain function pointers;
// BM_effect joins them and supplies noise as the input.
struct effect_entry {
  const char* name;
  double frames_touched;
  void (*apply)(source_ctx*);
  void (*set)(pfx_params&);
};

// One record shared by the entries of kEffects. It is reset and set again at each call, so nothing
// carries over in it from one effect to another.
pfx_params effect_record;

// Variants of an effect share the apply function and differ in the record, as the three posterised
// dither types or the raster types do.
const effect_entry kEffects[] = {
    {"fx_gray", 2, pfx_gray_apply, [](pfx_params& r) { r.gray = 1; }},
    {"fx_nega", 2, pfx_nega_apply, [](pfx_params& r) { r.nega = 1; }},
    {"fx_strobo_negative", 2, pfx_strobo_apply, [](pfx_params& r) { r.strobo = 1, r.strobo_count = 0; }},
    {"fx_threshold_luma", 2, pfx_threshold_apply, [](pfx_params& r) { r.trashhold = 1, r.trashhold_level = 100; }},
    {"fx_threshold_rgb", 2, pfx_threshold_apply,
     [](pfx_params& r) { r.trashhold = 1, r.trashhold_level = 100, r.trashhold_mix = 1; }},
    {"fx_posterize", 2, pfx_posterize_apply, [](pfx_params& r) { r.posterize = 1, r.posterize_level = 40; }},
    {"fx_dither_0", 2, pfx_dither_apply, [](pfx_params& r) { r.dither = 1, r.dither_type = 0; }},
    {"fx_dither_3", 2, pfx_dither_apply, [](pfx_params& r) { r.dither = 1, r.dither_type = 3; }},
    {"fx_dither_4_random", 2, pfx_dither_apply, [](pfx_params& r) { r.dither = 1, r.dither_type = 4; }},
    {"fx_flip_hor", 2, pfx_flip_apply, [](pfx_params& r) { r.flip_hor = 1; }},
    {"fx_flip_ver", 2, pfx_flip_apply, [](pfx_params& r) { r.flip_ver = 1; }},
    {"fx_mirror_both", 2, pfx_mirror_apply, [](pfx_params& r) { r.mirror_hor = r.mirror_ver = 1; }},
    {"fx_mirror_smooth_both", 2, pfx_mirror_smooth_apply,
     [](pfx_params& r) { r.mirror_hor_cross = r.mirror_ver_cross = 1; }},
    {"fx_mosaic_sqr_13", 2, pfx_mosaic_apply, [](pfx_params& r) { r.mosaic = 1, r.mosaic_size = 13; }},
    {"fx_mosaic816_8", 2, pfx_mosaic816_apply, [](pfx_params& r) { r.mosaic816 = 1, r.mosaic816_type = 0; }},
    {"fx_mosaic816_8_interpol", 2, pfx_mosaic816_apply, [](pfx_params& r) { r.mosaic816 = 1, r.mosaic816_type = 1; }},
    {"fx_mosaic816_8_smooth", 2, pfx_mosaic816_apply, [](pfx_params& r) { r.mosaic816 = 1, r.mosaic816_type = 2; }},
    {"fx_mosaic816_16_interpol", 2, pfx_mosaic816_apply, [](pfx_params& r) { r.mosaic816 = 1, r.mosaic816_type = 4; }},
    {"fx_mosaic816_16_smooth", 2, pfx_mosaic816_apply, [](pfx_params& r) { r.mosaic816 = 1, r.mosaic816_type = 5; }},
    {"fx_screenshot_held", 2, pfx_screenshot_apply, [](pfx_params& r) { r.screenshot_held = 1; }},
    {"fx_raster_0", 2, pfx_raster_apply, [](pfx_params& r) { r.raster = 1, r.raster_type = 0; }},
    {"fx_raster_5", 2, pfx_raster_apply, [](pfx_params& r) { r.raster = 1, r.raster_type = 5; }},
    {"fx_raster_7", 2, pfx_raster_apply, [](pfx_params& r) { r.raster = 1, r.raster_type = 7; }},
    {"fx_zoom_map_steady", 3, pfx_zoom_apply, [](pfx_params& r) { r.zoom = 1, r.zoom_size = 100, r.zoom_map_size = 100; }},
    {"fx_zoom2x_step4", 2, pfx_zoom2x_apply,
     [](pfx_params& r) { r.zoom2x = r.zoom2x_copy = 1, r.zoom2x_step = 3, r.zoom2x_pos_x = 600, r.zoom2x_pos_y = 300; }},
    {"fx_zoom2x_doubled", 2, pfx_zoom2x_apply,
     [](pfx_params& r) { r.zoom2x = r.zoom2x_copy = 1, r.zoom2x_step = 8, r.zoom2x_pos_x = 600, r.zoom2x_pos_y = 300; }},
    {"fx_lens_440", 2, pfx_lens_twirl_apply, [](pfx_params& r) { r.lens_twirl = 1; }},
    {"fx_twirl_440", 2, pfx_lens_twirl_apply, [](pfx_params& r) { r.lens_twirl = 1, r.lens_twirl_mode = 1; }},
    {"fx_zoom_lanczos_100", 2, pfx_zoom_apply, [](pfx_params& r) { r.zoom = 1, r.zoom_size = 100, r.zoom_aa = 1; }},
};

// Runs its body once: first the bench world with the frame size and tables, then the effects' own
// start-up, which needs them in place.
void effects_ready() {
  static const bool ready = [] {
    world();
    pfx_init_once();
    // Set after pfx_init_once(), so that the bench's own frames are the ones slot 0 holds when the
    // effects run. The aux frame uses the same memory that world() entered as the second spare.
    slot_spare_frame[0] = world().spare.data();
    slot_aux_frame[0] = world().spare2.data();
    return true;
  }();
  (void)ready;
}

void BM_effect(benchmark::State& state, const effect_entry* e) {
  effects_ready();
  input_record input{};
  // The pointer position is the centre of the frame, (960, 540), for effects that follow the
  // input.
  input.x = W / 2, input.y = H / 2;
  // The wrapper holds a reference to the local input record, which is valid because run() calls it
  // only before this function returns. Resetting and setting the record is part of the timed call,
  // as it is in run_applies().
  entry as_kernel{e->name, e->frames_touched, input::noise, [e, &input](bench_world& w) {
                    pfx_reset(&effect_record);
                    e->set(effect_record);
                    source_ctx ctx{};
                    ctx.slot = 0;
                    ctx.slot_buffer = &effect_record;
                    ctx.frame = &w.frame_ptr;
                    ctx.input = &input;
                    e->apply(&ctx);
                  }};
  run(state, as_kernel);
}

// Reads the second number of /proc/self/statm, the resident pages, and counts 4 KB for each: 51200
// pages give 204800 KB. It returns 0 when the file can't be opened or doesn't yield both numbers.
long resident_kb() {
  FILE* f = fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f) {
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    fclose(f);
  }
  return resident * 4;
}

// The effects' start-up at 1920x1080 with the data found from the working
// folder (run from the build folder, where the pack sits).
void BM_pfx_init_once(benchmark::State& state) {
  world();
  // The pack is opened before the loop, so finding it isn't part of the measured time.
  datapack_open("");
  for (auto _ : state) pfx_init_once();
  state.counters["fonts"] = pfx_font_count;
  state.counters["offset_maps"] = pfx_offset_map_count;
  // Read after the loop, so the figure includes what the start-up has allocated, together with the
  // bench's own frames.
  state.counters["resident_MB"] = double(resident_kb()) / 1024.0;
}

int register_effects() {
  for (const auto& e : kEffects) benchmark::RegisterBenchmark(e.name, BM_effect, &e)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("pfx_init_once", BM_pfx_init_once)->Unit(benchmark::kMillisecond)->Iterations(3);
  return 0;
}

// Registers the second group in the same way as above, and must stay below kEffects for the same
// reason.
const int effects_registered = register_effects();

}  // namespace
