// The frame-share table: what each choice a performer can make in the middle
// of a show costs one 1920x1080 frame on one thread, beside a memcpy of one
// frame in the same run. Every row of the sources table at its defaults and
// in its busiest setting (every scene of a scene source, the logo at 1, 5, 30
// and 120 s), each of the 60 post-effects at its defaults and its heaviest
// parameters, every mix mode, transition and overlay, and every master stage:
// median and p99 of 50 frames (p99 of 50 is the slowest), printed as one
// table sorted by median time with the budget of the row and "over" where it
// is exceeded. Sources run the way the engine runs them (start-up from the
// real pack in the build folder, tick and render on slot 1 every 40 ms); a
// row that needs data the pack lacks says so instead of a number.
//
// Budgets: a source row median <= 4 ms and p99 <= 8 ms; a per-pixel
// effect, mix mode or master stage <= 3 x a memcpy of the bytes it touches
// (frames read plus written, over two: a memcpy of one frame reads one and
// writes one); a geometric effect <= 4 ms.
//
//   frame_share_bench [--filter TEXT] [--frames N] [--lanes BYTES] [--keys SOURCE]
//   --lanes BYTES             caps the vector lanes the kernels choose (16 or 32),
//                             to weigh a wider form against a narrower one here
//   FRAME_SHARE_FILTER=TEXT   keeps the rows whose group, name or setting holds TEXT
//   FRAME_SHARE_FRAMES=N      frames per row (default 50)
//   --keys SOURCE             prints the lines a source saves at its defaults
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "core/cpu_ident.h"
#include "core/crand.h"
#include "core/data_pack.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/mixer_state.h"
#include "core/source_host.h"
#include "engine/module_startup.h"
#include "engine/engine_clock.h"
#include "engine/engine_setup.h"
#include "engine/program_entry.h"
#include "engine/registry.h"
#include "faders/fader_maps.h"
#include "faders/layer_buffers.h"
#include "faders/mix_modes.h"
#include "faders/overlays.h"
#include "faders/transitions.h"
#include "mixer/colour_correct.h"
#include "mixer/master_blur.h"
#include "mixer/mix_chain.h"
#include "mixer/monoscope.h"
#include "mixer/output_stages.h"
#include "mixer/render_store.h"
#include "mixer/row_shift.h"
#include "mixer/time_distort.h"
#include "picture/colour_tables.h"
#include "posteffects/posteffects.h"
#include "sources/picture/lumatron.h"
#include "sources/picture/picblur_source.h"
#include "sources/picture/picliner.h"
#include "sources/picture/picmaze.h"
#include "sources/picture/picslicer.h"
#include "sources/picture/picwave.h"
#include "sources/picture/rotozoom.h"
#include "sources/picture/shifter.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int W = 1920, H = 1080;
constexpr size_t FRAME_PIXELS = size_t(W) * (H + 1);
constexpr size_t FRAME_BYTES = size_t(W) * H * 4;
constexpr int32_t STEP_MS = 40;
constexpr int BENCH_SLOT = 1;

int frames_per_row = 50;
std::string filter;
double memcpy_ms = 0;

struct result {
  std::string group, name, setting;
  double median = -1, p99 = -1;
  // Budget: median and p99 limits in ms (p99 < 0: none).
  double budget_median = 0, budget_p99 = -1;
  std::string budget_text;
  std::string note;  // instead of a number
};
std::vector<result> results;

double ms_since(clock_type::time_point t0) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

bool wanted(const std::string& group, const std::string& name, const std::string& setting) {
  if (filter.empty()) return true;
  std::string all = group + " " + name + " " + setting;
  return all.find(filter) != std::string::npos;
}

// Median and p99 (nearest rank) of a sample.
void summarise(std::vector<double> ms, double& median, double& p99) {
  std::sort(ms.begin(), ms.end());
  size_t n = ms.size();
  median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
  size_t rank = size_t(std::ceil(0.99 * double(n)));
  p99 = ms[std::min(n - 1, rank ? rank - 1 : 0)];
}

// Times `frames` calls of one frame, each alone.
template <typename Frame>
void time_frames(Frame frame, int frames, double& median, double& p99) {
  std::vector<double> ms;
  ms.reserve(size_t(frames));
  for (int i = 0; i < frames; ++i) {
    auto t0 = clock_type::now();
    frame();
    ms.push_back(ms_since(t0));
  }
  summarise(ms, median, p99);
}

double measure_memcpy() {
  static std::vector<uint32_t> a(FRAME_PIXELS, 0x00102030u), b(FRAME_PIXELS, 1);
  double median, p99;
  time_frames(
      [&] {
        memcpy(b.data(), a.data(), FRAME_BYTES);
        asm volatile("" ::"r"(b.data()) : "memory");
      },
      50, median, p99);
  return median;
}

// Budget of a per-pixel stage touching `frames` frames (read plus written).
void per_pixel_budget(result& r, double frames) {
  r.budget_median = 3.0 * memcpy_ms * frames / 2.0;
  char text[64];
  snprintf(text, sizeof text, "3x memcpy %.2gf", frames / 2.0);
  r.budget_text = text;
}

// ---------------------------------------------------------------------------
// The engine as the program starts it, headless, with every row of the
// sources table started from the real pack.

std::filesystem::path build_folder() {
  char exe[4096] = {};
  if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) return {};
  return std::filesystem::path(exe).parent_path().parent_path();
}

