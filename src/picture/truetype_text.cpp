/*
 * Measures a text in one pass and draws it in a second, both through the same walk and the same
 * glyph loader, so the picture is sized by the advances the pen later takes. Fonts are opened on
 * first use and stay in a cache that, like the library handle, is guarded by one mutex held for
 * the whole render. Rendering fails until ft_init has succeeded; ft_shutdown empties the cache,
 * after which ft_init may start again.
 */
#include "picture/truetype_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/log.h"
#include "core/memory.h"
#include "picture/file_bytes.h"
#include "picture/picture_limits.h"

namespace {

constexpr int64_t FONT_MAX_BYTES = 64LL << 20;

struct font_entry {
  char name[256];
  FT_Face face;
  uint8_t* bytes;  // the face reads from this block for as long as it is open
};

// Grey levels of 0..4 quarters of a pixel covered.
const uint8_t grey_levels[5] = {0, 64, 128, 192, 255};

// Also covers the cached faces: a face has one active size and one glyph slot, so two renders with
// the same font would overwrite each other's.
std::mutex ft_lock;
FT_Library ft_library = nullptr;
bool ft_ready = false;
font_entry ft_font_cache[FT_FONT_CACHE_MAX];
int ft_font_count = 0;

// Opens the face of `font`: dat/ plus the name when that file is there, else
// the pack's raw entry.
FT_Face open_font(const char* font, uint8_t** bytes_out) {
  // A dat/ file that is found but cannot be read does not fall back to the pack. On success the
  // caller owns the block, which FreeType uses in place without copying.
  size_t size = 0;
  uint8_t* bytes = nullptr;
  char disk[512];
  int32_t position = 0;
  if (data_dat_file(font, disk, sizeof disk))
    bytes = file_read_range(disk, 0, -1, FONT_MAX_BYTES, &size);
  else if ((position = datapack_find(font)) > 0 && datapack_path[0])
    bytes = file_read_range(datapack_path, position, datapack_entry_size(font), FONT_MAX_BYTES, &size);
  if (!bytes) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(ft_library, bytes, static_cast<FT_Long>(size), 0, &face) != 0) {
    free(bytes);
    return nullptr;
  }
  *bytes_out = bytes;
  return face;
}

FT_Face find_font(const char* font) {
  for (int i = 0; i < ft_font_count; i++)
    if (strcmp(ft_font_cache[i].name, font) == 0) return ft_font_cache[i].face;
  // The 255 limit leaves room for the closing zero in name[256]. A full cache refuses new fonts
  // but still serves those it holds, and a failed open is not remembered, so the next call tries
  // again.
  if (ft_font_count >= FT_FONT_CACHE_MAX || strlen(font) > 255) return nullptr;
  uint8_t* bytes = nullptr;
  FT_Face face = open_font(font, &bytes);
  if (!face) return nullptr;
  font_entry& e = ft_font_cache[ft_font_count++];
  strcpy(e.name, font);
  e.face = face;
  e.bytes = bytes;
  return face;
}

// Walks the text as both passes do: line breaks, skipped carriage returns and
// character codes, one or two bytes each.
template <typename CharFn, typename BreakFn>
void walk_text(const uint8_t* text, int length, bool wide, CharFn on_char, BreakFn on_break) {
  // length counts bytes, so an odd last byte of wide text is dropped. Wide bytes 0x41, 0x01 give
  // 65 + 256 = 321.
  int pos = 0;
  while (wide ? pos + 1 < length : pos < length) {
    unsigned code = wide ? text[pos] + 256u * text[pos + 1] : text[pos];
    pos += wide ? 2 : 1;
    if (code == 10)
      on_break();
    else if (code != 13)
      on_char(code);
  }
}

// Loads the glyph of `code` unhinted at the active size; its advance in pixels.
int load_glyph(FT_Face face, unsigned code, float advance_factor) {
  FT_UInt index = FT_Get_Char_Index(face, code);
  FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
  FT_Pos adv = face->glyph->advance.x;
  // Advances are in 64ths of a pixel and round up: at factor 1, 640 gives 10 and 641 gives 11.
  return (static_cast<int>(static_cast<float>(adv) * advance_factor) + 63) / 64;
}

// Draws the rendered glyph bitmap with its origin at (pen_x, baseline), only
// inside rows top..height-1 of the picture.
void draw_glyph(FT_Face face, picture* pic, int pen_x, int baseline, int top) {
  // Works on the glyph slot that load_glyph has just filled, so no other load may come between the
  // two.
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return;
  const FT_Bitmap& bm = face->glyph->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || !bm.buffer) return;
  const int x0 = pen_x + face->glyph->bitmap_left, y0 = baseline - face->glyph->bitmap_top;
  const int levels = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
  for (unsigned r = 0; r < bm.rows; r++) {
    int y = y0 + static_cast<int>(r);
    if (y < top || y >= pic->height) continue;
    const uint8_t* src = bm.buffer + static_cast<int64_t>(r) * bm.pitch;
    uint8_t* dst = pic->pixels + static_cast<int64_t>(y) * pic->width;
    for (unsigned c = 0; c < bm.width; c++) {
      int x = x0 + static_cast<int>(c);
      if (x < 0 || x >= pic->width) continue;
      // Coverage in quarters, rounded to the nearest of the five levels.
      int quarters = (src[c] * 4 + levels / 2) / levels;
      // With 255 levels, coverage 31 gives 0 quarters and 100 gives 2, drawn as 128. Zero is not
      // written, so a glyph's empty box does not erase a neighbour it overlaps.
      if (quarters > 0) dst[x] = grey_levels[quarters];
    }
  }
}

