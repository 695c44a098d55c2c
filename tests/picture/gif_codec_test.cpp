#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/crand.h"
#include "picture/gif_codec.h"
#include "picture/gif_file.h"
#include "picture/gif_read.h"
#include "picture_test_util.h"

using bytes = std::vector<uint8_t>;
using picture_test::TempDir;

namespace {

uint32_t rgb(int r, int g, int b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

// A frame of a few flat colours (so quantisation is exact) that moves with n.
std::vector<uint32_t> frame(int w, int h, int n) {
  static const uint32_t colours[] = {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(255, 255, 255),
                                     rgb(0, 0, 0), rgb(128, 64, 32)};
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) px[static_cast<size_t>(y) * w + x] = colours[((x + n) / 8 + y / 8) % 6];
  return px;
}

struct pictures {
  picture** list = nullptr;
  int count = 0;
  pictures(const gif_file* gif) { list = gif_to_pictures(&count, gif); }
  ~pictures() {
    for (int i = 0; i < count; i++) {
      free(list[i]->pixels);
      free(list[i]);
    }
    free(list);
  }
  uint32_t at(int n, int x, int y) const {
    uint32_t v;
    memcpy(&v, list[n]->pixels + (static_cast<size_t>(y) * list[n]->width + x) * 4, 4);
    return v;
  }
};

// Records frames 0..n-1 of w x h with the given delay and loop count.
void record(const std::string& path, int w, int h, int n, int delay, int loop) {
  ASSERT_NE(gif_encode_begin(w, h, static_cast<uint16_t>(loop)), 0);
  for (int i = 0; i < n; i++) {
    auto px = frame(w, h, i * 3);
    ASSERT_NE(gif_encode_frame(px.data(), delay), 0);
  }
  ASSERT_EQ(gif_encode_end(path.c_str()), 1);
}

}  // namespace

TEST(GifRecord, FileBytes) {
  TempDir dir;
  std::string path = dir.file("rec.gif");
  record(path, 4, 2, 2, 70000 + 7, -1);
  bytes f = picture_test::read_all(path);
  bytes head = {'G', 'I', 'F', '8', '7', 'a', 4, 0, 2, 0, 0x77, 0, 0, 0x21, 0xFF, 0x0B,
                'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01, 0xFF, 0xFF, 0x00};
  ASSERT_GT(f.size(), head.size());
  EXPECT_EQ(bytes(f.begin(), f.begin() + static_cast<long>(head.size())), head);
  // 70007 keeps its low 16 bits: 4471 = 0x1177.
  bytes frame_head = {0x21, 0xF9, 0x04, 0x00, 0x77, 0x11, 0x00, 0x00, 0x2C, 0, 0, 0, 0, 4, 0, 2, 0, 0x87};
  size_t at = head.size();
  EXPECT_EQ(bytes(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(at + frame_head.size())), frame_head);
  EXPECT_EQ(f[at + frame_head.size() + 768], 0x08);  // minimum code size after the 256-entry table
  EXPECT_EQ(f.back(), 0x3B);

  record(path, 4, 2, 1, 5, 0);
  f = picture_test::read_all(path);
  EXPECT_EQ(f[29], 0x00);
  EXPECT_EQ(f[30], 0x00);
}

// Each frame keeps its own pixels and its own colours.
TEST(GifRecord, FramesDecodeToTheirOwnPixels) {
  TempDir dir;
  std::string path = dir.file("own.gif");
  const int w = 40, h = 24, n = 5;
  record(path, w, h, n, 4, 0);
  gif_file* gif = gif_decode(path.c_str());
  ASSERT_NE(gif, nullptr);
  EXPECT_EQ(gif->block_count, 1 + 2 * n);
  pictures pics(gif);
  ASSERT_EQ(pics.count, n);
  for (int i = 0; i < n; i++) {
    auto px = frame(w, h, i * 3);
    int wrong = 0;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) wrong += pics.at(i, x, y) != px[static_cast<size_t>(y) * w + x];
    EXPECT_EQ(wrong, 0) << "frame " << i;
  }
  gif_file_free(gif);
}