bool engine_started = false;
// Rows the table starts once at start-up without a configuration key.
uint8_t start_only[SOURCE_ROW_COUNT];

bool start_engine() {
  std::filesystem::path build = build_folder();
  if (build.empty() || !std::filesystem::exists(build / "vexaline.dat")) {
    fprintf(stderr, "frame_share_bench: no built pack beside the program (%s)\n", build.c_str());
    return false;
  }
  std::filesystem::current_path(build);
  snprintf(program_path, sizeof program_path, "%s", (build / "vexaline").c_str());
  if (datapack_open("") != 0 || datapack_dir.count == 0) {
    fprintf(stderr, "frame_share_bench: the pack in %s does not open\n", build.c_str());
    return false;
  }
  log_set_stderr(false);
  ini_clear();
  ini_add_line("res_x=1920");
  ini_add_line("res_y=1080");
  ini_add_line("nosound");
  ini_add_line("fps_nolimit");
  ini_add_line("master_with_fx");
  for (int i = 0; i < SOURCE_ROW_COUNT && sources_table[i].name; ++i) {
    const source_entry& row = sources_table[i];
    std::string key = std::string(row.flags & SOURCE_FLAG_TOOL ? "tool_" : "source_") + row.name;
    if (!ini_has(key.c_str())) ini_add_line(key.c_str());
  }
  for (int i = 0; i < SOURCE_ROW_COUNT; ++i) start_only[i] = sources_table[i].load_state == SOURCE_START_ONLY;
  render_size_choose();
  frame_width = W;
  frame_height = H;
  engine_init();
  sources_register_modules();
  sources_init();
  posteffects_init();
  engine_now = 0;
  csrand(1);
  engine_started = true;
  return true;
}

// ---------------------------------------------------------------------------
// Sources.

struct setting {
  std::string label;
  std::vector<std::string> lines;  // parameter lines loaded after the defaults
  int32_t warm_ms = 2000;          // time the slot plays before the 50 frames
  void (*poke)(void* block) = nullptr;  // fields no line reaches, set in the slot's block
};

struct source_rows {
  const char* name;
  std::vector<setting> busiest;  // each its own row (scenes), or candidates
  bool candidates = false;       // true: only the slowest candidate is a row
  // What a failed start-up of the row means, when it is not data the pack lacks.
  const char* failed_note = nullptr;
};

source_ctx slot_ctx() {
  source_ctx ctx{};
  ctx.plus_slot = -1;
  return ctx;
}

void slot_load(const std::string& line) {
  source_ctx ctx = slot_ctx();
  ctx.line = line.c_str();
  slot_dispatch(BENCH_SLOT, cmd_load, &ctx);
}

// One frame of the slot as the engine plays it: the tick for 40 ms, then the
// render into the slot's layer (its last output kept as the engine keeps it).
void slot_frame() {
  engine_now += STEP_MS;
  source_ctx ctx = slot_ctx();
  ctx.elapsed = uint8_t(source_slots[BENCH_SLOT].step_mode ? STEP_MS / 20 : STEP_MS);
  ctx.event = &input_event;
  slot_dispatch(BENCH_SLOT, cmd_tick, &ctx);
  swap_buffer_ptrs(&layer_buffers[BENCH_SLOT], &layer_buffers[BENCH_SLOT + 4]);
  slot_render_source(BENCH_SLOT, &layer_buffers[BENCH_SLOT]);
}

// Puts the row on the slot fresh, loads the setting and plays it to its time.
void slot_prepare(int row, const setting& s) {
  csrand(1);
  engine_now = 0;
  slot_set_source(BENCH_SLOT, row);
  for (const std::string& line : s.lines) slot_load(line);
  if (s.poke && source_slots[BENCH_SLOT].buffer) s.poke(source_slots[BENCH_SLOT].buffer);
  // Ticks every 40 ms with a render each second, then three plain frames.
  int32_t rendered = 0;
  while (engine_now + STEP_MS < s.warm_ms) {
    engine_now += STEP_MS;
    source_ctx ctx = slot_ctx();
    ctx.elapsed = uint8_t(source_slots[BENCH_SLOT].step_mode ? STEP_MS / 20 : STEP_MS);
    ctx.event = &input_event;
    slot_dispatch(BENCH_SLOT, cmd_tick, &ctx);
    if (engine_now - rendered >= 1000) {
      rendered = engine_now;
      slot_render_source(BENCH_SLOT, &layer_buffers[BENCH_SLOT]);
    }
  }
  for (int i = 0; i < 3; ++i) slot_frame();
}

std::string lines_text(const std::vector<std::string>& lines) {
  std::string t;
  for (const std::string& l : lines) t += (t.empty() ? "" : " ") + l;
  return t;
}

void source_result(const char* name, const std::string& label, const char* note, int row, const setting* s) {
  result r;
  r.group = "source";
  r.name = name;
  r.setting = label;
  r.budget_median = 4.0;
  r.budget_p99 = 8.0;
  r.budget_text = "4 ms, p99 8 ms";
  if (note) {
    r.note = note;
  } else {
    slot_prepare(row, *s);
    // A layer left as it was filled says the row drew nothing.
    uint32_t* layer = layer_buffers[BENCH_SLOT + 4];
    std::fill(layer, layer + FRAME_PIXELS, 0x5A5A5A5Au);
    time_frames(slot_frame, frames_per_row, r.median, r.p99);
    bool drew = false;
    for (int k : {BENCH_SLOT, BENCH_SLOT + 4})
      for (size_t i = 0; i < size_t(W) * H && !drew; i += 7) drew = layer_buffers[k][i] != 0x5A5A5A5Au;
    if (!drew) r.note = "(drew nothing)";
  }
  results.push_back(r);
}

