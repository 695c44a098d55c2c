// The picture blits, scalers, the weight-ramp blend and the JPEG reader at
// 1920x1080, each beside a reference doing the same work in the same run:
// pixman (ADD, OVER, bilinear and nearest transforms), memcpy of the bytes
// touched, and TurboJPEG's decoder. Rounds are interleaved at random and,
// after the usual table, each operation's median CPU time is printed as a ratio
// of its reference's median ("ratio" lines). Built only when pixman and
// TurboJPEG are installed; the engine itself links neither.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/engine_setup.h"
#include "core/frames.h"
#include "engine/output_copy.h"
#include "core/log.h"
#include "draw/blitters.h"
#include "draw/frame_blends.h"
#include "draw/triangles.h"
#include "faders/level_tables.h"
#include "picture/alpha_blits.h"
#include "picture/colour_tables.h"
#include "picture/jpeg.h"
#include "picture/resample.h"
#include "picture/scaling.h"
#include "picture_bench_setup.h"

namespace {

// Registers every row of the pairs table as two benchmarks, one for the engine's routine and one
// for its reference, runs them and prints the quotient of their medians. Each function prepares
// its buffers before the timed loop, and the two sides of a pair work on images of the same size.
// median_reporter collects the medians under the benchmark names while the library reports, and
// main looks them up afterwards, so the names built for registration and for lookup have to agree.
// The engine's side calls setup() before its loop; the references do not need it.
constexpr int W = 1920, H = 1080;

std::vector<uint32_t> noise(int w, int h, uint32_t seed) { return noise_frame(w, h, seed); }

// A picture with smooth colour and some detail, as camera frames have.
std::vector<uint32_t> photo(int w, int h) {
  std::vector<uint32_t> f(static_cast<size_t>(w) * h);
  uint32_t s = 99;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // A fixed start value gives the same picture in every run. The noise comes from the high
      // bits, which vary better than the low ones in such a generator: 0 to 15 is added to red and
      // 0 to 7 to green. The masks keep each in a byte, so red 254 + 15 = 269 becomes 13.
      s = s * 1664525u + 1013904223u;
      int r = (x * 255 / w + (s >> 28)) & 255, g = (y * 255 / h + (s >> 27 & 7)) & 255;
      // Stays between 28 and 228.
      int b = static_cast<int>(128 + 100 * std::sin(x * 0.02) * std::cos(y * 0.03)) & 255;
      f[static_cast<size_t>(y) * w + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  return f;
}

void setup() { picture_bench_setup(); }

// pic borrows the pixels of src, so src must be declared before it, and a copy of this struct
// would still point at the first one's pixels.
struct frames {
  std::vector<uint32_t> dst = noise(W, H, 1), src = noise(W, H, 2);
  picture pic{2, W, H, reinterpret_cast<uint8_t*>(src.data()), nullptr, nullptr, 0};
};

// Wraps the caller's pixels without copying them, so the vector must outlive the image. The stride
// is in bytes, with no padding between rows.
pixman_image_t* bits(pixman_format_code_t f, int w, int h, uint32_t* p) {
  return pixman_image_create_bits(f, w, h, p, w * 4);
}

// One pixman composite per round, optionally through a solid mask and a
// source transform with a filter.
struct pixman_run {
  pixman_op_t op;
  // A null mask means none. The images are released by the destructor; declaring the run after its
  // pixel vectors makes it go first, while the pixels still exist.
  pixman_image_t *src = nullptr, *mask = nullptr, *dst = nullptr;
  int w = W, h = H;
  void run() { pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, 0, 0, w, h); }
  ~pixman_run() {
    for (pixman_image_t* i : {src, mask, dst})
      if (i) pixman_image_unref(i);
  }
};

pixman_image_t* solid(int level) {
  // Spreads 0 to 255 over pixman's 16-bit range: 200 becomes 51400 and 255 becomes 65535. As a
  // mask, only the alpha of this colour counts.
  uint16_t v = static_cast<uint16_t>(level * 257);
  const pixman_color_t c = {v, v, v, v};
  return pixman_image_create_solid_fill(&c);
}

void scale_transform(pixman_image_t* img, int sw, int sh, int dw, int dh, pixman_filter_t filter) {
  pixman_transform_t t;
  // pixman maps destination positions back to the source, so the factor is source over
  // destination: 1280 to 1920 gives 43690 in 16.16 fixed point, about 0.667.
  pixman_transform_init_scale(&t, pixman_int_to_fixed(sw) / dw, pixman_int_to_fixed(sh) / dh);
  pixman_image_set_transform(img, &t);
  pixman_image_set_filter(img, filter, nullptr, 0);
}

// The callable is a template parameter so that the compiler can inline it. ClobberMemory makes it
// assume the pixels are read, which keeps the writes from being dropped.
template <typename F>
void loop(benchmark::State& st, F f) {
  for (auto _ : st) {
    f();
    benchmark::ClobberMemory();
  }
}

// ---------------------------------------------------------------- blits

void blit_add_ours(benchmark::State& st) {
  setup();
  frames f;
  loop(st, [&] { blit_add(f.dst.data(), 0, 0, -1, -1, &f.pic, 0, 0); });
}
void blit_add_pixman(benchmark::State& st) {
  frames f;
  pixman_run p{PIXMAN_OP_ADD};
  // The x8 format ignores the top byte and reads the source as opaque. The destination is not
  // restored between rounds, so the saturating ADD drives it towards 255 wherever the source is
  // not zero.
  p.src = bits(PIXMAN_x8r8g8b8, W, H, f.src.data());
  p.dst = bits(PIXMAN_a8r8g8b8, W, H, f.dst.data());
  loop(st, [&] { p.run(); });
}

void blit_add_level_ours(benchmark::State& st) {
  setup();
  frames f;
  loop(st, [&] { blit_add_level(f.dst.data(), 0, 0, -1, -1, &f.pic, 0, 0, 200); });
}
void blit_add_level_pixman(benchmark::State& st) {
  frames f;
  pixman_run p{PIXMAN_OP_ADD};
  p.src = bits(PIXMAN_x8r8g8b8, W, H, f.src.data());
  // Scales the source by 200 / 255 before it is added, to match the level passed to
  // blit_add_level.
  p.mask = solid(200);
  p.dst = bits(PIXMAN_a8r8g8b8, W, H, f.dst.data());
  loop(st, [&] { p.run(); });
}

void alpha_picture_ours(benchmark::State& st) {
  setup();
  frames f;
  loop(st, [&] { blit_alpha_lut(f.dst.data(), 0, 0, -1, -1, &f.pic, 0, 0, 1, 0, 255); });
}
void alpha_picture_pixman(benchmark::State& st) {
  frames f;
  // The picture premultiplied once, outside the rounds.
  for (auto& p : f.src) {
    // OVER computes source + destination * (1 - alpha), so the colours must already carry their
    // alpha: 200 at alpha 128 becomes 200 * 128 / 255 = 100.
    uint32_t a = p >> 24;
    uint32_t r = (p >> 16 & 255) * a / 255, g = (p >> 8 & 255) * a / 255, b = (p & 255) * a / 255;
    p = a << 24 | r << 16 | g << 8 | b;
  }
  pixman_run p{PIXMAN_OP_OVER};
  p.src = bits(PIXMAN_a8r8g8b8, W, H, f.src.data());
  p.dst = bits(PIXMAN_a8r8g8b8, W, H, f.dst.data());
  loop(st, [&] { p.run(); });
}

void alpha_level_ours(benchmark::State& st) {
  setup();
  frames f;
  loop(st, [&] { blit_alpha_lut(f.dst.data(), 0, 0, -1, -1, &f.pic, 0, 0, 0, 0, 200); });
}
void alpha_level_pixman(benchmark::State& st) {
  frames f;
  pixman_run p{PIXMAN_OP_OVER};
  // Read as opaque, so the weight of the OVER comes from the mask alone.
  p.src = bits(PIXMAN_x8r8g8b8, W, H, f.src.data());
  p.mask = solid(100);
  p.dst = bits(PIXMAN_a8r8g8b8, W, H, f.dst.data());
  loop(st, [&] { p.run(); });
}

// ---------------------------------------------------------------- scalers

void bilinear_ours(benchmark::State& st) {
  setup();
  std::vector<uint32_t> src = noise(1280, 720, 3), dst(static_cast<size_t>(W) * H);
  loop(st, [&] { scale_bilinear(dst.data(), W, H, src.data(), 1280, 720, 0, 0); });
}
void bilinear_pixman(benchmark::State& st) {
  std::vector<uint32_t> src = noise(1280, 720, 3), dst(static_cast<size_t>(W) * H);
  // SRC replaces the destination without blending, so no round builds on the one before.
  pixman_run p{PIXMAN_OP_SRC};
  p.src = bits(PIXMAN_x8r8g8b8, 1280, 720, src.data());
  scale_transform(p.src, 1280, 720, W, H, PIXMAN_FILTER_BILINEAR);
  p.dst = bits(PIXMAN_x8r8g8b8, W, H, dst.data());
  loop(st, [&] { p.run(); });
}

void box_half_ours(benchmark::State& st) {
  setup();
  std::vector<uint32_t> src = noise(W, H, 4), dst(static_cast<size_t>(W / 2) * (H / 2));
  loop(st, [&] { image_scale_box(dst.data(), W / 2, H / 2, src.data(), W, H, 0); });
}
void box_half_pixman(benchmark::State& st) {
  std::vector<uint32_t> src = noise(W, H, 4), dst(static_cast<size_t>(W / 2) * (H / 2));
  pixman_run p{PIXMAN_OP_SRC};
  // The composite covers the whole frame by default; here it has to match the half-size
  // destination.
  p.w = W / 2, p.h = H / 2;
  p.src = bits(PIXMAN_x8r8g8b8, W, H, src.data());
  // At exactly 2:1 each sample falls between four source pixels: their mean.
  scale_transform(p.src, W, H, W / 2, H / 2, PIXMAN_FILTER_BILINEAR);
  p.dst = bits(PIXMAN_x8r8g8b8, W / 2, H / 2, dst.data());
  loop(st, [&] { p.run(); });
}

void output_draw_ours(benchmark::State& st) {
  setup();
  std::vector<uint32_t> frame = noise(W, H, 5), surface(1024 * 768);
  frame_out = frame.data();
  // Cleared first, so that only the three fields set below differ from zero.
  memset(&engine_settings, 0, sizeof engine_settings);
  engine_settings.output_mode_width = 1024;
  engine_settings.output_mode_height = 768;
  engine_settings.output_scanline_end = H - 1;
  loop(st, [&] { output_draw(reinterpret_cast<uint8_t*>(surface.data()), 1024 * 4); });
  // The frame is a local vector about to be freed, so the global must not keep pointing at it.
  frame_out = nullptr;
}
void output_draw_pixman(benchmark::State& st) {
  std::vector<uint32_t> frame = noise(W, H, 5), surface(1024 * 768);
  pixman_run p{PIXMAN_OP_SRC};
  p.w = 1024, p.h = 768;
  p.src = bits(PIXMAN_x8r8g8b8, W, H, frame.data());
  scale_transform(p.src, W, H, 1024, 768, PIXMAN_FILTER_BILINEAR);
  p.dst = bits(PIXMAN_x8r8g8b8, 1024, 768, surface.data());
  loop(st, [&] { p.run(); });
}

// The whole frame covered by two triangles of one depth: an affine map of a
// 512 x 512 texture.
void textured_ours(benchmark::State& st) {
  setup();
  std::vector<uint32_t> frame(static_cast<size_t>(W) * (H + 1)), texels = noise(512, 512, 6);
  picture tex{2, 512, 512, reinterpret_cast<uint8_t*>(texels.data()), nullptr, nullptr, 0};
  vertex3d v[4] = {};
  const int xs[4] = {0, W, 0, W}, ys[4] = {0, 0, H, H};
  // The bits of i pick the corner: the low bit is right and u = 1, the high bit is bottom and v =
  // 1. Corner 2 is thus (0, 1080) with u 0 and v 1.
  for (int i = 0; i < 4; i++) {
    v[i].sx = xs[i], v[i].sy = ys[i], v[i].tz = 1.0f;
    v[i].u = float(i & 1), v[i].v = float(i >> 1);
  }
  face3d t1{}, t2{};
  // The triangles share the diagonal from corner 1 to corner 2 and run the same way round, so
  // together they cover the frame once.
  t1.a = &v[0], t1.b = &v[1], t1.c = &v[2], t2.a = &v[1], t2.b = &v[3], t2.c = &v[2];
  t1.texture = t2.texture = &tex;
  loop(st, [&] {
    poly_fill_textured(frame.data(), 0, &t1, 0);
    poly_fill_textured(frame.data(), 0, &t2, 0);
  });
}
void textured_pixman(benchmark::State& st) {
  std::vector<uint32_t> frame(static_cast<size_t>(W) * H), texels = noise(512, 512, 6);
  pixman_run p{PIXMAN_OP_SRC};
  p.src = bits(PIXMAN_x8r8g8b8, 512, 512, texels.data());
  // The centre of the last column, 1919.5, lands at about 510.9, inside the 512-texel row.
  scale_transform(p.src, 511, 511, W, H, PIXMAN_FILTER_NEAREST);
  p.dst = bits(PIXMAN_x8r8g8b8, W, H, frame.data());
  loop(st, [&] { p.run(); });
}

// ---------------------------------------------------------------- blend, JPEG

void blend_lut_ours(benchmark::State& st) {
  setup();
  frames f;
  // Built once before the rounds, so only the blend itself is timed.
  level_tables_build(4, 40);
  loop(st, [&] { mmx_blend_lut(level_mul_of(4), f.dst.data(), f.src.data(), 128, -1); });
}
void blend_lut_memcpy(benchmark::State& st) {
  frames f;
  // Reads two frames and writes one: a memcpy of 1.5 frames moves as many bytes.
  const size_t half = static_cast<size_t>(W) * H * 3 / 2;
  // 3,110,400 pixels, 12,441,600 bytes, are read and as many written: together the three frames
  // that the blend touches.
  std::vector<uint32_t> a(half), b(half);
  loop(st, [&] { memcpy(a.data(), b.data(), half * 4); });
}

// Encoded on the first call and kept, so both decoders read the same bytes. Both callers fetch it
// before their loops, which leaves the encoding out of the times.
std::vector<unsigned char>& jpeg_1080() {
  static std::vector<unsigned char> bytes = [] {
    std::vector<uint32_t> px = photo(W, H);
    tjhandle h = tjInitCompress();
    // A null pointer with size 0 makes TurboJPEG allocate the output itself, so it must be
    // released with tjFree once the bytes are copied.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // On a little-endian machine a 0xAARRGGBB word lies in memory as B, G, R, A, hence TJPF_BGRA.
    tjCompress2(h, reinterpret_cast<unsigned char*>(px.data()), W, W * 4, H, TJPF_BGRA, &out, &size, TJSAMP_420, 90,
                0);
    std::vector<unsigned char> v(out, out + size);
    tjFree(out);
    tjDestroy(h);
    return v;
  }();
  return bytes;
}

void jpeg_ours(benchmark::State& st) {
  setup();
  const auto& j = jpeg_1080();
  loop(st, [&] {
    // Decoded into an empty picture and freed in every round, so the time includes both steps and
    // memory does not grow with the number of rounds.
    picture pic{};
    jpeg_decode_buffer(j.data(), j.size(), &pic, "bench");
    picture_free(&pic);
  });
}
void jpeg_turbo(benchmark::State& st) {
  auto& j = jpeg_1080();
  // One handle serves all rounds; creating it is not timed.
  tjhandle h = tjInitDecompress();
  loop(st, [&] {
    // The same allocation per picture as the reader's.
    std::vector<uint32_t> px(static_cast<size_t>(W) * H);
    tjDecompress2(h, j.data(), j.size(), reinterpret_cast<unsigned char*>(px.data()), W, W * 4, H, TJPF_BGRA, 0);
    benchmark::DoNotOptimize(px.data());
  });
  tjDestroy(h);
}

// ---------------------------------------------------------------- pairs

struct pair_row {
  const char* name;
  void (*ours)(benchmark::State&);
  const char* reference;
  void (*ref)(benchmark::State&);
};

const pair_row pairs[] = {
    {"blit_add", blit_add_ours, "pixman_add", blit_add_pixman},
    {"blit_add_level_200", blit_add_level_ours, "pixman_add_solid_mask", blit_add_level_pixman},
    {"blit_alpha_lut_picture_alpha", alpha_picture_ours, "pixman_over_premultiplied", alpha_picture_pixman},
    {"blit_alpha_lut_level_200", alpha_level_ours, "pixman_over_x888_solid_mask", alpha_level_pixman},
    {"scale_bilinear_720p_to_1080p", bilinear_ours, "pixman_bilinear", bilinear_pixman},
    {"image_scale_box_1080p_half", box_half_ours, "pixman_bilinear_2to1", box_half_pixman},
    {"output_draw_1080p_to_1024x768", output_draw_ours, "pixman_bilinear_scaled", output_draw_pixman},
    {"textured_fill_affine_full_frame", textured_ours, "pixman_nearest_affine", textured_pixman},
    {"mmx_blend_lut_128", blend_lut_ours, "memcpy_bytes_touched", blend_lut_memcpy},
    {"jpeg_read_1080p_q90", jpeg_ours, "tjDecompress2_bgra", jpeg_turbo},
};

// Keeps each run's median CPU time per iteration (on a shared machine the
// wall clock also counts the time other programs hold the core) while the
// console shows the usual table.
class median_reporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> medians;
  // Called by the library as results come in. Medians arrive as aggregate runs, which exist only
  // with at least two repetitions; with one, the map stays empty and no ratio is printed. The runs
  // are still passed on to the base class, which prints the table.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians[r.run_name.function_name] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Registered at run time because the names are put together from the table. Both sides use the
  // same unit, so it cancels out in the ratio.
  for (const pair_row& p : pairs) {
    benchmark::RegisterBenchmark((std::string(p.name) + "/ours").c_str(), p.ours)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string(p.name) + "/" + p.reference).c_str(), p.ref)
        ->Unit(benchmark::kMillisecond);
  }
  // Defaults that make the ratios fair on a shared machine; the command
  // line may override them.
  std::vector<char*> args(argv, argv + argc);
  std::string reps = "--benchmark_repetitions=7", inter = "--benchmark_enable_random_interleaving=true",
              min_time = "--benchmark_min_time=0.05";
  // Placed right after the program name and ahead of the user's own flags: flags are parsed in
  // order and the later one wins. args holds plain pointers into these three strings, so they must
  // stay alive and unchanged until Initialize has read them.
  args.insert(args.begin() + 1, {reps.data(), inter.data(), min_time.data()});
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  median_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const pair_row& p : pairs) {
    std::string a = std::string(p.name) + "/ours", b = std::string(p.name) + "/" + p.reference;
    // A filter on the command line can leave out one side or both, and then there is nothing to
    // divide.
    if (!reporter.medians.count(a) || !reporter.medians.count(b)) continue;
    // Above 1 the engine is slower: medians of 3.0 ms and 2.0 ms print as 1.50x.
    printf("ratio %-32s %6.2fx  %s\n", p.name, reporter.medians[a] / reporter.medians[b], p.reference);
  }
  benchmark::Shutdown();
  return 0;
}
