#include "picture/tga.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/file_write.h"
#include "core/le_io.h"
#include "core/log.h"
#include "core/memory.h"
#include "picture/file_bytes.h"
#include "picture/picture_limits.h"

namespace {

constexpr int HEADER = 18;
constexpr int COLOUR_MAP = 768;

struct tga_layout {
  int image_type;
  int depth;
  int width;
  int height;
  int64_t data_bytes;  // bytes after the header that the decoder reads
};

// Checks a header; false (logged) for kinds that are not decoded and for sizes
// that are zero or beyond the picture cap.
bool tga_parse_header(const uint8_t* h, int from_pack, const char* what, tga_layout* out) {
  tga_layout l{h[2], h[16], rd_u16le(h + 12), rd_u16le(h + 14), 0};
  int64_t pixels = static_cast<int64_t>(l.width) * l.height;
  if (l.image_type == 3) {
    l.data_bytes = pixels;
  } else if (l.image_type == 2 && (l.depth == 24 || l.depth == 32)) {
    l.data_bytes = pixels * (l.depth / 8);
  } else if (l.image_type == 1 && !from_pack) {
    l.data_bytes = COLOUR_MAP + pixels;
  } else {
    log_line("ERROR (tga) >> %s: image type %d, depth %d not decoded", what, l.image_type, l.depth);
    return false;
  }
  if (!picture_size_acceptable(l.width, l.height)) {
    log_line("ERROR (tga) >> %s: size %d x %d refused", what, l.width, l.height);
    return false;
  }
  *out = l;
  return true;
}

// Copies rows of `row_bytes` so that stored row height - 1 - r becomes row r.
void flip_rows(uint8_t* dst, const uint8_t* src, int height, int64_t row_bytes) {
  for (int r = 0; r < height; r++) memcpy(dst + r * row_bytes, src + (height - 1 - r) * row_bytes, row_bytes);
}

int write_all(int fd, const uint8_t* data, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w == 0) errno = EIO;
    if (w <= 0) return -1;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

// Writes header, optional colour map and pixel block as the file's new
// content: under a temporary name beside it, renamed over it once whole, so
// a link of that name is replaced rather than written through and a failed
// write leaves the old file. With fresh set the file is made new instead,
// never over a name already taken (a link's too), and removed again when the
// write fails. Logs "error saving %s" on any failure, and leaves errno at
// the cause of the first step that failed, for callers that say why.
int write_tga_file(const char* path, const char* name, const uint8_t* header, const uint8_t* map, size_t map_bytes,
                   const uint8_t* data, size_t data_bytes, bool fresh = false) {
  int why = 0;
  if (fresh) {
    const int fd = file_create_new(path, 0600);
    int r = fd < 0 ? -1 : write_all(fd, header, HEADER);
    if (r == 0 && map) r = write_all(fd, map, map_bytes);
    if (r == 0) r = write_all(fd, data, data_bytes);
    if (r != 0) why = errno;
    if (fd >= 0 && close(fd) != 0 && r == 0) {
      r = -1;
      why = errno;
    }
    if (r != 0) {
      if (fd >= 0) unlink(path);
      log_line("error saving %s", name);
      errno = why;
    }
    return r;
  }
  file_out out;
  if (!file_out_begin(&out, path)) {
    why = errno;
    log_line("error saving %s", name);
    errno = why;
    return -1;
  }
  int r = write_all(out.fd, header, HEADER);
  if (r == 0 && map) r = write_all(out.fd, map, map_bytes);
  if (r == 0) r = write_all(out.fd, data, data_bytes);
  if (r != 0) why = errno;
  if (!file_out_finish(&out, r == 0)) {
    if (r == 0) why = errno;
    r = -1;
  }
  if (r != 0) {
    log_line("error saving %s", name);
    errno = why;
  }
  return r;
}

// A pixel block for a decoded picture: grey and 24-bit files on disk are
// counted allocations; 32-bit files on disk and every block of a pack picture
// are plain ones (the picture loader adds a pack picture to the total itself).
uint8_t* picture_block(int width, int height, int bpp, bool counted) {
  uint8_t* block = nullptr;
  if (counted) {
    alloc_picture_block(&block, width, height, bpp);
    return block;
  }
  return static_cast<uint8_t*>(calloc(static_cast<size_t>(width) * height, static_cast<size_t>(bpp)));
}

}  // namespace

