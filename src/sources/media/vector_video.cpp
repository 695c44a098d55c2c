/*
 * Turns drawing calls into compact byte records and appends them to a file, and reads whole files
 * back for players. A hook call goes to the recorder this thread has selected, which opens its
 * file at the first drawing, has a vec_put_ encoder fill a stack buffer and passes that to put.
 * Frame ends go the same way, but only into a file that is already open. An open file holds one
 * kind of drawing until it is closed.
 */
#include "sources/media/vector_video.h"

#include <unistd.h>

#include <cstring>

#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/frames.h"
#include "core/log.h"

uint8_t vec_coord_byte(int32_t v, int32_t size) {
  if (size <= 0) return 0;
  // The product is taken in 64 bits because 255 times a large coordinate would overflow 32. Pixel
  // 320 of 640 gives 81600 / 640 = 127.
  return static_cast<uint8_t>(static_cast<int64_t>(v) * 255 / size);
}

size_t vec_put_triangle(uint8_t* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                        uint8_t shade, int32_t width, int32_t height) {
  out[0] = vec_coord_byte(x1, width);
  out[1] = vec_coord_byte(y1, height);
  out[2] = vec_coord_byte(x2, width);
  out[3] = vec_coord_byte(y2, height);
  out[4] = vec_coord_byte(x3, width);
  out[5] = vec_coord_byte(y3, height);
  out[6] = shade;
  return VEC_TRIANGLE_SIZE;
}

size_t vec_put_segment(uint8_t* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const uint8_t* rgb,
                       int32_t alpha, int32_t width, int32_t height) {
  // In-frame coordinates encode to 254 at most, so two leading 0xFF bytes tell a segment from a
  // point.
  out[0] = 0xFF;
  out[1] = 0xFF;
  out[2] = vec_coord_byte(x1, width);
  out[3] = vec_coord_byte(y1, height);
  out[4] = vec_coord_byte(x2, width);
  out[5] = vec_coord_byte(y2, height);
  out[6] = rgb[0];
  out[7] = rgb[1];
  out[8] = rgb[2];
  out[9] = static_cast<uint8_t>(alpha);
  return VEC_SEGMENT_SIZE;
}

size_t vec_put_point(uint8_t* out, int32_t x, int32_t y, int32_t width, int32_t height) {
  out[0] = vec_coord_byte(x, width);
  out[1] = vec_coord_byte(y, height);
  return VEC_POINT_SIZE;
}

size_t vec_put_frame_end(uint8_t* out) {
  memset(out, 0xFF, VEC_FRAME_END_SIZE);
  return VEC_FRAME_END_SIZE;
}

size_t vec_put_grid(uint8_t* out, const uint32_t* grid) {
  out[0] = VEC_GRID_W;
  out[1] = VEC_GRID_H;
  uint8_t* cell = out + 2;
  for (int i = 0; i < VEC_GRID_CELLS; ++i, cell += 3) {
    // Without a grid the cells are still written, as zeros, so the record keeps its fixed 1532
    // bytes.
    uint32_t p = grid ? grid[i] : 0;
    cell[0] = static_cast<uint8_t>(p);
    cell[1] = static_cast<uint8_t>(p >> 8);
    cell[2] = static_cast<uint8_t>(p >> 16);
  }
  return VEC_GRID_SIZE;
}

int32_t vec_read_file(const char* name, uint8_t** out) {
  *out = nullptr;
  char lowered[256];
  if (!data_name_lower(lowered, sizeof lowered, name)) return -1;
  return data_read_pack_or_disk(lowered, out);
}

