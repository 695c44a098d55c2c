// The zip reader core: end record, walking, locating, local header checks and
// the entry stream (stored, deflated, encrypted, cut short).
#include "tools/zip/zip_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tools/zip_test_writer.h"

namespace {

// The archive bytes in an unlinked temporary file, positioned at `start`.
class ZipFile {
 public:
  // The descriptor's offset is set last, after stdio has written, because open() takes whatever
  // offset it finds there as the start of the source.
  explicit ZipFile(const std::string& bytes, long start = 0) {
    f_ = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f_);
    // The reader works on the raw descriptor, which bypasses stdio's buffer, so the bytes must
    // reach the file before it is used.
    fflush(f_);
    fd_ = fileno(f_);
    lseek(fd_, start, SEEK_SET);
  }
  // fclose also closes fd_, so an archive opened from this object must be closed before the object
  // goes out of scope.
  ~ZipFile() { fclose(f_); }
  int fd() const { return fd_; }
  zip_archive* open() { return zip_open_archive(zip_source_make(fd_, uint32_t(lseek(fd_, 0, SEEK_CUR)))); }

 private:
  FILE* f_;
  int fd_;
};

// Repeatable filler made only of the letters a to w, so it can never contain a "PK" signature by
// accident. With seed 7 the first x is 4029102; shifted right by 16 that is 61, and 61 % 23 = 15
// gives 'p'.
std::string pattern(size_t n, int seed = 7) {
  std::string s(n, '\0');
  uint32_t x = uint32_t(seed);
  for (size_t i = 0; i < n; i++) {
    x = x * 214013u + 2531011u;
    s[i] = char((x >> 16) % 23 + 'a');
  }
  return s;
}

zip_test_writer two_entries() {
  zip_test_writer w;
  w.entries.push_back({"one.txt", "first entry"});
  w.entries.push_back({"dir/two.bin", pattern(5000), 8});
  return w;
}

// Reads the current entry whole with reads of `chunk` bytes; -1000 on a
// missing end flag, else the last negative code.
int32_t read_all(zip_archive* ar, uint32_t chunk, std::string* out) {
  std::string buf(chunk, '\0');
  // The bound turns a reader that never sets the end flag into a failure instead of an endless
  // loop.
  for (int guard = 0; guard < 1000000; guard++) {
    uint8_t end = 0;
    int32_t n = zip_read_current(ar, buf.data(), chunk, &end);
    if (n < 0) return n;
    out->append(buf.data(), size_t(n));
    // Tested before n == 0, since an empty entry legitimately returns 0 bytes together with the
    // end flag.
    if (end) return 0;
    if (n == 0) return -1000;
  }
  return -1000;
}

TEST(ZipReader, OpenRefusesWhatIsNotAnArchive) {
  zip_test_writer far;
  far.entries.push_back({"a", "b"});
  // The only entry takes 32 bytes (30 header, 1 name, 1 data) and the directory 47, so the end
  // record starts at 79. The shifted offset 72 plus 47 gives 119, which is past it.
  far.cd_offset_delta = 40;  // the directory would end beyond the record
  zip_test_writer counts = two_entries();
  // The count for this disk becomes 3 while the total stays 2.
  counts.entries_field_delta = 1;
  zip_test_writer disk = two_entries();
  disk.disk_number = 1;
  std::string no_sig = pattern(70000);
  // The 4 signature bytes and 18 zeros form a complete 22-byte end record, but 65600 bytes follow
  // it, more than a 16-bit comment length can describe.
  std::string sig_too_early = "PK\x05\x06" + std::string(18, '\0') + pattern(65600);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"four bytes", "PK\x05\x06"},
      {"no signature", no_sig},
      {"record before the last 65535 bytes", sig_too_early},
      {"directory beyond the record", far.build()},
      {"entry counts disagree", counts.build()},
      {"second disk", disk.build()},
  };
  for (const auto& c : cases) {
    ZipFile f(c.bytes);
    zip_archive* ar = f.open();
    EXPECT_EQ(ar, nullptr) << c.what;
    // ar is null here when the test passes, so this also requires that closing a null archive is
    // harmless.
    zip_close_archive(ar);
    EXPECT_NE(lseek(f.fd(), 0, SEEK_CUR), -1) << c.what << ": the descriptor stays open";
  }
}

