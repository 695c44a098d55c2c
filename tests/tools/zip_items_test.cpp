// Zip items: safe names, attributes by host, times (DOS and "UT" blocks),
// lookups, extraction into files, descriptors and memory, and the faults of
// long names, broken walks and bad dates.
#include "tools/zip/zip_items.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "core/data_test_folder.h"
#include "tools/zip_test_writer.h"

namespace {

// Distance from 1601-01-01 to 1970-01-01 in 100 ns ticks; adding it turns Unix ticks into a file
// time.
constexpr uint64_t EPOCH_1601 = 116444736000000000ull;

uint64_t ft(zip_filetime t) { return (uint64_t(t.high) << 32) | t.low; }

// Pseudo-random bytes that depend only on the seed, so a test can build the expected data again.
// The bytes may include zeros, so compare them as strings with a length, not as C strings.
std::string pattern(size_t n, int seed = 7) {
  std::string s(n, '\0');
  uint32_t x = uint32_t(seed);
  for (size_t i = 0; i < n; i++) {
    x = x * 214013u + 2531011u;
    s[i] = char(x >> 16);
  }
  return s;
}

// Packs a DOS date and time, the date in the upper 16 bits: 2025-06-15 12:30:10 gives 0x5ACF63C5.
// Seconds are stored halved, so an odd one loses its last second. Nothing is range-checked, which
// lets the tests build dates such as month 13.
uint32_t dos(int y, int mo, int d, int h, int mi, int s) {
  return (uint32_t(y - 1980) << 25) | (uint32_t(mo) << 21) | (uint32_t(d) << 16) | (uint32_t(h) << 11) |
         (uint32_t(mi) << 5) | uint32_t(s / 2);
}

// The expected file time of a wall-clock time in the machine's own zone, as DOS times carry no
// zone. With tm_isdst at -1, mktime works out itself whether summer time applies.
uint64_t local_filetime(int y, int mo, int d, int h, int mi, int s) {
  struct tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return uint64_t(int64_t(mktime(&tm)) * 10000000 + int64_t(EPOCH_1601));
}

// Archives written into a temporary working folder (the extraction root).
class ZipItems : public DataFolderTest {
 protected:
  // The descriptor belongs to the fixture, not to the handle, so both are closed here, the handle
  // first. handle_ is still null after a test whose opens all failed.
  void TearDown() override {
    zip_close_handle(handle_);
    if (fd_ >= 0) close(fd_);
    DataFolderTest::TearDown();
  }
  // Writes the archive behind the bytes of `before` and leaves the descriptor at the archive's
  // first byte, so the reader has to take its base from the current position. It overwrites fd_
  // and handle_: a test that opens twice must close the first pair itself. The result may be null,
  // which the caller checks.
  zip_handle* open(const zip_test_writer& w, const char* password = nullptr, const std::string& before = "") {
    write_file("archive.zip", before + w.build());
    fd_ = ::open("archive.zip", O_RDONLY | O_CLOEXEC);
    lseek(fd_, off_t(before.size()), SEEK_SET);
    handle_ = zip_open_handle(fd_, password);
    return handle_;
  }
  zip_reader* reader() { return handle_->reader; }
  int fd_ = -1;
  zip_handle* handle_ = nullptr;
};

// The name is changed in place, hence the writable copy. A ".." part drops everything before it,
// not just its parent: "a/b/../c" becomes "c", not "a/c". Both slash kinds separate parts, a
// trailing slash survives, and "..name" is an ordinary name.
TEST(ZipNames, SanitisingTable) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/abs/path.txt", "abs/path.txt"}, {"D:file", "file"},       {"../../x", "x"},
      {"a/../../b", "b"},                {"dir/", "dir/"},         {"../", ""},
      {"C:\\dir\\..\\f.txt", "f.txt"},   {"a/b/../c", "c"},        {"\\\\server\\s", "server\\s"},
      {"..", ""},                        {"a/..", ""},             {"a\\b\\..", ""},
      {"x/..\\y", "y"},                  {"plain.txt", "plain.txt"}, {"..name", "..name"},
  };
  for (const auto& c : cases) {
    char name[ZIP_PATH_MAX];
    snprintf(name, sizeof name, "%s", c.in);
    zip_name_sanitise(name);
    EXPECT_STREQ(name, c.out) << c.in;
  }
}