int tga_decode_buffer(const uint8_t* data, size_t size, picture* pic, int from_pack, const char* what) {
  if (size < HEADER) {
    log_line("ERROR (tga) >> %s: no TGA header", what);
    return -1;
  }
  tga_layout l;
  if (!tga_parse_header(data, from_pack, what, &l)) return -1;
  if (static_cast<int64_t>(size) - HEADER < l.data_bytes) {
    log_line("ERROR (tga) >> %s: truncated (%lld of %lld bytes)", what, static_cast<long long>(size),
             static_cast<long long>(HEADER + l.data_bytes));
    return -1;
  }
  const uint8_t* src = data + HEADER;
  const int w = l.width, h = l.height;
  const int64_t n = static_cast<int64_t>(w) * h;
  uint8_t* pixels = nullptr;
  if (l.image_type == 3) {
    pixels = picture_block(w, h, 1, !from_pack);
    if (!pixels) return -1;
    flip_rows(pixels, src, h, w);
    pic->type = 1;
  } else if (l.image_type == 2) {
    pixels = picture_block(w, h, 4, l.depth == 24 && !from_pack);
    if (!pixels) return -1;
    const int bpp = l.depth / 8;
    for (int r = 0; r < h; r++) {
      const uint8_t* s = src + static_cast<int64_t>(h - 1 - r) * w * bpp;
      uint8_t* d = pixels + static_cast<int64_t>(r) * w * 4;
      for (int x = 0; x < w; x++, s += bpp, d += 4) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = bpp == 4 ? s[3] : 255;
      }
    }
    pic->type = 2;
  } else {
    pixels = static_cast<uint8_t*>(calloc(static_cast<size_t>(n), 1));
    uint8_t* planes = static_cast<uint8_t*>(calloc(COLOUR_MAP, 1));
    uint8_t* rgb = static_cast<uint8_t*>(calloc(COLOUR_MAP, 1));
    if (!pixels || !planes || !rgb) {
      free(pixels);
      free(planes);
      free(rgb);
      return -1;
    }
    // Indices are stored mirrored (v becomes 255 - v) with the palettes to match.
    for (int v = 0; v < 256; v++) {
      const uint8_t* e = src + v * 3;
      planes[255 - v] = e[0];
      planes[511 - v] = e[1];
      planes[767 - v] = e[2];
      rgb[(255 - v) * 3 + 0] = e[2];
      rgb[(255 - v) * 3 + 1] = e[1];
      rgb[(255 - v) * 3 + 2] = e[0];
    }
    flip_rows(pixels, src + COLOUR_MAP, h, w);
    for (int64_t k = 0; k < n; k++) pixels[k] = static_cast<uint8_t>(255 - pixels[k]);
    pic->type = 1;
    pic->palette_planes = planes;
    pic->palette_rgb = rgb;
  }
  pic->pixels = pixels;
  pic->width = w;
  pic->height = h;
  pic->alpha = (l.image_type == 2 && l.depth == 32 && !from_pack) ? 2 : 0;
  return 0;
}

int tga_read(const char* path, int64_t tail, picture* pic) {
  char disk[512];
  if (!data_disk_path(disk, sizeof disk, path, 0)) return -1;
  size_t got = 0;
  uint8_t* head = file_read_range(disk, tail, HEADER, HEADER, &got);
  if (!head) {
    // A file that is there but shorter than a header is worth a line; a
    // missing file is the caller's to report.
    if (access(disk, F_OK) == 0) log_line("ERROR (tga) >> %s: no TGA header", path);
    return -1;
  }
  tga_layout l;
  bool ok = tga_parse_header(head, 0, path, &l);
  free(head);
  if (!ok) return -1;
  // Only the bytes the header promises are read; fewer present is refused.
  uint8_t* data = file_read_range(disk, tail, HEADER + l.data_bytes, HEADER + l.data_bytes, &got);
  if (!data) {
    log_line("ERROR (tga) >> %s: truncated, %lld bytes expected", path, static_cast<long long>(HEADER + l.data_bytes));
    return -1;
  }
  int r = tga_decode_buffer(data, got, pic, 0, path);
  free(data);
  return r;
}

int tga_read_header(const char* path, picture* pic) {
  char disk[512];
  if (!data_disk_path(disk, sizeof disk, path, 0)) return -1;
  size_t got = 0;
  uint8_t* head = file_read_range(disk, 0, HEADER, HEADER, &got);
  if (!head) return -1;
  int width = rd_u16le(head + 12), height = rd_u16le(head + 14), image_type = head[2];
  free(head);
  if (!picture_size_acceptable(width, height)) {
    log_line("ERROR (tga) >> %s: size %d x %d refused", path, width, height);
    return -1;
  }
  pic->width = width;
  pic->height = height;
  pic->type = image_type == 2 ? 2 : 1;
  pic->alpha = 0;
  return 0;
}

int scrambled_picture_decode(const uint8_t* entry, size_t length, picture* pic, const char* what) {
  // A size word with no compressed bytes after it holds no picture.
  if (length <= 4) {
    log_line("ERROR (tga) >> %s: empty pack picture", what);
    return -1;
  }
  const size_t packed = length - 4;
  uint32_t inflated = rd_u32le(entry) ^ packfmt::usize_mask();
  // zlib cannot expand more than about 1032:1; a larger size word is damage.
  const uint64_t largest = static_cast<uint64_t>(packed) * 1040 + 1024;
  if (inflated < HEADER || inflated > largest || inflated > static_cast<uint32_t>(INT32_MAX)) {
    log_line("ERROR (tga) >> %s: damaged pack picture (size %u)", what, inflated);
    return -1;
  }
  uint8_t* src = static_cast<uint8_t*>(malloc(packed));
  uint8_t* dst = static_cast<uint8_t*>(calloc(inflated, 1));
  int r = -1;
  if (src && dst) {
    memcpy(src, entry + 4, packed);
    pack_descramble(src, static_cast<uint32_t>(packed));
    uLongf out_len = inflated;
    int z = uncompress(dst, &out_len, src, static_cast<uLong>(packed));
    if (z == Z_OK)
      r = tga_decode_buffer(dst, out_len, pic, 1, what);
    else
      log_line("ERROR (tga) >> %s: pack picture does not inflate (%d)", what, z);
  }
  free(src);
  free(dst);
  return r;
}