TEST(ZipReader, OpensWithCommentsPrefixesAndNoEntries) {
  // The comment sits after the end record, so each size moves the record further from the end of
  // the file; 60000 still fits the 16-bit length field.
  for (size_t comment : {size_t(0), size_t(1000), size_t(60000)}) {
    zip_test_writer w = two_entries();
    w.comment = pattern(comment, 3);
    // The writer's offsets don't count the prefix, so the reader has to work out the 777-byte
    // shift itself and report it as base_offset.
    w.prefix = comment == 1000 ? pattern(777, 5) : "";
    ZipFile f(w.build());
    zip_archive* ar = f.open();
    ASSERT_NE(ar, nullptr) << comment;
    EXPECT_EQ(ar->entry_count, 2u);
    EXPECT_EQ(ar->comment_length, comment);
    EXPECT_EQ(ar->base_offset, w.prefix.size());
    EXPECT_EQ(zip_locate(ar, "dir/two.bin", 1), zip_ok);
    ASSERT_EQ(zip_open_current(ar, nullptr), zip_ok);
    std::string got;
    EXPECT_EQ(read_all(ar, 4096, &got), 0);
    EXPECT_EQ(got, w.entries[1].data);
    zip_close_archive(ar);
  }
  // A handle that starts in the middle of a file: offsets count from there.
  zip_test_writer w = two_entries();
  std::string bytes = pattern(300, 9) + w.build();
  ZipFile mid(bytes, 300);
  zip_archive* ar = mid.open();
  ASSERT_NE(ar, nullptr);
  // 300, not 0: base_offset is counted from the beginning of the file, not from the handle's
  // starting position.
  EXPECT_EQ(ar->base_offset, 300u);
  // Opening the archive already makes the first entry current, so no locate or next call is
  // needed.
  EXPECT_EQ(zip_open_current(ar, nullptr), zip_ok);
  std::string got;
  EXPECT_EQ(read_all(ar, 64, &got), 0);
  EXPECT_EQ(got, "first entry");
  zip_close_archive(ar);

  // With no entries the writer produces just the 22-byte end record.
  ZipFile empty(zip_test_writer().build());
  ar = empty.open();
  ASSERT_NE(ar, nullptr);
  EXPECT_EQ(ar->entry_count, 0u);
  EXPECT_FALSE(ar->entry_valid);
  EXPECT_EQ(zip_next_entry(ar), zip_end_of_list);
  EXPECT_EQ(zip_open_current(ar, nullptr), zip_err_param);
  zip_close_archive(ar);
}

TEST(ZipReader, WalksAndCopiesNames) {
  zip_test_writer w = two_entries();
  w.entries[1].central_extra = "XYZW";
  ZipFile f(w.build());
  zip_archive* ar = f.open();
  ASSERT_NE(ar, nullptr);
  ASSERT_TRUE(ar->entry_valid);
  char name[8];
  // The filler makes bytes the reader did not write recognisable.
  memset(name, '#', sizeof name);
  zip_entry_info info{};
  EXPECT_EQ(zip_read_entry_info(ar, &info, nullptr, name, sizeof name, nullptr, 0, nullptr, 0), zip_ok);
  EXPECT_STREQ(name, "one.txt");  // 7 bytes: fits with its terminator
  EXPECT_EQ(zip_next_entry(ar), zip_ok);
  char extra[4];
  memset(name, '#', sizeof name);
  EXPECT_EQ(zip_read_entry_info(ar, &info, nullptr, name, 4, extra, sizeof extra, nullptr, 0), zip_ok);
  EXPECT_EQ(std::string(name, 4), "dir/");  // cut to the buffer, no terminator
  // The array has 8 bytes but the call was told 4, so this byte must be untouched.
  EXPECT_EQ(name[4], '#');
  EXPECT_EQ(std::string(extra, 4), "XYZW");  // the rest of the name was skipped
  EXPECT_EQ(info.method, 8u);
  EXPECT_EQ(info.uncompressed_size, 5000u);
  EXPECT_EQ(zip_next_entry(ar), zip_end_of_list);
  zip_close_archive(ar);
}