const char* row_problem(int row) {
  if (row < 0) return "no such row";
  const source_entry& e = sources_table[row];
  if (!e.dispatch) return "not built";
  if (e.load_state == SOURCE_NOT_LOADED && !start_only[row]) return "start-up failed: needs data the pack lacks";
  return nullptr;
}

void run_sources(const std::vector<source_rows>& table) {
  for (int row = 0; row < SOURCE_ROW_COUNT && sources_table[row].name; ++row) {
    const source_entry& e = sources_table[row];
    const char* name = e.name;
    bool tool = e.flags & SOURCE_FLAG_TOOL;
    std::string shown = tool ? std::string(name) + " (tool)" : name;
    const source_rows* spec = nullptr;
    for (const source_rows& s : table)
      if (!strcmp(s.name, shown.c_str())) spec = &s;
    const char* problem = row_problem(row);
    if (problem && spec && spec->failed_note && e.dispatch && e.load_state == SOURCE_NOT_LOADED) problem = spec->failed_note;
    setting defaults{"defaults", {}, 2000};
    if (wanted("source", shown, "defaults")) source_result(shown.c_str(), "defaults", problem, row, &defaults);
    if (!spec) continue;
    if (!spec->candidates) {
      for (const setting& s : spec->busiest)
        if (wanted("source", shown, s.label)) source_result(shown.c_str(), s.label, problem, row, &s);
      continue;
    }
    // The busiest of the candidates: each played a few frames, the slowest kept.
    if (!wanted("source", shown, "busiest")) continue;
    const setting* slowest = nullptr;
    double worst = -1;
    if (!problem) {
      for (const setting& s : spec->busiest) {
        slot_prepare(row, s);
        double median, p99;
        time_frames(slot_frame, 5, median, p99);
        if (median > worst) worst = median, slowest = &s;
      }
    }
    std::string label = slowest ? "busiest: " + slowest->label : "busiest";
    source_result(shown.c_str(), label, problem, row, slowest);
  }
  slot_set_source(BENCH_SLOT, -1);
}

// The busiest settings: every scene of a scene source, and for the others
// the settings their own benchmarks and panels name as the heaviest (each a
// candidate; the slowest of a row's candidates is its "busiest" row).
template <typename T>
T& block(void* b) {
  return *static_cast<T*>(b);
}

// Rotozoom's blend mode B over its second picture, as its benchmark sets it.
template <int B>
void roto_blend(void* b) {
  auto& p = block<rotozoom_params>(b);
  p.blend = B, p.alfa = 100, p.p2 = 2, p.anp1 = 5000;
}

std::vector<source_rows> source_table() {
  std::vector<source_rows> t;
  auto scenes = [](const char* key, int first, int last, int32_t warm) {
    std::vector<setting> v;
    for (int i = first; i <= last; ++i)
      v.push_back({std::string("scene ") + std::to_string(i), {std::string(key) + "," + std::to_string(i)}, warm});
    return v;
  };
  auto lines = [](std::vector<std::vector<std::string>> sets) {
    std::vector<setting> v;
    for (auto& l : sets) v.push_back({lines_text(l), l, 2000});
    return v;
  };
  // 3D scenes: the logo's four moments, every figure scene, every point-mesh
  // scene (scene 4 with all its curves, after scene 1 as its panel reaches it).
  t.push_back({"olvalogo",
               {{"t = 1 s", {}, 1000}, {"t = 5 s", {}, 5000}, {"t = 30 s", {}, 30000}, {"t = 120 s", {}, 120000}}});
  // Scene 0's depth front reaches nearly every face from about 7 s on: the
  // row at 4 s shows its start, the row at 20 s the rest of its play.
  std::vector<setting> figures = scenes("type", 0, 7, 4000);
  figures.insert(figures.begin() + 1, {"scene 0 at 20 s", {"type,0"}, 20000});
  t.push_back({"extra3d", figures});
  std::vector<setting> mesh = scenes("scene", 0, 4, 4000);
  mesh[1].warm_ms = 9000;
  mesh[4].lines = {"scene,1", "scene,4"};
  t.push_back({"tinmesh", mesh});
  // Live capture starts only with a capture device on the machine.
  t.push_back({"capture", {}, false, "start-up failed: no capture device on this machine"});
  // Generated sources.
  t.push_back({"black", lines({{"red,255"}}), true});
  t.push_back({"copper", lines({{"keep_bg,1", "shade,1", "erase,0", "levels,240"}}), true});
  t.push_back({"starfield", lines({{"type,0"}, {"type,1"}}), true});
  t.push_back({"strings", lines({{"type,0"}, {"type,1", "fade,0"}, {"type,1", "fade,1"}}), true});
  t.push_back({"gridconnect", lines({{"type,0"}, {"type,1"}}), true});
  // Picture sources.
  std::vector<std::vector<std::string>> blends;
  for (int b = 1; b <= 9; ++b) blends.push_back({"blend_mode,1", "level,100", "blend," + std::to_string(b)});
  t.push_back({"alfapic", lines(blends), true});
  t.push_back({"genetron", lines({{"type,1"}}), true});
  t.push_back({"noise", lines({{"attr_blur_type,1", "attr_blur_rand,20"}}), true});
  t.push_back({"zt-schm", lines({{"type,6", "v1,256", "v2,4", "v3,3"}}), true});
  t.push_back({"lumatron",
               {{"both lumas open, moving", {}, 2000,
                 [](void* b) {
                   auto& p = block<lumatron_param_block>(b);
                   p.pic2 = 1, p.luma1_end = 200, p.luma2_start = 50, p.luma2_end = 255, p.speed1_x = 3, p.speed2_y = 2;
                 }}},
               true});
  void (*const roto_pokes[10])(void*) = {roto_blend<0>, roto_blend<1>, roto_blend<2>, roto_blend<3>, roto_blend<4>,
                                          roto_blend<5>, roto_blend<6>, roto_blend<7>, roto_blend<8>, roto_blend<9>};
  std::vector<setting> roto;
  for (int b = 0; b <= 9; ++b) roto.push_back({"blend " + std::to_string(b) + ", alfa 100", {}, 2000, roto_pokes[b]});
  t.push_back({"rotozoom", roto, true});
  t.push_back({"picslicer",
               {{"photo 1, overlay", {}, 2000, [](void* b) { block<picslicer_params>(b).photo = 1, block<picslicer_params>(b).overlay = 1; }}},
               true});
  t.push_back({"picwave", {{"second picture", {}, 2000, [](void* b) { block<picwave_params>(b).pic2 = 1; }}}, true});
  t.push_back({"picliner", {{"vertical lines", {}, 2000, [](void* b) { block<picliner_params>(b).ver = 1; }}}, true});
  t.push_back({"picmaze",
               {{"255 slides, rings", {}, 2000,
                 [](void* b) {
                   auto& p = block<picmaze_params>(b);
                   p.pic2 = 1, p.slides = 255, p.overlay = 1;
                 }}},
               true});
  t.push_back({"shifter",
               {{"every pass (fade, shift, twirl, fire)", {}, 2000,
                 [](void* b) {
                   auto& p = block<shifter_params>(b);
                   p.fade_speed = 120, p.shift_x = 3, p.shift_y = -2;
                   p.twirl = p.shift = p.fire = 1;
                 }}},
               true});
  t.push_back({"picblur",
               {{"fire, flash, colour cut", {}, 2000,
                 [](void* b) {
                   auto& p = block<picblur_params>(b);
                   p.fire = p.flash = 1, p.color_cut = 3, p.color_cut_type = 1;
                 }}},
               true});
  return t;
}

