#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "picture/gif_file.h"
#include "picture/gif_read.h"
#include "picture/lzw.h"
#include "picture_test_util.h"

using picture_test::MemReader;
using bytes = std::vector<uint8_t>;

namespace {

void append(bytes& out, const bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

bytes u16(int v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

// Header and a screen without a global table.
bytes header(int w, int h) {
  bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  append(out, u16(w));
  append(out, u16(h));
  append(out, {0x00, 0, 0});
  return out;
}

// An image block without a local table: descriptor, then the image data as given.
bytes image_block(int w, int h, int packed, const bytes& data) {
  bytes out = {0x2C, 0, 0, 0, 0};
  append(out, u16(w));
  append(out, u16(h));
  out.push_back(static_cast<uint8_t>(packed));
  append(out, data);
  return out;
}

struct read_model {
  gif_file* gif = gif_file_new();
  explicit read_model(const bytes& stream) {
    MemReader r(stream);
    gif_read_stream(r.get(), gif);
  }
  ~read_model() { gif_file_free(gif); }
  const gif_image* image(int n) const {
    for (int i = 0; i < gif->block_count; i++)
      if (gif->blocks[i]->image && n-- == 0) return gif->blocks[i]->image;
    return nullptr;
  }
  std::vector<bytes> rows(int n) const {
    std::vector<bytes> out;
    const gif_image* im = image(n);
    if (!im) return out;
    for (int y = 0; y < im->height; y++) out.emplace_back(im->rows[y], im->rows[y] + im->width);
    return out;
  }
};

struct data_case {
  const char* name;
  int width, height;
  bytes data;
  std::vector<bytes> rows;
};

}  // namespace

// Image data from hand-packed code streams decodes to the rows the codes name.
TEST(GifDecode, ImageDataExamples) {
  const data_case cases[] = {
      {"one pixel", 1, 1, {0x02, 0x02, 0x44, 0x01, 0x00}, {{0}}},
      {"codes naming the entry they define", 6, 1, {0x02, 0x02, 0x84, 0x5F, 0x00}, {{0, 0, 0, 0, 0, 0}}},
      {"two rows", 2, 2, {0x02, 0x03, 0x8C, 0x06, 0x05, 0x00}, {{1, 2}, {3, 0}}},
      // clear, 1, end with one pixel left: that pixel stays 0.
      {"end code with one pixel left", 2, 1, {0x02, 0x02, 0x4C, 0x01, 0x00}, {{1, 0}}},
      // clear, then 7 before entry 7 exists: the row stops, pixels stay 0.
      {"code beyond the dictionary", 4, 1, {0x02, 0x02, 0xFC, 0x00, 0x00}, {{0, 0, 0, 0}}},
      // The stream ends inside the data: missing pixels are 0.
      {"truncated data", 3, 2, {0x02, 0x02, 0x4C}, {{1, 1, 0}, {0, 0, 0}}},
  };
  for (const auto& c : cases) {
    bytes s = header(c.width, c.height);
    append(s, image_block(c.width, c.height, 0, c.data));
    read_model m(s);
    ASSERT_EQ(m.gif->block_count, 1) << c.name;
    EXPECT_EQ(m.rows(0), c.rows) << c.name;
  }
}

namespace {
// Packs (code, width) pairs least significant bit first into data
// sub-blocks of up to 255 bytes and a terminator.
bytes pack_codes(const std::vector<std::pair<int, int>>& codes) {
  bytes packed;
  uint64_t acc = 0;
  int nbits = 0;
  for (auto [code, width] : codes) {
    acc |= static_cast<uint64_t>(code) << nbits;
    nbits += width;
    for (; nbits >= 8; nbits -= 8, acc >>= 8) packed.push_back(static_cast<uint8_t>(acc));
  }
  if (nbits > 0) packed.push_back(static_cast<uint8_t>(acc));
  bytes out;
  for (size_t at = 0; at < packed.size(); at += 255) {
    size_t n = packed.size() - at < 255 ? packed.size() - at : 255;
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), packed.begin() + static_cast<long>(at), packed.begin() + static_cast<long>(at + n));
  }
  out.push_back(0);
  return out;
}
}  // namespace

