// The point-mesh source in the running program: `vexaline win` on a virtual
// X server with a replay script that puts it on the first slot in scene 1.
// The sphere rises, then its lit mesh fills much of the picture.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../platform/xvfb_server.h"

namespace {

const std::string BUILD = VEXALINE_BINARY_DIR;
constexpr const char* TITLE = "Orvex Talimus - Velmor";

size_t lit_pixels(const xvfb_shot& shot) {
  size_t n = 0;
  for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3) n += shot.rgb[i] || shot.rgb[i + 1] || shot.rgb[i + 2];
  return n;
}

TEST(TinmeshWindow, SceneOneRisesThenLightsItsMesh) {
  if (access((BUILD + "/vexaline.dat").c_str(), R_OK) != 0) GTEST_SKIP() << "no built pack";
  XvfbServer server;
  if (!server.start("1024x768x24")) GTEST_SKIP() << "Xvfb or import missing, or the virtual X server did not start";
  const std::string dir = server.dir();
  std::filesystem::create_symlink(BUILD + "/vexaline.dat", dir + "/vexaline.dat");
  std::filesystem::create_directories(dir + "/dat");
  std::ofstream(dir + "/vexaline.ini") << "fps25\nnosound\nres_x=640\nres_y=360\nsource_tinmesh\nreplay=tinmesh_e2e.ctl\nfastquit\n";
  std::ofstream(dir + "/dat/tinmesh_e2e.ctl") << "00:00:00.000,start\n"
                                                  "00:00:00.000,source,down,tinmesh\n"
                                                  "00:00:00.000,state,down,scene,1\n"
                                                  "00:00:00.000,mixer,brightness,64\n"
                                                  "00:00:00.000,mixer,contrast,0\n"
                                                  "00:00:00.000,mixer,cross_fade,0\n"
                                                  "00:00:00.000,mixer,cross_fade2,0\n"
                                                  "00:00:00.000,mixer,cross_fade3,0\n"
                                                  "00:00:00.000,mixer,master_levels,255\n"
                                                  "00:01:00.000,end\n";
  std::vector<std::string> env = {"DISPLAY=" + server.display(), "XDG_RUNTIME_DIR=" + dir, "SDL_AUDIODRIVER=dummy",
                                  "HOME=" + dir, "PATH=/usr/bin:/bin"};
  const std::string errors = dir + "/stderr.txt";
  xvfb_exec e;
  e.program = BUILD + "/vexaline";
  e.argv = {e.program, "win"};
  e.env = env;
  e.dir = dir;
  e.err = errors;
  const pid_t pid = server.spawn(e);
  ASSERT_GT(pid, 0);
  // The clock counts from the window's appearance (a loaded machine may take
  // a while to build the sets and open it).
  for (int i = 0; i < 600; ++i) {
    if (server.run(std::string("xwininfo -name '") + TITLE + "'").find("IsViewable") != std::string::npos) break;
    if (waitpid(pid, nullptr, WNOHANG) != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const auto shown = std::chrono::steady_clock::now();
  std::this_thread::sleep_until(shown + std::chrono::seconds(2));
  const xvfb_shot early = server.screenshot("early");
  std::this_thread::sleep_until(shown + std::chrono::seconds(9));
  const xvfb_shot late = server.screenshot("late");
  const bool running = waitpid(pid, nullptr, WNOHANG) == 0;
  server.run(std::string("xdotool search --onlyvisible --name '") + TITLE + "' windowfocus key Escape");
  const int code = xvfb_wait_child(pid, 60000);
  std::ifstream err(errors);
  const std::string log((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(running) << "the program ended early (" << code << "):\n" << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
  EXPECT_EQ(code, 0) << log.substr(log.size() > 6000 ? log.size() - 6000 : 0);
  ASSERT_FALSE(late.rgb.empty());
  EXPECT_NE(early.rgb, late.rgb);
  // The lit sphere covers a good share of the 640x360 picture (how far it has
  // risen by the second shot depends on how loaded the machine is).
  EXPECT_GE(lit_pixels(late), size_t(640 * 360 / 20));
}

}  // namespace
