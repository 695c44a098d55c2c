// The image kernels behind the post-effects: each turns one slot's frame of
// the render size (frame_width x frame_height pixels, bytes B, G, R, A, plus
// one spare row) into the picture of one effect. Kernels take plain
// arguments (frames, slot, levels, the chain's history frame, light map,
// font) and keep no state between calls except per-slot buffers and the
// tables built once at start-up.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- Spare-frame passes --------------------------------------------------
// True when the slot's frame and its spare frame both exist and differ, so a
// pass may write the spare and swap the two.
bool spare_pass_ready(uint32_t** frame, int slot);
// table[i] for i = 0 .. n - 1: level x (n - 1 - i) / (n - 1) for mode 0 (the
// darkest entry largest), level x i / (n - 1) otherwise. n is 768 for a
// pixel's byte sum or 256 for one byte.
void luma_level_table(int* table, int n, uint8_t mode, uint8_t level);

// ---- Shifted copies ----------------------------------------------------
// dst[r][c] = src[(r + y) mod H][(c - x) mod W]: the picture moves right by x
// and up by y, wrapping. Any x, y is reduced into the frame; dst != src.
void frame_copy_shifted(uint32_t* dst, const uint32_t* src, int x, int y);
// One byte lane of a row (pixels 4 bytes apart): dst[k] = src[(k + n) mod W].
void row_rotate_copy(const uint8_t* src_lane, uint8_t* dst_lane, int n);
// One byte lane of a row shifted by n (-W <= n < 2W, reduced once), vacated
// pixels 0, no wrap; the other three bytes of each pixel stay.
void row_channel_shift(const uint8_t* src_lane, uint8_t* dst_lane, int n);
// Every row's B, G and R lanes rotated as row_rotate_copy does, by
// shifts[3 y + c] for byte c of row y; dst's fourth bytes stay; dst != src.
void rows_rotate_channels(const uint32_t* src, uint32_t* dst, const int32_t* shifts);

// ---- Box blur passes ---------------------------------------------------
// An n-pixel box along rows (1), columns (2) or both (3), averaged into the
// slot's spare frame, which is then exchanged with *frame; the borders no
// full window covers mirror the nearest averages. Alpha is never averaged.
void box_blur_pass1(uint32_t** frame, int n, int slot);
void box_blur_pass2(uint32_t** frame, int n, int slot);
void box_blur_pass3(uint32_t** frame, int n, int slot);
// The 2r x 2r block average of frame_work into the slot's spare frame (alpha
// 0), then the two are exchanged.
// Nothing calls this yet; the show keeps it.
void box_blur_square(int slot, int r);

// ---- Hue ---------------------------------------------------------------
// Turns the colours through the cycle of the three channels: level 0..383,
// third level / 128 and step level % 128 through coltab rows 0..127; 384 or
// more changes nothing. count pixels from pixels, -1 the whole frame.
void hue_rotate(uint32_t* pixels, uint32_t level, int32_t count);

// ---- Tile --------------------------------------------------------------
// Cross-fades a band of size pixels along each edge with the opposite band,
// rows first, then columns; alpha stays.
void tile_kernel(uint32_t* frame, int size);

// ---- Modulo ------------------------------------------------------------
// Every colour byte becomes a position ramp (tent or falling, by mode 0..2)
// modulo the byte; 0 stays 0, alpha stays.
void modulo_kernel(uint32_t* frame, uint8_t mode);

// ---- Difference --------------------------------------------------------
extern uint8_t* difference_table;  // [a * 256 + b] = max(a - b, 0)
void difference_table_init();
// What changed since the previous frame kept in history (mode 0 normal,
// 1 light, 2 shadow); history then holds the frame as it came in.
void difference_kernel(uint32_t* history, uint8_t mode, uint32_t* frame);
// The grey form from the blue bytes, through difference_table and coltab.
void difference_kernel_b(uint32_t* history, uint8_t mode, uint32_t* frame);

// ---- Blur and border mirror ----------------------------------------------
// The average of a fixed set of neighbours (4, 8, 8, 16, 16 or 32 taps) of
// every pixel the neighbourhood covers, into the slot's spare frame, which
// is then exchanged with *frame. The border is left for frame_border_mirror.
void blur3x3_a(uint32_t** frame, uint8_t slot);
void blur3x3_b(uint32_t** frame, uint8_t slot);
void blur5x5_b(uint32_t** frame, uint8_t slot);
void blur5x5_a(uint32_t** frame, uint8_t slot);
void blur7x7(uint32_t** frame, uint8_t slot);
void blur9x9(uint32_t** frame, uint8_t slot);
// The outer n rows, then columns, reflect the n inside them (n <= 0: none;
// n is limited to half the frame).
void frame_border_mirror(uint32_t* frame, int n);

