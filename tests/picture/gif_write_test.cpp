/*
 * Builds small GIF models in memory, writes them through MemWriter and checks the result as exact
 * bytes or by reading it back through MemReader. The GifEncode tests look at the coded pixel data
 * of single images; the GifWrite tests cover whole streams and files. Images go into blocks and
 * blocks into a gif_file, whose gif_file_free ends the lifetime of all of them, while an image
 * encoded on its own is freed by its test. Random fills are seeded first with csrand, so their
 * pixels repeat from run to run.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/crand.h"
#include "picture/gif_file.h"
#include "picture/gif_read.h"
#include "picture/gif_write.h"
#include "picture/lzw.h"
#include "picture_test_util.h"

using picture_test::MemReader;
using picture_test::MemWriter;
using bytes = std::vector<uint8_t>;

namespace {

// An image of w x h indices from fill(x, y), with the given depth and a local
// table of 2^depth entries when local is set.
template <typename F>
gif_image* make_image(int w, int h, int depth, bool local, bool interlaced, F fill) {
  gif_image* im = gif_image_new();
  im->width = w;
  im->height = h;
  im->table_depth = depth;
  im->interlaced = interlaced;
  if (local) {
    im->has_local_table = 1;
    gif_colour_table_alloc(im->table, 1 << depth);
    for (int i = 0; i < im->table->count; i++) {
      // Entries are four bytes wide, the first fixed at 0xFF. The other three vary with the index
      // so that swapped or shifted entries show up in a compare; i * 7 wraps, so entry 40 holds
      // 280 - 256 = 24.
      im->table->entries[i * 4] = 0xFF;
      im->table->entries[i * 4 + 1] = static_cast<uint8_t>(i);
      im->table->entries[i * 4 + 2] = static_cast<uint8_t>(255 - i);
      im->table->entries[i * 4 + 3] = static_cast<uint8_t>(i * 7);
    }
  }
  // The row allocation gets its size from the image itself, so width and height must be set before
  // this call.
  gif_image_alloc_rows(im);
  // Pixels are filled left to right, top to bottom. Stateful fills, such as the random runs below,
  // depend on that order.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) im->rows[y][x] = static_cast<uint8_t>(fill(x, y));
  return im;
}

// Returns the image data alone: the minimum code size byte, the length-prefixed sub-blocks and the
// closing 0, with no descriptor or colour table.
bytes encode(const gif_image* im) {
  MemWriter w;
  gif_lzw_encode_image(w.get(), im);
  return w.bytes();
}

// The block keeps the caller's pointer, so an image wrapped here must not be passed to
// gif_image_free as well.
gif_block* image_block(gif_image* im) {
  gif_block* b = gif_block_new();
  b->introducer = 0x2C;
  b->image = im;
  return b;
}

gif_block* extension_block(int label, const std::vector<bytes>& subs) {
  gif_block* b = gif_block_new();
  b->introducer = 0x21;
  b->extension = gif_extension_new();
  b->extension->label = label;
  for (const auto& d : subs) {
    gif_sub_block* sub = gif_sub_block_new(static_cast<int>(d.size()));
    memcpy(sub->data, d.data(), d.size());
    gif_extension_append(b->extension, sub);
  }
  return b;
}

bytes write_model(const gif_file* gif) {
  MemWriter w;
  EXPECT_EQ(gif_write_stream(w.get(), gif), 1);
  return w.bytes();
}

}  // namespace

// Codes are packed from the low bit up. In the first case 0x44 0x01 splits into the 3-bit codes 4
// (clear), 0 (the pixel) and 5 (end); the code size is 2 even at depth 1, the smallest GIF allows.
// At depth 8 the codes are 9 bits wide: 256, 0, 257.
TEST(GifEncode, ImageDataExamples) {
  auto zero = [](int, int) { return 0; };
  struct data_case {
    const char* name;
    gif_image* image;
    bytes expected;
  } cases[] = {
      {"1x1 depth 1", make_image(1, 1, 1, true, false, zero), {0x02, 0x02, 0x44, 0x01, 0x00}},
      {"1x1 depth 8", make_image(1, 1, 8, true, false, zero), {0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00}},
      // An empty image still makes a readable stream: clear and end codes.
      {"no pixels", make_image(0, 0, 1, true, false, zero), {0x02, 0x01, 0x2C, 0x00}},
  };
  for (auto& c : cases) {
    EXPECT_EQ(encode(c.image), c.expected) << c.name;
    gif_image_free(c.image);
  }
}

// Strings run on from one row into the next.
TEST(GifEncode, StringsRunAcrossRows) {
  auto zero = [](int, int) { return 0; };
  gif_image* a = make_image(4, 2, 8, true, false, zero);
  gif_image* b = make_image(8, 1, 8, true, false, zero);
  // Both images hold the same eight zeros and the data carries no dimensions, so a string cut at
  // the row end would make the outputs differ.
  EXPECT_EQ(encode(a), encode(b));
  gif_image_free(a);
  gif_image_free(b);
}

// Interlaced rows are coded pass by pass: decoded as one flat row, a 1-wide
// interlaced image of rows 0..9 reads 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
TEST(GifEncode, InterlacedRowOrder) {
  // Each pixel holds its own row number, so the decoded values spell out the order in which rows
  // were coded.
  gif_image* im = make_image(1, 10, 4, true, true, [](int, int y) { return y; });
  bytes data = encode(im);
  MemReader r(data);
  // The code size byte comes before the sub-blocks and has to be consumed before the decoder
  // starts reading codes.
  int min_code = getc(r.get());
  gif_lzw_state* s = gif_lzw_decoder_new(min_code);
  uint8_t row[10] = {};
  gif_lzw_decode_row(r.get(), s, row, 10);
  EXPECT_EQ(bytes(row, row + 10), (bytes{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
  free(s);
  gif_image_free(im);
}

// When the string table fills up the clear code goes out at 12 bits and the
// next code, a single colour index, at 9 bits again.
TEST(GifEncode, FullTableIsClearedAt12Bits) {
  csrand(11);
  gif_image* im = make_image(200, 100, 8, true, false, [](int, int) { return crand() & 0xFF; });
  bytes data = encode(im);
  MemReader r(data);
  ASSERT_EQ(getc(r.get()), 8);
  gif_lzw_state* s = gif_lzw_decoder_new(8);
  // Mirrors what a clear code does at code size 8: 256 and 257 are taken, so the first free entry
  // is 258 and codes are 9 bits wide up to 512. The loop reads raw codes, so the test does this
  // reset itself.
  auto restart = [&] {
    s->next_code = 258;
    s->code_width = 9;
    s->code_limit = 512;
  };
  ASSERT_EQ(gif_lzw_read_code(r.get(), s), 256);
  restart();
  int clears = 0, codes = 0;
  for (;;) {
    // The width is saved before the read, because reading a code can change the state that the
    // check below needs.
    int width = s->code_width;
    int c = gif_lzw_read_code(r.get(), s);
    // Bounds the loop if the end code never turns up; 20000 pixels need far fewer codes.
    ASSERT_LT(++codes, 100000);
    if (c == 257) break;
    if (c != 256) continue;
    clears++;
    EXPECT_EQ(width, 12);
    EXPECT_EQ(s->next_code, 4097);  // the code before it defined entry 4094, the last
    restart();
    EXPECT_LT(gif_lzw_read_code(r.get(), s), 256);
  }
  // Entries 258 to 4094 last for 3838 codes, and random indices seldom form long strings, so 20000
  // pixels fill the table several times.
  EXPECT_GE(clears, 3);
  free(s);
  gif_image_free(im);
}

// Image data is 255-byte sub-blocks, one shorter last one, then 0.
TEST(GifEncode, SubBlocksAreFullButTheLast) {
  csrand(7);
  gif_image* im = make_image(300, 200, 8, true, false, [](int, int) { return crand() & 0xFF; });
  bytes data = encode(im);
  // Position 0 is the code size byte; the first sub-block length is at 1.
  size_t pos = 1, blocks = 0;
  while (pos < data.size() && data[pos] != 0) {
    size_t len = data[pos];
    size_t next = pos + 1 + len;
    // A non-zero length after this sub-block means it is not the last, so it has to be full.
    if (next < data.size() && data[next] != 0) {
      EXPECT_EQ(len, 255u) << "sub-block " << blocks;
    }
    blocks++;
    pos = next;
  }
  EXPECT_GT(blocks, 100u);
  // The walk must stop on the terminator and that must be the final byte; a length running past
  // the end fails here too.
  EXPECT_EQ(pos, data.size() - 1);
  gif_image_free(im);
}

TEST(GifWrite, ExtensionsScreenAndTrailerBytes) {
  gif_file* gif = gif_file_new();
  gif->screen->width = 0x0102;
  gif->screen->height = 3;
  gif->screen->colour_resolution = 8;
  gif->screen->table_depth = 8;
  // Sizes are stored low byte first, so 0x0102 becomes 02 01. In 0x77 both the colour resolution
  // and the table depth are stored less one, 7 and 7, with the global table flag clear.
  EXPECT_EQ(write_model(gif), (bytes{'G', 'I', 'F', '8', '7', 'a', 0x02, 0x01, 3, 0, 0x77, 0, 0, 0x3B}));

  gif_file_append(gif, extension_block(0xF9, {{0x00, 0x0A, 0x00, 0x00}}));
  bytes eleven(11, 'n'), three = {1, 2, 3};
  gif_file_append(gif, extension_block(0xFF, {eleven, three}));
  gif_file_append(gif, image_block(make_image(1, 1, 8, true, false, [](int, int) { return 0; })));
  bytes out = write_model(gif);
  bytes expected = {'G', 'I', 'F', '8', '7', 'a', 0x02, 0x01, 3, 0, 0x77, 0, 0};
  bytes more = {0x21, 0xF9, 0x04, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x21, 0xFF, 0x0B};
  expected.insert(expected.end(), more.begin(), more.end());
  expected.insert(expected.end(), eleven.begin(), eleven.end());
  // The descriptor ends in 0x87: 0x80 marks a local table and 7 is its depth less one. The table
  // and pixel data that follow are not compared.
  more = {0x03, 1, 2, 3, 0x00, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x87};
  expected.insert(expected.end(), more.begin(), more.end());
  // Must hold before the next line, which builds a range of expected.size() bytes from out.
  ASSERT_GT(out.size(), expected.size());
  EXPECT_EQ(bytes(out.begin(), out.begin() + static_cast<long>(expected.size())), expected);
  EXPECT_EQ(out.back(), 0x3B);
  gif_file_free(gif);
}

// Random models go through the writer and the reader unchanged.
TEST(GifWrite, RandomModelsRoundTrip) {
  struct trip_case {
    int w, h, depth;
    bool interlaced;
    int colours;  // indices drawn from 0..colours-1
    bool runs;    // long runs of one index (fills and clears the table)
  } cases[] = {
      {1, 1, 1, false, 2, false},   {7, 5, 1, false, 2, false},     {13, 11, 3, true, 8, false},
      {64, 48, 8, false, 256, false}, {200, 150, 8, true, 256, false}, {257, 3, 5, false, 32, false},
      {640, 480, 8, false, 4, true},  {1000, 700, 8, false, 256, true},
  };
  csrand(12345);
  for (const auto& c : cases) {
    gif_file* gif = gif_file_new();
    gif->screen->width = c.w;
    gif->screen->height = c.h;
    gif->screen->colour_resolution = 8;
    gif->screen->table_depth = 1;
    int run_value = 0, run_left = 0;
    gif_image* im = make_image(c.w, c.h, c.depth, true, c.interlaced, [&](int, int) {
      if (!c.runs) return crand() % c.colours;
      // The counter is tested before it drops, so a draw of n gives n + 1 equal pixels, and the
      // first pixel starts a run because run_left begins at 0.
      if (run_left-- <= 0) {
        run_value = crand() % c.colours;
        run_left = crand() % 500;
      }
      return run_value;
    });
    // A non-zero value shows that the descriptor's reserved bits survive the trip.
    im->reserved = 2;
    gif_file_append(gif, image_block(im));
    bytes out = write_model(gif);
    MemReader r(out);
    gif_file* back = gif_file_new();
    gif_read_stream(r.get(), back);
    ASSERT_EQ(back->block_count, 1) << c.w << "x" << c.h;
    const gif_image* b = back->blocks[0]->image;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, c.w);
    EXPECT_EQ(b->interlaced, c.interlaced ? 1 : 0);
    EXPECT_EQ(b->reserved, 2);
    EXPECT_EQ(b->table->count, 1 << c.depth);
    // Four bytes for each of 2^depth entries: depth 3 compares 4 << 3 = 32 bytes.
    EXPECT_EQ(0, memcmp(b->table->entries, im->table->entries, static_cast<size_t>(4 << c.depth)));
    int bad_rows = 0;
    for (int y = 0; y < c.h; y++) bad_rows += memcmp(b->rows[y], im->rows[y], static_cast<size_t>(c.w)) != 0;
    EXPECT_EQ(bad_rows, 0) << c.w << "x" << c.h;
    gif_file_free(back);
    gif_file_free(gif);
  }
}

// A file read with a global table (images keep depth 0) is written back
// with a code size that holds its indices, so it reads back the same.
TEST(GifWrite, GlobalTableImagesKeepTheirIndices) {
  gif_file* gif = gif_file_new();
  gif->screen->width = 16;
  gif->screen->height = 16;
  gif->screen->has_global_table = 1;
  gif->screen->colour_resolution = 8;
  gif->screen->table_depth = 8;
  gif_colour_table_alloc(gif->screen->table, 256);
  // x * 16 + y yields each value from 0 to 255 once, so a code size too small for the global table
  // would lose indices.
  gif_file_append(gif, image_block(make_image(16, 16, 0, false, false, [](int x, int y) { return x * 16 + y; })));
  bytes first = write_model(gif);
  MemReader r(first);
  gif_file* back = gif_file_new();
  gif_read_stream(r.get(), back);
  ASSERT_EQ(back->block_count, 1);
  EXPECT_EQ(back->blocks[0]->image->table_depth, 0);
  bytes second = write_model(back);
  EXPECT_EQ(first, second);
  // Rows are indexed by y first, so this is x = 3, y = 15, value 63.
  EXPECT_EQ(back->blocks[0]->image->rows[15][3], 3 * 16 + 15);
  gif_file_free(back);
  gif_file_free(gif);
}

TEST(GifWrite, FileResults) {
  picture_test::TempDir dir;
  gif_file* gif = gif_file_new();
  EXPECT_EQ(gif_write_file(dir.file("no/such/folder/x.gif").c_str(), gif), 0);
  std::string empty = dir.file("empty.gif");
  picture_test::write_all(empty, {1, 2, 3});
  // A null model still succeeds and leaves the file empty, dropping its earlier three bytes.
  EXPECT_EQ(gif_write_file(empty.c_str(), nullptr), 1);
  EXPECT_TRUE(picture_test::read_all(empty).empty());
  std::string path = dir.file("a.gif");
  EXPECT_EQ(gif_write_file(path.c_str(), gif), 1);
  EXPECT_EQ(picture_test::read_all(path).size(), 14u);
  {
    // An empty model takes 14 bytes (6 signature, 7 screen, 1 trailer), so a limit of 10 makes the
    // write fail partway and the result must be 0.
    picture_test::FileSizeLimit limit(10);
    EXPECT_EQ(gif_write_file(dir.file("short.gif").c_str(), gif), 0);
  }
  gif_file_free(gif);
}