TEST(GifRecord, FailuresAreReported) {
  TempDir dir;
  log_lines log;
  auto px = frame(8, 8, 0);
  // Nothing recorded: no frames taken, no file written.
  EXPECT_EQ(gif_encode_begin(0, 8, 0), 0);
  EXPECT_EQ(gif_encode_frame(px.data(), 1), 0);
  EXPECT_EQ(gif_encode_end(dir.file("none.gif").c_str()), 0);
  EXPECT_FALSE(picture_test::file_exists(dir.file("none.gif")));
  EXPECT_TRUE(picture_test::logged(log, "nothing recorded"));
  // A file that cannot be created.
  ASSERT_NE(gif_encode_begin(8, 8, 0), 0);
  ASSERT_NE(gif_encode_frame(px.data(), 1), 0);
  EXPECT_EQ(gif_encode_frame(nullptr, 1), 0);
  EXPECT_EQ(gif_encode_end(dir.file("no/folder.gif").c_str()), 0);
  EXPECT_TRUE(picture_test::logged(log, "cannot write"));
  {
    picture_test::FileSizeLimit limit(100);  // the file is created, its writes fail
    EXPECT_EQ(gif_encode_end(dir.file("short.gif").c_str()), 0);
  }
  // The recording stays current: a later end writes it.
  EXPECT_EQ(gif_encode_end(dir.file("later.gif").c_str()), 1);
  gif_file* gif = gif_decode(dir.file("later.gif").c_str());
  ASSERT_NE(gif, nullptr);
  EXPECT_EQ(gif->block_count, 3);
  gif_file_free(gif);
}

// A frame that cannot be made (here: no memory for its indices) is dropped
// whole: neither its control extension nor its image joins the recording.
TEST(GifRecord, FrameWithoutMemoryIsDropped) {
  TempDir dir;
  log_lines log;
  ASSERT_NE(gif_encode_begin(20000, 20000, 0), 0);
  uint32_t dummy[4] = {};
  {
    picture_test::AddressSpaceLimit limit(64 << 20);  // far below 400 MB of indices
    EXPECT_EQ(gif_encode_frame(dummy, 1), 0);
  }
  EXPECT_TRUE(picture_test::logged(log, "frame dropped"));
  EXPECT_EQ(gif_encode_end(dir.file("after.gif").c_str()), 1);
  gif_file* gif = gif_decode(dir.file("after.gif").c_str());
  ASSERT_NE(gif, nullptr);
  EXPECT_EQ(gif->block_count, 1);  // only the loop extension
  gif_file_free(gif);
}

// A new recording releases the one before it and the replaced default map.
TEST(GifRecord, RecordingsDoNotAccumulateMemory) {
  TempDir dir;
  log_stopped = 1;  // log entries would grow the heap too
  auto px = frame(64, 64, 0);
  auto one_recording = [&] {
    ASSERT_NE(gif_encode_begin(64, 64, 0), 0);
    for (int i = 0; i < 4; i++) ASSERT_NE(gif_encode_frame(px.data(), 1), 0);
    ASSERT_EQ(gif_encode_end(dir.file("m.gif").c_str()), 1);
    gif_palette_default();
  };
  for (int i = 0; i < 3; i++) one_recording();
  size_t before = mallinfo2().uordblks;
  for (int i = 0; i < 20; i++) one_recording();
  size_t after = mallinfo2().uordblks;
  log_stopped = 0;
  // One recording holds about 4 x (4 KB of rows + 1 KB of table); twenty
  // kept would be 400 KB. The allocator's own caches stay far below that.
  EXPECT_LT(after, before + 64 * 1024) << "grew by " << after - before;
}

TEST(GifRecord, DefaultPaletteIs332) {
  gif_palette_default();
  const gif_colour_table* p = gif_palette();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->count, 256);
  int k = 0xB5;  // 10 110 101
  EXPECT_EQ(p->entries[k * 4 + 1], 5 << 5);
  EXPECT_EQ(p->entries[k * 4 + 2], 6 << 5);
  EXPECT_EQ(p->entries[k * 4 + 3], 0x80);
}

namespace {

gif_block* ext_block(int label, bytes data) {
  gif_block* b = gif_block_new();
  b->introducer = 0x21;
  b->extension = gif_extension_new();
  b->extension->label = label;
  gif_sub_block* sub = gif_sub_block_new(static_cast<int>(data.size()));
  memcpy(sub->data, data.data(), data.size());
  gif_extension_append(b->extension, sub);
  return b;
}

gif_block* img_block(int left, int top, int w, int h, uint8_t index) {
  gif_block* b = gif_block_new();
  b->introducer = 0x2C;
  b->image = gif_image_new();
  b->image->left = left;
  b->image->top = top;
  b->image->width = w;
  b->image->height = h;
  gif_image_alloc_rows(b->image);
  for (int y = 0; y < h; y++) memset(b->image->rows[y], index, static_cast<size_t>(w));
  return b;
}

// A 4x4 screen with a global map: index i is red i*10, green 1, blue 2.
gif_file* screen4() {
  gif_file* gif = gif_file_new();
  gif->screen->width = 4;
  gif->screen->height = 4;
  gif_colour_table_alloc(gif->screen->table, 8);
  for (int i = 0; i < 8; i++) {
    gif->screen->table->entries[i * 4 + 1] = static_cast<uint8_t>(i * 10);
    gif->screen->table->entries[i * 4 + 2] = 1;
    gif->screen->table->entries[i * 4 + 3] = 2;
  }
  return gif;
}

uint32_t idx(int i) { return rgb(i * 10, 1, 2); }

}  // namespace

