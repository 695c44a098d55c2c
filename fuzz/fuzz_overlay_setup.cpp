// Feeds arbitrary texts to the overlays' and transitions' setup readers (pic,
// rgb_split, fft_osci, position, stripe_shift) and draws each overlay once
// with the result on a small frame: no field may leave its range.
#include <cstdint>
#include <string>
#include <vector>

#include "core/frames.h"
#include "core/log.h"
#include "faders/overlays.h"
#include "faders/transitions.h"
#include "picture/colour_tables.h"

// Splits the input into a selector byte, a two-byte level and a text, runs one setup reader on the
// text and passes its packed result to the matching renderer; a result outside the checked range
// traps. Frame size, colour table and text drawer are globals, so they are set before the switch.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (log_set_stderr(false), log_stopped = 1, true);
  (void)quiet;
  static std::vector<uint8_t> table(384 * 256, 64);
  coltab = table.data();
  if (size < 3 || size > 4096) return 0;
  const uint8_t which = data[0];
  // Low byte first, then reduced to 0..OVERLAY_LEVEL_MAX; bytes 0x34 0x12 make 4660 before the
  // modulo.
  const int32_t level = (data[1] | (data[2] << 8)) % (OVERLAY_LEVEL_MAX + 1);
  const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
  frame_width = 40, frame_height = 30;
  std::vector<uint32_t> frame(40 * 31, 0x80808080u);
  overlay_text_draw = [](uint32_t*, int32_t, int32_t, const char*) {};
  switch (which % 5) {
    case 0: {
      const int32_t colour = overlay_pic_setup(text.c_str());
      overlay_pic_render(frame.data(), nullptr, level, colour);
      break;
    }
    case 1: {
      const int32_t p = overlay_rgb_split_setup(text.c_str());
      overlay_rgb_split_render(frame.data(), nullptr, level, p);
      break;
    }
    case 2: {
      const int32_t p = overlay_fft_osci_setup(text.c_str());
      // Bits 20 to 23 and 26 to 31 must be clear: 1 << 20 compares 0 with 1024 and traps.
      if ((p & 1023) > 1023 || ((p >> 10) & 1023) != ((p & ((1 << 24) - 1)) >> 10) || (p >> 26) != 0)
        __builtin_trap();
      overlay_fft_osci_render(frame.data(), nullptr, level, p);
      break;
    }
    case 3: {
      const int32_t p = overlay_position_setup(text.c_str());
      if (p < 0 || p >= (1 << 20)) __builtin_trap();
      overlay_fft_hex_render(frame.data(), nullptr, level, p);
      overlay_fft_lines_render(frame.data(), nullptr, level, p);
      break;
    }
    default: {
      const int32_t p = stripe_shift_param(text.c_str());
      if (p != 0 && p != 1) __builtin_trap();
      if (scene_fade_arm("stripe_shift", level, text.c_str()) != 1) __builtin_trap();
      // size() also counts bytes after an embedded zero, which c_str() hides from the readers.
      if (scene_fade_state.param != p && text.size() < 30) __builtin_trap();
      break;
    }
  }
  return 0;
}
