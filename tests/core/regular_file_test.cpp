// Files opened by a name from configuration or data: a named pipe, a device,
// a folder or a link to a device where a show's file is expected is refused
// at once by every reader, with a log line, and the caller goes on without it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "control/scripts.h"
#include "core/data_files.h"
#include "core/regular_file.h"
#include "data_test_folder.h"
#include "engine/sound_slots.h"
#include "platform/video_file.h"

namespace {

class RegularFiles : public DataFolderTest {};

struct opener {
  const char* name;
  std::function<bool(const char*)> opens;  // true when the reader took the file
};

const opener openers[] = {
    {"file_open_regular",
     [](const char* p) {
       int fd = file_open_regular(p);
       if (fd >= 0) close(fd);
       return fd >= 0;
     }},
    {"data_open_entry",
     [](const char* p) {
       int fd = data_open_entry(p);
       if (fd >= 0) close(fd);
       return fd >= 0;
     }},
    {"data_open_raw", [](const char* p) { return data_open_raw(p) != 0; }},
    {"data_read_file",
     [](const char* p) {
       uint8_t* bytes = nullptr;
       int32_t n = data_read_file(p, &bytes, 1);
       free(bytes);
       return n >= 0;
     }},
    {"script_file_read",
     [](const char* p) {
       uint8_t* bytes = nullptr;
       int32_t n = script_file_read(p, &bytes);
       free(bytes);
       return n >= 0;
     }},
    {"sound_load (music)", [](const char* p) { return sound_load(1, p) == 0; }},
    {"platform_video_open (clips)",
     [](const char* p) {
       platform_video* v = nullptr;
       platform_video_info info;
       int error = 0;
       int r = platform_video_open(p, &v, &info, &error);
       if (v) platform_video_close(v);
       return r == VIDEO_OPEN_OK;
     }},
};

TEST_F(RegularFiles, EveryReaderRefusesWhatIsNoRegularFile) {
  const std::string at = root_ + "/special";
  struct kind {
    const char* name;
    std::function<int()> make;  // 0 when made
    std::string path;
  } kinds[] = {
      {"named pipe", [&] { return mkfifo(at.c_str(), 0600); }, at},
      {"device /dev/zero", [] { return 0; }, "/dev/zero"},
      {"device /dev/null", [] { return 0; }, "/dev/null"},
      {"folder", [&] { return mkdir(at.c_str(), 0700); }, at},
      {"link to a device", [&] { return symlink("/dev/zero", at.c_str()); }, at},
  };
  sound_init();
  // A reader that waits on the pipe or reads the device for ever ends the
  // test process here instead of hanging the suite.
  alarm(60);
  for (const kind& k : kinds) {
    std::filesystem::remove(at);
    ASSERT_EQ(k.make(), 0) << k.name;
    for (const opener& o : openers) {
      SCOPED_TRACE(std::string(k.name) + " read by " + o.name);
      logged_.clear();
      EXPECT_FALSE(o.opens(k.path.c_str()));
      EXPECT_TRUE(logged("WARNING (file) >> " + k.path + " is not a regular file, left out"));
    }
  }
  alarm(0);
  sound_release_all();
}

// The same readers still take a regular file, also through a link, and the
// descriptor they get blocks as usual.
TEST_F(RegularFiles, ARegularFileAndALinkToOneAreRead) {
  write_file("plain.txt", "abc");
  ASSERT_EQ(symlink((root_ + "/plain.txt").c_str(), "link.txt"), 0);
  for (const char* name : {"plain.txt", "link.txt"}) {
    SCOPED_TRACE(name);
    int fd = file_open_regular(name);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    char buf[8];
    EXPECT_EQ(read(fd, buf, sizeof buf), 3);
    close(fd);
  }
  EXPECT_EQ(file_open_regular("missing.txt"), -1);
  EXPECT_TRUE(logged_.empty()) << "a missing file is the caller's to report";
}

}  // namespace
