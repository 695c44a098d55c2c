#include "picture/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "core/data_files.h"
#include "core/file_write.h"
#include "core/log.h"
#include "core/memory.h"
#include "picture/file_bytes.h"
#include "picture/picture_limits.h"

namespace {

// Larger JPEG streams than this are not read into memory.
constexpr int64_t JPEG_MAX_BYTES = 256LL << 20;
// A few hundred bytes may declare a picture of gigabytes: more pixels than
// this are not decoded, and neither is a progressive file of more scans.
constexpr int64_t JPEG_MAX_PIXELS = int64_t(1) << 26;
constexpr int JPEG_MAX_SCANS = 500;

struct jpeg_failure {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  const char* what;
  // Blocks held while the library runs; released on the failure path.
  uint8_t* volatile pixels;
};

void log_library_message(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  log_line("WARNING (jpeg) >> %s: %s", reinterpret_cast<jpeg_failure*>(cinfo->err)->what, text);
}

// The library must not go on after a fatal error: log it and resume the
// decode at its failure path.
[[noreturn]] void leave_library(j_common_ptr cinfo) {
  jpeg_failure* f = reinterpret_cast<jpeg_failure*>(cinfo->err);
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  log_line("ERROR (jpeg) >> %s: %s", f->what, text);
  longjmp(f->jump, 1);
}

// Called by the library between passes and scans: a progressive file of
// endless scans is stopped here.
void watch_scans(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number <= JPEG_MAX_SCANS) return;
  jpeg_failure* f = reinterpret_cast<jpeg_failure*>(cinfo->err);
  log_line("ERROR (jpeg) >> %s: more than %d scans, not decoded", f->what, JPEG_MAX_SCANS);
  longjmp(f->jump, 1);
}

// True when the bytes could hold the declared picture. In a Huffman-coded
// file every block of the first scan of a component takes at least one bit,
// and there are no fewer blocks than MCUs (each covering 8 x 8 pixels times
// the largest sampling factors). Arithmetic coding has no such floor.
bool bytes_can_carry(const jpeg_decompress_struct& cinfo, size_t size) {
  if (cinfo.arith_code) return true;
  int64_t mcu_pixels = int64_t(64) * cinfo.max_h_samp_factor * cinfo.max_v_samp_factor;
  int64_t pixels = int64_t(cinfo.image_width) * cinfo.image_height;
  return pixels <= static_cast<int64_t>(size) * 8 * mcu_pixels;
}

}  // namespace

int jpeg_decode_buffer(const uint8_t* data, size_t size, picture* pic, const char* what) {
  jpeg_decompress_struct cinfo;
  jpeg_failure failure;
  cinfo.err = jpeg_std_error(&failure.mgr);
  failure.mgr.error_exit = leave_library;
  failure.mgr.output_message = log_library_message;
  failure.what = what;
  failure.pixels = nullptr;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = watch_scans;
  if (setjmp(failure.jump)) {
    jpeg_destroy_decompress(&cinfo);
    free(failure.pixels);
    return 0;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.progress = &progress;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.do_fancy_upsampling = FALSE;
  cinfo.quantize_colors = FALSE;
  const bool rgb = cinfo.out_color_space == JCS_RGB;
  if ((!rgb && cinfo.out_color_space != JCS_GRAYSCALE) ||
      !picture_size_acceptable(cinfo.image_width, cinfo.image_height)) {
    log_line("ERROR (jpeg) >> %s: colour space %d, size %u x %u not decoded", what,
             static_cast<int>(cinfo.out_color_space), cinfo.image_width, cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  if (int64_t(cinfo.image_width) * cinfo.image_height > JPEG_MAX_PIXELS || !bytes_can_carry(cinfo, size)) {
    log_line("ERROR (jpeg) >> %s: size %u x %u from %zu bytes not decoded", what, cinfo.image_width,
             cinfo.image_height, size);
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  // Colour comes out of the library as B, G, R, 255, straight into the
  // picture's rows.
  if (rgb) cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  const int w = static_cast<int>(cinfo.output_width), h = static_cast<int>(cinfo.output_height);
  const int comps = cinfo.output_components;
  uint8_t* pixels = nullptr;
  if ((rgb && comps != 4) || (!rgb && comps != 1) || !alloc_picture_block(&pixels, w, h, rgb ? 4 : 1)) {
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  failure.pixels = pixels;
  const size_t row_bytes = static_cast<size_t>(w) * comps;
  // Several rows a call: the library hands out up to its row group at once.
  constexpr int ROWS_PER_CALL = 16;
  JSAMPROW rows[ROWS_PER_CALL];
  while (cinfo.output_scanline < cinfo.output_height) {
    const JDIMENSION first = cinfo.output_scanline;
    const int n = static_cast<int>(cinfo.output_height - first < ROWS_PER_CALL ? cinfo.output_height - first
                                                                               : ROWS_PER_CALL);
    for (int i = 0; i < n; i++) rows[i] = pixels + (first + i) * row_bytes;
    if (jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(n)) == 0) break;
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  pic->type = rgb ? 2 : 1;
  pic->width = w;
  pic->height = h;
  pic->pixels = pixels;
  pic->alpha = 0;
  return 1;
}

int jpeg_decode_range(const char* path, int64_t tail, int64_t length, picture* pic) {
  char disk[512];
  if (!data_disk_path(disk, sizeof disk, path, 0)) return 0;
  size_t size = 0;
  uint8_t* data = file_read_range(disk, tail, length, JPEG_MAX_BYTES, &size);
  if (!data) return 0;
  int r = jpeg_decode_buffer(data, size, pic, path);
  free(data);
  return r;
}

int jpeg_decode_file(const char* path, int64_t tail, picture* pic) { return jpeg_decode_range(path, tail, -1, pic); }

int jpeg_encode_file(const char* path, const uint32_t* pixels, int width, int height, int quality) {
  if (!pixels || width < 1 || height < 1) return 0;
  // Written beside the target and renamed over it once whole.
  file_out out;
  if (!file_out_begin(&out, path)) return 0;
  FILE* f = fdopen(out.fd, "wb");
  if (!f) {
    file_out_finish(&out, false);
    return 0;
  }
  out.fd = -1;  // the stream owns the descriptor now
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  uint8_t* row = static_cast<uint8_t*>(malloc(static_cast<size_t>(width) * 3));
  while (row && c.next_scanline < c.image_height) {
    const uint32_t* src = pixels + static_cast<size_t>(c.next_scanline) * width;
    for (int x = 0; x < width; x++) {
      row[x * 3] = static_cast<uint8_t>(src[x] >> 16);
      row[x * 3 + 1] = static_cast<uint8_t>(src[x] >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(src[x]);
    }
    JSAMPROW r = row;
    jpeg_write_scanlines(&c, &r, 1);
  }
  const bool whole = row && c.next_scanline == c.image_height;
  if (whole) jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  free(row);
  const bool closed = fclose(f) == 0;
  return file_out_finish(&out, closed && whole) ? 1 : 0;
}