// ---------------------------------------------------------------------------
// Post-effects: each row alone in a chain (the other rows' applies stand
// aside), over a frame of noise copied in before each frame.

struct effect_spec {
  const char* key;                      // row key of the effect table
  std::vector<std::string> defaults;    // lines switching it on at its defaults
  std::vector<std::vector<std::string>> heaviest;  // candidates; the slowest is the row
  double frames = 2;                    // frames read plus written; 0: geometric
  void (*poke)(pfx_params*) = nullptr;  // switches without a line
};

std::vector<uint32_t> noise_frame() {
  std::vector<uint32_t> f(FRAME_PIXELS);
  uint32_t seed = 12345;
  for (size_t i = 0; i < f.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    // Smooth-ish content: a gradient with noise, so thresholds and keys split it.
    uint32_t x = uint32_t(i % W), y = uint32_t(i / W);
    uint32_t r = (x * 255 / W + (seed >> 28)) & 255, g = (y * 255 / H + (seed >> 24 & 15)) & 255,
             b = ((x + y) * 255 / (W + H) + (seed >> 20 & 15)) & 255;
    f[i] = 0xFF000000u | r << 16 | g << 8 | b;
  }
  return f;
}

void do_nothing(source_ctx*) {}

void run_effects(const std::vector<effect_spec>& specs) {
  static std::vector<uint32_t> noise = noise_frame();
  pfx_apply_fn saved[PFX_ROW_COUNT];
  for (int i = 0; i < PFX_ROW_COUNT; ++i) saved[i] = pfx_effects_table[i].apply;
  auto run = [&](int row, const effect_spec& spec, const std::vector<std::string>& lines, int frames, double& median,
                 double& p99) {
    pfx_params rec;
    pfx_reset(&rec);
    for (const std::string& l : lines) pfx_parse_text(&rec, BENCH_SLOT, l.c_str());
    if (spec.poke) spec.poke(&rec);
    rec.allfx = 1;
    for (int i = 0; i < PFX_ROW_COUNT; ++i) pfx_effects_table[i].apply = i == row ? saved[i] : do_nothing;
    if (!pfx_row_active(row, &rec)) {
      median = p99 = -2;
      return;
    }
    csrand(1);
    std::vector<double> ms;
    for (int k = 0; k < frames + 2; ++k) {
      // The layer's pointer by reference, as the host passes it: an effect
      // may exchange it with the slot's spare frame.
      memcpy(layer_buffers[BENCH_SLOT], noise.data(), FRAME_PIXELS * 4);
      // One-shot switches (SCREENSHOT's take, FADER SNAP) are armed every frame.
      if (spec.poke) spec.poke(&rec);
      source_ctx ctx{};
      ctx.slot = BENCH_SLOT, ctx.slot_buffer = &rec, ctx.frame = &layer_buffers[BENCH_SLOT], ctx.plus_slot = -1;
      ctx.input = &input_event;
      auto t0 = clock_type::now();
      pfx_chain_run(&ctx);
      double t = ms_since(t0);
      if (k >= 2) ms.push_back(t);
      pfx_generators_step(&rec, 2);
    }
    summarise(ms, median, p99);
  };
  for (const effect_spec& spec : specs) {
    int row = -1;
    for (int i = 0; i < PFX_ROW_COUNT; ++i)
      if (!strcmp(pfx_effects_table[i].key, spec.key)) row = i;
    std::string name = row >= 0 ? pfx_effects_table[row].name : spec.key;
    auto add = [&](const std::string& label, const std::vector<std::string>& lines) {
      result r;
      r.group = "effect";
      r.name = name;
      r.setting = label;
      if (spec.frames > 0) {
        per_pixel_budget(r, spec.frames);
      } else {
        r.budget_median = 4.0;
        r.budget_text = "4 ms (geometric)";
      }
      if (row < 0) {
        r.note = "no such effect row";
      } else {
        run(row, spec, lines, frames_per_row, r.median, r.p99);
        if (r.median == -2) r.note = "not active with these lines (" + lines_text(lines) + ")";
      }
      results.push_back(r);
    };
    if (wanted("effect", name, "defaults")) add("defaults: " + lines_text(spec.defaults), spec.defaults);
    if (spec.heaviest.empty() || !wanted("effect", name, "heaviest")) continue;
    const std::vector<std::string>* slowest = &spec.heaviest[0];
    if (spec.heaviest.size() > 1 && row >= 0) {
      double worst = -1;
      for (const auto& c : spec.heaviest) {
        double median, p99;
        run(row, spec, c, 5, median, p99);
        if (median > worst) worst = median, slowest = &c;
      }
    }
    add("heaviest: " + lines_text(*slowest), *slowest);
  }
  for (int i = 0; i < PFX_ROW_COUNT; ++i) pfx_effects_table[i].apply = saved[i];
}