// A valid date converts as local time; one that does not exist gives 0 instead of rolling over
// into the next month or day. 29 February passes in 2024 but not in 2023, and the all-zero value
// fails because its month and day are 0.
TEST(ZipNames, DosTimesAndInvalidDates) {
  EXPECT_EQ(zip_dos_to_filetime(dos(2025, 6, 15, 12, 30, 10)), local_filetime(2025, 6, 15, 12, 30, 10));
  EXPECT_EQ(zip_dos_to_filetime(dos(2024, 2, 29, 0, 0, 0)), local_filetime(2024, 2, 29, 0, 0, 0));
  for (uint32_t bad : {0u, dos(2023, 2, 29, 0, 0, 0), dos(2020, 13, 1, 0, 0, 0), dos(2020, 4, 31, 0, 0, 0),
                       dos(2020, 1, 1, 24, 0, 0), dos(2020, 1, 1, 0, 60, 0)})
    EXPECT_EQ(zip_dos_to_filetime(bad), 0u) << std::hex << bad;
}

// Hosts 0, 11 and 14 take the DOS bits of the low byte: 0x21 is read-only (0x01) plus archive
// (0x20). Hosts 3 and 19 take the Unix mode from the upper 16 bits, where a mode without write
// permission means read-only. The last row therefore has mode 0 and comes out read-only, while its
// hidden and system bits are ignored.
TEST_F(ZipItems, AttributesByHost) {
  const struct {
    uint8_t host;
    uint32_t external;
    uint32_t attributes;
  } cases[] = {
      {0, 0x21, zattr_readonly | zattr_archive},
      {0, 0x16, zattr_hidden | zattr_system | zattr_directory},
      {11, 0x20, zattr_archive},
      {14, 0x01, zattr_readonly},
      {3, 0100644u << 16, zattr_archive},
      {3, 0100444u << 16, zattr_readonly | zattr_archive},
      {3, (040755u << 16) | 0x10, zattr_directory | zattr_archive},
      {19, 0x07, zattr_readonly | zattr_archive},  // a host outside the mask reads the Unix half
  };
  zip_test_writer w;
  for (const auto& c : cases) {
    zip_test_entry e{"f" + std::to_string(w.entries.size()), "x"};
    e.host = c.host;
    e.external = c.external;
    w.entries.push_back(e);
  }
  ASSERT_NE(open(w), nullptr);
  for (size_t i = 0; i < std::size(cases); i++) {
    zip_item item{};
    ASSERT_EQ(get_item(reader(), int32_t(i), &item), zres_ok);
    EXPECT_EQ(item.attributes, cases[i].attributes) << i;
  }
}

// The first argument of ut_block is the flag byte: 1 announces the write time, 2 the access time,
// 4 the creation time. A time the block does not supply keeps the DOS value.
TEST_F(ZipItems, TimestampBlocksReplaceDosTimes) {
  const int32_t write_time = 1700000000, access_time = 1600000000, creation_time = 1500000000;
  zip_test_writer w;
  zip_test_entry only_write{"w", "1"};
  only_write.local_extra = zip_test_writer::ut_block(1, {write_time});
  zip_test_entry after_300{"late", "2"};
  // An unrelated block comes first, its length 0x012C = 300 stored low byte first. The search has
  // to use both length bytes to land on the "UT" block; the low byte alone would move it only 44
  // bytes on.
  after_300.local_extra = "zz" + std::string("\x2c\x01", 2) + std::string(300, 'q') +
                          zip_test_writer::ut_block(7, {write_time, access_time, creation_time});
  zip_test_entry bad_date{"bad", "3"};
  bad_date.dos_date = 0;
  zip_test_entry cut{"cut", "4"};  // the block claims three times, the field holds one
  cut.local_extra = zip_test_writer::ut_block(7, {write_time});
  w.entries = {only_write, after_300, bad_date, cut};
  ASSERT_NE(open(w, nullptr, pattern(123)), nullptr) << "a prefix moves every read";
  uint64_t dos_time = local_filetime(2025, 6, 15, 12, 30, 10);
  // "UT" times count seconds in UTC, so no zone is applied: 1700000000 becomes 133444736000000000.
  auto unix_ft = [](int64_t t) { return uint64_t(t * 10000000 + int64_t(EPOCH_1601)); };

  zip_item item{};
  ASSERT_EQ(get_item(reader(), 0, &item), zres_ok);
  EXPECT_EQ(ft(item.write_time), unix_ft(write_time));
  EXPECT_EQ(ft(item.access_time), dos_time);
  EXPECT_EQ(ft(item.creation_time), dos_time);
  ASSERT_EQ(get_item(reader(), 1, &item), zres_ok);
  EXPECT_EQ(ft(item.write_time), unix_ft(write_time));
  EXPECT_EQ(ft(item.access_time), unix_ft(access_time));
  EXPECT_EQ(ft(item.creation_time), unix_ft(creation_time));
  ASSERT_EQ(get_item(reader(), 2, &item), zres_ok);
  // The OR is 0 only if all three times are 0, so one check covers them.
  EXPECT_EQ(ft(item.write_time) | ft(item.access_time) | ft(item.creation_time), 0u);
  ASSERT_EQ(get_item(reader(), 3, &item), zres_ok);
  EXPECT_EQ(ft(item.write_time), unix_ft(write_time));
  EXPECT_EQ(ft(item.access_time), dos_time);
}

