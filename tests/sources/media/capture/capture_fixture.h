// A stand-in capture device and a harness around the capture source: the
// device answers connects for one index (or none), reports a chosen format,
// records its calls and lets a test push frames as the device's thread would.
// Frame makers build packed frames in the order the device seam delivers
// them: RGB and 4:2:2 bottom row first, I420 top row first.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "../../source_harness.h"
#include "core/config_store.h"
#include "picture/colour_tables.h"
#include "platform/video_capture.h"
#include "sources/media/capture/capture.h"

struct fake_capture {
  static inline std::vector<int32_t> tried;
  static inline int32_t accept = -2;  // index that connects; -1 every index; -2 none
  static inline platform_capture_format_info format{320, 240, 16, CAPTURE_CODE_YUY2, 0x32595559};
  static inline int format_ok = 1;
  static inline int32_t start_answer = CAPTURE_START_OK;
  static inline platform_capture_frame_fn fn = nullptr;
  static inline void* user = nullptr;
  static inline int closes = 0;
  static inline std::mutex lock;  // a push never overlaps a close

  static void reset() {
    tried.clear();
    accept = -1;
    format = {320, 240, 16, CAPTURE_CODE_YUY2, 0x32595559};
    format_ok = 1;
    start_answer = CAPTURE_START_OK;
    fn = nullptr;
    user = nullptr;
    closes = 0;
  }
  static int connect(int32_t index) {
    tried.push_back(index);
    return accept == -1 || accept == index;
  }
  static int get_format(platform_capture_format_info* out) {
    if (!format_ok) return 0;
    *out = format;
    return 1;
  }
  static int32_t start(platform_capture_frame_fn f, void* u) {
    if (start_answer != CAPTURE_START_OK) return start_answer;
    std::lock_guard<std::mutex> hold(lock);
    fn = f;
    user = u;
    return CAPTURE_START_OK;
  }
  static void close() {
    std::lock_guard<std::mutex> hold(lock);
    fn = nullptr;
    ++closes;
  }
  // Delivers one frame as the device's thread does; length -1: the whole buffer.
  static void push(const std::vector<uint8_t>& bytes, int64_t length = -1) {
    std::lock_guard<std::mutex> hold(lock);
    if (fn) fn(bytes.data(), static_cast<int32_t>(length < 0 ? static_cast<int64_t>(bytes.size()) : length), user);
  }
  static inline const platform_capture_device device = {connect, get_format, start, close};
};

// Colours of the converters' edge cases: YUV triples and the BGR they give.
struct yuv_colour {
  uint8_t y, u, v;
  uint32_t bgr;  // 0x00RRGGBB
};
constexpr yuv_colour YUV_RED = {81, 90, 240, 0xFE0000};
constexpr yuv_colour YUV_BLUE = {41, 240, 110, 0x0000FF};
constexpr yuv_colour YUV_GREEN = {145, 54, 34, 0x00FF00};