// Minimum code size 8: after a clear, literal k defines entry 256 + k, so
// the code defining entry 511 is the last 9-bit one and the width stops at
// 12. Once entry 4095 exists, codes go on being read against the full table,
// adding nothing, until a clear code restarts the table at 9 bits.
TEST(GifDecode, CodeWidthsFollowTheDictionaryUpToAFullTable) {
  auto width_of = [](int k) { return k <= 255 ? 9 : k <= 767 ? 10 : k <= 1791 ? 11 : 12; };
  std::vector<std::pair<int, int>> codes = {{256, 9}};
  for (int k = 1; k <= 3841; k++) codes.push_back({(k * 7) & 0xFF, width_of(k)});
  codes.push_back({300, 12});  // a string of the full table: entry 300 is literals 43, 44 (code 43 then 44)
  codes.push_back({256, 12});
  codes.push_back({3, 9});
  codes.push_back({4, 9});
  codes.push_back({257, 9});
  bytes data = pack_codes(codes);
  MemReader r(data);
  gif_lzw_state* s = gif_lzw_decoder_new(8);
  ASSERT_NE(s, nullptr);

  bytes row(3839, 0xEE);
  gif_lzw_decode_row(r.get(), s, row.data(), 3839);
  int wrong = 0;
  for (int k = 1; k <= 3839; k++) wrong += row[k - 1] != ((k * 7) & 0xFF);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(s->code_width, 12);
  EXPECT_EQ(s->dec.prefix[4095], (3838 * 7) & 0xFF);

  // The table is full: the codes fill the row as usual and change nothing.
  bytes after(4, 0xEE);
  gif_lzw_decode_row(r.get(), s, after.data(), 4);
  EXPECT_EQ(after, (bytes{(3840 * 7) & 0xFF, (3841 * 7) & 0xFF, (43 * 7) & 0xFF, (44 * 7) & 0xFF}));
  EXPECT_EQ(s->dec.prefix[4095], (3838 * 7) & 0xFF);
  EXPECT_EQ(s->code_width, 12);

  // The clear code (at 12 bits) restarts at 9 bits; the end code then
  // arrives with one pixel left.
  bytes last(3, 0xEE);
  gif_lzw_decode_row(r.get(), s, last.data(), 3);
  EXPECT_EQ(last, (bytes{3, 4, 0xEE}));
  EXPECT_EQ(s->code_width, 9);
  EXPECT_EQ(s->dec.prefix[258], 3);
  free(s);
}

namespace {
// An encoder that never clears: once the table is full it goes on coding
// against it, as lossy GIF optimisers do. Minimum code size 8.
bytes encode_without_clear(const bytes& indices) {
  std::vector<std::pair<int, int>> codes = {{256, 9}};
  std::map<std::pair<int, int>, int> table;
  int next = 258, width = 9;
  auto emit = [&](int code) {
    codes.push_back({code, width});
    if (next >= (1 << width) && width < 12) width++;
  };
  int prefix = indices[0];
  for (size_t k = 1; k < indices.size(); k++) {
    auto found = table.find({prefix, indices[k]});
    if (found != table.end()) {
      prefix = found->second;
      continue;
    }
    emit(prefix);
    if (next < 4096) table[{prefix, indices[k]}] = next++;
    prefix = indices[k];
  }
  emit(prefix);
  emit(257);
  bytes out = {0x08};
  append(out, pack_codes(codes));
  return out;
}
}  // namespace

