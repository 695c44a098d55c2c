// Feeds arbitrary text to a post-effect chain one line at a time (command 6),
// writes the chain (command 5), reads that into a second chain and writes it
// again: the two texts must match, the run order must stay a permutation and
// every keyed field must lie in its range.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/frames.h"
#include "core/log.h"
#include "posteffects/pfx_keys.h"
#include "posteffects/posteffects.h"

namespace {

void collect(const char* line, void* user) { static_cast<std::string*>(user)->append(line).push_back('\n'); }

std::string written(const pfx_params& r) {
  std::string s;
  pfx_write_lines(&r, collect, &s);
  return s;
}

void read_text(pfx_params& r, int slot, const std::string& text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    pfx_parse_text(&r, slot, line.c_str());
    start = end + 1;
  }
}

bool selector_ok(int32_t v) { return (v >= 0 && v <= 6) || v == 12 || v == 34 || v == 56 || v == 76 || v == 77; }

void check(const pfx_params& r) {
  bool seen[PFX_ROW_COUNT] = {};
  for (int32_t row : r.order) {
    if (row < 0 || row >= PFX_ROW_COUNT || seen[row]) abort();
    seen[row] = true;
  }
  for (int i = 0; i < pfx_key_count; ++i) {
    const pfx_key& k = pfx_keys[i];
    int32_t v = pfx_key_get(&r, k);
    int32_t lo, hi;
    pfx_key_range(k, &lo, &hi);
    switch (k.form) {
      case KF_INT:
        // Defaults a frame smaller than the record's own may leave above
        // the key's range are not read from text.
        if ((v < lo || v > hi) && v != k.def) abort();
        break;
      case KF_SELECTOR:
        if (!selector_ok(v)) abort();
        break;
      case KF_FLAG_WORDS: case KF_BOOL: case KF_ON_OFF: case KF_STRICT_ON_OFF: case KF_MAIN:
        if (v != 0 && v != 1) abort();
        break;
      default:
        break;
    }
  }
  for (const generator& g : r.generators)
    if (g.rnd < 0 || g.rnd > 127 || g.sin < 0 || g.sin > 127 || g.frq < 0 || g.frq > 127 || g.dly < 0 || g.dly > 127)
      abort();
  for (const pfx_pipeline_pair& p : r.pipeline)
    if (p.a < 0 || p.a > 360 || p.b < 0 || p.b > 360) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    log_set_stderr(false);
    log_stopped = 1;
    return true;
  }();
  (void)quiet;
  if (size > (1u << 16)) return 0;
  frame_width = 1920;
  frame_height = 1080;
  static pfx_params first, second;
  pfx_reset(&first);
  std::string text(reinterpret_cast<const char*>(data), size);
  // Text lines end at the first zero byte, as they do in the files.
  text.resize(strlen(text.c_str()));
  read_text(first, 0, text);
  check(first);
  std::string once = written(first);
  pfx_reset(&second);
  read_text(second, 1, once);
  check(second);
  if (written(second) != once) abort();
  return 0;
}
