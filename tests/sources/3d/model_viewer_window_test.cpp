// The model viewer in the running program: `vexaline win` with a replay
// script that puts it on the first slot with the cube, pushed back and
// spinning; its outlines show and move.
#include "../../platform/show_window.h"

namespace {

using namespace show_window;

// Outline pixels: grey or white (the lines dim with depth).
size_t outline_pixels(const xvfb_shot& shot) {
  size_t n = 0;
  for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
    n += shot.rgb[i] == shot.rgb[i + 1] && shot.rgb[i] == shot.rgb[i + 2] && static_cast<unsigned char>(shot.rgb[i]) >= 64;
  return n;
}

using ModelViewerWindow = ShowWindow;

TEST_F(ModelViewerWindow, TheSpinningCubeShowsMovingOutlines) {
  // The cube (100 units across) 3000 units away, inside the far plane.
  auto outlined = [](const xvfb_shot& shot) { return outline_pixels(shot) >= 200u; };
  shown s = run_show(server_, {"source_zt-3d"},
                     script("zt-3d", {"model,3dview\\cube.3ds", "pos_z,30000", "hor_e,100000", "rot_yadd,4000"}),
                     outlined);
  ASSERT_TRUE(s.ran) << "the program ended by itself:\n" << s.log;
  ASSERT_FALSE(s.first.rgb.empty());
  EXPECT_GE(outline_pixels(s.first), 200u) << s.log;
  EXPECT_GE(outline_pixels(s.second), 200u);
  EXPECT_TRUE(s.first.rgb != s.second.rgb) << "the cube stood still";
}

}  // namespace
