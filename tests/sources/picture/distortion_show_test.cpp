// End to end: the built program in a window on a virtual X server, with the
// rotozoom and the shifter enabled and put on slots by a replay script of its
// own, shows a moving picture that is not black.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../../platform/xvfb_server.h"

namespace {

const std::string BUILD = VEXALINE_BINARY_DIR;

size_t lit_pixels(const xvfb_shot& shot) {
  size_t n = 0;
  for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3) n += shot.rgb[i] || shot.rgb[i + 1] || shot.rgb[i + 2];
  return n;
}

TEST(DistortionShow, RotozoomAndShifterMoveInAWindow) {
  if (access((BUILD + "/vexaline").c_str(), X_OK) != 0 || access((BUILD + "/vexaline.dat").c_str(), R_OK) != 0)
    GTEST_SKIP() << "the program or its pack is not built";
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool missing";
  XvfbServer server;
  if (!server.start("1024x768x24")) GTEST_SKIP() << "Xvfb or import missing, or the virtual X server did not start";
  const std::filesystem::path dir = server.dir() + "/show";
  std::filesystem::create_directories(dir / "dat");
  std::filesystem::create_symlink(BUILD + "/vexaline.dat", dir / "vexaline.dat");
  std::ofstream(dir / "vexaline.ini") << "nosound\nres_x=640\nres_y=360\nsource_rotozoom\nsource_shifter\n"
                                         "replay=distort.vxs\n";
  std::ofstream(dir / "dat" / "distort.vxs") << "00:00:00.000,start\n"
                                                "00:00:00.000,source,down,rotozoom\n"
                                                "00:00:00.000,source,up,shifter\n"
                                                "00:00:00.000,state,down,anp1,3000\n"
                                                "00:00:00.000,state,up,fire\n"
                                                "00:00:00.000,mixer,cross_fade,128\n"
                                                "00:10:00.000,end\n"
                                                "EOF\n";
  std::vector<std::string> env = {"DISPLAY=" + server.display(), "XDG_RUNTIME_DIR=" + server.dir(),
                                  "SDL_AUDIODRIVER=dummy", "HOME=" + server.dir(), "PATH=/usr/bin:/bin"};
  std::vector<char*> envp = child_environment(env);
  std::string program = BUILD + "/vexaline", word = "win";
  char* argv[] = {program.data(), word.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  const std::string log_path = (dir / "stderr.txt").string();
  posix_spawn_file_actions_addopen(&actions, 2, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int r = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(r, 0);
  for (int i = 0; i < 400; ++i) {
    if (server.run("xwininfo -name 'Orvex Talimus - Velmor'").find("IsViewable") != std::string::npos) break;
    if (waitpid(pid, nullptr, WNOHANG) != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  xvfb_shot first = server.screenshot("first");
  // A loaded machine may still be starting: the first picture that shows anything.
  for (int i = 0; i < 40 && lit_pixels(first) == 0 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    first = server.screenshot("first");
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  xvfb_shot second = server.screenshot("second");
  bool running = waitpid(pid, nullptr, WNOHANG) == 0;
  server.run("xdotool search --onlyvisible --name 'Orvex Talimus - Velmor' windowfocus key Escape");
  int code = xvfb_wait_child(pid, 60000);
  ASSERT_TRUE(running) << "the program ended by itself";
  EXPECT_EQ(code, 0);
  ASSERT_FALSE(first.rgb.empty());
  EXPECT_GE(lit_pixels(first) * 20, first.rgb.size() / 3);
  EXPECT_NE(first.rgb, second.rgb);
  std::ifstream log_file(log_path);
  const std::string log((std::istreambuf_iterator<char>(log_file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(log.find("Records: can't find source"), std::string::npos) << log;
  EXPECT_NE(log.find("rotozoom"), std::string::npos);
}

}  // namespace