// ---- Emboss --------------------------------------------------------------
struct picture;
extern picture emboss_light_picture;
extern const uint8_t emboss_curve_dark[256];
extern const uint8_t emboss_curve_bright[256];
// Reads the light picture; one that is missing or not 8-bit 256 x 256 is
// logged and turns EMBOSS off (map and frames are then left alone).
void emboss_light_load();
// Takes over a light picture (the record is emptied); false, logged, when it
// is not 8-bit 256 x 256.
bool emboss_light_adopt(picture* pic);
// The brightness curve of a level (low byte used).
void emboss_curve(uint8_t* curve, int level);
// Draws the light picture through the level's curve into the 512 x 512 map's
// window at (128 + x, 128 + y).
void emboss_light_table(uint8_t* map, int x, int y, int level);
// type 0 normal (blend at level 0..127), 1 light (add), 2 shadow (subtract).
void emboss_kernel(uint32_t** frame, uint8_t slot, const uint8_t* map, uint8_t type, int level);
// The blue bytes embossed into a grey plane in the slot's spare frame, then
// written out as grey or as a weight on each colour byte; 640 x 480 only.
// Nothing calls this yet; the show keeps it.
void emboss_grey_640(uint32_t* frame, uint8_t slot, const uint8_t* map, uint8_t through_coltab);

// ---- Vertical 3D ---------------------------------------------------------
// Modes line_luma, line_rgb, wire_luma, wire_rgb, alfa_luma; amount 0 leaves
// everything as it was.
void vertical3d_mode0(uint32_t** frame, uint8_t slot, uint8_t amount);
void vertical3d_mode1(uint32_t** frame, uint8_t slot, uint8_t amount);
void vertical3d_mode2(uint32_t** frame, uint8_t slot, uint8_t amount);
void vertical3d_mode3(uint32_t** frame, uint8_t slot, uint8_t amount);
void vertical3d_mode4(uint32_t** frame, uint8_t slot, uint8_t amount);

// ---- Luma pixel, luma blur, emboss blur -----------------------------------
// mode 0 light, 1 dark; other modes draw nothing.
void luma_pixel_kernel(uint32_t** frame, uint8_t slot, uint8_t mode, uint8_t level);
void luma_pixel_kernel_b(uint32_t** frame, uint8_t slot, uint8_t mode, uint8_t level);
void luma_blur_pass(uint32_t** frame, uint8_t slot, uint8_t mode, uint8_t level);
void luma_blur_pass_b(uint32_t** frame, uint8_t slot, uint8_t mode, uint8_t level);
void emboss_blur_kernel(uint32_t** frame, uint8_t slot, uint8_t level);

// ---- Pixel interpolation -------------------------------------------------
void pixelate_interpol(uint32_t* frame, uint8_t level);
// One channel's block (address of that byte of its top-left pixel).
// Nothing calls this yet; the show keeps it.
void pixelate_block(uint8_t* block, int w, int h, int level);
// frame_work: odd pixels of even rows, then odd rows, halved with their
// neighbours (B, G, R).
// Nothing calls this yet; the show keeps it.
void pixel_pair_average(void);

// ---- Contour -------------------------------------------------------------
// The contour picture is drawn on black into the slot's spare frame, which
// keeps it; mode 0 then shows it (the old frame becomes the spare), 1 adds
// it to the frame, 2 takes it away, any other mode leaves the frame. A step
// of 0 counts as 1.
void contour_edges(uint32_t** frame, uint8_t slot, uint8_t step, uint8_t mode);
void contour_levels(uint32_t** frame, uint8_t slot, uint8_t step, uint8_t mode);

// ---- Anaglyph ------------------------------------------------------------
// The grey plane goes to the slot's second spare frame; level < 0 counts as 0.
void anaglyph_kernel(uint32_t** frame, uint8_t slot, int level);

// ---- Font mosaic ---------------------------------------------------------
// (frame, glyph bitmaps, level-to-glyph table of 256 glyph numbers)
void font_mosaic8(uint32_t* frame, const uint8_t* glyphs, const uint8_t* table);
void font_mosaic8_rgb(uint32_t* frame, const uint8_t* glyphs, const uint8_t* table);
void font_mosaic16(uint32_t* frame, const uint8_t* glyphs, const uint8_t* table);
void font_mosaic16_rgb(uint32_t* frame, const uint8_t* glyphs, const uint8_t* table);
void font_mosaic8x16(uint32_t* frame, const uint8_t* glyphs, const uint8_t* table);
void font_mosaic8x16_rgb(uint32_t* frame, const uint8_t* glyphs, const uint8_t* table);

// ---- 3D plane and kaleidoscope -----------------------------------------
// Draw into target through the slot's textured-filler scratch.
void plane3d_kernel(uint32_t* target, int32_t slot, picture* texture, float angle_x, float angle_y, float angle_z,
                    float scale, int shift_x, int shift_y);