TEST(ZipReader, LocateFoldsOnlyAsciiLetters) {
  zip_test_writer w;
  w.entries.push_back({"Readme.TXT", "r"});
  w.entries.push_back({"readme.txt", "R"});
  w.entries.push_back({"\xC3\xA9t\xC3\xA9.txt", "e"});
  w.entries.push_back({"last", "l"});
  ZipFile f(w.build());
  zip_archive* ar = f.open();
  ASSERT_NE(ar, nullptr);
  // The exact match is the second entry, so the first, differing only in case, must be passed
  // over.
  EXPECT_EQ(zip_locate(ar, "readme.txt", 1), zip_ok);
  EXPECT_EQ(ar->entry_number, 1u);
  EXPECT_EQ(zip_locate(ar, "README.TXT", 1), zip_end_of_list);
  EXPECT_EQ(ar->entry_number, 1u) << "a miss leaves the previous entry current";
  EXPECT_TRUE(ar->entry_valid);
  for (int mode : {0, 2}) {
    EXPECT_EQ(zip_locate(ar, "README.TXT", mode), zip_ok);
    // Both spellings match when folded, and the first in directory order wins. In the second round
    // entry 2 is current beforehand, so the search can't simply start from the current entry.
    EXPECT_EQ(ar->entry_number, 0u);
    EXPECT_EQ(zip_locate(ar, "\xC3\xA9T\xC3\xA9.TXT", mode), zip_ok);
    // 0x89 and 0xA9 differ by 0x20, the same gap as between ASCII cases, so folding that bit
    // without a letter check would match wrongly.
    EXPECT_EQ(zip_locate(ar, "\xC3\x89T\xC3\x89.TXT", mode), zip_end_of_list) << "non-ASCII bytes match exactly";
  }
  // An overlong name is a parameter error, distinct from a name that isn't found.
  EXPECT_EQ(zip_locate(ar, std::string(256, 'a').c_str(), 0), zip_err_param);
  zip_close_archive(ar);
}

TEST(ZipReader, LocalHeaderChecks) {
  zip_test_writer w;
  zip_test_entry mismatch{"m", "stored data"};
  // The local header says 8 while the directory says 0.
  mismatch.local_method = 8;
  zip_test_entry shrink{"s", "stored data"};
  // Both headers agree on 12 here, so the refusal is about the method itself.
  shrink.method = 12;
  zip_test_entry descriptor{"d", "described later"};
  // The local CRC and sizes are then zero, leaving the directory as the source of the real values.
  descriptor.data_descriptor = true;
  w.entries = {mismatch, shrink, descriptor};
  ZipFile f(w.build());
  zip_archive* ar = f.open();
  ASSERT_NE(ar, nullptr);
  EXPECT_EQ(zip_open_current(ar, nullptr), zip_err_format);
  zip_next_entry(ar);
  EXPECT_EQ(zip_open_current(ar, nullptr), zip_err_format);
  zip_next_entry(ar);
  ASSERT_EQ(zip_open_current(ar, nullptr), zip_ok);
  std::string got;
  EXPECT_EQ(read_all(ar, 100, &got), 0);
  EXPECT_EQ(got, "described later");
  zip_close_archive(ar);
}

