/*
 * Exercises the picture record from allocation to release: how pixels, type and size change
 * together when it is allocated, widened from 8 to 32 bits, given alpha, inverted or freed. Type 1
 * goes with one byte per pixel and type 2 with four. Two small helpers read and write 32-bit
 * pixels as whole words. The frame size and error_flag are globals shared with other tests, so a
 * test that changes them puts them back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/frames.h"
#include "core/memory.h"
#include "picture/picture.h"

namespace {

// k counts pixels in storage order, so (x, y) is k = y * width + x. On a little-endian machine the
// pixel's fourth byte becomes the word's top byte, where these tests expect alpha.
uint32_t word_at(const picture& pic, int k) {
  uint32_t w;
  memcpy(&w, pic.pixels + 4 * k, 4);
  return w;
}

void set_word(picture& pic, int k, uint32_t w) { memcpy(pic.pixels + 4 * k, &w, 4); }

}  // namespace

TEST(Picture, AllocationReplacesTheOldBlockWithZeroedPixels) {
  picture pic{};
  ASSERT_EQ(picture_alloc32(&pic, 3, 2), 1);
  EXPECT_EQ(pic.type, 2);
  // Dirties the first block, so that the zeros checked below must come from the second allocation
  // and not from memory that happened to be zero.
  memset(pic.pixels, 0xAB, 3 * 2 * 4);
  ASSERT_EQ(picture_alloc32(&pic, 5, 4), 1);
  EXPECT_EQ(pic.width, 5);
  EXPECT_EQ(pic.height, 4);
  for (int i = 0; i < 5 * 4 * 4; i++) ASSERT_EQ(pic.pixels[i], 0) << i;
  ASSERT_EQ(picture_alloc8(&pic, 7, 1), 1);
  EXPECT_EQ(pic.type, 1);
  for (int i = 0; i < 7; i++) ASSERT_EQ(pic.pixels[i], 0);
  picture_free(&pic);
}

TEST(Picture, FreeKeepsTheSizeAndIgnoresAnEmptyPicture) {
  picture pic{};
  picture_free(&pic);
  EXPECT_EQ(pic.pixels, nullptr);
  ASSERT_EQ(picture_alloc32(&pic, 4, 3), 1);
  picture_free(&pic);
  EXPECT_EQ(pic.pixels, nullptr);
  EXPECT_EQ(pic.type, 2);
  EXPECT_EQ(pic.width, 4);
  EXPECT_EQ(pic.height, 3);
  picture_free(&pic);  // a second free is harmless
}

TEST(Picture, SizesBeyondTheAllocatorFailWithoutWrapping) {
  // Further down the list, 1 << 30 by 2 asks for 2^33 bytes, whose low 32 bits are 0, and
  // INT32_MAX by 1 asks for 8589934588, whose low 32 bits read as -4.
  struct Case {
    int32_t width, height;
  } cases[] = {
      {65536, 65536},     // 16 GiB: wraps to 0 in 32-bit arithmetic
      {40000, 40000},     // 6.4 GB
      {-4, 4},
      {1 << 30, 2},
      {INT32_MAX, INT32_MAX},  // the 64-bit product of both sides and 4 wraps
      {INT32_MAX, 1},
  };
  for (const auto& c : cases) {
    picture pic{};
    // Cleared for each case, or the 1 left by the case before would hide a failure that does not
    // set it.
    error_flag = 0;
    EXPECT_EQ(picture_alloc32(&pic, c.width, c.height), 0) << c.width << "x" << c.height;
    EXPECT_EQ(pic.pixels, nullptr);
    EXPECT_EQ(pic.type, 2);
    EXPECT_EQ(pic.width, c.width);
    EXPECT_EQ(error_flag, 1);
  }
  error_flag = 0;
}

TEST(Picture, To32SpreadsGreyAndLeaves32BitAlone) {
  picture pic{};
  ASSERT_EQ(picture_alloc8(&pic, 2, 1), 1);
  pic.pixels[0] = 0x00;
  pic.pixels[1] = 0xFF;
  picture_to32(&pic);
  EXPECT_EQ(pic.type, 2);
  EXPECT_EQ(word_at(pic, 0), 0u);
  EXPECT_EQ(word_at(pic, 1), 0x00FFFFFFu);
  uint8_t* before = pic.pixels;
  picture_to32(&pic);
  EXPECT_EQ(pic.pixels, before);
  EXPECT_EQ(word_at(pic, 1), 0x00FFFFFFu);
  picture_free(&pic);
}

TEST(Picture, AlphaOperationsTouchOnlyTheFourthByte) {
  picture pic{};
  ASSERT_EQ(picture_alloc32(&pic, 2, 2), 1);
  for (int k = 0; k < 4; k++) set_word(pic, k, 0x00112233u);
  picture_set_alpha(&pic, 128);
  for (int k = 0; k < 4; k++) EXPECT_EQ(word_at(pic, k), 0x80112233u);

  for (uint8_t keep : {uint8_t{0}, uint8_t{1}}) {
    picture mask{};
    ASSERT_EQ(picture_alloc8(&mask, 2, 2), 1);
    // The passes write alpha 0, 10, 20, 30 and then 1, 11, 21, 31, so the second cannot succeed on
    // values left by the first. With keep 0 the call frees the mask's pixels; with 1 they stay
    // with the caller.
    for (int k = 0; k < 4; k++) mask.pixels[k] = static_cast<uint8_t>(10 * k + keep);
    picture_alpha_from8(&pic, &mask, keep);
    for (int k = 0; k < 4; k++) EXPECT_EQ(word_at(pic, k), (uint32_t(10 * k + keep) << 24) | 0x112233u);
    EXPECT_EQ(mask.pixels == nullptr, keep == 0);
    EXPECT_EQ(mask.type, 1);
    EXPECT_EQ(mask.width, 2);
    picture_free(&mask);
  }
  picture_free(&pic);
}

TEST(Picture, InvertTwiceRestoresAndKeepsAlpha) {
  picture pic{};
  ASSERT_EQ(picture_alloc32(&pic, 3, 1), 1);
  const uint32_t words[] = {0x12345678u, 0xFF000000u, 0x00ABCDEFu};
  for (int k = 0; k < 3; k++) set_word(pic, k, words[k]);
  picture_invert(&pic);
  for (int k = 0; k < 3; k++) EXPECT_EQ(word_at(pic, k), words[k] ^ 0x00FFFFFFu);
  picture_invert(&pic);
  for (int k = 0; k < 3; k++) EXPECT_EQ(word_at(pic, k), words[k]);
  picture_free(&pic);
}

TEST(Picture, FrameChannelAndPlaneHelpers) {
  int32_t old_w = frame_width, old_h = frame_height;
  frame_width = 3;
  frame_height = 2;
  std::vector<uint32_t> frame(3 * 3, 0xDEADBEEFu);  // one spare row
  // Each channel gets its own value, and channel 2 also changes per pixel (1 to 6), so a wrong
  // shift or a wrong pixel order shows.
  for (int k = 0; k < 6; k++) frame[k] = 0x40000000u | (uint32_t(k + 1) << 16) | 0x0200u | 0x03u;
  for (int channel = 0; channel < 4; channel++) {
    std::vector<uint8_t> plane(7, 0x77);
    frame_channel_to8(plane.data(), frame.data(), channel);
    const uint8_t expect[] = {0x03, 0x02, 0, 0x40};
    for (int k = 0; k < 6; k++)
      EXPECT_EQ(plane[k], channel == 2 ? k + 1 : expect[channel]) << "channel " << channel << " pixel " << k;
    EXPECT_EQ(plane[6], 0x77);  // nothing beyond the frame's pixel count
  }
  // The checks above are EXPECTs, which carry on after a failure, so the old frame size is put
  // back either way.
  frame_width = old_w;
  frame_height = old_h;

  std::vector<uint8_t> plane(12, 0);
  plane_fill_white(plane.data(), 0, 5);
  EXPECT_EQ(plane[0], 0);
  plane_fill_white(plane.data(), 3, 2);
  for (int k = 0; k < 12; k++) EXPECT_EQ(plane[k], k < 6 ? 255 : 0);

  uint8_t* source = static_cast<uint8_t*>(malloc(65536 * 3));
  for (int k = 0; k < 65536 * 3; k++) source[k] = static_cast<uint8_t>(k * 7);
  std::vector<uint8_t> dest(65536 * 3);
  planes_split3(source, dest.data());
  // The source holds triples and the result three planes of 65536 bytes: byte p of triple k moves
  // to p * 65536 + k. For k = 1 and p = 2 that is source byte 5, value 35.
  for (int k : {0, 1, 255, 65535})
    for (int p = 0; p < 3; p++) EXPECT_EQ(dest[p * 65536 + k], static_cast<uint8_t>((3 * k + p) * 7));
}

// A record whose allocation failed (or that was freed) keeps its type and
// size without pixels; the retouching operations leave it alone.
TEST(Picture, OperationsLeaveAPictureWithoutPixelsAlone) {
  picture grey{};
  grey.type = 1;
  grey.width = 4;
  grey.height = 4;
  picture_to32(&grey);
  EXPECT_EQ(grey.type, 1);
  EXPECT_EQ(grey.pixels, nullptr);

  picture colour{};
  colour.type = 2;
  colour.width = 4;
  colour.height = 4;
  picture_set_alpha(&colour, 7);
  picture_invert(&colour);
  picture mask{};
  ASSERT_EQ(picture_alloc8(&mask, 4, 4), 1);
  picture_alpha_from8(&colour, &mask, 1);
  EXPECT_EQ(colour.pixels, nullptr);
  ASSERT_NE(mask.pixels, nullptr);

  ASSERT_EQ(picture_alloc32(&colour, 4, 4), 1);
  picture empty_mask{};
  empty_mask.type = 1;
  empty_mask.width = 4;
  empty_mask.height = 4;
  picture_alpha_from8(&colour, &empty_mask, 0);
  for (int k = 0; k < 16; k++) EXPECT_EQ(word_at(colour, k), 0u);
  picture_free(&colour);
  picture_free(&mask);
}

// A mask smaller than the picture gives alpha only to the pixels it covers.
TEST(Picture, AlphaFromASmallerMaskStopsAtTheMask) {
  picture pic{};
  ASSERT_EQ(picture_alloc32(&pic, 4, 2), 1);
  for (int k = 0; k < 8; k++) set_word(pic, k, 0x11223344u);
  picture mask{};
  ASSERT_EQ(picture_alloc8(&mask, 2, 2), 1);
  memset(mask.pixels, 0x80, 4);
  picture_alpha_from8(&pic, &mask, 0);
  // The mask is applied in storage order, not by position: its four bytes cover pixels 0 to 3, the
  // whole top row of the 4 x 2 picture, and not a 2 x 2 corner.
  for (int k = 0; k < 8; k++) EXPECT_EQ(word_at(pic, k), k < 4 ? 0x80223344u : 0x11223344u) << k;
  EXPECT_EQ(mask.pixels, nullptr);
  picture_free(&pic);
}