// Covers lookup by index and by name, and what the output arguments hold after a miss.
TEST_F(ZipItems, IndexesSummaryAndFind) {
  zip_test_writer w;
  w.entries = {{"Alpha.txt", "a"}, {"beta/Gamma.bin", "g", 8}};
  ASSERT_NE(open(w), nullptr);
  zip_item item{};
  ASSERT_EQ(get_item(reader(), 1, &item), zres_ok);
  EXPECT_STREQ(item.name, "beta/Gamma.bin");
  EXPECT_EQ(item.uncompressed_size, 1u);
  // Index -1 asks about the archive as a whole: the name is empty and item.index holds the number
  // of entries. With two entries, 0 and 1 are the items, and 2 is already out of range.
  ASSERT_EQ(get_item(reader(), -1, &item), zres_ok);
  EXPECT_EQ(item.index, 2);
  EXPECT_STREQ(item.name, "");
  for (int32_t bad : {2, -2, 1000})
    EXPECT_EQ(get_item(reader(), bad, &item), zres_bad_argument) << bad;

  // The flag after the name turns case-blind matching on. A miss does not leave the previous match
  // behind: both index and item.index become -1.
  int32_t index = 7;
  EXPECT_EQ(zip_find_item(handle_, "BETA/GAMMA.BIN", true, &index, &item), zres_ok);
  EXPECT_EQ(index, 1);
  EXPECT_STREQ(item.name, "beta/Gamma.bin");
  EXPECT_EQ(zip_find_item(handle_, "BETA/GAMMA.BIN", false, &index, &item), zres_no_match);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(item.index, -1);
  EXPECT_EQ(zip_last_result, zres_no_match);
  EXPECT_EQ(zip_find_item(nullptr, "x", false, &index, nullptr), zres_bad_argument);

  // The same reader under a handle whose first field is 2 must be refused before anything is
  // extracted; the descriptor passed below is 1, standard output. This handle only borrows the
  // reader and is not closed, so the reader is released once, through handle_.
  zip_handle other{2, reader()};
  EXPECT_EQ(zip_find_item(&other, "Alpha.txt", false, &index, nullptr), zres_wrong_kind);
  EXPECT_EQ(zip_unzip_to_handle(&other, 0, 1), zres_wrong_kind);
  EXPECT_EQ(zip_last_result, zres_wrong_kind);
}

// Repeated calls for one index continue where the last one stopped: 250 bytes through a 100-byte
// buffer arrive as 100, 100 and 50. zres_more_data means the buffer was filled with data still to
// come, and zres_ok marks the last piece. Stored and deflated items must behave alike.
TEST_F(ZipItems, MemoryExtractionInPieces) {
  zip_test_writer w;
  std::string data = pattern(250);
  w.entries = {{"stored", data}, {"deflated", data, 8}};
  ASSERT_NE(open(w), nullptr);
  for (int32_t index : {0, 1}) {
    char buf[100];
    std::string got;
    EXPECT_EQ(unzip(reader(), index, buf, 100, unzip_to_memory), zres_more_data);
    got.append(buf, 100);
    EXPECT_EQ(unzip(reader(), index, buf, 100, unzip_to_memory), zres_more_data);
    got.append(buf, 100);
    // Clears the second piece, so the final 50 bytes can only match if this call wrote them.
    memset(buf, 0, sizeof buf);
    EXPECT_EQ(unzip(reader(), index, buf, 100, unzip_to_memory), zres_ok);
    got.append(buf, 50);
    EXPECT_EQ(got, data) << index;
  }
  char buf[4];
  EXPECT_EQ(unzip(reader(), 0, buf, 0, unzip_to_memory), zres_data_error);
  EXPECT_EQ(unzip(reader(), 2, buf, 4, unzip_to_memory), zres_bad_argument);
  EXPECT_EQ(unzip(reader(), 0, buf, 4, 9), zres_bad_argument);
}