void rotate_90_on(pfx_params* r) { r->rotate_90 = 1; }
void screenshot_on(pfx_params* r) { r->screenshot_take = 1; }
void fader_snap_on(pfx_params* r) { r->fader_snap = 1; }
void hologram_on(pfx_params* r) { r->hologram = 1; }

std::vector<effect_spec> effect_table() {
  using L = std::vector<std::string>;
  using C = std::vector<L>;
  std::vector<effect_spec> t = {
      {"rotate_90", {}, {}, 0, rotate_90_on},
      {"screenshot", {}, {}, 2, screenshot_on},
      {"merge_in", {"merge,10"}, C{L{"merge,255", "merge_fader,cross"}, L{"merge,255", "merge_fader,lumashade"},
                                    L{"merge,255", "merge_fader,colorize"}, L{"merge,255", "merge_fader,addsatur"}}, 3},
      {"median", {"median,10"}, C{L{"median,127", "median_type,hor"}, L{"median,127", "median_type,ver"}}, 2},
      {"feedback_out", {"feedback,10"}, C{L{"feedback,255", "feedback_fader,cross"}, L{"feedback,255", "feedback_fader,lumashade"},
                                          L{"feedback,255", "feedback_fader,colorize"}}, 3},
      {"raster", {"raster"}, C{L{"raster,0"}, L{"raster,3"}, L{"raster,5"}, L{"raster,7"}}, 2},
      {"lens_twirl", {"twirl"}, C{L{"twirl", "twirl_level,255"}, L{"lens", "lens_level,255"}}, 0},
      {"flip", {"flip_hor"}, C{L{"flip_hor", "flip_ver"}}, 0},
      {"mirror", {"mirror_hor"}, C{L{"mirror_hor", "mirror_ver"}}, 0},
      {"mirror_smooth", {"mirror_hor_cross"}, C{L{"mirror_hor_cross", "mirror_ver_cross"}}, 0},
      {"zoom2x", {"zoom2x"}, {}, 0},
      {"zoom", {"zoom,10"}, C{L{"zoom,640", "zoom_aa"}, L{"zoom,320", "zoom_aa"}}, 0},
      {"mosaic", {"mosaic,10"}, C{L{"mosaic,1", "mosaic_type,sqr"}, L{"mosaic,1", "mosaic_type,hor"}, L{"mosaic,255"}}, 2},
      {"mosaic_8/16", {"mosaic816"}, C{L{"mosaic816,8_interpol"}, L{"mosaic816,8_smooth"}, L{"mosaic816,16_smooth"}}, 2},
      {"vectorize", {"vectorize"}, C{L{"vectorize,200", "vectorize_type,wire_luma"}, L{"vectorize,1000", "vectorize_type,wire_luma"},
                                     L{"vectorize,200", "vectorize_type,flat_luma"}}, 0},
      {"blur", {"blur"}, C{L{"blur,6"}}, 2},
      {"gausian", {"gausian,10"}, C{L{"gausian,255", "gausian_type,0"}, L{"gausian,255", "gausian_type,1"},
                                    L{"gausian,255", "gausian_type,2"}}, 2},
      {"gray", {"gray"}, {}, 2},
      {"emboss", {"emboss"}, C{L{"emboss,light", "emboss_x,32", "emboss_y,32"}, L{"emboss,shadow", "emboss_x,32", "emboss_y,32"}}, 2},
      {"nega", {"nega"}, {}, 2},
      {"strobo", {"strobo"}, C{L{"strobo", "strobo_xfd,on"}}, 2},
      {"merge_swap", {"merge,10", "merge_swap"}, {}, 2},
      {"threshold", {"trashhold"}, C{L{"trashhold,128,rgb"}}, 2},
      {"posterize", {"posterize,10"}, C{L{"posterize,255"}, L{"posterize,1"}}, 2},
      {"dither", {"dither,10"}, C{L{"dither,127,0"}, L{"dither,127,1"}, L{"dither,127,2"}, L{"dither,127,3"}, L{"dither,127,4"}}, 2},
      {"font", {"font"}, C{L{"font", "font_mix,rgb"}, L{"font", "font_face,1", "font_mix,rgb"}}, 2},
      {"modulo", {"modulo"}, {}, 2},
      {"vertical3d", {"vertical3d,10"}, C{L{"vertical3d,255,line_luma"}, L{"vertical3d,255,line_rgb"}, L{"vertical3d,255,wire_luma"},
                                          L{"vertical3d,255,wire_rgb"}, L{"vertical3d,255,alfa_luma"},
                                          L{"vertical3d,127,alfa_luma"}}, 0},
      {"luma_pixel", {"luma_pixel,10"}, C{L{"luma_pixel,255,light_luma"}, L{"luma_pixel,255,dark_rgb"}}, 2},
      {"luma_blur", {"luma_blur,10"}, C{L{"luma_blur,255,light_luma"}, L{"luma_blur,255,dark_rgb"}}, 2},
      {"emboss_blur", {"emboss_blur,10"}, C{L{"emboss_blur,255"}}, 2},
      {"pixelate_interpol", {"pixelate_interpol,10"}, C{L{"pixelate_interpol,255"}, L{"pixelate_interpol,1"}}, 2},
      {"offset", {"offset"}, C{L{"offset,255", "offset_antialias,on"}}, 0},
      {"tile", {"tile,10"}, C{L{"tile,255"}, L{"tile,1"}}, 0},
      {"shift", {"pos_x,10"}, C{L{"pos_x,1000", "pos_y,500", "shift_x,64", "shift_y,64"}}, 0},
      {"difference", {"difference"}, C{L{"difference,light"}, L{"difference,shadow"}}, 3},
      {"hue", {"hue,10"}, C{L{"hue,383"}, L{"hue,191"}}, 2},
      {"saturation", {"saturation,10"}, C{L{"saturation,127"}, L{"saturation,0"}}, 2},
      {"levels", {"red_level,10"}, C{L{"red_level,10", "green_level,128", "blue_level,200"}}, 2},
      {"3dsphere", {"3dsphere,10"}, C{L{"3dsphere,255,light"}, L{"3dsphere,255,dark"}}, 0},
      {"3dplane", {"3dplane"}, C{L{"3dplane", "3dplane_angle_x,300", "3dplane_angle_y,200", "3dplane_angle_z,100", "3dplane_scale,255"}}, 0},
      {"stretch", {"stretch,10"}, C{L{"stretch,255,hor"}, L{"stretch,255,ver"}, L{"stretch,255,skew_hor"}, L{"stretch,255,skew_ver"}}, 0},
      {"countour", {"countour,20"}, C{L{"countour,16,cntr_luma"}, L{"countour,16,cntr_rgb"}, L{"countour,16,light_rgb"}}, 2},
      {"histo_dist", {"histodistort,10"}, C{L{"histodistort,320"}}, 2},
      {"feedback_in", {"feedback,10"}, C{L{"feedback,255", "feedback_fader,cross"}, L{"feedback,255", "feedback_fader,lumashade"}}, 3},
      {"gapper", {"gapper"}, C{L{"gapper,64", "gapper_xfd,1"}}, 3},
      {"anaglyph", {"anaglyph,10"}, C{L{"anaglyph,320,r-b"}, L{"anaglyph,320,r-g"}}, 2},
      {"gamma", {"gamma,10"}, C{L{"gamma,255"}, L{"gamma,0"}}, 2},
      {"kaleido", {"kaleido"}, C{L{"kaleido,32,v1", "kaleido_rot,64"}, L{"kaleido,32,v2", "kaleido_rot,64"},
                                 L{"kaleido,1080,v1", "kaleido_rot,64"}}, 0},
      {"copper", {"copper,10"}, C{L{"copper,255,all", "copper_shade,on"}, L{"copper,255,left_right", "copper_shade,on"}}, 2},
      {"crt", {"crt"}, C{L{"crt", "crt_type,v1"}, L{"crt", "crt_type,v2"}, L{"crt", "crt_type,v3"}}, 2},
      {"rgb_split", {"rgb_split"}, C{L{"rgb_split", "rgb_split_level_type,int+rot", "rgb_split_rx,40", "rgb_split_gy,40",
                                      "rgb_split_bx,-40"}}, 2},
      {"block_swap", {"block_swap"}, C{L{"block_swap", "block_swap_size,1"}, L{"block_swap", "block_swap_size,255"}}, 0},
      {"pixel_sort", {"pixel_sort"}, C{L{"pixel_sort", "pixel_sort_type,0"}, L{"pixel_sort", "pixel_sort_type,1"},
                                       L{"pixel_sort", "pixel_sort_type,2"}, L{"pixel_sort", "pixel_sort_type,3"}}, 0},
      {"merge_out", {"merge,10"}, C{L{"merge,255", "merge_fader,cross"}, L{"merge,255", "merge_fader,lumashade"}}, 3},
      {"fader_snap", {}, {}, 1.25, fader_snap_on},
      {"sharpen", {"sharpen"}, {}, 2},
      {"grad_map", {"grad_map"}, C{L{"grad_map,255", "grad_map_fader,cross"}, L{"grad_map,255", "grad_interval_type,sin"}}, 2.25},
      {"overlay", {"overlay,10"}, C{L{"overlay,255", "overlay_fader,alfa"}, L{"overlay,255", "overlay_fader,lumashade"}}, 3},
      {"hologram", {}, {}, 2, hologram_on},
  };
  return t;
}

