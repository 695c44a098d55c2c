#include "mixer/monoscope.h"

#include <emmintrin.h>

#include <cstring>
#include <new>
#include <vector>

#include "core/crand.h"
#include "core/data_files.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/memory.h"
#include "draw/blitters.h"
#include "picture/scaling.h"

uint8_t monoscope_on = 0;
picture monoscope_card{};
picture monoscope_digits{};
uint32_t* monoscope_scratch = nullptr;

namespace {

constexpr int NOISE_X0 = 480, NOISE_X1 = 640, NOISE_ROWS = 120;
constexpr int DIGIT_W = 24, DIGIT_H = 40, DIGIT_STEP = 50, DIGIT_KEY = 127;
constexpr uint32_t FLAT_GREY = 0xFF808080u;

monoscope_clock_fn clock_text = timestamp_text;

void noise(uint32_t* card) {
  for (int y = 0; y < NOISE_ROWS; ++y)
    for (int x = NOISE_X0; x < NOISE_X1; ++x) {
      uint32_t v = static_cast<uint32_t>(crand() % 256);
      uint32_t& p = card[y * MONOSCOPE_WIDTH + x];
      p = (p & 0xFF000000u) | v * 0x010101u;
    }
}

// Hours and minutes at five places from x 510 in steps of 20, the colon in
// the middle only in odd seconds.
void clock(uint32_t* card) {
  if (!monoscope_digits.pixels) return;
  char t[32] = {};
  clock_text(t);
  const char digits[5] = {t[7], t[8], ':', t[9], t[10]};
  const bool colon = (t[12] - '0') % 2 == 1;
  for (int p = 0; p < 5; ++p) {
    int glyph = digits[p] == ':' ? 10 : digits[p] - '0';
    if (glyph < 0 || glyph > 10 || (glyph == 10 && !colon)) continue;
    blit_grey_key(card, 510 + 20 * p, 40, DIGIT_W, DIGIT_H, &monoscope_digits, 0, DIGIT_STEP * glyph, DIGIT_KEY);
  }
}

// The scaled card outside the corner the noise and the clock can reach is
// the same every frame: it is scaled once per frame size and card, and only
// its colour bytes are copied in, as the scaler keeps the frame's fourth
// byte. Every frame scales again only rows 0..first-1 from column `left` on.
struct scaled_card {
  int32_t width = 0, height = 0;
  bool from_card = false;
  std::vector<uint32_t> card;   // the card as scaled (its changing corner unused)
  std::vector<uint32_t> frame;  // w x h; valid outside rows < first, columns >= left
  int32_t first = 0, left = 0;
};
scaled_card still;

// The first frame row whose samples (source row and the one below) all lie
// at or below card row NOISE_ROWS: the scaler's row step is at least
// (478 << 16) / h - 1, so from row 121 h / 478 + 2 on every sample does.
int32_t still_first_row(int32_t h) {
  const int64_t r = static_cast<int64_t>(NOISE_ROWS + 1) * h / (MONOSCOPE_HEIGHT - 2) + 2;
  return static_cast<int32_t>(r < h ? r : h);
}

// Columns before this one sample (column and the one right of it) only card
// columns left of NOISE_X0: the scaler's column step is at most
// (638 << 16) / w, so column i reads at most column i 638 / w + 1, below
// NOISE_X0 while i < (NOISE_X0 - 1) w / 638; one more column to spare.
int32_t still_left_column(int32_t w) {
  const int64_t c = static_cast<int64_t>(NOISE_X0 - 1) * w / (MONOSCOPE_WIDTH - 2) - 1;
  return static_cast<int32_t>(c < 0 ? 0 : c > w ? w : c);
}

// The card's pixels that never change: all but the corner of rows
// 0..NOISE_ROWS-1 from column NOISE_X0 on.
bool same_still_card(const uint32_t* a, const uint32_t* b) {
  for (int y = 0; y < NOISE_ROWS; ++y)
    if (memcmp(a + y * MONOSCOPE_WIDTH, b + y * MONOSCOPE_WIDTH, NOISE_X0 * 4) != 0) return false;
  const size_t rest = static_cast<size_t>(MONOSCOPE_HEIGHT - NOISE_ROWS) * MONOSCOPE_WIDTH * 4;
  return memcmp(a + NOISE_ROWS * MONOSCOPE_WIDTH, b + NOISE_ROWS * MONOSCOPE_WIDTH, rest) == 0;
}

// True when the kept picture fits this frame size and card; otherwise it is
// made again (a failed allocation leaves it unused).
bool still_ready(const uint32_t* card, int32_t w, int32_t h) {
  const size_t pixels = static_cast<size_t>(MONOSCOPE_WIDTH) * MONOSCOPE_HEIGHT;
  const bool from_card = monoscope_card.pixels != nullptr;
  if (still.width == w && still.height == h && still.from_card == from_card && still.card.size() == pixels &&
      same_still_card(still.card.data(), card))
    return true;
  try {
    still.frame.assign(static_cast<size_t>(w) * h, 0);
    still.card.assign(card, card + pixels);
  } catch (const std::bad_alloc&) {
    still = scaled_card{};
    return false;
  }
  still.width = w, still.height = h, still.from_card = from_card;
  still.first = still_first_row(h);
  still.left = still_left_column(w);
  scale_bilinear(still.frame.data(), w, h, card, MONOSCOPE_WIDTH, MONOSCOPE_HEIGHT, 0, 0);
  return true;
}

// The colour bytes of n kept pixels over dst, whose fourth bytes stay.
void copy_colours(uint32_t* dst, const uint32_t* src, int64_t n) {
  const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_and_si128(d, alpha), _mm_andnot_si128(alpha, c)));
  }
  for (; i < n; ++i) dst[i] = (dst[i] & 0xFF000000u) | (src[i] & 0x00FFFFFFu);
}

}  // namespace