int read_scrambled_picture(const char* pack_path, int64_t position, int64_t length, picture* pic) {
  if (length <= 4) {
    log_line("ERROR (tga) >> %s: empty pack picture", pack_path);
    return -1;
  }
  size_t got = 0;
  uint8_t* entry = file_read_range(pack_path, position, length, length, &got);
  if (!entry) return -1;
  int r = scrambled_picture_decode(entry, got, pic, pack_path);
  free(entry);
  return r;
}

namespace {

int tga_write_as(const char* name, const void* pixels, int width, int height, int kind, int dat, bool fresh) {
  if ((kind != 1 && kind != 2) || width < 1 || height < 1 || width > 65535 || height > 65535 || !pixels) {
    log_line("error saving %s", name);
    errno = EINVAL;
    return -1;
  }
  const int bpp = kind == 2 ? 3 : 1;
  const int64_t row_bytes = static_cast<int64_t>(width) * bpp;
  const int64_t bytes = row_bytes * height;
  uint8_t* buffer = static_cast<uint8_t*>(malloc(static_cast<size_t>(bytes)));
  if (!buffer) return -1;
  const uint8_t* src = static_cast<const uint8_t*>(pixels);
  for (int r = 0; r < height; r++) {
    uint8_t* d = buffer + static_cast<int64_t>(height - 1 - r) * row_bytes;
    if (kind == 1) {
      memcpy(d, src + static_cast<int64_t>(r) * width, static_cast<size_t>(width));
    } else {
      const uint8_t* s = src + static_cast<int64_t>(r) * width * 4;
      for (int x = 0; x < width; x++, s += 4, d += 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      }
    }
  }
  char path[512];
  int r = -1;
  if (data_disk_path(path, sizeof path, name, dat)) {
    uint8_t header[HEADER] = {};
    header[2] = kind == 2 ? 2 : 3;
    wr_u16le(header + 12, static_cast<uint16_t>(width));
    wr_u16le(header + 14, static_cast<uint16_t>(height));
    header[16] = kind == 2 ? 24 : 8;
    r = write_tga_file(path, name, header, nullptr, 0, buffer, static_cast<size_t>(bytes), fresh);
  } else {
    log_line("error saving %s", name);
    errno = ENAMETOOLONG;
  }
  const int why = errno;
  free(buffer);
  errno = why;
  return r;
}

}  // namespace

int tga_write(const char* name, const void* pixels, int width, int height, int kind, int dat) {
  return tga_write_as(name, pixels, width, height, kind, dat, false);
}

int tga_write_new(const char* name, const void* pixels, int width, int height, int kind, int dat) {
  return tga_write_as(name, pixels, width, height, kind, dat, true);
}

int tga_write_indexed(const char* path, const uint8_t* pixels, int width, int height, const uint8_t* palette) {
  if (width < 1 || height < 1 || width > 65535 || height > 65535 || !pixels || !palette) {
    log_line("error saving %s", path);
    return -1;
  }
  const int64_t bytes = static_cast<int64_t>(width) * height;
  uint8_t* buffer = static_cast<uint8_t*>(malloc(static_cast<size_t>(bytes)));
  uint8_t* map = static_cast<uint8_t*>(malloc(COLOUR_MAP));
  int r = -1;
  char disk[512];
  if (buffer && map) {
    flip_rows(buffer, pixels, height, width);
    for (int v = 0; v < 256; v++) {
      map[v * 3 + 0] = static_cast<uint8_t>(palette[v * 3 + 2] * 4);
      map[v * 3 + 1] = static_cast<uint8_t>(palette[v * 3 + 1] * 4);
      map[v * 3 + 2] = static_cast<uint8_t>(palette[v * 3 + 0] * 4);
    }
    uint8_t header[HEADER] = {};
    header[1] = 1;
    header[2] = 1;
    wr_u16le(header + 5, 256);
    header[7] = 24;
    wr_u16le(header + 12, static_cast<uint16_t>(width));
    wr_u16le(header + 14, static_cast<uint16_t>(height));
    header[16] = 8;
    header[17] = 8;
    if (data_disk_path(disk, sizeof disk, path, 0))
      r = write_tga_file(disk, path, header, map, COLOUR_MAP, buffer, static_cast<size_t>(bytes));
    else
      log_line("error saving %s", path);
  }
  free(buffer);
  free(map);
  return r;
}
