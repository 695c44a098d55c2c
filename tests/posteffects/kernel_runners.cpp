/*
 * Puts the post-effect kernels behind one call shape and builds the inputs they need. A caller
 * sets the render size, makes a kernel_world, then runs rows from kernel_rows with a frame
 * pointer, a slot and the world's inputs. Many kernels exchange the frame pointer with the slot's
 * spare frame, so the result has to be read through the pointer after the call, not from the frame
 * passed in. The world also sets up state the kernels keep outside it, such as the light picture
 * and vectorize buffers, and its destructor releases that state.
 */
#include "posteffects/kernel_runners.h"

#include <random>

#include "core/frames.h"
#include "core/memory.h"
#include "picture/picture.h"
#include "posteffects/kernels/kernels.h"

namespace {

// Wraps the frame without copying it: the picture shares the frame's pixels and is valid only as
// long as they are. The size comes from the globals, so the frame must match the current render
// size.
picture frame_picture(uint32_t* pixels) {
  picture p = {};
  p.type = 2, p.width = frame_width, p.height = frame_height, p.pixels = reinterpret_cast<uint8_t*>(pixels);
  return p;
}

// The kernels that draw into a frame from the previous picture: exchanged
// first, as their effects do.
template <typename Draw>
void drawn_from_spare(uint32_t** frame, uint8_t slot, Draw draw) {
  // After the exchange the spare slot holds the previous picture and *frame names the old spare.
  // The texture has to be built after this step, or it would name the frame being drawn into. The
  // old spare's words are still there when draw starts.
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
  picture tex = frame_picture(slot_spare_frame[slot]);
  draw(*frame, &tex);
}

// Turns the triangulation into pixels without a rasteriser, so the frame hash depends on the
// corner positions, the colours and the order of the triangles. Where two triangles share a first
// corner, the later one wins. The rest of the frame keeps the input picture.
void vectorize_draw(uint32_t** frame, uint8_t slot, int n) {
  vectorize_triangle* t = nullptr;
  vectorize_vertex* v = nullptr;
  int32_t tc = 0, vc = 0;
  // When no triangulation is made the frame stays as it was, and the row's result is simply its
  // input.
  if (!vectorize_triangulate(slot, *frame, frame_width, &t, &tc, &v, &vc, n)) return;
  // The effect clears and draws; here each triangle's first corner takes its colour.
  for (int32_t i = 0; i < tc; i++) {
    // The cast cuts toward zero, so 12.9 lands on column 12 and -0.5 on column 0. The bounds test
    // then drops corners on or past the right and bottom edges, such as x equal to frame_width.
    const int x = int(v[t[i].p1].x), y = int(v[t[i].p1].y);
    if (x >= 0 && x < frame_width && y >= 0 && y < frame_height) (*frame)[size_t(y) * frame_width + x] = t[i].colour;
  }
}

}  // namespace

