// Build-time program: writes the clip player's five loose demo clips into the
// folder given as the only argument (dat/aviplay/ of the build; not packed).
// Every frame is drawn here and carries its own number as 16 binary 16 x 16
// blocks along its top (white = 1, bit 0 at the left):
//   clip320.avi    320 x 240 MJPEG, 8 s at 25 fps
//   clip960.avi    960 x 540 MJPEG, 4 s
//   clip1280.avi   1280 x 720 MPEG-4 in 12-frame groups, 6 s
//   fields720.avi  720 x 576 MJPEG whose two fields show different moments
//   raw160.avi     160 x 120 uncompressed, through the program's own AVI writer
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "picture/avi_writer.h"
#include "platform/video_file.h"

namespace {

struct clip_look {
  int32_t width, height;
  bool fields;
};

// A moving colour wheel over a gradient; with fields, odd rows are drawn half
// a frame later than even rows.
void draw(void* user, int32_t k, uint32_t* px) {
  const clip_look* c = static_cast<const clip_look*>(user);
  const int w = c->width, h = c->height;
  for (int y = 0; y < h; ++y) {
    const double t = k + (c->fields && (y & 1) ? 0.5 : 0.0);
    const double cx = w * (0.5 + 0.3 * std::cos(t * 0.13)), cy = h * (0.5 + 0.3 * std::sin(t * 0.17));
    for (int x = 0; x < w; ++x) {
      const double dx = x - cx, dy = y - cy;
      const double d = std::sqrt(dx * dx + dy * dy) / (0.25 * h);
      const double a = std::atan2(dy, dx) + t * 0.1;
      uint32_t r, g, b;
      if (d < 1.0) {
        r = static_cast<uint32_t>(127.5 + 127.5 * std::cos(a));
        g = static_cast<uint32_t>(127.5 + 127.5 * std::cos(a + 2.094));
        b = static_cast<uint32_t>(127.5 + 127.5 * std::cos(a + 4.189));
      } else {
        r = static_cast<uint32_t>(x * 160 / w);
        g = static_cast<uint32_t>(y * 160 / h);
        b = static_cast<uint32_t>((k * 3) & 0x7F);
      }
      px[y * w + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
  for (int bit = 0; bit < 16 && bit * 16 + 16 <= w; ++bit) {
    const uint32_t v = (k >> bit) & 1 ? 0xFFFFFFFFu : 0xFF000000u;
    for (int y = 0; y < 16 && y < h; ++y)
      for (int x = 0; x < 16; ++x) px[y * w + bit * 16 + x] = v;
  }
}

bool encoded(const std::string& path, const char* codec, clip_look look, int32_t frames, int32_t gop) {
  std::filesystem::remove(path);
  if (platform_video_write_avi(path.c_str(), codec, look.width, look.height, 25, 1, gop, frames, draw, &look) != 0) {
    fprintf(stderr, "make_clips: %s not written\n", path.c_str());
    return false;
  }
  return true;
}

bool raw(const std::string& path, clip_look look, int32_t frames) {
  std::filesystem::remove(path);
  if (!avi_write_open(path.c_str(), look.width, look.height, 25)) return false;
  std::vector<uint32_t> px(static_cast<size_t>(look.width) * look.height);
  bool ok = true;
  for (int32_t k = 0; k < frames && ok; ++k) {
    draw(&look, k, px.data());
    ok = avi_write_frame(px.data(), static_cast<int64_t>(look.width) * 4) == 1;
  }
  return avi_write_index() == 1 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  std::filesystem::create_directories(out);
  bool ok = encoded(out + "/clip320.avi", "mjpeg", {320, 240, false}, 200, 0);
  ok = encoded(out + "/clip960.avi", "mjpeg", {960, 540, false}, 100, 0) && ok;
  ok = encoded(out + "/clip1280.avi", "mpeg4", {1280, 720, false}, 150, 12) && ok;
  ok = encoded(out + "/fields720.avi", "mjpeg", {720, 576, true}, 100, 0) && ok;
  ok = raw(out + "/raw160.avi", {160, 120, false}, 100) && ok;
  return ok ? 0 : 1;
}
