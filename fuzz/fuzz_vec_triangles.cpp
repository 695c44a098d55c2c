// A triangle video: vectvid's index over arbitrary bytes, then every indexed
// frame drawn at 64x36, unmorphed and onto a small face list.
#include <cstdint>
#include <vector>

#include "core/frames.h"
#include "core/log.h"
#include "sources/media/vectvid.h"

namespace {
bool prepare() {
  log_set_stderr(false);
  log_stopped = 1;
  frame_width = 64;
  frame_height = 36;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = prepare();
  (void)ready;
  static vectvid_video video;
  std::vector<uint8_t> copy(data, data + size);
  video = {};
  video.data = copy.data();
  video.size = static_cast<int32_t>(size);
  vectvid_vec_index(&video);
  vertex3d v[3] = {};
  v[1].sx = 63;
  v[2].sy = 35;
  face3d faces[3] = {};
  for (face3d& f : faces) f.a = &v[0], f.b = &v[1], f.c = &v[2];
  faces[2].visible = 1;
  object3d object{};
  object.face_num = 3;
  object.faces = faces;
  std::vector<uint32_t> frame(64 * 37);
  for (int32_t n = 0; n < video.frame_count; ++n) {
    vectvid_draw_triangles(frame.data(), 0, video.index[n], n & 1, nullptr, 0.0f);
    vectvid_draw_triangles(frame.data(), 0, video.index[n], n & 1, &object, 0.95f);
  }
  return 0;
}