// The archive opens even with a wrong password, since the password matters only when an encrypted
// item is extracted. The plain item is read after the failure to show that the reader still works.
TEST_F(ZipItems, WrongPasswordOnlyStopsEncryptedItems) {
  zip_test_writer w;
  w.entries = {{"plain", "no secret here"}, {"locked", pattern(2000), 8, "right"}};
  ASSERT_NE(open(w, "wrong"), nullptr);
  char buf[4096];
  uint32_t r = unzip(reader(), 1, buf, sizeof buf, unzip_to_memory);
  EXPECT_TRUE(r == zres_bad_password || r == zres_data_error) << std::hex << r;
  EXPECT_EQ(unzip(reader(), 0, buf, sizeof buf, unzip_to_memory), zres_ok);
  EXPECT_EQ(std::string(buf, 14), "no secret here");
  int out = ::open("locked.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_EQ(zip_unzip_to_handle(handle_, 1, out), zres_bad_password);
  close(out);
}

// Extracts every kind of entry under its own name into the working folder, then checks contents,
// permissions and times on disk. The parent folders of "deep/er/big.dat" do not exist beforehand,
// so extraction has to create them.
TEST_F(ZipItems, ExtractionRoundTrips) {
  zip_test_writer w;
  std::string big = pattern(100000, 3);
  zip_test_entry stored{"top.bin", pattern(40000, 1)};
  zip_test_entry deflated{"deep/er/big.dat", big, 8};
  zip_test_entry locked{"sec/locked.txt", pattern(5000, 2), 8, "pw"};
  zip_test_entry readonly{"ro.txt", "read only"};
  readonly.host = 3;
  readonly.external = 0100444u << 16;
  // Flags 3 supply write and access time, in that order. The two differ so that a swap would show
  // in the stat checks below.
  readonly.local_extra = zip_test_writer::ut_block(3, {1600000000, 1500000000});
  zip_test_entry empty{"empty.txt", ""};
  zip_test_entry folder{"made/dir/", ""};
  folder.external = 0x10;
  w.entries = {stored, deflated, locked, readonly, empty, folder};
  ASSERT_NE(open(w, "pw"), nullptr);
  for (int32_t i = 0; i < 6; i++) {
    zip_item item{};
    ASSERT_EQ(get_item(reader(), i, &item), zres_ok);
    EXPECT_EQ(unzip(reader(), i, item.name, 0, unzip_to_file), zres_ok) << item.name;
  }
  struct stat st{};
  ASSERT_EQ(stat("ro.txt", &st), 0);  // before a read moves the access time
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_EQ(st.st_mtime, 1600000000);
  EXPECT_EQ(st.st_atime, 1500000000);
  // Stops at 5 because the sixth entry is the folder, which has no contents to read.
  for (int i = 0; i < 5; i++) EXPECT_EQ(read_whole(w.entries[size_t(i)].name), w.entries[size_t(i)].data) << i;
  EXPECT_TRUE(std::filesystem::is_directory("made/dir"));
  ASSERT_EQ(stat("empty.txt", &st), 0);
  EXPECT_EQ(st.st_size, 0);
  // This entry has no "UT" block, so its file gets the DOS time. The 10 seconds are even and
  // survive the two-second steps of that format.
  EXPECT_EQ(int64_t(st.st_mtime) * 10000000 + int64_t(EPOCH_1601), int64_t(local_filetime(2025, 6, 15, 12, 30, 10)));

  // Into a descriptor, with an absolute target for a file of a new folder.
  int out = ::open("copy.dat", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  EXPECT_EQ(zip_unzip_to_handle(handle_, 1, out), zres_ok);
  EXPECT_EQ(zip_unzip_to_handle(handle_, 5, out), zres_ok) << "a folder writes nothing";
  close(out);
  EXPECT_EQ(read_whole("copy.dat"), big);
  EXPECT_EQ(zip_unzip_to_handle(handle_, 1, -1), zres_open_failed);
  std::string absolute = root_ + "/abs/new/copy.bin";
  EXPECT_EQ(unzip(reader(), 0, absolute.data(), 0, unzip_to_file), zres_ok);
  EXPECT_EQ(read_whole(absolute), w.entries[0].data);
}

// An entry name that is too long is cut and stays readable, whereas a target path that is too long
// is refused, because cutting it would write to a different file.
TEST_F(ZipItems, LongNamesAreCutAndLongPathsRefused) {
  zip_test_writer w;
  w.entries = {{std::string(300, 'n'), "long"}, {"x", "short"}};
  ASSERT_NE(open(w), nullptr);
  zip_item item{};
  ASSERT_EQ(get_item(reader(), 0, &item), zres_ok);
  EXPECT_EQ(strlen(item.name), 259u);
  std::string target = std::string(ZIP_PATH_MAX, 'p');
  EXPECT_EQ(unzip(reader(), 1, target.data(), 0, unzip_to_file), zres_open_failed);
  // 362 characters in all, yet each part has only 120, within the usual 255-character limit for
  // one name. The refusal therefore has to come from the length of the whole path.
  std::string nested = std::string(120, 'a') + "/" + std::string(120, 'b') + "/" + std::string(120, 'c');
  EXPECT_EQ(unzip(reader(), 1, nested.data(), 0, unzip_to_file), zres_open_failed);
  EXPECT_FALSE(std::filesystem::exists(std::string(120, 'a') + "/" + std::string(120, 'b') + "/" +
                                       std::string(120, 'c')));
}

// Items are reached by walking the central records in order, so damage to the second also blocks
// the third, while the first stays readable.
TEST_F(ZipItems, BrokenHeadersEndTheWalk) {
  zip_test_writer w;
  w.entries = {{"a", "1"}, {"b", "2"}, {"c", "3"}};
  std::string bytes = w.build();
  // Finds the second central record by its signature, searching from one byte past the first
  // match. The one-byte contents cannot contain the signature by chance.
  size_t second = bytes.find(std::string("PK\x01\x02", 4), bytes.find(std::string("PK\x01\x02", 4)) + 1);
  ASSERT_NE(second, std::string::npos);
  bytes[second + 2] = 'X';
  write_file("archive.zip", bytes);
  fd_ = ::open("archive.zip", O_RDONLY);
  handle_ = zip_open_handle(fd_, nullptr);
  ASSERT_NE(handle_, nullptr);
  zip_item item{};
  EXPECT_EQ(get_item(reader(), 0, &item), zres_ok);
  EXPECT_EQ(get_item(reader(), 2, &item), zres_bad_header);
  char buf[8];
  EXPECT_EQ(unzip(reader(), 2, buf, sizeof buf, unzip_to_memory), zres_bad_header);
  EXPECT_EQ(unzip(reader(), 1, buf, 0, unzip_to_file), zres_bad_header);
  EXPECT_EQ(get_item(reader(), 0, &item), zres_ok) << "a later walk starts again from the first";

  // A local header that disagrees with its central record.
  zip_test_writer m;
  zip_test_entry bad{"m", "data"};
  // Only the local header claims method 8, so the two records of this entry disagree and the item
  // is refused.
  bad.local_method = 8;
  m.entries = {bad};
  // open() replaces both members, and TearDown closes only the last pair, so the first pair is
  // closed here.
  zip_close_handle(handle_);
  close(fd_);
  ASSERT_NE(open(m), nullptr);
  EXPECT_EQ(get_item(reader(), 0, &item), zres_bad_header);
}

// After a failed open the descriptor still belongs to the caller; the lseek shows that it was not
// closed. TearDown closes it later.
TEST_F(ZipItems, OpenFailuresLeaveTheDescriptorOpen) {
  write_file("junk.bin", pattern(500));
  fd_ = ::open("junk.bin", O_RDONLY);
  EXPECT_EQ(zip_open_handle(fd_, "pw"), nullptr);
  EXPECT_EQ(zip_last_result, zres_open_failed);
  EXPECT_NE(lseek(fd_, 0, SEEK_CUR), -1);
  // A pipe has no file position, so it fails with its own code, distinct from that of a file that
  // is not an archive.
  int pipes[2];
  ASSERT_EQ(pipe(pipes), 0);
  EXPECT_EQ(zip_open_handle(pipes[0], nullptr), nullptr);
  EXPECT_EQ(zip_last_result, zres_no_position);
  close(pipes[0]);
  close(pipes[1]);
}

}  // namespace
