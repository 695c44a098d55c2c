// The frame target and single-pixel operations shared by every drawing
// primitive: frames are frame_width x frame_height 32-bit pixels in packed
// rows, bytes B, G, R, A in memory (0xAARRGGBB as a little-endian word).
#pragma once
#include <cstdint>

// Lower bounds of the per-pixel clip window; always 0, compared as signed.
extern int32_t frame_clip_x_min;
extern int32_t frame_clip_y_min;

// Rows covered by gfx_row_table. Row y of a frame of any height is found as
// y * frame_width by the drawing code itself, so a taller frame never reads
// past the table; the table stays for callers that want the precomputed form.
constexpr int GFX_ROW_TABLE_ROWS = 8192;
extern int32_t gfx_row_table[GFX_ROW_TABLE_ROWS];

// Packs a colour triple (R, G, B bytes) into 0x00RRGGBB.
inline uint32_t colour_word(const uint8_t* rgb) {
  return (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
}

// Weighted blend of one channel: (c * a) >> 8 plus (o * (255 - a)) >> 8.
inline uint8_t alpha_mix(uint32_t c, uint32_t o, uint32_t a) {
  return uint8_t(((c * a) >> 8) + ((o * (255 - a)) >> 8));
}

// Blends the three colour bytes of a pixel with colour word c at weight a
// (0..255); the fourth byte stays.
inline void blend_pixel_alpha(uint32_t* p, uint32_t c, uint32_t a) {
  uint32_t o = *p;
  uint32_t b = alpha_mix(c & 255, o & 255, a);
  uint32_t g = alpha_mix((c >> 8) & 255, (o >> 8) & 255, a);
  uint32_t r = alpha_mix((c >> 16) & 255, (o >> 16) & 255, a);
  *p = (o & 0xFF000000u) | (r << 16) | (g << 8) | b;
}

// True when (x, y) lies inside the frame's clip window.
inline bool in_clip(int32_t x, int32_t y, int32_t width, int32_t height) {
  return x >= frame_clip_x_min && x < width && y >= frame_clip_y_min && y < height;
}

void put_pixel(uint32_t* target, int32_t x, int32_t y, uint32_t word);
void put_pixel_alpha(uint32_t* target, int32_t x, int32_t y, uint32_t colour, int32_t alpha);
void frame_fill(uint32_t* target, const uint8_t* rgb);
void gfx_clear_frame(uint32_t* target);
void gfx_rect_fill(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb);
// Nothing calls this yet; the show keeps it.
void rect_fill_xor(uint32_t* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb);
// Nothing calls this yet; the show keeps it.
void frame_invert();
void frame_sample80x60(uint32_t* dest, const uint32_t* source);
void map8_sample32x24(const uint8_t* source, uint8_t* dest);
// The fader-map thumbnail sampler under the names other modules use for it.
// Nothing calls this yet; the show keeps it.
inline void plane_sample32x24(const uint8_t* source, uint8_t* dest) { map8_sample32x24(source, dest); }
// Nothing calls this yet; the show keeps it.
inline void frame_downsample80x60(const uint8_t* source, uint8_t* dest) { map8_sample32x24(source, dest); }
void gfx_build_row_table();
void gfx_free_row_table();
