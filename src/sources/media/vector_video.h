// Vector video (.vec): frames of drawing records whose coordinates are bytes
// of 1/255 of the render size, so a recording replays at any size. The record
// encoders are pure functions over a byte buffer (the recorder and our data
// generator share them); the recorder writes what the generative painter
// draws, one recorder per slot.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int VEC_GRID_W = 30;
constexpr int VEC_GRID_H = 17;
constexpr int VEC_GRID_CELLS = VEC_GRID_W * VEC_GRID_H;
constexpr int VEC_TRIANGLE_SIZE = 7;
constexpr int VEC_SEGMENT_SIZE = 10;
constexpr int VEC_POINT_SIZE = 2;
constexpr int VEC_FRAME_END_SIZE = 7;
constexpr int VEC_GRID_SIZE = 2 + 3 * VEC_GRID_CELLS;
// Players keep at most this many frames of a file.
constexpr int VEC_MAX_FRAMES = 512;

// Drawing kinds the recorder's hook takes.
enum : int32_t { VEC_KIND_TRIANGLE = 1, VEC_KIND_LINE = 4 };

// v x 255 / size, truncated, low 8 bits: 0..254 for 0 <= v < size.
uint8_t vec_coord_byte(int32_t v, int32_t size);
// A stored byte back to a pixel of a frame of the given size: b x size / 255.
inline int32_t vec_coord_pixel(uint8_t b, int32_t size) { return static_cast<int32_t>(b) * size / 255; }

// Encoders: each writes one record at out and returns its byte count.
// Coordinates are pixels of a width x height frame.
size_t vec_put_triangle(uint8_t* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                        uint8_t shade, int32_t width, int32_t height);
size_t vec_put_segment(uint8_t* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const uint8_t* rgb,
                       int32_t alpha, int32_t width, int32_t height);
size_t vec_put_point(uint8_t* out, int32_t x, int32_t y, int32_t width, int32_t height);
size_t vec_put_frame_end(uint8_t* out);
// The 30 x 17 colour grid: sizes, then B, G, R of each pixel (bytes B, G, R, A).
size_t vec_put_grid(uint8_t* out, const uint32_t* grid);

// The recorder of one slot.
struct vec_recorder {
  int fd;                 // the open recording, -1 none
  int32_t last_x, last_y; // end of the last line recorded (-1, -1 at first)
  int32_t frames;         // frame ends written since the file was opened
  const uint32_t* grid;   // 30 x 17 pixels the next frame end writes (none: black)
  int32_t kind;           // kind of the open file's drawings (triangles or lines)
  uint8_t line_fresh;     // the next line starts a frame or a file: a segment
  uint8_t colour[3];      // colour and alpha of the current polyline
  int32_t alpha;
  uint8_t write_failed;   // a failed write was reported for this file
  uint8_t mix_reported;   // a drawing of the other kind was reported for this file
};

constexpr int VEC_RECORDERS = 5;
extern vec_recorder vec_recorders[VEC_RECORDERS];

// Chooses the recorder that this thread's hook, frame end and close use
// (the slot being painted); out-of-range slots choose slot 0's.
void vec_record_select(int slot);
vec_recorder* vec_record_current();

// The painter's drawing hook: kind 1 a filled triangle, 4 a line (x3, y3
// unused); colour points to R, G, B.
void vec_record_hook(int32_t kind, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                     const uint8_t* colour, int32_t alpha);
void vec_frame_end_write();
void vec_record_close();
// A whole data file for the players: the pack's entry, else the loose file
// under dat/ (the size, -1 when neither reads; *out freed by the caller).
int32_t vec_read_file(const char* name, uint8_t** out);

// Every recorder closed and back to its start state (tests, shutdown).
void vec_recorders_reset();