// ---------------------------------------------------------------------------
// Mix modes, transitions and overlays on two noise layers, fader value 128.

void run_mixes() {
  static std::vector<uint32_t> a = noise_frame(), b(FRAME_PIXELS), out(FRAME_PIXELS), from(FRAME_PIXELS);
  for (size_t i = 0; i < FRAME_PIXELS; ++i) b[i] = a[FRAME_PIXELS - 1 - i] ^ 0x00FF00FFu, from[i] = a[i] ^ b[i];
  static uint32_t* a_ptr = a.data();
  static uint32_t* target = a.data();
  mix_input_fn saved_a = mix_input_a, saved_b = mix_input_b;
  uint32_t** saved_target = mix_target;
  mix_input_a = [] { return a_ptr; };
  mix_input_b = [] { return b.data(); };
  mix_target = &target;
  for (int i = 0; i < MIX_MODE_COUNT; ++i) {
    const char* name = mix_modes_table[i].name;
    for (int outline = 0; outline < (strncmp(name, "map", 3) ? 1 : 2); ++outline) {
      std::string setting = outline ? "value 128, outline" : "value 128";
      if (!wanted("mix", name, setting)) continue;
      result r;
      r.group = "mix";
      r.name = name;
      r.setting = setting;
      double touched = !strcmp(name, "strobo") || !strcmp(name, "flash") ? 2.0 : !strncmp(name, "map", 3) ? 3.25 : 3.0;
      per_pixel_budget(r, touched);
      mixer_state.fader_opt[0].outline = uint8_t(outline);
      mix_ctx ctx{};
      mix_modes_table[i].handler(MIX_DEFAULT, &ctx);
      ctx.value = 128;
      time_frames(
          [&] {
            target = a_ptr;
            mix_modes_table[i].handler(MIX_RENDER, &ctx);
            a_ptr = target;
          },
          frames_per_row, r.median, r.p99);
      mixer_state.fader_opt[0].outline = 0;
      results.push_back(r);
    }
  }
  mix_input_a = saved_a, mix_input_b = saved_b, mix_target = saved_target;
  for (int i = 0; i < TRANSITION_COUNT; ++i) {
    const transition& t = transitions_table[i];
    if (!wanted("transition", t.name, "")) continue;
    result r;
    r.group = "transition";
    r.name = t.name;
    r.setting = "1 s run";
    per_pixel_budget(r, 3.0);
    csrand(1);
    if (t.prepare) t.prepare(from.data());
    int32_t param = !strcmp(t.name, "stripe_shift") ? 100 : 0, elapsed = 0;
    time_frames(
        [&] {
          t.render(out.data(), from.data(), b.data(), elapsed, 1000, param);
          elapsed = (elapsed + 37) % 1000;
        },
        frames_per_row, r.median, r.p99);
    results.push_back(r);
  }
  static const char* setups[OVERLAY_COUNT] = {"", "0", "960-540-line-circ", "10-10", "0", "", ""};
  for (int i = 0; i < OVERLAY_COUNT; ++i) {
    const overlay_fx& o = overlay_fx_table[i];
    if (!wanted("overlay", o.name, setups[i])) continue;
    result r;
    r.group = "overlay";
    r.name = o.name;
    r.setting = std::string("level 1500 ") + setups[i];
    per_pixel_budget(r, 2.0);
    int32_t param = o.setup ? o.setup(setups[i]) : 0;
    time_frames([&] { o.render(out.data(), from.data(), 1500, param); }, frames_per_row, r.median, r.p99);
    results.push_back(r);
  }
}