TEST(ZipReader, StreamsStoredDeflatedAndEmptyEntries) {
  zip_test_writer w;
  w.entries.push_back({"empty", ""});
  w.entries.push_back({"deflated", pattern(40000), 8});
  w.entries.push_back({"stored", pattern(40000, 2)});
  ZipFile f(w.build());
  zip_archive* ar = f.open();
  ASSERT_NE(ar, nullptr);
  ASSERT_EQ(zip_open_current(ar, nullptr), zip_ok);
  char c;
  uint8_t end = 0;
  EXPECT_EQ(zip_read_current(ar, &c, 1, &end), 0);
  EXPECT_EQ(end, 1);

  zip_next_entry(ar);
  ASSERT_EQ(zip_open_current(ar, nullptr), zip_ok);
  std::string got;
  int32_t calls = 0;
  for (;;) {
    // Cleared on every pass so the flag tested below comes from this call.
    end = 0;
    int32_t n = zip_read_current(ar, &c, 1, &end);
    ASSERT_EQ(n, 1);
    got += c;
    calls++;
    if (end) break;
  }
  EXPECT_EQ(calls, 40000) << "the end flag comes with the last byte";
  EXPECT_EQ(got, w.entries[1].data);

  zip_next_entry(ar);
  ASSERT_EQ(zip_open_current(ar, nullptr), zip_ok);
  got.clear();
  EXPECT_EQ(read_all(ar, 10000, &got), 0);
  EXPECT_EQ(got, w.entries[2].data);
  EXPECT_EQ(zip_read_current(ar, &c, 0, &end), 0);
  zip_close_current(ar);
  EXPECT_EQ(zip_read_current(ar, &c, 1, &end), zip_err_param);
  zip_close_archive(ar);
}

TEST(ZipReader, PasswordsAndTheCheckByte) {
  zip_test_writer w;
  // The CRC's top byte is the check byte for this entry and the next.
  zip_test_entry stored{"secret", pattern(3000), 0, "open sesame"};
  zip_test_entry deflated{"deflated", pattern(30000, 4), 8, "open sesame"};
  zip_test_entry described{"described", "bit three", 0, "open sesame"};
  described.data_descriptor = true;  // the check byte is then the time's high byte
  w.entries = {stored, deflated, described};
  ZipFile f(w.build());
  zip_archive* ar = f.open();
  ASSERT_NE(ar, nullptr);
  for (uint32_t i = 0; i < 3; i++) {
    ASSERT_EQ(zip_open_current(ar, "open sesame"), zip_ok);
    std::string got;
    EXPECT_EQ(read_all(ar, 777, &got), 0) << i;
    EXPECT_EQ(got, w.entries[i].data) << i;
    // Reopens the same entry without closing it first. A wrong password is reported by the read,
    // not by the open. One check byte lets about 1 in 256 wrong passwords through, but names, data
    // and header bytes are fixed, so the result repeats.
    ASSERT_EQ(zip_open_current(ar, "open sesamE"), zip_ok);
    got.clear();
    EXPECT_EQ(read_all(ar, 777, &got), zip_err_password) << i;
    zip_next_entry(ar);
  }
  zip_close_archive(ar);
}

TEST(ZipReader, EntriesCutShortEndWithAnError) {
  zip_test_writer w;
  zip_test_entry stored{"stored", pattern(1000)};
  // Both compressed size fields say 600 as well; only the uncompressed size still says 1000.
  stored.compressed_cut = 600;  // 600 data bytes for 1000 promised
  zip_test_entry header{"header", "x", 0, "pw"};
  header.compressed_cut = 5;    // ends inside the encryption header
  zip_test_entry deflated{"deflated", pattern(20000), 8};
  deflated.compressed_cut = 100;
  w.entries = {stored, header, deflated};
  ZipFile f(w.build());
  zip_archive* ar = f.open();
  ASSERT_NE(ar, nullptr);
  // The deflated entry reports zlib's own code: its input runs out before the stream ends.
  const int32_t expected[] = {zip_err_io, zip_err_io, Z_BUF_ERROR};
  for (uint32_t i = 0; i < 3; i++) {
    // The password is also passed for the two unencrypted entries, which must still open.
    ASSERT_EQ(zip_open_current(ar, "pw"), zip_ok);
    std::string got;
    int32_t r = read_all(ar, 256, &got);
    EXPECT_EQ(r, expected[i]) << i;
    zip_next_entry(ar);
  }
  zip_close_archive(ar);
}

}  // namespace
