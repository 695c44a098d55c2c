// Text and show sources under hostile input. The first byte picks the road:
// banner and poem list lines, poem text cutting, the k42 event table played
// for 100 renders, and poem and banner parameter lines; every frame sits
// before a guard word that must stay untouched.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_clock.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/source_host.h"
#include "sources/text/banner.h"
#include "sources/text/k42_show.h"
#include "sources/text/poemviz.h"
#include "sources/text/text_data.h"

namespace {

constexpr uint32_t guard = 0xA5A5A5A5u;

// NUL bytes are dropped so that c_str() shows a consumer the whole line: "a\0b\nc" becomes "ab"
// and "c". There is at least one line, so empty input still gives one empty string.
std::vector<std::string> lines_of(const uint8_t* data, size_t size) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      out.emplace_back();
    } else if (data[i]) {
      out.back().push_back(char(data[i]));
    }
  }
  return out;
}

void noop_writer(const char*) {}

void play_k42(const uint8_t* data, size_t size) {
  k42_reset();
  // The bytes overlay the event table as they are; a short input leaves the rest of the table
  // untouched.
  memcpy(k42_events, data, std::min(size, sizeof(k42_events)));
  frame_width = 64;
  frame_height = 48;
  // One spare row lies below the 48 visible ones, and the guard follows it at index 64 * 49 =
  // 3136.
  std::vector<uint32_t> frame(size_t(64) * 49 + 1, 0);
  frame.back() = guard;
  engine_now = 0;
  source_ctx d{};
  k42_dispatch(cmd_defaults, &d);
  static k42_state state;
  state = k42_static;
  for (int f = 0; f < 100; ++f) {
    // Each step is 20 to 20 + 255 * 40 = 10220, so 100 frames reach 1022000 at most and the clock
    // can't overflow. The modulo needs a non-empty input, which the caller's size check ensures.
    engine_now += 20 + int32_t(data[f % size]) * 40;
    source_ctx t{};
    t.slot_buffer = &state;
    t.elapsed = data[(f * 7) % size];
    k42_dispatch(cmd_tick, &t);
    uint32_t* fp = frame.data();
    t.frame = &fp;
    k42_dispatch(cmd_render, &t);
    if (frame.back() != guard) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    log_set_stderr(false);
    return true;
  }();
  (void)quiet;
  if (size < 2) return 0;
  // Two bytes are the minimum because one is spent here, leaving each road at least one. Remainder
  // 4 lands in the default branch.
  const uint8_t road = data[0] % 5;
  ++data;
  --size;
  switch (road) {
    case 0: {
      text_list_fields f;
      for (const std::string& l : lines_of(data, size)) {
        text_list_parse(l.c_str(), "banner\\", "banner\\", "Banner", &f);
        if (strlen(f.path) >= sizeof f.path || strlen(f.font) >= sizeof f.font || strlen(f.name) >= sizeof f.name)
          abort();
        (void)text_list_line_safe(l.c_str());
      }
      break;
    }
    case 1: {
      poem_entry e{};
      poem_cut_words(&e, data, int32_t(size));
      for (poem_word* w = e.words; w;) {
        if (w->length < 2 || w->length > 2 * POEM_WORD_UNITS) abort();
        // The link must be read before the node is freed.
        poem_word* next = w->next;
        free(w->text);
        picture_free(&w->pic);
        free(w);
        w = next;
      }
      break;
    }
    case 2:
      play_k42(data, size);
      break;
    case 3: {
      poemviz_params p;
      poemviz_defaults(&p);
      // All lines load into the same block, so later ones meet the values left by earlier ones,
      // and the save runs on the sum of them.
      for (const std::string& l : lines_of(data, size))
        if (l.compare(0, 4, "load") != 0) poemviz_load_param(&p, l.c_str());
      poemviz_save_params(&p, noop_writer);
      break;
    }
    default: {
      banner_params p{};
      p.entry = -1;
      // As in the poem road, lines starting with "load" are skipped and the rest pile up in one
      // block.
      for (const std::string& l : lines_of(data, size)) {
        if (l.compare(0, 4, "load") == 0) continue;
        source_ctx ctx{};
        ctx.slot_buffer = &p;
        ctx.line = l.c_str();
        banner_dispatch(cmd_load, &ctx);
      }
      source_ctx s{};
      s.slot_buffer = &p;
      s.line_writer = noop_writer;
      banner_dispatch(cmd_save, &s);
      break;
    }
  }
  return 0;
}