// A file whose table fills long before its end and is never cleared decodes
// to the pixels it was made from, and to what another decoder makes of it.
TEST(GifReadFile, AFullTableWithoutClearGoesOnDecoding) {
  const int w = 160, h = 120;
  bytes indices(static_cast<size_t>(w) * h);
  uint32_t seed = 12345;
  for (size_t k = 0; k < indices.size(); k++) {
    seed = seed * 1103515245u + 12345u;
    indices[k] = static_cast<uint8_t>((seed >> 16) % 12 + (k / w) / 8);
  }
  bytes file = {'G', 'I', 'F', '8', '9', 'a'};
  append(file, u16(w));
  append(file, u16(h));
  append(file, {0xF7, 0, 0});
  for (int i = 0; i < 256; i++) append(file, {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 37)});
  append(file, image_block(w, h, 0, encode_without_clear(indices)));
  file.push_back(0x3B);
  picture_test::TempDir dir;
  std::string path = dir.file("noclear.gif");
  picture_test::write_all(path, file);

  gif_file* gif = gif_read_file(path.c_str());
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(gif->block_count, 1);
  const gif_image* im = gif->blocks[0]->image;
  ASSERT_NE(im, nullptr);
  int wrong = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) wrong += im->rows[y][x] != indices[static_cast<size_t>(y) * w + x];
  EXPECT_EQ(wrong, 0);
  gif_file_free(gif);

  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  std::string rgb = dir.file("noclear.rgb");
  ASSERT_EQ(std::system(("convert '" + path + "' -depth 8 rgb:'" + rgb + "' 2>/dev/null").c_str()), 0);
  bytes other = picture_test::read_all(rgb);
  ASSERT_EQ(other.size(), indices.size() * 3);
  wrong = 0;
  for (size_t k = 0; k < indices.size(); k++) wrong += other[3 * k] != indices[k] || other[3 * k + 1] != 255 - indices[k];
  EXPECT_EQ(wrong, 0);
}

// The one-pixel image leaves the stream right after its terminator.
TEST(GifDecode, ImageReadStopsAfterItsTerminator) {
  bytes s = {0, 0, 0, 0, 1, 0, 1, 0, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0xAB};
  MemReader r(s);
  gif_image* im = gif_image_new();
  EXPECT_EQ(gif_image_read(r.get(), im), 1);
  EXPECT_EQ(getc(r.get()), 0xAB);
  gif_image_free(im);
}

// Interlaced rows come in the order of the four passes: the same code stream
// that gives 0..n-1 along one row fills the rows of a 1-wide interlaced image.
TEST(GifDecode, InterlacedRowsFollowThePasses) {
  struct order_case {
    int height;
    std::vector<int> order;
  };
  const order_case cases[] = {{3, {0, 2, 1}}, {8, {0, 4, 2, 6, 1, 3, 5, 7}}};
  for (const auto& c : cases) {
    // Codes at 5 bits (min code size 4): clear 16, then the literals 0..n-1.
    uint64_t bits = 16;
    int nbits = 5;
    for (int k = 0; k < c.height; k++) {
      bits |= static_cast<uint64_t>(k) << nbits;
      nbits += 5;
    }
    bytes data = {0x04, static_cast<uint8_t>((nbits + 7) / 8)};
    for (int b = 0; b < (nbits + 7) / 8; b++) data.push_back(static_cast<uint8_t>(bits >> (8 * b)));
    data.push_back(0);
    bytes s = header(1, c.height);
    append(s, image_block(1, c.height, 0x40, data));
    read_model m(s);
    ASSERT_EQ(m.gif->block_count, 1);
    auto rows = m.rows(0);
    for (int k = 0; k < c.height; k++) EXPECT_EQ(rows[c.order[k]][0], k) << "height " << c.height << " step " << k;
  }
}

// Images with no pixels read no code but pass over their data.
TEST(GifDecode, EmptyImageSkipsItsData) {
  bytes s = header(4, 4);
  append(s, image_block(0, 3, 0, {0x02, 0x02, 0x44, 0x01, 0x00}));
  append(s, image_block(1, 1, 0, {0x02, 0x02, 0x4C, 0x01, 0x00}));
  s.push_back(0x3B);
  read_model m(s);
  ASSERT_EQ(m.gif->block_count, 2);
  EXPECT_EQ(m.rows(1), std::vector<bytes>{{1}});
}

