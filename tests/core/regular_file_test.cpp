// Files opened by a name from configuration or data: a named pipe, a device,
// a folder or a link to a device where a show's file is expected is refused
// at once by every reader, with a log line, and the caller goes on without it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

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

// The shared reader reads a descriptor for at most the size it reported: a
// pipe whose writer stays open stands in for a kernel file that reports fewer
// bytes than it would deliver, or none, and then waits in read(). A read past
// the reported size would hang here (the alarm ends the test instead).
TEST(BoundedReader, StopsAtTheReportedSizeWithoutAskingForMore) {
  struct Case {
    const char* name;
    std::string in_pipe;  // what the writer has put in
    int64_t reported;
    std::string read;  // what the reader gives
  } cases[] = {
      {"reports 0, holds nothing", "", 0, ""},
      {"reports 0, holds bytes", "kernel lines", 0, ""},
      {"reports fewer than it holds", "abcdefghij", 3, "abc"},
      {"reports what it holds", "abc", 3, "abc"},
  };
  alarm(20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], c.in_pipe.data(), c.in_pipe.size()), static_cast<ssize_t>(c.in_pipe.size()));
    bounded_file f;
    bounded_file_take(&f, p[0], c.reported);
    std::string got;
    char buf[4];
    for (int64_t n; (n = bounded_file_read(&f, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(got, c.read);
    EXPECT_EQ(bounded_file_read(&f, buf, sizeof buf), 0) << "the end stays the end";
    EXPECT_FALSE(bounded_file_read_exact(&f, buf, 1));
    bounded_file_close(&f);
    close(p[1]);
  }
  alarm(0);
}

// A regular file read through the shared reader ends at the size it had when
// opened, also when it grows meanwhile; whole-file reads refuse a file over
// their bound before reading, and streams read only the bound's start.
TEST_F(RegularFiles, ReadersEndAtTheSizeOfTheOpenAndAtTheirBound) {
  write_file("grows.txt", "12345");
  bounded_file f;
  ASSERT_TRUE(bounded_file_open(&f, "grows.txt"));
  {
    std::ofstream more("grows.txt", std::ios::binary | std::ios::app);
    more << "6789";
  }
  char buf[16] = {};
  EXPECT_EQ(bounded_file_read_at(&f, buf, sizeof buf, 0), 5);
  EXPECT_EQ(bounded_file_read_at(&f, buf, sizeof buf, 4), 1);
  EXPECT_EQ(bounded_file_read_at(&f, buf, sizeof buf, 9), 0);
  EXPECT_EQ(bounded_file_seek(&f, 6, SEEK_SET), -1) << "no seeking past the reported end";
  EXPECT_EQ(bounded_file_seek(&f, -2, SEEK_END), 3);
  EXPECT_EQ(bounded_file_read(&f, buf, sizeof buf), 2);
  EXPECT_EQ(std::string(buf, 2), "45");
  bounded_file_close(&f);

  write_file("big.txt", std::string(100, 'x'));
  uint8_t* bytes = nullptr;
  EXPECT_EQ(file_read_whole("big.txt", 99, &bytes), FILE_READ_TOO_LARGE);
  EXPECT_EQ(bytes, nullptr);
  EXPECT_TRUE(logged("WARNING (file) >> big.txt is over 99 bytes, left out"));
  ASSERT_EQ(file_read_whole("big.txt", 100, &bytes), 100);
  EXPECT_EQ(bytes[100], 0) << "one zero byte past the end";
  free(bytes);

  logged_.clear();
  FILE* s = file_open_stream("big.txt", 10);
  ASSERT_NE(s, nullptr);
  std::string text;
  for (int c; (c = fgetc(s)) != EOF;) text += static_cast<char>(c);
  EXPECT_EQ(text, std::string(10, 'x'));
  EXPECT_EQ(fseek(s, 3, SEEK_SET), 0);
  EXPECT_EQ(fgetc(s), 'x');
  fclose(s);
  EXPECT_TRUE(logged("WARNING (file) >> big.txt is over 10 bytes, only its start is read"));
}

}  // namespace