// ---------------------------------------------------------------------------
// Master stages on frame_work / frame_out as the composer runs them.

void run_master() {
  static std::vector<uint32_t> noise = noise_frame();
  auto fill = [] {
    memcpy(frame_work, noise.data(), FRAME_BYTES);
    memcpy(frame_out, noise.data(), FRAME_BYTES);
  };
  auto stage = [&](const std::string& name, const std::string& setting, double touched, std::function<void()> body,
                   std::function<void()> before = nullptr, std::function<void()> after = nullptr) {
    if (!wanted("master", name, setting)) return;
    result r;
    r.group = "master";
    r.name = name;
    r.setting = setting;
    per_pixel_budget(r, touched);
    fill();
    if (before) before();
    time_frames(body, frames_per_row, r.median, r.p99);
    if (after) after();
    results.push_back(r);
  };
  for (int i = 0; i < BLUR_MODE_COUNT; ++i) {
    const char* name = blur_modes_table[i].name;
    bool history = i < 3;
    for (int level : {1, 64, 127}) {
      if (!history && level != 64) continue;
      double touched = history ? 3.0 : !strcmp(name, "gausian") ? 4.0 : 2.0;
      stage(std::string("blur ") + name, "level " + std::to_string(level), touched,
            [name] {
              blur_stage(name);
              blur_stage_end();
            },
            [level] { mixer_state.blur = level; }, [] { mixer_state.blur = 0; });
    }
  }
  const char* distort[] = {"", "norm", "fast", "framemap"};
  for (int type = 1; type <= 3; ++type)
    stage(std::string("time distortion ") + distort[type], "level 100", type == 2 ? 4.0 : 6.0, [] { tdistort_stage(); },
          [type] {
            mixer_state.time_distort_type = type;
            mixer_state.time_distort = 100;
          },
          [] {
            mixer_state.time_distort = 0;
            tdistort_stage();
          });
  for (int size : {0, 1})
    stage("row shift", "size " + std::to_string(size), 4.0, [] { row_shift_step(1); },
          [size] {
            mixer_state.effect_row_start_add = 3;
            mixer_state.effect_row_pos_add = 5;
            mixer_state.effect_row_size = size;
          },
          [] {
            mixer_state.effect_row_start_add = 0;
            mixer_state.effect_row_pos_add = 0;
            mixer_state.effect_row_size = 0;
          });
  stage("render store", "put", 2.0, [] { render_store_put(frame_work); },
        [] { render_store_users = render_store_users_last = 1; },
        [] { render_store_users = render_store_users_last = 0; });
  // The card is kept scaled; each frame reads it and the frame (whose fourth
  // bytes stay) and writes the frame: three frames touched.
  stage("monoscope", "draw", 3.0, [] { monoscope_draw(); });
  stage("colour correction", "neutral", 2.0, [] { colour_correct(); });
  stage("output stages", "shift, level", 2.0, [] { output_stages_apply(); });
  stage("output shift", "x 100, y 50", 4.0, [] { output_shift(100, 50); });
}