namespace {

constexpr vec_recorder recorder_start = {-1, -1, -1, 0, nullptr, 0, 1, {0, 0, 0}, 0, 0, 0};

thread_local int selected_recorder = 0;

// Appends one record; a failed write ends the file (reported once) and the
// recorder stays idle until the recording is closed.
void put(vec_recorder* r, const uint8_t* bytes, size_t n) {
  if (r->fd < 0) return;
  // A short count is treated as a failure too: records placed after a torn one would be read out
  // of step.
  ssize_t written = write(r->fd, bytes, n);
  if (written == static_cast<ssize_t>(n)) return;
  if (!r->write_failed) log_line("vector recording: write failed, file closed after %d frames", r->frames);
  r->write_failed = 1;
  close(r->fd);
  r->fd = -1;
}

bool open_for(vec_recorder* r, int32_t kind) {
  if (r->fd >= 0) {
    if (r->kind == kind) return true;
    if (!r->mix_reported) log_line("vector recording: a drawing of another kind is left out of this file");
    r->mix_reported = 1;
    return false;
  }
  // After a failed write fd is -1, just as before the first drawing. This flag tells the two
  // apart, so the next drawing does not start the file again in mid-recording.
  if (r->write_failed) return false;
  int fd = data_create(kind == VEC_KIND_TRIANGLE ? "aviplay.vec" : "coldmere.vec", 0, 1);
  if (fd < 0) return false;
  r->fd = fd;
  r->kind = kind;
  r->frames = 0;
  // Makes the last end point and colour kept from an earlier file irrelevant, which is why they
  // are not cleared here.
  r->line_fresh = 1;
  r->mix_reported = 0;
  return true;
}

}  // namespace

vec_recorder vec_recorders[VEC_RECORDERS] = {recorder_start, recorder_start, recorder_start, recorder_start,
                                             recorder_start};

void vec_record_select(int slot) { selected_recorder = (slot >= 0 && slot < VEC_RECORDERS) ? slot : 0; }

vec_recorder* vec_record_current() { return &vec_recorders[selected_recorder]; }

void vec_record_hook(int32_t kind, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                     const uint8_t* colour, int32_t alpha) {
  if (kind != VEC_KIND_TRIANGLE && kind != VEC_KIND_LINE) return;
  if (!colour) return;
  vec_recorder* r = vec_record_current();
  if (!open_for(r, kind)) return;
  uint8_t bytes[VEC_SEGMENT_SIZE];
  if (kind == VEC_KIND_TRIANGLE) {
    put(r, bytes, vec_put_triangle(bytes, x1, y1, x2, y2, x3, y3, colour[0], frame_width, frame_height));
    return;
  }
  // A point carries no colour: a line continues the polyline only when it
  // starts where the last one ended, in the same frame and file, with the
  // same colour and strength.
  uint8_t a = static_cast<uint8_t>(alpha);
  // Alpha is compared as the byte that gets stored, so 256 and 0 count as equal.
  bool same_look = memcmp(colour, r->colour, 3) == 0 && static_cast<uint8_t>(r->alpha) == a;
  // Lines (10,10)-(20,20) and (20,20)-(30,10) of one look take 10 + 2 bytes instead of 20. Ends
  // are compared in pixels, before the encoding rounds them.
  if (!r->line_fresh && x1 == r->last_x && y1 == r->last_y && same_look) {
    put(r, bytes, vec_put_point(bytes, x2, y2, frame_width, frame_height));
  } else {
    put(r, bytes, vec_put_segment(bytes, x1, y1, x2, y2, colour, alpha, frame_width, frame_height));
    memcpy(r->colour, colour, 3);
    r->alpha = a;
  }
  r->line_fresh = 0;
  r->last_x = x2;
  r->last_y = y2;
}

void vec_frame_end_write() {
  vec_recorder* r = vec_record_current();
  // Frames that end before the first drawing leave no trace in the file.
  if (r->fd < 0) return;
  r->frames++;
  uint8_t bytes[VEC_FRAME_END_SIZE + VEC_GRID_SIZE];
  size_t n = vec_put_frame_end(bytes);
  // The triangle reader steps in 7-byte records and cannot pass over a grid.
  if (r->kind == VEC_KIND_LINE) n += vec_put_grid(bytes + n, r->grid);
  put(r, bytes, n);
  // The next frame's first line must be a full segment, even if it starts where this frame's last
  // line ended.
  r->line_fresh = 1;
  log_line("frame %d", r->frames);
}

void vec_record_close() {
  vec_recorder* r = vec_record_current();
  if (r->fd >= 0) close(r->fd);
  r->fd = -1;
  // Lets the next drawing open a file again after a failed recording.
  r->write_failed = 0;
  r->line_fresh = 1;
}

void vec_recorders_reset() {
  for (vec_recorder& r : vec_recorders) {
    if (r.fd >= 0) close(r.fd);
    r = recorder_start;
  }
  // The selection is per thread, so this resets only the calling thread's choice.
  selected_recorder = 0;
}