// Where a kaleidoscope lattice starts and how it steps (size 0: no lattice).
struct kaleido_lattice {
  int size, half, hh, vp;
  int x0, y0, counter0, row0;  // counter0: p0 (mode 0) or k0 (mode 1)
  int column_pitch, row_pitch, column_end, row_end;
};
kaleido_lattice kaleido_lattice_of(int mode, int size);
// Both return the number of triangles handed to the filler.
int kaleido_kernel(uint32_t* target, int32_t slot, picture* texture, int size, int pos_x, int pos_y, int rot);
int kaleido_kernel_b(uint32_t* target, int32_t slot, picture* texture, int size, int pos_x, int pos_y, int rot);

// ---- Block shuffle -------------------------------------------------------
// Nothing calls this yet; the show keeps it.
void block_shuffle_kernel(uint32_t* dst, const uint32_t* src);

// ---- Median border mirror ---------------------------------------------------
// In every row, with L = n / 2: the L left pixels mirror the next L (about the
// line between L - 1 and L), the L + 1 right pixels the L + 1 before them.
void mirror_row_borders(uint32_t* frame, int n);
// Row k (k < L) takes row n - 1 - k; row H - 1 - j (j <= L) takes row
// H - n - 1 + j. Whole rows, in that order.
void mirror_top_bottom_rows(uint32_t* frame, int n);
// dst = src with its bands mirrored, window 2 x level + 1 (level 1..127);
// type 0 along the rows, any other value along the columns.
void median_kernel(uint32_t* dst, const uint32_t* src, int level, int type);

// ---- Pixel sort -------------------------------------------------------------
// Every row sorted in place: 0/1 whole pixels as signed words ascending /
// descending, 2/3 the row's bytes pooled after the luma went into the fourth
// byte; any other type changes nothing.
void pfx_pixel_sort_rows(uint32_t* frame, int type);

// ---- Block swap -------------------------------------------------------------
// The source's blocks (shape 0 a x a, 1 a x 1, 2 1 x a) shuffled by amount
// (0..512) local exchanges in direction 0 all, 1 along rows, 2 along columns,
// from the seed, drawn into dst; table holds one word per block.
void block_swap_kernel(uint32_t* dst, const uint32_t* src, uint32_t* table, int shape, int size, int amount,
                       int direction, int seed);

// ---- Sharpen ----------------------------------------------------------------
// target = source sharpened: per colour byte 5c - l - r - u - d over the four
// direct neighbours, saturated; fourth byte and the outer ring copied.
void sharpen_kernel(uint32_t* target, const uint32_t* source);

// ---- 3D sphere -------------------------------------------------------------
extern int32_t* sphere_angle_table;     // W x H: direction x 512
extern int32_t* sphere_distance_table;  // W x H: whole distance from the centre
extern int32_t* sphere_ray_table;       // 512 x 512: pixel index of a ray step, -1 outside
extern int32_t sphere_ray_length[512];
extern int32_t* sphere_height_buffer[4];
// Makes and fills the sphere tables, once at the start-up (the work split
// over a few threads); a failed allocation is logged and leaves 3D SPHERE
// off until the next start-up.
void pfx_kernel_buffers_init();
// Frees the sphere tables (shutdown and tests; the next init builds afresh).
void pfx_kernel_buffers_free();
// True while the tables are built: after the start-up, before the shutdown.
bool sphere_tables_ready();
// s 1..255 (0 draws nothing), type 0 light, 1 dark.
void sphere3d_kernel(uint32_t** frame, uint8_t slot, uint8_t s, uint8_t type);

// ---- Vectorize -------------------------------------------------------------
struct vectorize_vertex {
  float x, y;
};
struct vectorize_triangle {
  int32_t p1, p2, p3;
  float xc, yc, r2;  // the corner disc; r2 < 0 while not computed
  uint32_t colour;
};
static_assert(sizeof(vectorize_triangle) == 28, "the triangle record is 28 bytes");
struct vectorize_edge {
  int32_t a, b;
};
// The point pool and a buffer set for each slot 0..3 sized by capacity c;
// 1 when everything was allocated.
int vectorize_alloc(int32_t c, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void vectorize_free();
// The slot's triangulation of the next window of n points, coloured from
// pixels; false (no result) without buffers. Results stay valid until the
// slot's next call.
bool vectorize_triangulate(int slot, const uint32_t* pixels, int32_t row_width, vectorize_triangle** triangles,
                           int32_t* triangle_count, vectorize_vertex** vertices, int32_t* vertex_count, int32_t n);
const vectorize_vertex* vectorize_enclosing();
const vectorize_vertex* vectorize_pool();
int32_t vectorize_window_position();