int render_locked(const char* text, uint8_t wide, int length, const char* font, uint8_t size, float advance_factor,
                  float line_factor, picture* pic, int margin_x, int margin_y, uint8_t keep) {
  if (!ft_ready) {
    log_line("!! freetype uninitialised !!");
    return 1;
  }
  FT_Face face = find_font(font);
  if (!face) {
    log_line("!! freetype: can't load %s font !!", font);
    return 1;
  }
  // strlen stops at the first zero byte, which a wide code below 256 has as its high byte, so wide
  // text needs its length given.
  if (length == -1) length = static_cast<int>(strlen(text));
  if (length < 0) length = 0;
  FT_Size instance = nullptr;
  // Each call sets its own size object on the shared face; every exit from here on has to release
  // it.
  if (FT_New_Size(face, &instance) != 0) {
    log_line("!! freetype: can't load %s font !!", font);
    return 1;
  }
  FT_Activate_Size(instance);
  // The size acts on the active size object, hence the activation first. 12 points become 768
  // 64ths, or 16 pixels at 96 dpi.
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size) * 64, 96, 96);
  if (face->num_charmaps > 0) FT_Set_Charmap(face, face->charmaps[0]);

  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  const int line_advance = static_cast<int>(static_cast<float>(size) * line_factor);
  int64_t line_width = 0, widest = 0, text_height = 1;
  walk_text(
      bytes, length, wide, [&](unsigned code) { line_width += load_glyph(face, code, advance_factor); },
      [&]() {
        if (line_width > widest) widest = line_width;
        text_height += line_advance;
        line_width = 0;
      });
  // The last line has no break after it to compare its width.
  if (line_width > widest) widest = line_width;

  const int64_t w = widest + 2 * static_cast<int64_t>(margin_x);
  // Goes to the next multiple of 4 above w, even when w is one already: 100 and 103 both give 104.
  const int64_t w4 = (w / 4) * 4 + 4;
  const int64_t h = text_height + 2 * static_cast<int64_t>(size) + 2 * static_cast<int64_t>(margin_y);
  // Negative margins or huge texts can give sizes no picture can have.
  if (picture_block_bytes(w4, h, 1) < 0) {
    FT_Done_Size(instance);
    log_line("!! freetype: no memory for allocing image (%lld x %lld)", static_cast<long long>(w4),
             static_cast<long long>(h));
    return 1;
  }
  if (!keep) {
    uint8_t* block = nullptr;
    if (!alloc_picture_block(&block, w4, h, 1)) {
      FT_Done_Size(instance);
      log_line("!! freetype: no memory for allocing image (%lld x %lld)", static_cast<long long>(w4),
               static_cast<long long>(h));
      return 1;
    }
    pic->pixels = block;
  }
  // pic is first changed here, after the last failure exit, so a failed call leaves it as it was.
  pic->type = 1;
  pic->width = static_cast<int32_t>(w4);
  pic->height = static_cast<int32_t>(h);
  // With keep set and no pixels, the call only reports the size.
  if (pic->pixels) {
    int pen_x = margin_x;
    int baseline = size + 2 * margin_y;
    const int top = margin_y > 0 ? margin_y : 0;
    walk_text(
        bytes, length, wide,
        [&](unsigned code) {
          int advance = load_glyph(face, code, advance_factor);
          draw_glyph(face, pic, pen_x, baseline, top);
          pen_x += advance;
        },
        [&]() {
          pen_x = margin_x;
          baseline += line_advance;
        });
  }
  FT_Done_Size(instance);
  return 0;
}

}  // namespace

void ft_init() {
  std::lock_guard<std::mutex> hold(ft_lock);
  if (ft_ready) return;
  if (FT_Init_FreeType(&ft_library) != 0) {
    ft_library = nullptr;
    log_line("!! error freetype init !!");
    return;
  }
  ft_ready = true;
}

int ft_render_text(const char* text, uint8_t wide, int length, const char* font, uint8_t size, float advance_factor,
                   float line_factor, picture* pic, int margin_x, int margin_y, uint8_t keep) {
  std::lock_guard<std::mutex> hold(ft_lock);
  return render_locked(text, wide, length, font, size, advance_factor, line_factor, pic, margin_x, margin_y, keep);
}

void ft_shutdown() {
  std::lock_guard<std::mutex> hold(ft_lock);
  // Each face is closed before its bytes are freed, and all of them before the library that owns
  // them.
  for (int i = 0; i < ft_font_count; i++) {
    FT_Done_Face(ft_font_cache[i].face);
    free(ft_font_cache[i].bytes);
    ft_font_cache[i] = font_entry{};
  }
  ft_font_count = 0;
  if (ft_library) FT_Done_FreeType(ft_library);
  ft_library = nullptr;
  ft_ready = false;
}
