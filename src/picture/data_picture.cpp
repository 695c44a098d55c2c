// Pictures by data name: a TGA or JPEG from dat/, else from the data pack,
// optionally scaled to a requested size.
#include <cstdlib>
#include <cstring>

#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/log.h"
#include "core/memory.h"
#include "picture/jpeg.h"
#include "picture/picture.h"
#include "picture/picture_limits.h"
#include "picture/scaling.h"
#include "picture/tga.h"

namespace {

enum class picture_kind { tga, jpeg, other };

struct picture_source {
  char lower[256];
  char disk[512];        // dat/ path when read from disk
  int64_t position = 0;  // of the pack entry, 0 when read from disk
  int64_t length = 0;
  picture_kind kind = picture_kind::other;
};

// Finds where a picture comes from; false when the name cannot be a data name.
bool locate_picture(const char* name, picture_source* src) {
  size_t n = strlen(name);
  if (n >= sizeof src->lower) return false;
  for (size_t i = 0; i <= n; i++) {
    char c = name[i];
    src->lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const char* ext = n >= 3 ? src->lower + n - 3 : "";
  if (strcmp(ext, "tga") == 0)
    src->kind = picture_kind::tga;
  else if (strcmp(ext, "jpg") == 0 || strcmp(ext, "peg") == 0)
    src->kind = picture_kind::jpeg;
  // The line says the pack lacks the picture (with no pack, every picture),
  // whether or not dat/ then has it.
  int32_t position = datapack_path[0] ? datapack_find(src->lower) : 0;
  if (position <= 0) log_line("Datapack picture not found: %s", src->lower);
  // A performer's own picture under dat/ comes before the pack's copy.
  if (data_dat_file(src->lower, src->disk, sizeof src->disk)) return true;
  if (position > 0) {
    src->position = position;
    src->length = datapack_entry_size(src->lower);
    return true;
  }
  return data_disk_path(src->disk, sizeof src->disk, src->lower, 1) != 0;
}

// Reads the whole picture; true on success.
bool read_whole(const picture_source& src, picture* pic) {
  if (src.kind == picture_kind::tga) {
    if (src.position) return read_scrambled_picture(datapack_path, src.position, src.length, pic) == 0;
    return tga_read(src.disk, 0, pic) == 0;
  }
  if (src.kind == picture_kind::jpeg) {
    if (src.position) return jpeg_decode_range(datapack_path, src.position, src.length, pic) == 1;
    return jpeg_decode_file(src.disk, 0, pic) == 1;
  }
  return false;
}

// Scales the picture to width x height; false when the block cannot be made
// (the picture then keeps its stored size).
bool resize_picture(picture* pic, int width, int height) {
  const int bpp = pic->type == 2 ? 4 : 1;
  uint8_t* block = nullptr;
  if (!alloc_picture_block(&block, width, height, bpp)) return false;
  if (bpp == 4)
    scale_bilinear(reinterpret_cast<uint32_t*>(block), width, height, reinterpret_cast<const uint32_t*>(pic->pixels),
                   pic->width, pic->height, 0, 0);
  else
    scale_bilinear8(block, width, height, pic->pixels, pic->width, pic->height, 0, 0);
  free(pic->pixels);
  pic->pixels = block;
  pic->width = width;
  pic->height = height;
  return true;
}

}  // namespace

int data_read_picture(const char* name, picture* pic, int width, int height) {
  // The result is this call's own: a flag left set by an earlier failure
  // elsewhere does not turn a good read into a failed one.
  picture_source src;
  bool ok = locate_picture(name, &src) && read_whole(src, pic);
  if (ok) {
    if (width > 0 && height > 0 && (pic->width != width || pic->height != height))
      ok = resize_picture(pic, width, height);
    alloc_total += static_cast<int64_t>(pic->width) * pic->height * (pic->type == 2 ? 4 : 1);
  }
  if (!ok) {
    log_line("FILEREAD ERROR: %s", name);
    error_flag = 0;
    return 1;
  }
  return 0;
}

int data_read_picture_info(const char* name, picture* pic) {
  picture_source src;
  bool ok = locate_picture(name, &src);
  if (ok) {
    if (src.kind == picture_kind::tga && !src.position) {
      ok = tga_read_header(src.disk, pic) == 0;
    } else {
      picture whole = {};
      ok = read_whole(src, &whole);
      if (ok) {
        pic->type = whole.type;
        pic->width = whole.width;
        pic->height = whole.height;
        pic->alpha = whole.alpha;
        pic->pixels = nullptr;
      }
      free(whole.pixels);
      free(whole.palette_planes);
      free(whole.palette_rgb);
    }
  }
  if (!ok) {
    log_line("FILEREAD PIC HEADER ERROR: %s", name);
    error_flag = 0;
    return 1;
  }
  return 0;
}