// ---------------------------------------------------------------------------

void print_table() {
  std::vector<const result*> rows;
  for (const result& r : results) rows.push_back(&r);
  std::stable_sort(rows.begin(), rows.end(), [](const result* a, const result* b) { return a->median > b->median; });
  int over = 0;
  printf("\nframe share at %dx%d, one thread, %d frames a row; memcpy of one frame: %.3f ms\n", W, H, frames_per_row,
         memcpy_ms);
  printf("%-10s %-26s %-58s %9s %9s %8s  %-18s %s\n", "group", "name", "setting", "median", "p99", "x memcpy",
         "budget", "");
  for (const result* r : rows) {
    std::string setting = r->setting.size() > 58 ? r->setting.substr(0, 55) + "..." : r->setting;
    if (!r->note.empty() && r->median < 0) {
      printf("%-10s %-26s %-58s %9s %9s %8s  %-18s %s\n", r->group.c_str(), r->name.c_str(), setting.c_str(), "-", "-",
             "-", r->budget_text.c_str(), r->note.c_str());
      continue;
    }
    bool is_over = r->median > r->budget_median || (r->budget_p99 > 0 && r->p99 > r->budget_p99);
    over += is_over;
    printf("%-10s %-26s %-58s %9.3f %9.3f %8.2f  %-18s %s\n", r->group.c_str(), r->name.c_str(), setting.c_str(),
           r->median, r->p99, r->median / memcpy_ms, r->budget_text.c_str(),
           (std::string(is_over ? "over " : "") + r->note).c_str());
  }
  printf("%zu rows, %d over budget; memcpy of one frame %.3f ms\n", rows.size(), over, memcpy_ms);
}

void print_keys(const char* name) {
  int row = -1;
  for (int i = 0; i < SOURCE_ROW_COUNT && sources_table[i].name; ++i)
    if (!strcmp(sources_table[i].name, name) && (sources_table[i].flags & SOURCE_FLAG_SOURCE)) row = i;
  if (row < 0 || row_problem(row)) {
    printf("%s: %s\n", name, row < 0 ? "no such source" : row_problem(row));
    return;
  }
  slot_set_source(BENCH_SLOT, row);
  static std::vector<std::string>* out = nullptr;
  std::vector<std::string> lines;
  out = &lines;
  source_ctx ctx = slot_ctx();
  ctx.line_writer = [](const char* line) { out->push_back(line ? line : ""); };
  slot_dispatch(BENCH_SLOT, cmd_save, &ctx);
  for (const std::string& l : lines) printf("%s\n", l.c_str());
  slot_set_source(BENCH_SLOT, -1);
}

}  // namespace

int main(int argc, char** argv) {
  const char* keys = nullptr;
  if (const char* f = getenv("FRAME_SHARE_FILTER")) filter = f;
  if (const char* n = getenv("FRAME_SHARE_FRAMES")) frames_per_row = std::max(1, atoi(n));
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--filter") && i + 1 < argc) filter = argv[++i];
    else if (!strcmp(argv[i], "--frames") && i + 1 < argc) frames_per_row = std::max(1, atoi(argv[++i]));
    else if (!strcmp(argv[i], "--keys") && i + 1 < argc) keys = argv[++i];
    else if (!strcmp(argv[i], "--lanes") && i + 1 < argc) cpu_limit_lanes(atoi(argv[++i]));
    else if (!strncmp(argv[i], "--benchmark", 11)) continue;  // `make bench` habits
    else {
      fprintf(stderr, "usage: %s [--filter TEXT] [--frames N] [--lanes BYTES] [--keys SOURCE]\n", argv[0]);
      return 2;
    }
  }
  if (!start_engine()) return 0;  // no pack: nothing to measure, not a failure of the bench run
  if (keys) {
    print_keys(keys);
    return 0;
  }
  memcpy_ms = measure_memcpy();
  run_sources(source_table());
  run_effects(effect_table());
  run_mixes();
  run_master();
  // The yardstick again at the end: the two memcpy figures bracket the run.
  double end_ms = measure_memcpy();
  memcpy_ms = std::min(memcpy_ms, end_ms);
  print_table();
  return 0;
}
