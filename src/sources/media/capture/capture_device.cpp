// The capture device side of the capture source: opening in the device's own
// steps with their messages, closing, and the frame intake that converts each
// delivered frame into the next ring entry.
#include <cstring>

#include "core/config_store.h"
#include "core/log.h"
#include "platform/video_capture.h"
#include "sources/media/capture/capture.h"

using namespace capture;

namespace {

constexpr int CONNECT_ATTEMPTS = 9;

bool device_open = false;

const char* format_name(int32_t code) {
  switch (code) {
    case CAPTURE_CODE_RGB:
      return "RGB";
    case CAPTURE_CODE_YUY2:
      return "YUY2";
    case CAPTURE_CODE_I420:
      return "I420";
    case CAPTURE_CODE_UYVY:
      return "UYVY";
    default:
      return nullptr;
  }
}

void frame_arrived(const uint8_t* data, int32_t length, void*) { capture_frame_convert(data, length); }

}  // namespace

int32_t capture_device_index() {
  if (ini_flag("capture_device")) return ini_get_int_clamped("capture_device", 0, 15);
  if (ini_flag("capture")) return ini_get_int_clamped("capture", 0, 15);
  return 0;
}

int capture_open(int32_t* width, int32_t* height, int32_t* bits, int32_t* format) {
  int32_t index = capture_device_index();
  bool connected = false;
  for (int attempt = 0; attempt < CONNECT_ATTEMPTS; ++attempt) {
    if (platform_capture_connect(index)) {
      connected = true;
      break;
    }
    index %= 8;
  }
  if (!connected) {
    platform_capture_close();
    log_line("error driver connect");
    return 0;
  }
  device_open = true;
  // Driver dialogs do not exist here: the device opens as with
  // capture_nodialogs, keeping or choosing its format itself.
  platform_capture_format_info f{};
  if (!platform_capture_format(&f)) {
    log_line("capture unsupported video format");
    capture_close();
    return 0;
  }
  *width = f.width;
  *height = f.height;
  *bits = f.bits;
  *format = f.code;
  if (const char* name = format_name(f.code))
    log_line("capture format %s (%d bits)", name, f.bits);
  else
    log_line("capture unknown format %x (%d bits)", f.fourcc, f.bits);
  // The tables come before streaming: the intake may convert from the first frame.
  yuv_tables_init();
  int32_t started = platform_capture_start(frame_arrived, nullptr);
  if (started != CAPTURE_START_OK) {
    if (started == CAPTURE_START_BUFFERS_REFUSED) log_line("capture set setup error");
    capture_close();
    return 0;
  }
  return 1;
}

void capture_close() {
  if (!device_open) return;
  platform_capture_close();
  device_open = false;
}

int64_t capture_frame_bytes(int32_t format, int32_t bits, int32_t width, int32_t height) {
  if (width < 1 || height < 1) return 0;
  const int64_t w = width, h = height;
  switch (format) {
    case CAPTURE_CODE_YUY2:
    case CAPTURE_CODE_UYVY:
      return (w / 2) * 4 * h;
    case CAPTURE_CODE_I420:
      return w * h + 2 * (w / 2) * (h / 2);
    case CAPTURE_CODE_RGB:
      if (bits == 16 || bits == 24 || bits == 32) return w * h * (bits / 8);
      return 0;
    default:
      return 0;
  }
}

void capture_frame_convert(const uint8_t* data, int32_t length) {
  if (freeze.load() || !capture_ready.load() || capture_use_count.load() <= 0) return;
  // A frame shorter than its format's packed size is dropped whole: the ring
  // entry keeps a complete earlier frame rather than a torn one.
  const int64_t need = capture_frame_bytes(capture_format, capture_bits, capture_width, capture_height);
  if (!data || need <= 0 || length < need) return;
  std::lock_guard<std::mutex> hold(capture_lock);
  const int32_t n = capture_buffer_count;
  const int32_t k = (write_index.load(std::memory_order_relaxed) + 1) % n;
  write_index.store(k, std::memory_order_relaxed);
  uint32_t* d = capture_ring[k];
  if (!d) return;
  switch (capture_format) {
    case CAPTURE_CODE_YUY2:
      yuv422_to_rgb32(data, d, capture_width, capture_height, 0);
      break;
    case CAPTURE_CODE_UYVY:
      yuv422_to_rgb32(data, d, capture_width, capture_height, 1);
      break;
    case CAPTURE_CODE_I420:
      i420_to_rgb32(data, d, capture_width, capture_height);
      break;
    case CAPTURE_CODE_RGB:
      if (capture_bits == 16)
        rgb555_to_rgb32(data, d, capture_pixel_count);
      else if (capture_bits == 24)
        bgr24_to_rgb32(data, d, capture_pixel_count);
      else
        memcpy(d, data, static_cast<size_t>(capture_pixel_count) * 4);
      break;
    default:
      break;
  }
}