const std::vector<kernel_row>& kernel_rows() {
  using in_t = const kernel_inputs&;
  // Built on the first call and kept for the whole run, so the returned reference stays valid. The
  // names serve as keys for the golden checksums, and the sweep compares the number of rows with
  // the number of checksums, so a row added or renamed here needs its entry there.
  static const std::vector<kernel_row> rows = {
      {"emboss_normal", [](uint32_t** f, uint8_t s, in_t in) { emboss_kernel(f, s, in.light_map, 0, 96); }},
      {"emboss_light", [](uint32_t** f, uint8_t s, in_t in) { emboss_kernel(f, s, in.light_map, 1, 127); }},
      {"emboss_shadow", [](uint32_t** f, uint8_t s, in_t in) { emboss_kernel(f, s, in.light_map, 2, 0); }},
      {"vertical3d_0", [](uint32_t** f, uint8_t s, in_t) { vertical3d_mode0(f, s, 255); }},
      {"vertical3d_1", [](uint32_t** f, uint8_t s, in_t) { vertical3d_mode1(f, s, 200); }},
      {"vertical3d_2", [](uint32_t** f, uint8_t s, in_t) { vertical3d_mode2(f, s, 255); }},
      {"vertical3d_3", [](uint32_t** f, uint8_t s, in_t) { vertical3d_mode3(f, s, 128); }},
      {"vertical3d_4", [](uint32_t** f, uint8_t s, in_t) { vertical3d_mode4(f, s, 40); }},
      {"blur_1", [](uint32_t** f, uint8_t s, in_t) { blur3x3_a(f, s), frame_border_mirror(*f, 1); }},
      {"blur_2", [](uint32_t** f, uint8_t s, in_t) { blur3x3_b(f, s), frame_border_mirror(*f, 1); }},
      {"blur_3", [](uint32_t** f, uint8_t s, in_t) { blur5x5_b(f, s), frame_border_mirror(*f, 2); }},
      {"blur_4", [](uint32_t** f, uint8_t s, in_t) { blur5x5_a(f, s), frame_border_mirror(*f, 2); }},
      {"blur_5", [](uint32_t** f, uint8_t s, in_t) { blur7x7(f, s), frame_border_mirror(*f, 3); }},
      {"blur_6", [](uint32_t** f, uint8_t s, in_t) { blur9x9(f, s), frame_border_mirror(*f, 4); }},
      {"difference_0", [](uint32_t** f, uint8_t, in_t in) { difference_kernel(in.history, 0, *f); }},
      {"difference_1", [](uint32_t** f, uint8_t, in_t in) { difference_kernel(in.history, 1, *f); }},
      {"difference_2", [](uint32_t** f, uint8_t, in_t in) { difference_kernel(in.history, 2, *f); }},
      {"difference_b0", [](uint32_t** f, uint8_t, in_t in) { difference_kernel_b(in.history, 0, *f); }},
      {"difference_b1", [](uint32_t** f, uint8_t, in_t in) { difference_kernel_b(in.history, 1, *f); }},
      {"difference_b2", [](uint32_t** f, uint8_t, in_t in) { difference_kernel_b(in.history, 2, *f); }},
      {"luma_pixel_0", [](uint32_t** f, uint8_t s, in_t) { luma_pixel_kernel(f, s, 0, 255); }},
      {"luma_pixel_1", [](uint32_t** f, uint8_t s, in_t) { luma_pixel_kernel(f, s, 1, 200); }},
      {"luma_pixel_b0", [](uint32_t** f, uint8_t s, in_t) { luma_pixel_kernel_b(f, s, 0, 255); }},
      {"luma_pixel_b1", [](uint32_t** f, uint8_t s, in_t) { luma_pixel_kernel_b(f, s, 1, 255); }},
      {"luma_blur_0", [](uint32_t** f, uint8_t s, in_t) { luma_blur_pass(f, s, 0, 255); }},
      {"luma_blur_1", [](uint32_t** f, uint8_t s, in_t) { luma_blur_pass(f, s, 1, 255); }},
      {"luma_blur_b0", [](uint32_t** f, uint8_t s, in_t) { luma_blur_pass_b(f, s, 0, 255); }},
      {"luma_blur_b1", [](uint32_t** f, uint8_t s, in_t) { luma_blur_pass_b(f, s, 1, 100); }},
      {"emboss_blur", [](uint32_t** f, uint8_t s, in_t) { emboss_blur_kernel(f, s, 255); }},
      {"pixelate_255", [](uint32_t** f, uint8_t, in_t) { pixelate_interpol(*f, 255); }},
      {"pixelate_1", [](uint32_t** f, uint8_t, in_t) { pixelate_interpol(*f, 1); }},
      {"shifted_copy", [](uint32_t** f, uint8_t s, in_t) {
         // The copy goes to the spare frame, and the exchange then makes *f name it. At 640 x 480
         // the shifts are 213 and 479, and on a 1 x 1 frame both are 0.
         frame_copy_shifted(slot_spare_frame[s], *f, frame_width / 3, frame_height - 1);
         swap_buffer_ptrs(f, &slot_spare_frame[s]);
       }},
      {"row_rotate", [](uint32_t** f, uint8_t s, in_t) {
         // Each of the three low bytes of a pixel is a channel of its own, reached by starting the
         // row pointer at c. The amount runs from -300 in row 0 through -6 in row 42 to 1 in row
         // 43, so narrow frames get amounts beyond their width in both directions.
         for (int y = 0; y < frame_height; y++)
           for (int c = 0; c < 3; c++)
             row_rotate_copy(reinterpret_cast<uint8_t*>(*f + size_t(y) * frame_width) + c,
                             reinterpret_cast<uint8_t*>(slot_spare_frame[s] + size_t(y) * frame_width) + c, y * 7 - 300);
         swap_buffer_ptrs(f, &slot_spare_frame[s]);
       }},
      {"row_shift", [](uint32_t** f, uint8_t s, in_t) {
         // The shifts repeat every six rows and touch the limits on purpose. At width 640 they are
         // -640, -319, 0, -639, -320 and 1, which covers a whole width out, half a width, no shift
         // and one pixel either side.
         for (int y = 0; y < frame_height; y++)
           for (int c = 0; c < 3; c++)
             row_channel_shift(reinterpret_cast<uint8_t*>(*f + size_t(y) * frame_width) + c,
                               reinterpret_cast<uint8_t*>(slot_spare_frame[s] + size_t(y) * frame_width) + c,
                               (y % 3) * frame_width / 2 - frame_width + (y % 2));
         swap_buffer_ptrs(f, &slot_spare_frame[s]);
       }},
      {"modulo_0", [](uint32_t** f, uint8_t, in_t) { modulo_kernel(*f, 0); }},
      {"modulo_1", [](uint32_t** f, uint8_t, in_t) { modulo_kernel(*f, 1); }},
      {"modulo_2", [](uint32_t** f, uint8_t, in_t) { modulo_kernel(*f, 2); }},
      {"contour_edges_0", [](uint32_t** f, uint8_t s, in_t) { contour_edges(f, s, 16, 0); }},
      {"contour_edges_1", [](uint32_t** f, uint8_t s, in_t) { contour_edges(f, s, 40, 1); }},
      {"contour_edges_2", [](uint32_t** f, uint8_t s, in_t) { contour_edges(f, s, 255, 2); }},
      {"contour_levels_0", [](uint32_t** f, uint8_t s, in_t) { contour_levels(f, s, 16, 0); }},
      {"contour_levels_1", [](uint32_t** f, uint8_t s, in_t) { contour_levels(f, s, 0, 1); }},
      {"contour_levels_2", [](uint32_t** f, uint8_t s, in_t) { contour_levels(f, s, 100, 2); }},
      {"anaglyph_320", [](uint32_t** f, uint8_t s, in_t) { anaglyph_kernel(f, s, 320); }},
      {"anaglyph_50", [](uint32_t** f, uint8_t s, in_t) { anaglyph_kernel(f, s, 50); }},
      {"font8", [](uint32_t** f, uint8_t, in_t in) { font_mosaic8(*f, in.glyphs8, in.glyph_table); }},
      {"font8_rgb", [](uint32_t** f, uint8_t, in_t in) { font_mosaic8_rgb(*f, in.glyphs8, in.glyph_table); }},
      {"font16", [](uint32_t** f, uint8_t, in_t in) { font_mosaic16(*f, in.glyphs16, in.glyph_table); }},
      {"font16_rgb", [](uint32_t** f, uint8_t, in_t in) { font_mosaic16_rgb(*f, in.glyphs16, in.glyph_table); }},
      {"font8x16", [](uint32_t** f, uint8_t, in_t in) { font_mosaic8x16(*f, in.glyphs8x16, in.glyph_table); }},
      {"font8x16_rgb", [](uint32_t** f, uint8_t, in_t in) { font_mosaic8x16_rgb(*f, in.glyphs8x16, in.glyph_table); }},
      {"plane3d", [](uint32_t** f, uint8_t s, in_t) {
         // The frame received here still holds the old spare picture, so it is cleared first;
         // otherwise pixels the plane leaves uncovered would carry those words into the result.
         drawn_from_spare(f, s, [&](uint32_t* t, picture* tex) {
           for (size_t i = 0; i < size_t(frame_width) * frame_height; i++) t[i] = 0;
           // The three angles come out near 0.27, -0.34 and 0.88, so both signs are used. The
           // division 255 / 64.0f is done in floating point and gives 3.984; an integer division
           // would give 3.
           plane3d_kernel(t, s, tex, (300 - 256) / 162.9746617566972f, (200 - 256) / 162.9746617566972f,
                          (400 - 256) / 162.9746617566972f, 255 / 64.0f, 5 * 64, -5 * 64);
         });
       }},
      {"kaleido_0", [](uint32_t** f, uint8_t s, in_t) {
         drawn_from_spare(f, s, [&](uint32_t* t, picture* tex) { kaleido_kernel(t, s, tex, 90, 64, -64, 16); });
       }},
      {"kaleido_1", [](uint32_t** f, uint8_t s, in_t) {
         drawn_from_spare(f, s, [&](uint32_t* t, picture* tex) { kaleido_kernel_b(t, s, tex, 10000, -64, 64, -64); });
       }},
      {"tile_255", [](uint32_t** f, uint8_t, in_t) { tile_kernel(*f, 255); }},
      {"tile_1", [](uint32_t** f, uint8_t, in_t) { tile_kernel(*f, 1); }},
      {"block_shuffle", [](uint32_t** f, uint8_t, in_t in) { block_shuffle_kernel(in.aux, *f); }},
      {"sphere_light_255", [](uint32_t** f, uint8_t s, in_t) { sphere3d_kernel(f, s, 255, 0); }},
      {"sphere_dark_255", [](uint32_t** f, uint8_t s, in_t) { sphere3d_kernel(f, s, 255, 1); }},
      {"sphere_1", [](uint32_t** f, uint8_t s, in_t) { sphere3d_kernel(f, s, 1, 0); }},
      {"box_blur_1", [](uint32_t** f, uint8_t s, in_t) { box_blur_pass1(f, 255, s); }},
      {"box_blur_2", [](uint32_t** f, uint8_t s, in_t) { box_blur_pass2(f, 255, s); }},
      {"box_blur_3", [](uint32_t** f, uint8_t s, in_t) { box_blur_pass3(f, 9, s); }},
      {"box_blur_3_255", [](uint32_t** f, uint8_t s, in_t) { box_blur_pass3(f, 255, s); }},
      // The row pass both directions leave in the spare frame, which later effects see.
      {"box_blur_3_255_rows", [](uint32_t** f, uint8_t s, in_t) {
         box_blur_pass3(f, 255, s);
         // Callers look at the frame *f names, so the exchange puts the spare frame there in place
         // of the finished blur.
         swap_buffer_ptrs(f, &slot_spare_frame[s]);
       }},
      {"hue_200", [](uint32_t** f, uint8_t, in_t) { hue_rotate(*f, 200, -1); }},
      {"hue_383", [](uint32_t** f, uint8_t, in_t) { hue_rotate(*f, 383, -1); }},
      {"vectorize_1000", [](uint32_t** f, uint8_t s, in_t) { vectorize_draw(f, s, 1000); }},
      {"vectorize_200", [](uint32_t** f, uint8_t s, in_t) { vectorize_draw(f, s, 200); }},
  };
  return rows;
}

