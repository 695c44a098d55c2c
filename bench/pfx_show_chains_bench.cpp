// The default show's post-effect chains at 1920x1080 on one core: every
// "posteffect" line of the shipped show scripts is replayed into the chain
// of its slot word, each distinct chain a section leaves is run over a noise
// frame, and its median milliseconds per frame printed, with the sum over a
// section's chains for the heaviest section. Without the show data a
// stand-in chain (ZOOM, MIRROR, BLUR 3, HUE, FEEDBACK cross, RGB SPLIT) is
// measured and printed as such. Target: 2 ms per chain.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/crand.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/source_host.h"
#include "picture/colour_tables.h"
#include "posteffects/pfx_resources.h"
#include "posteffects/posteffects.h"

namespace {

constexpr int W = 1920, H = 1080;
constexpr size_t FRAME = size_t(W) * (H + 1);

// Counts the effects that would run with these settings; read_sections drops a chain whose count
// is 0.
int active_rows(pfx_params* r) {
  int n = 0;
  for (int row = 0; row < PFX_ROW_COUNT; row++) n += pfx_row_active(row, r) ? 1 : 0;
  return n;
}

// The name is the script's file stem and the slot word, as in "intro/1" for slot 1 of intro.vxs.
struct show_chain {
  std::string name;
  pfx_params rec;
};

// Each section's chains (one per slot word that names a post-effect).
std::vector<std::vector<show_chain>> read_sections() {
  std::vector<std::vector<show_chain>> sections;
  namespace fs = std::filesystem;
  fs::path dir;
  // The paths are relative to the working folder, and the first that exists wins.
  for (const char* d : {"dat/show", "../dat/show", "../../dat/show"})
    if (fs::is_directory(d)) {
      dir = d;
      break;
    }
  if (dir.empty()) return sections;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".vxs") files.push_back(e.path());
  // Directory order is unspecified; sorting keeps the report in the same order from run to run.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file);
    // New for each file, so settings do not leak from one section into the next.
    std::map<std::string, pfx_params> chains;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Drops a leading "+" field: "+10,posteffect,1,blur,3" becomes "posteffect,1,blur,3".
      // Without a comma, find returns npos and adding 1 wraps to 0, so the line stays whole and
      // fails the prefix test below.
      if (!line.empty() && line[0] == '+') line = line.substr(std::min(line.size(), line.find(',') + 1));
      if (line.rfind("posteffect,", 0) != 0) continue;
      line = line.substr(11);
      // After the 11-character prefix is cut, "1,blur,3" splits into slot "1" and rest "blur,3". A
      // line without this second comma carries no setting and is skipped.
      const size_t comma = line.find(',');
      if (comma == std::string::npos) continue;
      const std::string slot = line.substr(0, comma), rest = line.substr(comma + 1);
      auto found = chains.find(slot);
      // The first line for a slot starts it from the reset state; later lines build on it, so the
      // chain measured is the one left at the end of the script.
      if (found == chains.end()) {
        pfx_params fresh;
        pfx_reset(&fresh);
        found = chains.emplace(slot, fresh).first;
      }
      if (rest == "init")
        pfx_reset(&found->second);
      else
        pfx_parse_text(&found->second, 0, rest.c_str());
    }
    std::vector<show_chain> section;
    for (auto& [slot, rec] : chains) {
      // Set before the rows are counted, and over whatever the script left there.
      rec.allfx = 1;
      if (active_rows(&rec) > 0) section.push_back({file.stem().string() + "/" + slot, rec});
    }
    // Pushed even when no chain is active, so a folder of scripts without effects does not count
    // as missing data.
    sections.push_back(section);
  }
  return sections;
}

