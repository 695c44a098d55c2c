// What the start-up reads is bounded: lists, the timeline, the configuration,
// the music and animated pictures of gigabytes (sparse files here, made and
// removed by the fixture) are refused or cut with a log line instead of
// holding the show up for many seconds, and a stop of the program ends a
// long load.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>

#include "control/timeline.h"
#include "core/config_store.h"
#include "core/data_test_folder.h"
#include "core/program_state.h"
#include "engine/program_entry.h"
#include "engine/sound_slots.h"
#include "../platform/wait_until.h"
#include "picture/gif_codec.h"
#include "picture/gif_file.h"
#include "platform/platform.h"
#include "sources/picture/picblur_list.h"
#include "support/wav_file.h"

namespace {

constexpr int64_t TWO_GB = int64_t(2) << 30;

// A GIF of `frames` one-pixel images, each 15 bytes.
std::string one_pixel_frames(int frames) {
  std::string s = "GIF89a";
  s += std::string("\x01\x00\x01\x00\x80\x00\x00", 7);  // 1x1 screen, 2-entry table
  s += std::string("\x00\x00\x00\xff\xff\xff", 6);
  // Clear, index 0, end at 3 bits: 0x44 0x01.
  const std::string frame("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00", 15);
  for (int i = 0; i < frames; i++) s += frame;
  s += ';';
  return s;
}

int images_of(const gif_file* gif) {
  int n = 0;
  for (int b = 0; gif && b < gif->block_count; b++) n += gif->blocks[b]->image != nullptr;
  return n;
}

// A mono 16-bit WAV of a second of a quiet tone.
std::string tone_wav() { return tone_wav_bytes(1.0, 48000, 0.05 * 48000 / (2 * M_PI), 8000 / 32767.0); }

class StartUpLoads : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ini_clear();
    picblur_list_clear();
    timeline_clear();
    timeline_state = {};
  }
  void TearDown() override {
    quit_state = 0;
    sound_release_all();
    platform_audio_close();
    picblur_list_clear();
    timeline_clear();
    ini_clear();
    DataFolderTest::TearDown();
  }
  // A file of `size` bytes that takes no room on the disk.
  static void sparse(const std::string& path, int64_t size) {
    write_file(path, "");
    ASSERT_EQ(truncate(path.c_str(), size), 0) << path;
  }
};

TEST_F(StartUpLoads, OversizedFilesAreRefusedOrCutWithALine) {
  struct Case {
    const char* name;
    std::function<void()> make;
    std::function<bool()> load;  // true when what the show needs of it came in
    bool loads;
    const char* line;
    bool slow_when_checked = false;  // minutes under the memory checkers
  } cases[] = {
      {"a 2 GB picture list", [] { sparse("dat/pictures/list.txt", TWO_GB); },
       [] {
         picblur_list_read("", 0, 1);
         return picblur_file_count.load() > 0;
       },
       false, "WARNING (file) >> dat/pictures/list.txt is over 16777216 bytes, left out"},
      {"a 2 GB timeline", [] { sparse("dat/timeline.ctd", TWO_GB); },
       [] {
         timeline_load();
         return timeline_state.row_count > 0;
       },
       false, "WARNING (file) >> dat/timeline.ctd is over 16777216 bytes, left out"},
      {"a 2 GB configuration", [] { sparse("vexaline.ini", TWO_GB); },
       [] { return config_file_load("vexaline.ini") >= 0; }, true,
       "WARNING (file) >> vexaline.ini is over 1048576 bytes, only its start is read"},
      {"music of 1 GB of zeros", [] { sparse("intruder.mp3", int64_t(1) << 30); },
       [] { return sound_load(1, "intruder.mp3") == 0; }, false,
       "> sound < intruder.mp3: no sound in 32 MB of it, the rest is left out"},
      {"a GIF of 70000 one-pixel frames", [] { write_file("many.gif", one_pixel_frames(70000)); },
       [] {
         gif_file* gif = gif_decode("many.gif");
         const int images = images_of(gif);
         gif_file_free(gif);
         return images == gif_max_images;
       },
       true, "gif: more than 65536 pictures or 262144 blocks, the rest is left out", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sixty-five thousand pictures, each allocated and freed through the
    // checker's own allocator, take minutes there; the plain build holds
    // the bound.
    if (c.slow_when_checked && WAIT_SCALE > 1) continue;
    logged_.clear();
    c.make();
    // A generous bound that only a read of the whole file would break; the
    // alarm ends the test should a load never end at all.
    alarm(120);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.load(), c.loads);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    alarm(0);
    EXPECT_LT(seconds, 30.0);
    EXPECT_TRUE(logged(c.line));
  }
}

// A stop asked during the start-up ends the loads that can run long: the
// list is left between lines, the GIF between blocks, the music decode
// before its next read.
TEST_F(StartUpLoads, AStopEndsALongLoad) {
  write_file("dat/pictures/list.txt", "a one.gif\nb one.gif\n");
  write_file("dat/pictures/one.gif", one_pixel_frames(3));
  write_file("tone.wav", tone_wav());
  struct Case {
    const char* name;
    std::function<bool()> load;  // true when something came in
  } cases[] = {
      {"picture list",
       [] {
         picblur_list_read("", 0, 1);
         return picblur_file_count.load() > 0;
       }},
      {"animated picture",
       [] {
         gif_file* gif = gif_decode("dat/pictures/one.gif");
         const int images = images_of(gif);
         gif_file_free(gif);
         return images > 0;
       }},
      {"music", [] { return sound_load(2, "tone.wav") == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quit_state = 0;
    EXPECT_TRUE(c.load()) << "without a stop it loads";
    sound_release_all();
    picblur_list_clear();
    quit_state = 2;
    EXPECT_FALSE(c.load());
    quit_state = 0;
  }
}

}  // namespace