// Untrusted sizes and code sizes: refused without reading past them.
TEST(GifDecode, HostileImagesAreRefused) {
  log_lines log;
  {
    // A minimum code size of 12 is refused: the image stays blank and the
    // following block is read.
    bytes s = header(2, 1);
    append(s, image_block(2, 1, 0, {0x0C, 0x02, 0xFF, 0xFF, 0x00}));
    append(s, image_block(2, 1, 0, {0x02, 0x02, 0x4C, 0x01, 0x00}));
    read_model m(s);
    ASSERT_EQ(m.gif->block_count, 2);
    EXPECT_EQ(m.rows(0), (std::vector<bytes>{{0, 0}}));
    EXPECT_EQ(m.rows(1), (std::vector<bytes>{{1, 0}}));
    EXPECT_TRUE(picture_test::logged(log, "code size 12"));
  }
  {
    // 65535 x 65535 pixels from a few bytes: refused, and reading ends there.
    bytes s = header(16, 16);
    append(s, image_block(1, 1, 0, {0x02, 0x02, 0x4C, 0x01, 0x00}));
    append(s, image_block(65535, 65535, 0, {0x02, 0x02, 0x4C, 0x01, 0x00}));
    append(s, image_block(1, 1, 0, {0x02, 0x02, 0x4C, 0x01, 0x00}));
    read_model m(s);
    EXPECT_EQ(m.gif->block_count, 1);
    EXPECT_TRUE(picture_test::logged(log, "65535x65535 too large"));
  }
  {
    // The pixel budget of a file covers all of its images.
    bytes s = image_block(10, 10, 0, {0x02, 0x02, 0x4C, 0x01, 0x00});
    MemReader r(s);
    gif_block* block = gif_block_new();
    uint64_t budget = 200;
    gif_block_read(r.get(), block, &budget);
    EXPECT_EQ(block->introducer, 0);
    EXPECT_EQ(block->image, nullptr);
    gif_block_free(block);
  }
}

namespace {
struct file_case {
  const char* name;
  bytes data;
  bool accepted;
  const char* signature;
  int blocks;
};
}  // namespace

TEST(GifReadFile, WhatIsAcceptedAndKept) {
  picture_test::TempDir dir;
  bytes gce_image = header(1, 1);
  append(gce_image, {0x21, 0xF9, 0x04, 0x01, 0x0A, 0x00, 0x05, 0x00});
  append(gce_image, image_block(1, 1, 0, {0x02, 0x02, 0x44, 0x01, 0x00}));
  gce_image.push_back(0x3B);
  bytes after_trailer = gce_image;
  append(after_trailer, image_block(1, 1, 0, {0x02, 0x02, 0x44, 0x01, 0x00}));
  bytes zero_ends = header(1, 1);
  append(zero_ends, {0x21, 0xFE, 0x00, 0x00, 0x21, 0xFE, 0x00});
  bytes cut_in_ext = header(1, 1);
  append(cut_in_ext, {0x21, 0xFE, 0x05, 'a', 'b'});
  const file_case cases[] = {
      {"screen only", header(3, 2), true, "GIF89a", 0},
      {"lower case", {'g', 'i', 'f', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0}, false, "", 0},
      {"byte before", {'x', 'G', 'I', 'F', '8', '9', 'a'}, false, "", 0},
      {"empty", {}, false, "", 0},
      {"just GIF", {'G', 'I', 'F'}, true, "GIF", 0},
      {"control extension and image", gce_image, true, "GIF89a", 2},
      {"bytes after the trailer", after_trailer, true, "GIF89a", 2},
      {"zero where a block is due", zero_ends, true, "GIF89a", 1},
      {"file ends inside an extension", cut_in_ext, true, "GIF89a", 1},
  };
  for (const auto& c : cases) {
    std::string path = dir.file("case.gif");
    picture_test::write_all(path, c.data);
    gif_file* gif = gif_read_file(path.c_str());
    ASSERT_EQ(gif != nullptr, c.accepted) << c.name;
    if (!gif) continue;
    EXPECT_STREQ(gif->signature, c.signature) << c.name;
    EXPECT_EQ(gif->block_count, c.blocks) << c.name;
    gif_file_free(gif);
  }
  EXPECT_EQ(gif_read_file(dir.file("missing.gif").c_str()), nullptr);
}

