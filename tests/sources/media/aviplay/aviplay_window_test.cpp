// The clip player in the running program: `vexaline win` with the packed
// clip list over our own demo clips (copied into the show's data folder,
// where the list finds them) and a replay that puts clip Q of bank 0 on the
// first slot. The clip plays; the thumbnails the first start made are kept
// in the list's cache, which the next start on the same data folder loads.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/show_window.h"

namespace {

using namespace show_window;

using AviplayWindow = ShowWindow;

constexpr size_t AREA = 640u * 360u;
const char* const DEMO_CLIPS[] = {"clip320.avi", "clip960.avi", "clip1280.avi", "fields720.avi", "raw160.avi"};

bool demo_clips_into(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  for (const char* name : DEMO_CLIPS)
    if (!std::filesystem::copy_file(BUILD + "/dat/aviplay/" + name, folder + "/" + name, ec)) return false;
  return true;
}

// The program's whole standard error (run_show keeps only its end).
std::string errors_of(const std::string& show) {
  std::ifstream in(show + "/stderr.txt");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool logged(const std::string& log, const char* text) { return log.find(text) != std::string::npos; }

TEST_F(AviplayWindow, ClipQOfBankZeroPlaysAndTheNextStartLoadsTheThumbCache) {
  for (const char* name : DEMO_CLIPS)
    if (access((BUILD + "/dat/aviplay/" + name).c_str(), R_OK) != 0) GTEST_SKIP() << "the demo clips are not made";
  const std::string first = server_.dir() + "/first", second = server_.dir() + "/second";
  ASSERT_TRUE(demo_clips_into(first + "/dat/aviplay"));
  // Clip Q of bank 0 is the list's mjpeg320 (clip320.avi).
  const std::string replay = script("aviplay", {"bank,0", "file,mjpeg320"});
  auto playing = [](const xvfb_shot& shot) { return lit_pixels(shot) >= AREA / 4; };

  shown s = run_show(server_, {"source_aviplay"}, replay, playing, "first");
  ASSERT_TRUE(s.ran) << "the program ended by itself:\n" << s.log;
  ASSERT_FALSE(s.first.rgb.empty());
  EXPECT_GE(lit_pixels(s.first), AREA / 4) << s.log;
  EXPECT_GE(lit_pixels(s.second), AREA / 4);
  EXPECT_NE(s.first.rgb, s.second.rgb) << "the clip stood still";
  const std::string log = errors_of(first);
  EXPECT_TRUE(logged(log, "aviplay: thumb cache saving")) << log;
  EXPECT_TRUE(std::filesystem::exists(first + "/dat/aviplay/list.txt.thumbcache"));
  EXPECT_TRUE(std::filesystem::exists(first + "/dat/aviplay/clip320.tga"));

  // The next start on the same data folder (moved under a fresh show
  // folder, which gets its own link to the pack).
  std::filesystem::create_directories(second);
  std::filesystem::rename(first + "/dat", second + "/dat");
  shown again = run_show(server_, {"source_aviplay"}, replay, playing, "second");
  ASSERT_TRUE(again.ran) << "the program ended by itself:\n" << again.log;
  const std::string next = errors_of(second);
  EXPECT_TRUE(logged(next, "aviplay: thumb cache loading")) << next;
  EXPECT_FALSE(logged(next, "aviplay: thumb cache saving")) << next;
  EXPECT_GE(lit_pixels(again.second), AREA / 4) << next;
}

}  // namespace
