// The video-capture device of the platform layer: one device at a time,
// opened in steps (connect, format, start) so the capture source can report
// which step a device refused. Frames reach the caller on a capture thread of
// the layer's own, packed (no row padding) in the one order the capture
// source reads: RGB and 4:2:2 bottom row first, I420 top row first; 24-bit
// RGB as blue, green, red bytes.
#pragma once
#include <cstdint>

// Pixel format codes handed back by platform_capture_format.
enum : int32_t {
  CAPTURE_CODE_UNKNOWN = -1,
  CAPTURE_CODE_RGB = 0,
  CAPTURE_CODE_YUY2 = 1,
  CAPTURE_CODE_I420 = 2,
  CAPTURE_CODE_UYVY = 3,
};

// Answers of platform_capture_start.
enum : int32_t {
  CAPTURE_START_OK = 0,
  CAPTURE_START_BUFFERS_REFUSED = 1,  // the driver refused the streaming buffers
  CAPTURE_START_STREAM_REFUSED = 2,   // streaming did not start
};

struct platform_capture_format_info {
  int32_t width, height, bits, code;
  uint32_t fourcc;  // the device's own four-character code (logged for unknown formats)
};

// One packed frame: data and its length in bytes (shorter than the format's
// packed size when the device delivered less).
using platform_capture_frame_fn = void (*)(const uint8_t* data, int32_t length, void* user);

// A device's operations. Tests put a stand-in in place of the real device.
struct platform_capture_device {
  // 1 when the device with that index is connected.
  int (*connect)(int32_t index);
  // Reads the current format and sets one the caller can convert when needed;
  // 1 with *out filled, 0 when the device refused every format.
  int (*format)(platform_capture_format_info* out);
  // Buffers, frame rate and streaming; CAPTURE_START_*. Frames follow on the
  // device's thread through fn.
  int32_t (*start)(platform_capture_frame_fn fn, void* user);
  // Stops streaming (no frame callback runs after it returns) and releases
  // the device; harmless when nothing is open.
  void (*close)();
};

int platform_capture_connect(int32_t index);
int platform_capture_format(platform_capture_format_info* out);
int32_t platform_capture_start(platform_capture_frame_fn fn, void* user);
void platform_capture_close();
// Puts a stand-in device in place of the real one (null to remove).
void platform_capture_override(const platform_capture_device* device);

// The path of device node `index` ("/dev/video<index>").
void platform_capture_node(int32_t index, char* out, int cap);
