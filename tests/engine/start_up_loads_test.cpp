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

#include <fcntl.h>

#include "control/scripts.h"
#include "control/timeline.h"
#include "core/config_keys.h"
#include "core/config_store.h"
#include "core/data_files.h"
#include "core/data_test_folder.h"
#include "core/records.h"
#include "core/program_state.h"
#include "engine/program_entry.h"
#include "engine/sound_slots.h"
#include "gui/setup/config_writer.h"
#include "gui/setup/setup_items.h"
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

// A file saved by an editor that starts it with a UTF-8 byte-order mark and
// ends its lines with CR LF reads as the plain file would: the first line's
// key is not lost to the mark, through every reader of text files.
TEST_F(StartUpLoads, AByteOrderMarkAndCrLfLineEndsLoseNoLine) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    const char* file;
    const char* text;  // written after the mark
    std::function<bool()> read;  // true when both lines held
  } cases[] = {
      {"the configuration file, read for the show", "vexaline.ini", "interactive\r\nfps_max=30\r\n",
       [] {
         return config_file_load("vexaline.ini") == 2 && ini_has("interactive") && ini_equals("fps_max", "30") &&
                config_warning_count() == 0;
       }},
      {"the configuration file, read by the setup pages", "vexaline.ini", "fps_max=30\r\nfastquit\r\n",
       [] {
         setup_items_reset();
         const bool ok = config_read_file("vexaline.ini") && setup_item_find("fps_max")->value == 30 &&
                         setup_enabled(setup_item_find("fastquit")) && config_kept_count() == 0;
         config_kept_clear();
         setup_items_reset();
         return ok;
       }},
      {"a table", "dat/timeline.ctd", "a.vxs 0 1 100 cross 1\r\nb.vxs 10 1 100 cross 1\r\n",
       [] {
         timeline_load();
         return timeline_state.row_count == 2 && timeline_rows[0].preset && strcmp(timeline_rows[0].preset, "a.vxs") == 0;
       }},
      {"a script", "dat/show.ctl", "00:00:01.000,log,first\r\n00:00:02.000,log,second\r\n",
       [] {
         const bool ok = records_load("show.ctl") == 1 && records_first() && records_first()->time == 1000 &&
                         records_first()->value && strcmp(records_first()->value, "first") == 0 &&
                         records_first()->next && records_first()->next->time == 2000;
         records_clear();
         return ok;
       }},
      {"a list read whole", "dat/pictures/list.txt", "a one.gif\r\nb one.gif\r\n",
       [] {
         write_file("dat/pictures/one.gif", one_pixel_frames(1));
         picblur_list_read("", 0, 1);
         const bool ok = picblur_file_count.load() == 2 && picblur_files[0].key == 'A';
         picblur_list_clear();
         return ok;
       }},
      {"a list read line by line from its file", "dat/aviplay/list.txt", "first.avi\r\nsecond.avi\r\n",
       [] {
         const int fd = open("dat/aviplay/list.txt", O_RDONLY | O_CLOEXEC);
         char line[64] = "", next[64] = "";
         const bool ok = fd >= 0 && read_line_fd(fd, line, sizeof line, 1) && read_line_fd(fd, next, sizeof next, 1) &&
                         strcmp(line, "first.avi") == 0 && strcmp(next, "second.avi") == 0;
         if (fd >= 0) close(fd);
         return ok;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ini_clear();
    write_file(c.file, bom + c.text);
    EXPECT_TRUE(c.read());
    // Without the mark the same file reads the same: the case itself holds.
    ini_clear();
    write_file(c.file, c.text);
    EXPECT_TRUE(c.read());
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
