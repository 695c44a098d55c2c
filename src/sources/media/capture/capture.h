// The live capture source: a capture device streams frames into a ring of
// 32-bit frames (the frame-delay ring); each slot showing the source picks a
// ring entry (newest, delayed, random or stepped) and turns it into its layer.
// The shown layer is also published in the image cache as "<live-capture>".
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "picture/picture.h"

struct gui_window;
struct input_record;
struct source_ctx;

// The parameter block (one static block, one copy per slot).
struct capture_params {
  int32_t display_mode;   // 320x240 doubling: 0 norm, 1 smooth, 2 mesh 2x2, 3 mesh 4x4
  int32_t frame_delay;    // ring entries behind the chosen one
  uint8_t random_frame;   // each render starts from a random entry
  uint8_t step_back;      // each render steps one entry back
  uint8_t step_forward;   // each render steps one entry forward
  int32_t step_position;  // the entry used while stepping
};

constexpr int32_t CAPTURE_RING_MAX = 128;
constexpr int32_t CAPTURE_PREVIEW_SLOTS = 4;

// Module state shared by the source, the device intake and the display.
namespace capture {
extern std::atomic<uint8_t> capture_ready;
extern std::atomic<int32_t> capture_use_count;
extern int32_t capture_width, capture_height, capture_bits, capture_pixel_count, capture_format;
extern uint8_t display_class;  // 0 320x240 doubling, 1 640x480 copy, 2 offset map
extern int32_t capture_buffer_count;
extern std::atomic<uint8_t> freeze, flip_vert, wide_16_9, wide_full;
extern uint32_t* capture_ring[CAPTURE_RING_MAX];
// Written under capture_lock; read without it by the engine thread's keys.
extern std::atomic<int32_t> write_index;
extern int32_t* index_map;
extern uint32_t* scale_temp;
// The render size the display class and the offset map were made for.
extern int32_t layer_width, layer_height;
extern std::mutex capture_lock;
extern picture live_picture;
extern int32_t live_picture_time;
extern picture capture_thumbs[CAPTURE_PREVIEW_SLOTS];
extern uint8_t thumb_fresh[CAPTURE_PREVIEW_SLOTS];
}  // namespace capture

extern capture_params capture_static;

void capture_dispatch(uint8_t command, source_ctx* ctx);
void capture_panel_update(int32_t bit);

// Keys (kind 2) and wheel (kind 3) on a slot's block.
void capture_input(capture_params* p, const input_record* e);
// The delay a Left-Ctrl digit sets.
int32_t capture_delay_for_digit(int digit);

// ---- device (capture_device.cpp) ----
// The device index the configuration names (capture_device, else capture, else 0).
int32_t capture_device_index();
// Connects, reads the format, starts streaming; 1 when frames flow.
int capture_open(int32_t* width, int32_t* height, int32_t* bits, int32_t* format);
void capture_close();
// The frame intake (capture thread): one packed frame into the next ring entry.
void capture_frame_convert(const uint8_t* data, int32_t length);
// Bytes of one packed frame of the current format, 0 for a format the intake
// does not convert.
int64_t capture_frame_bytes(int32_t format, int32_t bits, int32_t width, int32_t height);

// ---- YUV conversion (yuv_convert.cpp) ----
extern int32_t yuv_y_table[256], yuv_v_red[256], yuv_u_blue[256], yuv_u_green[256], yuv_v_green[256];
extern uint8_t yuv_clamp_table[1024];
// yuv_clamp[i] for i in -384..639.
inline uint8_t yuv_clamp(int32_t i) { return yuv_clamp_table[i + 384]; }
void yuv_tables_init();
// order 0 YUY2 (Y U Y V), 1 UYVY (U Y V Y); rows keep their order.
void yuv422_to_rgb32(const uint8_t* src, uint32_t* dst, int32_t width, int32_t height, uint8_t order);
// I420 planes; the first source row becomes the last destination row.
void i420_to_rgb32(const uint8_t* src, uint32_t* dst, int32_t width, int32_t height);
// 5-5-5 words and 24-bit B, G, R into the first three bytes of each pixel.
void rgb555_to_rgb32(const uint8_t* src, uint32_t* dst, int32_t count);
void bgr24_to_rgb32(const uint8_t* src, uint32_t* dst, int32_t count);

// ---- display (capture_display.cpp) ----
// The ring entry a render shows (advancing the block's step position).
int32_t capture_pick_entry(capture_params* p, int32_t write, int32_t n);
// Fills index_map for the current capture and render sizes.
void capture_index_map_build(int32_t* map, int32_t cap_w, int32_t cap_h, int32_t frame_w, int32_t frame_h);
// cmd_render of slot s into *frame.
void capture_render(int slot, capture_params* p, uint32_t** frame);
// The framing steps on a W x H frame (flip, 16:9 letterbox, wide-full).
void capture_framing(int slot, uint32_t** frame);
