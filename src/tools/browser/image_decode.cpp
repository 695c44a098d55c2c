// The one home of the image decoder's implementation.
#include "tools/browser/image_decode.h"

#include <cstring>
#include <vector>

#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

// The decoder trusts a JPEG's Huffman table counts: a table declaring more
// than 256 codes overruns its arrays. Every table of every DHT segment is
// checked before the decoder sees the bytes (markers are found the way a
// decoder finds them: segments skipped by their length, 0xFF 0x00 and
// restart markers passed over in entropy-coded data).
bool jpeg_tables_sound(const uint8_t* d, size_t size) {
  // The decoder takes fill bytes (0xFF) before the start marker too.
  if (size < 2 || d[0] != 0xFF) return true;
  size_t i = 0;
  while (i + 1 < size) {
    if (d[i] != 0xFF) {
      i++;
      continue;
    }
    uint8_t m = d[i + 1];
    if (m == 0xFF) {
      i++;
      continue;
    }
    if (m == 0x00 || m == 0x01 || m == 0xD8 || (m >= 0xD0 && m <= 0xD7)) {
      i += 2;
      continue;
    }
    if (m == 0xD9 || i + 3 >= size) break;
    size_t length = (size_t(d[i + 2]) << 8) | d[i + 3];
    if (m == 0xC4) {
      size_t p = i + 4, end = i + 2 + length;
      if (end > size) end = size;
      while (p < end) {
        size_t n = 0;
        for (size_t k = 1; k <= 16; k++) n += p + k < size ? d[p + k] : 0;
        if (n > 256) return false;
        p += 17 + n;
      }
    }
    i += 2 + length;
  }
  return true;
}

// A PNG chunk's length is taken as given and its buffer grown to hold it
// before the bytes are read: a few bytes claiming a 2 GB chunk would take
// that much memory. Every chunk must lie inside the file.
bool png_chunks_sound(const uint8_t* d, size_t size) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size < 8 || memcmp(d, signature, 8) != 0) return true;
  size_t i = 8;
  while (i + 8 <= size) {
    size_t length = (size_t(d[i]) << 24) | (size_t(d[i + 1]) << 16) | (size_t(d[i + 2]) << 8) | d[i + 3];
    if (length > size - i - 8) return false;
    if (memcmp(d + i + 4, "IEND", 4) == 0) break;
    i += 12 + length;
  }
  return true;
}

// The decoder that would take these bytes is TGA: it has no signature of its
// own, so it is the one tried after every format that has one.
bool taken_as_tga(const uint8_t* d, int size) {
  int (*const signed_formats[])(stbi__context*) = {stbi__png_test, stbi__bmp_test, stbi__gif_test,
                                                    stbi__psd_test, stbi__pic_test, stbi__jpeg_test,
                                                    stbi__pnm_test, stbi__hdr_test};
  stbi__context s;
  for (auto test : signed_formats) {
    stbi__start_mem(&s, d, size);
    if (test(&s)) return false;
  }
  stbi__start_mem(&s, d, size);
  return stbi__tga_test(&s) != 0;
}

// The TGA decoder reads zeros past the end of the file, so fifty bytes
// declaring 4112x4112 would decode for seconds into 68 MB. The declared
// pixels must fit what the bytes after the header and palette could carry:
// raw data a pixel's bytes each, a run-length packet (a count byte and one
// pixel) at most 128 pixels.
bool tga_bytes_carry_the_pixels(const uint8_t* d, size_t size) {
  if (size < 18) return false;
  int64_t palette_bytes = d[1] == 1 ? int64_t(d[5] | d[6] << 8) * ((d[7] + 7) / 8) : 0;
  int64_t payload = int64_t(size) - 18 - d[0] - palette_bytes;
  int64_t pixels = int64_t(d[12] | d[13] << 8) * (d[14] | d[15] << 8);
  int64_t pixel_bytes = (d[16] + 7) / 8;
  if (payload <= 0 || pixel_bytes == 0) return false;
  if (d[2] & 8) return pixels <= 128 * (payload / (1 + pixel_bytes));
  return pixels * pixel_bytes <= payload;
}

bool size_allowed(int w, int h) {
  return w > 0 && h > 0 && w <= IMAGE_DECODE_MAX_SIDE && h <= IMAGE_DECODE_MAX_SIDE &&
         int64_t(w) * h <= IMAGE_DECODE_MAX_PIXELS;
}

uint8_t* finish(uint8_t* px, int w, int h, int ch, int32_t* width, int32_t* height, int32_t* channels) {
  if (!px) return nullptr;
  *width = w;
  *height = h;
  *channels = ch;
  return px;
}

}  // namespace

uint8_t* image_decode_file(FILE* f, int32_t* width, int32_t* height, int32_t* channels) {
  // The whole file in memory first, so the byte checks below see all of it.
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) {
    if (bytes.size() + n > IMAGE_DECODE_MAX_FILE) return nullptr;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  if (bytes.empty()) return nullptr;
  return image_decode_memory(bytes.data(), static_cast<int32_t>(bytes.size()), width, height, channels);
}

uint8_t* image_decode_memory(const uint8_t* data, int32_t size, int32_t* width, int32_t* height,
                             int32_t* channels) {
  int w = 0, h = 0, ch = 0;
  if (!data || size <= 0 || !jpeg_tables_sound(data, static_cast<size_t>(size)) ||
      !png_chunks_sound(data, static_cast<size_t>(size)))
    return nullptr;
  stbi_set_unpremultiply_on_load(1);
  if (!stbi_info_from_memory(data, size, &w, &h, &ch) || !size_allowed(w, h)) return nullptr;
  if (taken_as_tga(data, size) && !tga_bytes_carry_the_pixels(data, static_cast<size_t>(size))) return nullptr;
  uint8_t* px = stbi_load_from_memory(data, size, &w, &h, &ch, 4);
  return finish(px, w, h, ch, width, height, channels);
}

void image_decode_free(uint8_t* pixels) { stbi_image_free(pixels); }
