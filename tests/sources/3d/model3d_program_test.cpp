// The built program on a virtual X server showing the model viewer: a replay
// script of our own puts zt-3d on slot 0 with the show's cube, far enough to
// fit, turning; the faders show slot 0 alone. Two screenshots a second apart
// show white outlines and differ.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "../../platform/xvfb_server.h"

namespace {

const std::string PROGRAM = std::string(VEXALINE_BINARY_DIR) + "/vexaline";

// Counts pixels whose three channels all exceed 200, so a 200,200,200 grey is left out and an
// empty shot gives 0.
int white_pixels(const xvfb_shot& shot) {
  int n = 0;
  for (int y = 0; y < shot.height; y++)
    for (int x = 0; x < shot.width; x++) {
      xvfb_rgb c = shot.at(x, y);
      n += c.r > 200 && c.g > 200 && c.b > 200;
    }
  return n;
}

TEST(Model3dProgram, TurningCubeShowsWhiteOutlines) {
  // The test needs both the executable and its data pack; a build without either skips rather than
  // fails.
  if (access(PROGRAM.c_str(), X_OK) != 0 || access((std::string(VEXALINE_BINARY_DIR) + "/vexaline.dat").c_str(), R_OK) != 0)
    GTEST_SKIP() << "program or data pack not built";
  XvfbServer server;
  if (!server.start("800x600x24")) GTEST_SKIP() << "Xvfb or import missing, or the virtual X server did not start";
  const std::string dir = server.dir();
  std::filesystem::create_directories(dir + "/dat");
  // These files must exist before the spawn, since the child starts in this directory and the
  // replay is named by a relative path.
  std::ofstream(dir + "/vexaline.ini") << "source_zt-3d\nreplay=zt3d.vxs\nres_x=640\nres_y=480\nnoloader\nnosound\n";
  // No timeline: its presets would put other sources on the slots.
  std::ofstream(dir + "/dat/timeline.ctd") << "";
  // The end record stands at one minute, well past the shots, which come about 1.5 and 2.5 seconds
  // after the loop is seen running.
  std::ofstream(dir + "/dat/zt3d.vxs") << "00:00:00.000,start\r\n"
                                          "mixer,cross_fade,0\r\n"
                                          "mixer,cross_fade2,0\r\n"
                                          "mixer,cross_fade3,0\r\n"
                                          "mixer,master_levels,255\r\n"
                                          "mixer,brightness,64\r\n"
                                          "source,down,zt-3d\r\n"
                                          "state,down,model,3dview\\cube.3ds\r\n"
                                          "state,down,pos_z,3000\r\n"
                                          "state,down,rot_yadd,4000\r\n"
                                          "00:01:00.000,end\r\n";
  // The child gets only this list, not the parent's environment, so home and runtime paths stay
  // inside the test's directory.
  std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir, "SDL_AUDIODRIVER=dummy", "HOME=" + dir,
                                  "PATH=/usr/bin:/bin", "DISPLAY=" + server.display()};
  // Sanitizer settings have to be copied by hand because nothing else is inherited.
  for (const char* keep : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
    if (const char* v = getenv(keep)) env.push_back(std::string(keep) + "=" + v);
  std::vector<char*> envp, argv;
  // These pointers reach into the strings of env, so env must not grow or change from here until
  // the spawn.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string name = PROGRAM, word = "win";
  argv = {name.data(), word.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  const std::string log = dir + "/stderr.txt";
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, PROGRAM.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Reopens the file on each call, so it returns whatever the child has written so far.
  auto log_text = [&] {
    std::ifstream in(log);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  bool looping = false;
  for (int waited = 0; waited < 60000 && !looping; waited += 100) {
    // Nonzero means the child has ended or the wait failed; leaving early keeps looping false, and
    // the assertion below prints the log.
    if (waitpid(pid, nullptr, WNOHANG) != 0) break;
    looping = log_text().find("> VEXALINE < inner loop start") != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(looping) << log_text();
  // Give the script's first records a moment, then two shots a second apart.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  xvfb_shot a = server.screenshot("a");
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  xvfb_shot b = server.screenshot("b");
  // The child is stopped before the pictures are judged, so a failed check there cannot leave it
  // running.
  kill(pid, SIGTERM);
  EXPECT_EQ(xvfb_wait_child(pid, 30000), 0);
  ASSERT_GT(a.width, 0);
  EXPECT_GT(white_pixels(a), 200) << log_text();
  EXPECT_GT(white_pixels(b), 200);
  // An empty second shot would differ too, but its white count above already fails.
  EXPECT_NE(a.rgb, b.rgb);
}

}  // namespace