TEST(GifReadFile, FieldsOfScreenBlocksAndTables) {
  picture_test::TempDir dir;
  bytes s = {'G', 'I', 'F', '8', '7', 'a', 3, 0, 2, 0, 0xF0, 7, 9, 1, 2, 3, 4, 5, 6};
  append(s, {0x21, 0xF9, 0x04, 0x01, 0x0A, 0x00, 0x05, 0x00});
  append(s, {0x21, 0xFE, 0x00});
  // Local table of 2 entries, interlaced, sorted, reserved bits 3.
  append(s, {0x2C, 1, 0, 2, 0, 1, 0, 1, 0, 0x80 | 0x40 | 0x20 | 0x18, 9, 8, 7, 6, 5, 4});
  append(s, {0x02, 0x02, 0x4C, 0x01, 0x00, 0x3B});
  std::string path = dir.file("fields.gif");
  picture_test::write_all(path, s);
  gif_file* gif = gif_read_file(path.c_str());
  ASSERT_NE(gif, nullptr);
  EXPECT_STREQ(gif->signature, "GIF87a");
  const gif_screen* sc = gif->screen;
  EXPECT_EQ(sc->width, 3);
  EXPECT_EQ(sc->height, 2);
  EXPECT_EQ(sc->has_global_table, 1);
  EXPECT_EQ(sc->colour_resolution, 8);
  EXPECT_EQ(sc->table_depth, 1);
  EXPECT_EQ(sc->background_index, 7);
  EXPECT_EQ(sc->aspect_ratio, 9);
  ASSERT_EQ(sc->table->count, 2);
  EXPECT_EQ(bytes(sc->table->entries, sc->table->entries + 8), (bytes{0xFF, 1, 2, 3, 0xFF, 4, 5, 6}));
  ASSERT_EQ(gif->block_count, 3);
  const gif_extension* gce = gif->blocks[0]->extension;
  ASSERT_NE(gce, nullptr);
  EXPECT_EQ(gce->label, 0xF9);
  ASSERT_EQ(gce->data_block_count, 1);
  EXPECT_EQ(gce->data_blocks[0]->size, 4);
  EXPECT_EQ(gif->blocks[1]->extension->data_block_count, 0);
  const gif_image* im = gif->blocks[2]->image;
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->left, 1);
  EXPECT_EQ(im->top, 2);
  EXPECT_EQ(im->has_local_table, 1);
  EXPECT_EQ(im->interlaced, 1);
  EXPECT_EQ(im->sorted, 1);
  EXPECT_EQ(im->reserved, 3);
  EXPECT_EQ(im->table_depth, 1);
  EXPECT_EQ(im->table->count, 2);
  EXPECT_EQ(im->table->entries[5], 6);
  gif_file_free(gif);
}

TEST(GifReadFile, FirstImageStopsAfterIt) {
  bytes s = header(1, 1);
  append(s, {0x21, 0xFE, 0x01, 'x', 0x00});
  append(s, image_block(1, 1, 0, {0x02, 0x02, 0x4C, 0x01, 0x00}));
  append(s, image_block(1, 1, 0, {0x02, 0x02, 0x4C, 0x01, 0x00}));
  MemReader r(s);
  gif_file* gif = gif_file_new();
  gif_read_first_image(r.get(), gif);
  EXPECT_EQ(gif->block_count, 2);
  EXPECT_EQ(getc(r.get()), 0x2C);
  gif_file_free(gif);
}

TEST(GifModel, NewRecordsAreEmpty) {
  gif_file* gif = gif_file_new();
  ASSERT_NE(gif, nullptr);
  EXPECT_STREQ(gif->signature, "GIF87a");
  EXPECT_EQ(gif->screen->width, 0);
  EXPECT_EQ(gif->screen->table->count, 0);
  EXPECT_EQ(gif->block_count, 0);
  gif_image* im = gif_image_new();
  ASSERT_NE(im, nullptr);
  EXPECT_EQ(im->rows, nullptr);
  EXPECT_EQ(im->table->count, 0);
  gif_image_free(im);
  gif_sub_block* sub = gif_sub_block_new(3);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(bytes(sub->data, sub->data + 3), (bytes{0, 0, 0}));
  free(sub->data);
  free(sub);
  gif_file_free(gif);
  gif_file_free(nullptr);
  gif_block_free(nullptr);
}