struct world_t {
  std::vector<uint32_t> noise, frame, spare, aux;
  std::vector<uint8_t> table;
  world_t() : noise(FRAME), frame(FRAME), spare(FRAME), aux(FRAME), table(384 * 256) {
    std::mt19937 gen(1);
    for (auto& p : noise) p = gen();
    frame_width = W, frame_height = H;
    log_set_stderr(false);
    coltab_default_rows(table.data());
    // Mirrors the first 128 rows into the last 128: row 300 (k = 44) equals row 83.
    for (int k = 0; k < 128; k++) memcpy(&table[size_t(256 + k) * 256], &table[size_t(127 - k) * 256], 256);
    coltab = table.data();
    csrand(1);
    pfx_init_once();
  }
  // Median milliseconds per frame of a chain over 15 frames.
  double chain_ms(pfx_params rec) {
    // The record is taken by value because the chain and the generators may change it. The
    // caller's copy must stay as read, since it is later compared byte for byte to find repeats.
    std::vector<double> ms;
    for (int k = 0; k < 15; k++) {
      // Bound again for each frame, as the chain may exchange its buffers; each frame then starts
      // from the same noise.
      slot_spare_frame[0] = spare.data();
      slot_spare_frame2[0] = aux.data();
      uint32_t* f = frame.data();
      memcpy(f, noise.data(), FRAME * 4);
      source_ctx ctx{};
      ctx.slot = 0, ctx.slot_buffer = &rec, ctx.frame = &f, ctx.plus_slot = -1;
      const auto t0 = std::chrono::steady_clock::now();
      pfx_chain_run(&ctx);
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      // Moves the generators on between frames, outside the timed span, so the 15 samples cover
      // changing settings and not one fixed state.
      pfx_generators_step(&rec, 2);
    }
    std::sort(ms.begin(), ms.end());
    // With 15 sorted samples this is index 7, the middle one, so a slow first frame hardly
    // matters.
    return ms[ms.size() / 2];
  }
};

void BM_show_chains(benchmark::State& state) {
  static world_t w;
  auto sections = read_sections();
  bool stand_in = sections.empty();
  if (stand_in) {
    pfx_params r;
    pfx_reset(&r);
    for (const char* l : {"zoom,40", "mirror_hor", "blur,3", "hue,1", "hue_level,100", "feedback,1",
                          "feedback_level,100", "feedback_fader,cross", "rgb_split"})
      pfx_parse_text(&r, 0, l);
    r.allfx = 1;
    sections.push_back({{"stand-in chain (ZOOM, MIRROR, BLUR 3, HUE, FEEDBACK cross, RGB SPLIT)", r}});
  }
  double worst_chain = 0, heaviest_section = 0;
  for (auto _ : state) {
    std::vector<std::pair<std::string, double>> seen;
    // Points into sections, which must not be changed while the loop runs.
    std::vector<const pfx_params*> distinct;
    heaviest_section = worst_chain = 0;
    for (const auto& section : sections) {
      double sum = 0;
      for (const auto& c : section) {
        // A repeated chain is timed again, because its cost belongs to its own section's sum. The
        // check below only keeps it from being printed twice, whether the name or the bytes of the
        // settings match.
        const double ms = w.chain_ms(c.rec);
        bool again = false;
        for (const auto& s : seen) again |= s.first == c.name;
        for (const auto* d : distinct) again |= memcmp(d, &c.rec, sizeof c.rec) == 0;
        if (!again) seen.push_back({c.name, ms}), distinct.push_back(&c.rec);
        sum += ms;
        worst_chain = std::max(worst_chain, ms);
      }
      // The sum, not the slowest chain, decides here: a section with chains of 1.2 and 0.9 ms
      // counts as 2.1 ms, while worst_chain gets 1.2.
      heaviest_section = std::max(heaviest_section, sum);
    }
    for (const auto& [name, ms] : seen) printf("  chain %-60s %7.3f ms per frame (target 2 ms)\n", name.c_str(), ms);
    printf("  heaviest section, its chains summed: %.3f ms\n", heaviest_section);
  }
  state.counters["worst_chain_ms"] = worst_chain;
  state.counters["heaviest_frame_ms"] = heaviest_section;
  state.counters["stand_in"] = stand_in ? 1 : 0;
}

// One iteration is enough, since each chain already takes the median of 15 frames; more would
// print the whole report again.
BENCHMARK(BM_show_chains)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