void monoscope_clock_set(monoscope_clock_fn fn) { clock_text = fn ? fn : timestamp_text; }

void monoscope_load() {
  picture_free(&monoscope_card);
  picture_free(&monoscope_digits);
  if (data_read_picture("vexaline\\monoscope\\card.tga", &monoscope_card, 0, 0) == 0 &&
      (monoscope_card.type != 2 || monoscope_card.width != MONOSCOPE_WIDTH ||
       monoscope_card.height != MONOSCOPE_HEIGHT)) {
    log_line("! monoscope card is not a 32-bit 640x480 picture");
    picture_free(&monoscope_card);
  }
  if (data_read_picture("vexaline\\monoscope\\digits.tga", &monoscope_digits, 0, 0) == 0 &&
      (monoscope_digits.type != 1 || monoscope_digits.width < DIGIT_W ||
       monoscope_digits.height < DIGIT_STEP * 10 + DIGIT_H)) {
    log_line("! monoscope digits are not an 8-bit strip of 24x540");
    picture_free(&monoscope_digits);
  }
}

void monoscope_draw() {
  const int32_t w = frame_width, h = frame_height;
  const bool in_place = w == MONOSCOPE_WIDTH && h == MONOSCOPE_HEIGHT;
  if (!frame_out || (!in_place && !monoscope_scratch)) return;
  swap_buffer_ptrs(&frame_work, &frame_out);
  uint32_t* card = in_place ? frame_work : monoscope_scratch;
  const size_t pixels = static_cast<size_t>(MONOSCOPE_WIDTH) * MONOSCOPE_HEIGHT;
  if (monoscope_card.pixels)
    memcpy(card, monoscope_card.pixels, pixels * 4);
  else
    for (size_t i = 0; i < pixels; ++i) card[i] = FLAT_GREY;
  noise(card);
  // The blitter clips and strides by the frame size: the card's while it is
  // drawn there (no render worker runs during the composer).
  frame_width = MONOSCOPE_WIDTH;
  frame_height = MONOSCOPE_HEIGHT;
  clock(card);
  frame_width = w;
  frame_height = h;
  if (!in_place) {
    if (still_ready(card, w, h)) {
      for (int32_t y = 0; y < still.first; ++y)
        copy_colours(frame_work + static_cast<int64_t>(y) * w, still.frame.data() + static_cast<int64_t>(y) * w,
                     still.left);
      scale_bilinear_block(frame_work, w, h, card, MONOSCOPE_WIDTH, MONOSCOPE_HEIGHT, 0, 0, 0, still.first,
                           still.left, w);
      const int64_t from = static_cast<int64_t>(still.first) * w;
      copy_colours(frame_work + from, still.frame.data() + from, static_cast<int64_t>(h) * w - from);
    } else {
      scale_bilinear(frame_work, w, h, card, MONOSCOPE_WIDTH, MONOSCOPE_HEIGHT, 0, 0);
    }
  }
  swap_buffer_ptrs(&frame_work, &frame_out);
}