// A frame of one format whose picture is `top` above row h/2 and `bottom`
// from there down, laid out as the seam delivers it.
inline std::vector<uint8_t> two_band_frame(int32_t code, int32_t bits, int32_t w, int32_t h, const yuv_colour& top,
                                           const yuv_colour& bottom) {
  std::vector<uint8_t> out;
  auto picture_row_colour = [&](int32_t picture_row) -> const yuv_colour& {
    return picture_row < h / 2 ? top : bottom;
  };
  if (code == CAPTURE_CODE_I420) {
    out.assign(static_cast<size_t>(w) * h + 2 * (w / 2) * (h / 2), 0);
    for (int32_t r = 0; r < h; ++r) memset(&out[static_cast<size_t>(r) * w], picture_row_colour(r).y, w);
    uint8_t* u = &out[static_cast<size_t>(w) * h];
    uint8_t* v = u + (w / 2) * (h / 2);
    for (int32_t q = 0; q < h / 2; ++q) {
      memset(u + q * (w / 2), picture_row_colour(2 * q).u, w / 2);
      memset(v + q * (w / 2), picture_row_colour(2 * q).v, w / 2);
    }
    return out;
  }
  if (code == CAPTURE_CODE_YUY2 || code == CAPTURE_CODE_UYVY) {
    const size_t row = static_cast<size_t>(w / 2) * 4;
    out.assign(row * h, 0);
    for (int32_t r = 0; r < h; ++r) {
      const yuv_colour& c = picture_row_colour(h - 1 - r);  // bottom row first
      for (int32_t j = 0; j < w / 2; ++j) {
        uint8_t* g = &out[r * row + 4 * j];
        const uint8_t yuy2[4] = {c.y, c.u, c.y, c.v}, uyvy[4] = {c.u, c.y, c.v, c.y};
        memcpy(g, code == CAPTURE_CODE_YUY2 ? yuy2 : uyvy, 4);
      }
    }
    return out;
  }
  const int32_t bpp = bits / 8;
  out.assign(static_cast<size_t>(w) * h * bpp, 0);
  for (int32_t r = 0; r < h; ++r) {
    const uint32_t c = picture_row_colour(h - 1 - r).bgr;
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &out[(static_cast<size_t>(r) * w + x) * bpp];
      const uint8_t b = c & 255, g = (c >> 8) & 255, rr = (c >> 16) & 255;
      if (bits == 16) {
        const uint16_t word = static_cast<uint16_t>((b >> 3) | (g >> 3) << 5 | (rr >> 3) << 10);
        p[0] = word & 255;
        p[1] = word >> 8;
      } else {
        p[0] = b, p[1] = g, p[2] = rr;
        if (bits == 32) p[3] = 0x55;
      }
    }
  }
  return out;
}

class CaptureTest : public SourceHarness {
 protected:
  void SetUp() override {
    SourceHarness::SetUp();
    gfxlib_init();  // the scalers' weights, made at the engine's start
    ini_clear();
    fake_capture::reset();
    platform_capture_override(&fake_capture::device);
    use(capture_dispatch);
  }
  void TearDown() override {
    SourceHarness::TearDown();
    platform_capture_override(nullptr);
    ini_clear();
  }
  // Start-up with the stand-in reporting this format.
  bool start_device(int32_t w, int32_t h, int32_t bits, int32_t code, uint32_t fourcc = 0) {
    fake_capture::format = {w, h, bits, code, fourcc};
    return start();
  }
  // A render that hands its layer back in the slot's spare frame leaves the
  // harness's frame as the spare; the engine would keep the two apart, so the
  // slot gets its spare back before the harness reuses its frame.
  const std::vector<uint32_t>& render(int slot) {
    uint32_t* const spare = slot_spare_frame[slot];
    const std::vector<uint32_t>& f = SourceHarness::render(slot);
    slot_spare_frame[slot] = spare;
    return f;
  }
  uint32_t* ring(int32_t k) { return capture::capture_ring[k]; }
  // Fills ring entry k with one colour, `row_colour` on ring row `row` (-1 none).
  void fill_ring(int32_t k, uint32_t colour, int32_t row = -1, uint32_t row_colour = 0) {
    const int32_t w = capture::capture_width, h = capture::capture_height;
    for (int32_t i = 0; i < w * h; ++i) ring(k)[i] = colour;
    if (row >= 0)
      for (int32_t x = 0; x < w; ++x) ring(k)[row * w + x] = row_colour;
  }
  uint32_t at(int32_t x, int32_t y) const { return output()[static_cast<size_t>(y) * frame_width + x] & 0xFFFFFF; }
  bool row_is(int32_t y, uint32_t colour) const {
    for (int32_t x = 0; x < frame_width; ++x)
      if (at(x, y) != (colour & 0xFFFFFF)) return false;
    return true;
  }
};
