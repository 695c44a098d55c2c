/*
 * Runs the file layer against real files: mapping names to paths, creating without overwriting,
 * making folders, reading lines, listing, walking folders and editing path texts. Names go in with
 * backslashes and mixed case, and the results are checked through the plain paths on disk. Several
 * functions take a flag that chooses between the dat folder and the path as given, and its sense
 * is not the same in all of them. The tests for creating files build on one another's rules: the
 * path is mapped first, then tested for being taken, and then created or numbered.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/pack_writer.h"
#include "data_test_folder.h"

namespace {

class DataFiles : public DataFolderTest {};

// Takes over the descriptor and closes it. A failed create gives an empty text and no failure
// here, so the test notices it when it reads the file back.
std::string write_and_close(int fd, const std::string& text) {
  if (fd < 0) return "";
  EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  return text;
}

TEST(DataDiskPath, MapsNamesToPathsAndRefusesClimbing) {
  // With dat set, the name goes below dat/, even when it starts with a slash; otherwise a drive
  // letter is dropped and the rest kept.
  struct path_case {
    const char* name;
    int dat;
    const char* expected;  // null: refused
  };
  // Names that are relative, or placed below dat/, may not hold a .. part, not even one that would
  // stay inside, as in a/../b. An absolute name may when dat is 0. Just whole parts count, so
  // ..foo and bar.. pass.
  const path_case cases[] = {
      {"vexaline\\gui\\font.fnt", 1, "dat/vexaline/gui/font.fnt"},
      {"scripts\\a.txt", 0, "scripts/a.txt"},
      {"c:\\show\\clip.avi", 0, "/show/clip.avi"},
      {"D:/x", 0, "/x"},
      {"/tmp/abs", 0, "/tmp/abs"},
      {"/tmp/abs", 1, "dat//tmp/abs"},
      {"c:\\show\\..\\other", 0, "/show/../other"},
      {"..\\secret", 1, nullptr},
      {"a\\..\\..\\b", 1, nullptr},
      {"a/../b", 0, nullptr},
      {"..", 0, nullptr},
      {"x:\\..\\y", 1, nullptr},
      {"..foo\\bar..", 1, "dat/..foo/bar.."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char out[256];
    int ok = data_disk_path(out, sizeof out, c.name, c.dat);
    EXPECT_EQ(ok != 0, c.expected != nullptr);
    if (c.expected && ok) {
      EXPECT_STREQ(out, c.expected);
    }
  }
  // Eight characters and the closing null need nine bytes, so the call fails and does not cut the
  // name.
  char small[8];
  EXPECT_EQ(data_disk_path(small, sizeof small, "abcdefgh", 0), 0);
  EXPECT_TRUE(data_name_is_absolute("c:\\x"));
  EXPECT_TRUE(data_name_is_absolute("/x"));
  EXPECT_FALSE(data_name_is_absolute("vexaline\\x"));
}

TEST_F(DataFiles, RefusedClimbingIsLoggedAndTouchesNothing) {
  // The file lies beside dat, exactly where a climb out of that folder would land, so a name let
  // through would find, replace or delete it.
  write_file("outside.txt", "keep");
  logged_.clear();
  EXPECT_EQ(data_open_entry("..\\outside.txt"), -1);
  // The raw open reports failure as 0, while the other opens and creates here use -1.
  EXPECT_EQ(data_open_raw("..\\outside.txt"), 0);
  EXPECT_EQ(data_create("..\\outside.txt", 1, 1), -1);
  data_delete("..\\outside.txt");
  EXPECT_EQ(file_count("..\\*.txt", 0), 0);
  EXPECT_EQ(read_whole("outside.txt"), "keep");
  EXPECT_TRUE(logged("data path refused: ..\\outside.txt"));
}

TEST_F(DataFiles, NumberedCreateNeverOverwrites) {
  // The second argument is 0 to keep an existing file and 1 to replace it; the third is 1 for a
  // path below dat. The name is lowered on disk, so the later creates of rec.txt meet this file
  // and get 001 and 002.
  write_and_close(data_create("Rec.txt", 0, 1), "first");
  EXPECT_EQ(read_whole("dat/rec.txt"), "first");
  write_and_close(data_create("rec.txt", 0, 1), "second");
  write_and_close(data_create("rec.txt", 0, 1), "third");
  EXPECT_EQ(read_whole("dat/rec.txt"), "first");
  EXPECT_EQ(read_whole("dat/rec001.txt"), "second");
  EXPECT_EQ(read_whole("dat/rec002.txt"), "third");
  // No dot: the number and a dot follow the whole name.
  write_file("dat/scripts/take", "x");
  write_and_close(data_create("scripts\\take", 0, 1), "y");
  EXPECT_EQ(read_whole("dat/scripts/take001."), "y");
  // A dot in a folder name is not an extension.
  write_file("dat/v.1/clip", "x");
  write_and_close(data_create("v.1\\clip", 0, 1), "z");
  EXPECT_EQ(read_whole("dat/v.1/clip001."), "z");
  struct stat st;
  ASSERT_EQ(stat("dat/rec001.txt", &st), 0);
  // New files are readable and writable by their owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The existence test looks at exactly the path that is then created.
TEST_F(DataFiles, NumberedCreateTestsThePathItCreates) {
  // Both creates below leave out dat. So settings.ini is taken and gets a number, while fresh.ini
  // is free, because the file of that name lies in dat.
  write_file("settings.ini", "user's own");
  write_file("dat/fresh.ini", "loose data");
  write_and_close(data_create("settings.ini", 0, 0), "new");
  EXPECT_EQ(read_whole("settings.ini"), "user's own");
  EXPECT_EQ(read_whole("settings001.ini"), "new");
  write_and_close(data_create("fresh.ini", 0, 0), "made");
  EXPECT_EQ(read_whole("fresh.ini"), "made");
  // A dangling link is not followed to create its target.
  ASSERT_EQ(symlink("/tmp/vexaline-should-not-exist", "dat/link.txt"), 0);
  // A test that followed the link would find no target and call the name free. The link itself
  // counts as taken, so the file gets a number.
  write_and_close(data_create("link.txt", 0, 1), "safe");
  EXPECT_EQ(read_whole("dat/link001.txt"), "safe");
  EXPECT_FALSE(std::filesystem::exists("/tmp/vexaline-should-not-exist"));
}

// The folder made for an output file is the one the create then puts the file
// in (relative names are lower-case on disk); what keeps it from being made
// comes back as its error, and a name that is not a folder is left to the
// create to report.
TEST_F(DataFiles, FolderMakeMakesTheFolderTheCreateWritesInto) {
  // A plain file under the name of a wanted folder: the call returns 0 for it and must leave its
  // content alone.
  write_file("blocked", "user file");
  struct folder_case {
    const char* folder;
    int error;
    const char* file;  // created in it afterwards, "" for none
  };
  // One level is made and not a whole chain, so missing\deeper fails with ENOENT. The third case
  // finds a.txt left by the first and therefore gets a001.txt.
  const folder_case cases[] = {
      {"Shots", 0, "shots/a.txt"},
      {"clips\\", 0, "clips/a.txt"},
      {"shots", 0, "shots/a001.txt"},  // already there
      {"missing\\deeper", ENOENT, ""},
      {"blocked", 0, ""},
      {"", 0, ""},
  };
  for (const folder_case& c : cases) {
    EXPECT_EQ(data_folder_make(c.folder), c.error) << c.folder;
    if (!c.file[0]) continue;
    // The separator is added when the folder name does not end in one. The folder's name is also
    // written as the content, which shows which case made the file.
    const std::string name = std::string(c.folder) + (std::string(c.folder).back() == '\\' ? "" : "\\") + "A.txt";
    write_and_close(data_create(name.c_str(), 0, 0), c.folder);
    EXPECT_EQ(read_whole(c.file), c.folder);
  }
  EXPECT_FALSE(std::filesystem::exists("missing"));
  EXPECT_EQ(read_whole("blocked"), "user file");
}

TEST_F(DataFiles, NameHeldByThePackGetsANumber) {
  std::vector<uint8_t> pack;
  std::string error;
  ASSERT_TRUE(pack_build({{"show.txt", {'a'}, false}}, &pack, &error));
  // The pack has to be on disk before datapack_open() looks for it.
  write_file("vexaline.dat", std::string(pack.begin(), pack.end()));
  ASSERT_EQ(datapack_open(""), 0);
  write_and_close(data_create("show.txt", 0, 1), "mine");
  // No loose show.txt exists, so the name is taken through the pack entry alone. A loose file made
  // under that name would share it with the entry.
  EXPECT_FALSE(std::filesystem::exists("dat/show.txt"));
  EXPECT_EQ(read_whole("dat/show001.txt"), "mine");
}

TEST_F(DataFiles, ReplaceCreateTruncates) {
  write_file("dat/table.tbl", "a much longer old content");
  // The new text is shorter than the old, so a create that did not truncate would leave the old
  // tail behind.
  write_and_close(data_create("table.tbl", 1, 1), "new");
  EXPECT_EQ(read_whole("dat/table.tbl"), "new");
  data_chmod("table.tbl", 0400);
  struct stat st;
  ASSERT_EQ(stat("dat/table.tbl", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0400u);
  // The name is lowered before the delete. The read-only mode does not stop it, because removing a
  // file needs write permission on the folder and not on the file.
  data_delete("TABLE.tbl");
  EXPECT_FALSE(std::filesystem::exists("dat/table.tbl"));
}

// Each case: the raw bytes, the capacity, the lines expected (then 0).
struct line_case {
  const char* what;
  std::string data;
  int capacity;
  int trim;
  std::vector<std::string> lines;
};

const line_case kLineCases[] = {
    {"crlf lines", "one\r\ntwo\r\n", 64, 0, {"one", "two"}},
    {"last line without lf", "a\nb", 64, 0, {"a", "b"}},
    {"empty line between", "a\n\nb\n", 64, 0, {"a", "", "b"}},
    {"capacity splits", "abcdefghij\n", 8, 0, {"abcdefg", "hij"}},
    {"byte 15 ends the data", std::string("ab\x0f", 3), 64, 0, {"ab"}},
    {"byte 15 at a line start", std::string("ab\n\x0f", 4), 64, 0, {"ab"}},
    {"trim lowers and trims spaces only", "  Key = VALUE \t \n", 64, 1, {"key = value \t"}},
    {"nothing", "", 64, 0, {}},
    {"capacity below two", "abc\n", 1, 0, {}},
};

TEST(ReadLine, MemoryAndDescriptorReadersAgree) {
  for (const auto& c : kLineCases) {
    SCOPED_TRACE(c.what);
    // Memory reader.
    int32_t length = static_cast<int32_t>(c.data.size());
    int32_t cursor = 0;
    std::vector<std::string> got;
    char out[64];
    // The reader moves the cursor and length on by itself, so both must survive from call to call;
    // a result of 0 ends the loop.
    while (read_line_mem(reinterpret_cast<const uint8_t*>(c.data.data()), &length, &cursor, out, c.capacity, c.trim))
      got.push_back(out);
    EXPECT_EQ(got, c.lines);
    // Descriptor reader over the same bytes.
    int fds[2];
    // A pipe cannot seek, so the descriptor reader has to manage without going back. The test data
    // is small enough for the pipe to hold before anyone reads.
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], c.data.data(), c.data.size()), static_cast<ssize_t>(c.data.size()));
    // Without closing the write end, the reader would wait for more data and not see the end.
    close(fds[1]);
    got.clear();
    while (read_line_fd(fds[0], out, c.capacity, c.trim)) got.push_back(out);
    close(fds[0]);
    EXPECT_EQ(got, c.lines);
  }
}

TEST_F(DataFiles, ListingsAreSortedAndSeeFolders) {
  for (const char* f : {"dat/pics/b.tga", "dat/pics/a.tga", "dat/pics/C.tga", "dat/pics/readme", "dat/pics/a.jpg"})
    write_file(f, "x");
  // A folder whose name fits the pattern is listed among the files, and is_dir tells it apart.
  std::filesystem::create_directory("dat/pics/zfolder.tga");
  struct count_case {
    const char* pattern;
    int absolute;
    std::vector<std::string> names;
  };
  // Sorting is by byte value, so C.tga comes before a.tga. The pattern *.* also takes names
  // without a dot, such as readme, and the two dot folders. A folder that does not exist gives an
  // empty list and no error.
  const count_case cases[] = {
      {"pics\\*.tga", 0, {"C.tga", "a.tga", "b.tga", "zfolder.tga"}},
      {"pics\\?.jpg", 0, {"a.jpg"}},
      {"pics\\*.*", 0, {".", "..", "C.tga", "a.jpg", "a.tga", "b.tga", "readme", "zfolder.tga"}},
      {"pics\\*.png", 0, {}},
      {"nowhere\\*.*", 0, {}},
      {"dat\\pics\\a*", 1, {"a.jpg", "a.tga"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    int n = file_count(c.pattern, c.absolute);
    ASSERT_EQ(n, static_cast<int>(c.names.size()));
    for (int i = 0; i < n; i++) {
      int is_dir = -1;
      const char* name = file_nth(c.pattern, i, c.absolute, &is_dir);
      ASSERT_NE(name, nullptr);
      EXPECT_EQ(name, c.names[i]);
      EXPECT_EQ(is_dir, c.names[i] == "zfolder.tga" || c.names[i] == "." || c.names[i] == "..");
    }
    // The index just past the end gives null, which is how a caller can stop, and the folder flag
    // may be left out by passing null.
    EXPECT_EQ(file_nth(c.pattern, n, c.absolute, nullptr), nullptr);
  }
  // Here the flag 1 means below dat, the opposite of file_count(), where 1 means the path as
  // given.
  EXPECT_EQ(file_exists("pics\\b.tga", 1), 1);
  // The lookup keeps the case of the name, so B.tga does not find b.tga.
  EXPECT_EQ(file_exists("pics\\B.tga", 1), 0);
  EXPECT_EQ(file_exists("dat\\pics\\*.jpg", 0), 1);
  // The browser's form: a drive path over the one root.
  std::string abs = "c:" + root_ + "\\dat\\pics\\*.jpg";
  EXPECT_EQ(file_count(abs.c_str(), 1), 1);
  // Bit 0 stands for drive A, so bit 2 reports C alone.
  EXPECT_EQ(logical_drives(), 1u << 2);
}

TEST_F(DataFiles, DirListWalksSubfoldersAndReportsLowercaseFiles) {
  for (const char* f : {"dat/show/a.txt", "dat/show/sub/b.txt", "dat/show/sub/deeper/c.txt", "dat/show/sub/D.TXT"})
    write_file(f, "x");
  // The link points back to show, so a walk that followed it would go round and round and report
  // files again.
  ASSERT_EQ(symlink("..", "dat/show/sub/loop"), 0);
  std::set<std::string> seen;
  // The callback gets file names without their folder, so equal names in different folders would
  // fall together in the set; the returned count is checked separately for that reason.
  int n = dir_list("show", &seen, [](void* arg, const char* name) { static_cast<std::set<std::string>*>(arg)->insert(name); }, 0);
  // D.TXT is reported lowercased; the link back up is not followed.
  EXPECT_EQ(n, 4);
  EXPECT_EQ(seen, (std::set<std::string>{"a.txt", "b.txt", "c.txt", "d.txt"}));
  EXPECT_TRUE(logged("dir: sub"));
}

TEST(PathHelpers, ExtensionsAndParts) {
  EXPECT_EQ(path_has_ext("PIC.TGA", "tga"), 1);
  EXPECT_EQ(path_has_ext("pic.tga", "TGA"), 1);
  // The dot must be there: ending in the same letters is not enough, and a name shorter than the
  // extension is handled too.
  EXPECT_EQ(path_has_ext("pictga", "tga"), 0);
  EXPECT_EQ(path_has_ext("ga", "tga"), 0);
  struct ext_case {
    const char* in;
    const char* ext;
    const char* out;
  };
  // Just the part after the last dot is replaced. A name without a dot stays as it is, and so does
  // one whose single dot comes first.
  const ext_case cases[] = {
      {"clip.avi", ".tga", "clip.tga"},
      {"a.b.c", ".x", "a.b.x"},
      {"noext", ".tga", "noext"},
      {".hidden", ".tga", ".hidden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    char buf[64];
    path_with_ext(buf, sizeof buf, c.in, c.ext);
    EXPECT_STREQ(buf, c.out);
    strcpy(buf, c.in);
    // The in-place form must give the same result as the copying one.
    path_set_ext(buf, sizeof buf, c.ext);
    EXPECT_STREQ(buf, c.out);
  }
  {
    // A longer extension than the one replaced must fit the buffer: an exact
    // fit is replaced, one byte short leaves the name and the bytes after the
    // buffer alone.
    struct fit_case {
      size_t cap;
      int replaced;
      const char* out;
    } fits[] = {{6, 1, "a.tga"}, {5, 0, "a.b"}, {4, 0, "a.b"}};
    // The name a.tga needs 6 bytes with its null and a.b needs 4, so capacity 6 takes the new
    // extension while 5 and 4 keep the old name.
    for (const auto& f : fits) {
      SCOPED_TRACE(f.cap);
      char area[16];
      // The filling makes a write beyond the stated capacity visible, since area itself is larger
      // and would hide it.
      memset(area, '#', sizeof area);
      memcpy(area, "a.b", 4);
      EXPECT_EQ(path_set_ext(area, f.cap, ".tga"), f.replaced);
      EXPECT_STREQ(area, f.out);
      for (size_t i = f.cap; i < sizeof area; i++) ASSERT_EQ(area[i], '#') << i;
      memset(area, '#', sizeof area);
      EXPECT_EQ(path_with_ext(area, f.cap, "a.b", ".tga"), f.replaced);
      EXPECT_STREQ(area, f.out);
      for (size_t i = f.cap; i < sizeof area; i++) ASSERT_EQ(area[i], '#') << i;
    }
    char area[8];
    // Here even the unchanged name, 13 bytes with its null, does not fit into 8, so the result is
    // an empty text and not a cut name.
    EXPECT_EQ(path_with_ext(area, sizeof area, "toolong.name", ".x"), 0);
    EXPECT_STREQ(area, "");
  }
  char buf[64];
  // Both kinds of slash separate parts, and the last one of either kind decides. The folder comes
  // back without it and keeps its other slashes as they were.
  path_file_name(buf, "dat\\show/sub\\pic.tga");
  EXPECT_STREQ(buf, "pic.tga");
  path_folder(buf, "dat\\show/sub\\pic.tga");
  EXPECT_STREQ(buf, "dat\\show/sub");
  char cwd[4096];
  int n = current_directory(cwd, sizeof cwd);
  // The returned length leaves out the closing null.
  EXPECT_EQ(n, static_cast<int>(strlen(cwd)));
  EXPECT_EQ(cwd[0], '/');
}

}  // namespace