TEST(GifPictures, ComposeFramesInOrder) {
  gif_file* gif = screen4();
  gif_file_append(gif, img_block(0, 0, 4, 4, 1));
  gif_file_append(gif, ext_block(0xF9, {0x01, 0, 0, 3}));  // transparent index 3
  gif_file_append(gif, img_block(0, 0, 2, 1, 3));           // all transparent
  gif_file_append(gif, img_block(1, 1, 2, 2, 2));           // same control: index 3 still transparent
  gif_file_append(gif, ext_block(0xFE, {'h', 'i', '!', '!'}));
  gif_file_append(gif, img_block(0, 0, 1, 1, 3));  // a comment ends the transparency
  pictures p(gif);
  ASSERT_EQ(p.count, 4);
  EXPECT_EQ(p.list[0]->type, 2);
  EXPECT_EQ(p.list[0]->width, 4);
  EXPECT_EQ(p.at(0, 3, 3), idx(1));
  EXPECT_EQ(p.at(1, 0, 0), idx(1));
  EXPECT_EQ(p.at(2, 1, 1), idx(2));
  EXPECT_EQ(p.at(2, 0, 0), idx(1));  // outside the image's rectangle
  EXPECT_EQ(p.at(3, 0, 0), idx(3));
  EXPECT_EQ(p.at(3, 2, 2), idx(2));
  gif_file_free(gif);
}

// Images reaching past the screen, indices past the map and the first
// picture's uncovered pixels: nothing outside the picture or the map is touched.
TEST(GifPictures, HostileModelsStayInBounds) {
  gif_file* gif = screen4();
  gif_file_append(gif, img_block(2, 2, 200, 300, 1));  // clipped to the 2x2 corner
  gif_file_append(gif, img_block(60000, 0, 5, 5, 2));  // wholly outside
  gif_file_append(gif, img_block(0, 0, 1, 1, 200));    // index beyond the 8-entry map
  {
    // Leave a dirty block of the first picture's size for the allocator to hand out again.
    void* dirty = malloc(4 * 4 * 4);
    memset(dirty, 0xAB, 4 * 4 * 4);
    free(dirty);
  }
  pictures p(gif);
  ASSERT_EQ(p.count, 3);
  EXPECT_EQ(p.at(0, 0, 0), 0u);  // never written: starts zero
  EXPECT_EQ(p.at(0, 3, 3), idx(1));
  EXPECT_EQ(p.at(0, 1, 3), 0u);
  EXPECT_EQ(p.at(2, 0, 0), 0u);  // the bad index keeps the previous pixel
  gif_file_free(gif);

  gif = gif_file_new();
  gif->screen->width = 4;
  gif->screen->height = 4;
  gif_file_append(gif, img_block(0, 0, 1, 1, 0));  // no colour map at all
  pictures none(gif);
  EXPECT_EQ(none.count, 0);
  gif_file_free(gif);

  gif = screen4();
  gif->screen->width = 65535;
  gif->screen->height = 65535;
  gif_file_append(gif, img_block(0, 0, 1, 1, 0));
  log_lines log;
  pictures huge(gif);
  EXPECT_EQ(huge.count, 0);
  EXPECT_TRUE(picture_test::logged(log, "too large"));
  gif_file_free(gif);

  int count = 5;
  EXPECT_EQ(gif_to_pictures(&count, nullptr), nullptr);
  EXPECT_EQ(count, 0);
}

// ---- independent decoders ----

namespace {
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (!l.empty()) out.push_back(l);
  return out;
}
}  // namespace

