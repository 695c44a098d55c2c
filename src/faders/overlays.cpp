// Overlays: the table, fx_overlay's start and control forms, the level
// course, and the fade, flash, pic and rgb_split renders.
#include "faders/overlays.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <emmintrin.h>

#include "core/crand.h"
#include "core/frames.h"
#include "core/memory.h"
#include "core/text_fields.h"
#include "draw/frame_convert.h"
#include "picture/alpha_blits.h"
#include "picture/image_cache.h"

overlay_fx overlay_fx_table[OVERLAY_COUNT + 1] = {
    {"fade", overlay_fade_render, nullptr},
    {"rgb_split", overlay_rgb_split_render, overlay_rgb_split_setup},
    {"fft_osci", overlay_fft_osci_render, overlay_fft_osci_setup},
    {"fft_hex", overlay_fft_hex_render, overlay_position_setup},
    {"fft_lines", overlay_fft_lines_render, overlay_position_setup},
    {"flash", overlay_flash_render, nullptr},
    {"pic", overlay_pic_render, overlay_pic_setup},
    {nullptr, nullptr, nullptr},
};
uint8_t overlay_active_count = 0;
picture* overlay_pic_picture = nullptr;

namespace {

constexpr int SETUP_TEXT_SIZE = 128;

int32_t clamp32(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// level x 255 / 2047 as a grey byte.
uint32_t level_grey(int32_t level) {
  const int32_t v = clamp32(level, 0, OVERLAY_LEVEL_MAX) * 255 / OVERLAY_LEVEL_MAX;
  return static_cast<uint32_t>(v) * 0x010101u;
}

}  // namespace

int overlay_index(const char* name) {
  if (!name) return -1;
  for (int i = 0; overlay_fx_table[i].name; i++)
    if (strcmp(overlay_fx_table[i].name, name) == 0) return i;
  return -1;
}

int overlay_start(const char* name, int32_t fade_in_ms, int32_t hold_ms, int32_t fade_out_ms, int32_t level_start,
                  int32_t level_peak, const char* setup_text) {
  const int i = overlay_index(name);
  if (i < 0) return 0;
  overlay_fx& row = overlay_fx_table[i];
  if (row.active) return 0;
  char text[SETUP_TEXT_SIZE] = "";
  if (setup_text) snprintf(text, sizeof text, "%s", setup_text);
  row.active = 1;
  overlay_active_count++;
  row.fade_in_ms = clamp32(fade_in_ms, 0, OVERLAY_TIME_MAX);
  row.hold_ms = clamp32(hold_ms, 0, OVERLAY_TIME_MAX);
  row.fade_out_ms = clamp32(fade_out_ms, 0, OVERLAY_TIME_MAX);
  row.total_ms = row.fade_in_ms + row.hold_ms + row.fade_out_ms;
  row.level_start = clamp32(level_start, 0, 100);
  row.level_peak = clamp32(level_peak, 0, 100);
  row.start_ms = -1;
  row.visible = 1;
  row.param = row.setup ? row.setup(text) : text_atoi(text);
  return 1;
}

int overlay_control(const char* word, const char* name) {
  const int i = overlay_index(name);
  if (i < 0 || !word) return 0;
  overlay_fx& row = overlay_fx_table[i];
  if (!row.active) return 0;
  if (strcmp(word, "end") == 0) {
    row.active = 0;
    if (overlay_active_count > 0) overlay_active_count--;
  } else if (strcmp(word, "off") == 0) {
    row.visible = 0;
  } else if (strcmp(word, "on") == 0) {
    row.visible = 1;
  } else {
    return 0;
  }
  return 1;
}

int32_t overlay_level_at(const overlay_fx& row, int32_t t) {
  const int64_t a = static_cast<int64_t>(row.level_start) * OVERLAY_LEVEL_MAX / 100;
  const int64_t b = static_cast<int64_t>(row.level_peak) * OVERLAY_LEVEL_MAX / 100;
  if (t < 0) return static_cast<int32_t>(a);
  if (t < row.fade_in_ms) return static_cast<int32_t>(a + t * (b - a) / row.fade_in_ms);
  if (t < static_cast<int64_t>(row.fade_in_ms) + row.hold_ms) return static_cast<int32_t>(b);
  if (t < row.total_ms)
    return static_cast<int32_t>(b - (t - static_cast<int64_t>(row.fade_in_ms) - row.hold_ms) * (b - a) / row.fade_out_ms);
  return -1;
}

void overlay_snapshot_alloc() {
  for (int i = 0; overlay_fx_table[i].name; i++) {
    overlay_fx& row = overlay_fx_table[i];
    if (!row.snapshot) continue;
    free(row.data);
    row.data = nullptr;
    alloc_zeroed(&row.data, frame_width * 4 * frame_height);
  }
}

void overlay_fade_render(uint32_t* frame, const uint32_t*, int32_t level, int32_t) {
  mmx_tint(frame, level_grey(level));
}

void overlay_flash_render(uint32_t* frame, const uint32_t*, int32_t level, int32_t) {
  mmx_add_colour_sat(frame, level_grey(level), -1);
}

void overlay_pic_render(uint32_t* frame, const uint32_t*, int32_t level, int32_t param) {
  if (!overlay_pic_picture) return;
  blit_alpha_lut(frame, 0, 0, -1, -1, overlay_pic_picture, 0, 0, 1, static_cast<uint32_t>(param),
                 static_cast<uint8_t>(level_grey(level) & 255));
}

int32_t overlay_pic_setup(const char* text) {
  char name[SETUP_TEXT_SIZE];
  snprintf(name, sizeof name, "%s", text ? text : "");
  uint32_t colour = 0;
  char* mark = strstr(name, "+col:");
  if (mark && mark != name) {
    *mark = 0;
    if (sscanf(mark + 5, "%x", &colour) != 1) colour = 0;
  }
  overlay_pic_picture = img_cache_find(name);
  return static_cast<int32_t>(colour);
}

int32_t overlay_rgb_split_setup(const char* text) { return strcmp(text, "rnd") == 0 ? 32 : text_atoi(text); }

void overlay_rgb_split_render(uint32_t* frame, const uint32_t*, int32_t level, int32_t param) {
  int32_t shift = 0, mode = param;
  level = clamp32(level, 0, OVERLAY_LEVEL_MAX);
  if (param & 32) {
    if (level > 0) shift = (crand() % level) * 255 / OVERLAY_LEVEL_MAX;
    mode = param & ~32;
  } else {
    shift = level * 255 / OVERLAY_LEVEL_MAX;
  }
  static const int channels[3][2] = {{0, 2}, {0, 1}, {1, 2}};
  if (mode < 0 || mode > 2) return;
  const int32_t w = frame_width;
  // The mirrored strips are as wide as the shift: it stays below the width.
  if (shift > w - 1) shift = w - 1;
  if (shift <= 0) return;
  const int left = channels[mode][0], right = channels[mode][1];
  const uint32_t left_mask = 0xFFu << (8 * left), right_mask = 0xFFu << (8 * right);
  // Each row is copied once into a padded line P: shift words in front, the
  // row, shift words behind. The words in front hold what the right channel
  // shows in its mirrored strip, the words behind what the left one shows in
  // its own, so every pixel x takes its right byte from P[x] and its left
  // byte from P[x + 2 shift] with no test for the strips. Within a strip the
  // half next to the moved content mirrors the edge; the far half reads its
  // mirror image back, which by then is its own unmoved byte.
  const int32_t half = (shift + 1) / 2;
  thread_local std::vector<uint32_t> line;
  line.resize(static_cast<size_t>(w) + 2 * static_cast<size_t>(shift));
  uint32_t* const p = line.data();
  const __m128i keep = _mm_set1_epi32(static_cast<int>(~(left_mask | right_mask)));
  const __m128i lm = _mm_set1_epi32(static_cast<int>(left_mask)), rm = _mm_set1_epi32(static_cast<int>(right_mask));
  // d[i] = s[-i] for i < n, four at a time.
  auto reversed = [](uint32_t* d, const uint32_t* s, int32_t n) {
    int32_t i = 0;
    for (; i + 4 <= n; i += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                       _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s - i - 3)), 0x1B));
    for (; i < n; i++) d[i] = s[-i];
  };
  for (int32_t y = 0; y < frame_height; y++) {
    uint32_t* row = frame + static_cast<int64_t>(y) * w;
    uint32_t* const mid = p + shift;
    memcpy(mid, row, static_cast<size_t>(w) * 4);
    // In front: x < shift - half keeps its byte, the rest mirror row[0 ..].
    memcpy(p, row, static_cast<size_t>(shift - half) * 4);
    reversed(p + shift - half, row + half - 1, half);
    // Behind (pixel w - shift + j at P[w + shift + j]): j < half mirror the
    // row's end, the rest keep their byte.
    reversed(mid + w, row + w - 1, half);
    memcpy(mid + w + half, row + w - shift + half, static_cast<size_t>(shift - half) * 4);
    const uint32_t* const far = p + 2 * static_cast<size_t>(shift);
    int32_t x = 0;
    for (; x + 4 <= w; x += 4) {
      const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mid + x));
      const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(far + x));
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x),
                       _mm_or_si128(_mm_and_si128(o, keep), _mm_or_si128(_mm_and_si128(l, lm), _mm_and_si128(r, rm))));
    }
    for (; x < w; x++) row[x] = (mid[x] & ~(left_mask | right_mask)) | (far[x] & left_mask) | (p[x] & right_mask);
  }
}