// The render size must be set before this runs, since the frame buffers and vectorize bounds are
// taken from it. A world made for one size does not serve another.
kernel_world::kernel_world() {
  // One row more than the picture, matching the spare row of the test frames.
  const size_t pixels = size_t(frame_width) * (frame_height + 1);
  std::mt19937 gen(1234);
  history.assign(pixels, 0);
  aux.assign(pixels, 0x01020304u);
  map.assign(512 * 512, 0);
  picture light = {};
  picture_alloc8(&light, 256, 256);
  // A diagonal ramp: the corner (0, 0) is 0, (255, 0) is 127 and (255, 255) is 255, so the light
  // differs along both axes.
  for (int i = 0; i < 256 * 256; i++) light.pixels[i] = uint8_t((i % 256 + i / 256) / 2);
  emboss_light_adopt(&light);
  // The call passes only the map and three numbers, so the light picture has to be adopted before
  // it.
  emboss_light_table(map.data(), 5, -7, 100);
  // Room for 256 glyphs of 8, 32 and 16 bytes. The inputs gathered at the end point into these
  // vectors, so none of them may be resized afterwards.
  glyphs8.resize(256 * 8), glyphs16.resize(256 * 32), glyphs8x16.resize(256 * 16), table.resize(256);
  // One generator with a fixed seed fills the three fonts in turn. Changing their order or sizes
  // changes the glyph bytes, and with them the checksums of the font rows.
  for (auto* g : {&glyphs8, &glyphs16, &glyphs8x16})
    for (auto& b : *g) b = uint8_t(gen());
  // A reversed table, 0 to 255 and 255 to 0, makes a kernel that skips the look-up give a
  // different picture.
  for (int i = 0; i < 256; i++) table[size_t(i)] = uint8_t(255 - i);
  difference_table_init();
  // Freed first so that buffers set up earlier in the process do not carry over to this size.
  pfx_kernel_buffers_free();
  pfx_kernel_buffers_init();
  // The bounds are the last column and row, not the size, so a 1 x 1 frame passes 0 for all four.
  // The pool of 1000 covers the larger of the two vectorize rows.
  vectorize_alloc(1000, 0, 0, frame_width - 1, frame_height - 1);
  in = {history.data(), map.data(), glyphs8.data(), glyphs16.data(), glyphs8x16.data(), table.data(), aux.data()};
}

// The kernels' buffers and the adopted light are global, so they are given up here before another
// world sets up its own. The pointers in the inputs end with the vectors and must not be kept.
kernel_world::~kernel_world() {
  pfx_kernel_buffers_free();
  vectorize_free();
  emboss_light_adopt(nullptr);
}