TEST(GifRecordInterop, FfprobeSeesFramesSizeAndDelays) {
  if (!picture_test::tool_present("ffprobe")) GTEST_SKIP() << "ffprobe not installed";
  TempDir dir;
  std::string path = dir.file("probe.gif");
  record(path, 64, 48, 6, 12, 3);
  int rc = 0;
  std::string out = picture_test::run_tool("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                           "stream=width,height,nb_read_frames -of csv=p=0 '" + path + "'", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(lines(out), std::vector<std::string>{"64,48,6"});
  out = picture_test::run_tool("ffprobe -v error -select_streams v:0 -show_entries packet=duration_time -of csv=p=0 '" +
                               path + "'");
  auto durations = lines(out);
  ASSERT_EQ(durations.size(), 6u);
  for (const auto& d : durations) EXPECT_EQ(d, "0.120000");
}

TEST(GifRecordInterop, IdentifySeesFramesDelaysAndLoops) {
  if (!picture_test::tool_present("identify")) GTEST_SKIP() << "identify not installed";
  TempDir dir;
  std::string path = dir.file("identify.gif");
  record(path, 33, 17, 4, 25, 7);
  std::string out = picture_test::run_tool("identify -format '%w %h %T\\n' '" + path + "'");
  EXPECT_EQ(lines(out), std::vector<std::string>(4, "33 17 25"));
  out = picture_test::run_tool("identify -verbose '" + path + "'");
  std::vector<std::string> loops;
  for (const auto& l : lines(out))
    if (l.find("Iterations:") != std::string::npos) loops.push_back(l.substr(l.find(':') + 2));
  // The file says 7 repeats; this decoder counts the first play as well.
  EXPECT_EQ(loops, std::vector<std::string>(4, "8"));
}

// FFmpeg's own GIF decoder gives the same pixels as ours on a noisy frame
// (all 256 colours used, table clears in the code stream).
TEST(GifRecordInterop, FfmpegDecodesTheSamePixels) {
  if (!picture_test::tool_present("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  TempDir dir;
  std::string path = dir.file("pixels.gif");
  const int w = 160, h = 120;
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  csrand(99);
  for (auto& p : px) p = rgb(crand() & 255, crand() & 255, crand() & 255);
  ASSERT_NE(gif_encode_begin(w, h, 0), 0);
  ASSERT_NE(gif_encode_frame(px.data(), 10), 0);
  ASSERT_EQ(gif_encode_end(path.c_str()), 1);
  std::string raw = dir.file("pixels.rgb");
  int rc = 0;
  picture_test::run_tool("ffmpeg -v error -y -i '" + path + "' -f rawvideo -pix_fmt bgra '" + raw + "'", &rc);
  ASSERT_EQ(rc, 0);
  bytes theirs = picture_test::read_all(raw);
  ASSERT_EQ(theirs.size(), px.size() * 4);
  gif_file* gif = gif_decode(path.c_str());
  ASSERT_NE(gif, nullptr);
  pictures ours(gif);
  ASSERT_EQ(ours.count, 1);
  int wrong = 0;
  for (size_t i = 0; i < px.size(); i++) wrong += memcmp(&theirs[i * 4], ours.list[0]->pixels + i * 4, 3) != 0;
  EXPECT_EQ(wrong, 0);
  gif_file_free(gif);
}

// A GIF from FFmpeg's own encoder (later frames keep unchanged pixels through
// a transparent index) reads into the same pictures that FFmpeg's decoder gives.
TEST(GifRecordInterop, ReadsFfmpegGifs) {
  if (!picture_test::tool_present("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  TempDir dir;
  const int w = 64, h = 48, n = 4;
  std::string raw = dir.file("in.bgra"), path = dir.file("theirs.gif"), back = dir.file("back.bgra");
  bytes in;
  csrand(5);
  for (int i = 0; i < n; i++) {
    auto px = frame(w, h, i * 5);
    for (int k = 0; k < 200; k++) px[static_cast<size_t>(crand() % (w * h))] = rgb(crand() & 255, crand() & 255, 0);
    const auto* b = reinterpret_cast<const uint8_t*>(px.data());
    in.insert(in.end(), b, b + px.size() * 4);
  }
  picture_test::write_all(raw, in);
  int rc = 0;
  picture_test::run_tool("ffmpeg -v error -y -f rawvideo -pix_fmt bgra -s 64x48 -r 10 -i '" + raw + "' -f gif '" + path +
                             "'",
                         &rc);
  ASSERT_EQ(rc, 0);
  picture_test::run_tool("ffmpeg -v error -y -i '" + path + "' -f rawvideo -pix_fmt bgra '" + back + "'", &rc);
  ASSERT_EQ(rc, 0);
  bytes theirs = picture_test::read_all(back);
  ASSERT_EQ(theirs.size(), in.size());
  gif_file* gif = gif_decode(path.c_str());
  ASSERT_NE(gif, nullptr);
  pictures ours(gif);
  ASSERT_EQ(ours.count, n);
  for (int i = 0; i < n; i++) {
    int wrong = 0;
    for (int p = 0; p < w * h; p++)
      wrong += memcmp(&theirs[(static_cast<size_t>(i) * w * h + p) * 4], ours.list[i]->pixels + p * 4, 3) != 0;
    EXPECT_EQ(wrong, 0) << "frame " << i;
  }
  gif_file_free(gif);
}
