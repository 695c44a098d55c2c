#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/le_io.h"
#include "core/memory.h"
#include "core/pack_writer.h"
#include "data_test_folder.h"

namespace {

// A pack in memory with the means to damage it on purpose: fields can be
// rewritten through the format's masks and the check recomputed, so a test
// hits exactly one validation rule.
struct pack_image {
  std::vector<uint8_t> bytes;
  uint32_t count = 0;
  uint32_t payload = 0;  // D

  explicit pack_image(const std::vector<pack_source_entry>& entries) {
    std::string error;
    EXPECT_TRUE(pack_build(entries, &bytes, &error)) << error;
    count = static_cast<uint32_t>(entries.size());
    payload = static_cast<uint32_t>(bytes.size() - packfmt::FIXED_SIZE - count * packfmt::ENTRY_SIZE);
  }
  size_t trailer() const { return bytes.size() - packfmt::TRAILER_SIZE; }
  size_t record(uint32_t i) const { return 64 + payload + 4 + i * packfmt::ENTRY_SIZE; }
  uint32_t length(uint32_t i) const { return rd_u32le(&bytes[record(i) + 256]) ^ packfmt::length_mask(i); }
  void set_length(uint32_t i, uint32_t v) { wr_u32le(&bytes[record(i) + 256], v ^ packfmt::length_mask(i)); }
  size_t entry_start(uint32_t i) const {
    size_t at = 64;
    for (uint32_t k = 0; k < i; k++) at += length(k);
    return at;
  }
  void set_count(uint32_t n) { wr_u32le(&bytes[trailer() + 4], n ^ packfmt::count_mask()); }
  void set_size(uint32_t s) { wr_u32le(&bytes[trailer() + 8], s ^ packfmt::size_mask()); }
  // Recomputes the check value over the directory as it now stands.
  void refresh_check() {
    std::vector<datapack_dir_entry> dir(count);
    for (uint32_t i = 0; i < count; i++) {
      for (int k = 0; k < 256; k++) dir[i].name[k] = static_cast<char>(bytes[record(i) + k] ^ packfmt::name_mask(k));
      dir[i].length = length(i);
      dir[i].flag = static_cast<uint8_t>(bytes[record(i) + 260] ^ packfmt::flag_mask());
    }
    wr_u32le(&bytes[trailer()], packfmt::check_value(dir.data(), static_cast<int>(count)));
  }
  void save(const std::string& path, const std::string& prefix = "") const {
    std::ofstream f(path, std::ios::binary);
    f << prefix;
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

pack_source_entry text_entry(const std::string& name, const std::string& text) {
  return {name, std::vector<uint8_t>(text.begin(), text.end()), pack_entry_is_raw(name)};
}

std::vector<uint8_t> pseudo_bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return v;
}

// An uncompressed 32-bit TGA of w x h pixels, bottom row first.
std::vector<uint8_t> tga_bytes(int w, int h) {
  std::vector<uint8_t> v(18, 0);
  v[2] = 2;
  wr_u16le(&v[12], static_cast<uint16_t>(w));
  wr_u16le(&v[14], static_cast<uint16_t>(h));
  v[16] = 32;
  v[17] = 8;
  for (int i = 0; i < w * h; i++) {
    v.push_back(static_cast<uint8_t>(i));
    v.push_back(static_cast<uint8_t>(i * 3));
    v.push_back(static_cast<uint8_t>(255 - i));
    v.push_back(255);
  }
  return v;
}

std::vector<uint8_t> file_bytes(const std::string& path) {
  std::string s = DataFolderTest::read_whole(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Reads n raw bytes from a descriptor.
std::vector<uint8_t> read_n(int fd, size_t n) {
  std::vector<uint8_t> v(n);
  size_t got = 0;
  while (got < n) {
    ssize_t r = read(fd, v.data() + got, n - got);
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  v.resize(got);
  return v;
}

class DataPack : public DataFolderTest {};

// The show's folder of about ten files, built by the pack writer from disk.
TEST_F(DataPack, WriterFolderRoundTripsEveryEntryAndObeysTheSizeRule) {
  std::map<std::string, std::vector<uint8_t>> files;
  auto put = [&](const std::string& disk, std::vector<uint8_t> bytes) {
    write_file("src/" + disk, std::string(bytes.begin(), bytes.end()));
    std::string name = disk;
    for (char& c : name) {
      if (c == '/') c = '\\';
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    files[name] = std::move(bytes);
  };
  auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  put("vexaline/readme.txt", text("line one\r\nline two\r\n"));
  put("vexaline/empty.txt", {});
  put("vexaline/lists/Pictures.LST", text("a.tga\nb.jpg\n"));
  put("vexaline/table.tbl", text(std::string(5000, 'x') + "\n"));
  put("vexaline/noise.bin", pseudo_bytes(70000, 7));
  put("pics/small.tga", tga_bytes(4, 3));
  put("pics/big.tga", tga_bytes(64, 64));
  std::vector<uint8_t> jpeg = pseudo_bytes(3000, 9);
  jpeg[0] = 0xFF, jpeg[1] = 0xD8;
  put("pics/photo.jpg", jpeg);
  put("pics/photo2.JPEG", pseudo_bytes(100, 11));
  std::vector<uint8_t> font = file_bytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (font.empty()) font = pseudo_bytes(20000, 13);
  put("fonts/sans.ttf", font);
  put("models/cube.3ds", pseudo_bytes(777, 15));

  std::string error;
  ASSERT_TRUE(pack_write_folder("src", "vexaline.dat", &error)) << error;
  ASSERT_EQ(datapack_open(""), 0);
  EXPECT_STREQ(datapack_path, "vexaline.dat");
  ASSERT_EQ(datapack_dir.count, static_cast<int32_t>(files.size()));

  // Sorted byte-wise, lowercased, `\` between folders.
  int i = 0;
  int64_t stored = 0;
  for (const auto& [name, bytes] : files) {
    EXPECT_STREQ(datapack_dir.entries[i].name, name.c_str());
    stored += datapack_dir.entries[i].length;
    i++;
  }
  const int64_t n = datapack_dir.count;
  EXPECT_EQ(datapack_file_size, stored + 261 * n + 145);

  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    if (pack_entry_is_raw(name)) {
      ASSERT_EQ(datapack_entry_size(name.c_str()), static_cast<int32_t>(bytes.size()));
      int fd = data_open_entry(name.c_str());
      ASSERT_GE(fd, 0);
      EXPECT_EQ(read_n(fd, bytes.size()), bytes);
      close(fd);
    } else {
      uint8_t* buf = nullptr;
      ASSERT_EQ(data_read_file(name.c_str(), &buf, 0), static_cast<int32_t>(bytes.size()));
      EXPECT_EQ(std::vector<uint8_t>(buf, buf + bytes.size()), bytes);
      EXPECT_EQ(buf[bytes.size()], 0);
      free(buf);
    }
  }
}

// A flipped bit in any byte of the directory, or in the trailer's check or
// count, makes the pack fail with "datapack crc"; in the size, the banner at
// the pack's start is missed ("datapack header").
TEST_F(DataPack, FlippedDirectoryByteIsRefused) {
  pack_image good({text_entry("a.txt", "alpha"), text_entry("b\\c.txt", std::string(300, 'c')),
                   {"d.jpg", pseudo_bytes(50, 3), true}});
  std::vector<size_t> offsets;
  for (size_t at = good.record(0); at < good.trailer() + 12; at++) offsets.push_back(at);
  for (size_t at : offsets) {
    for (uint8_t bit : {0x01, 0x20, 0x80}) {
      SCOPED_TRACE(testing::Message() << "offset " << at << " bit " << int(bit));
      pack_image bad = good;
      bad.bytes[at] ^= bit;
      bad.save("vexaline.dat");
      logged_.clear();
      const bool size_field = at >= good.trailer() + 8;
      ASSERT_EQ(datapack_open(""), -1);
      ASSERT_TRUE(logged(size_field ? "datapack header" : "datapack crc"));
      ASSERT_EQ(datapack_dir.count, 0);
    }
  }
  good.save("vexaline.dat");
  EXPECT_EQ(datapack_open(""), 0);
}

// Forged directories whose check value is right but whose fields point
// outside the pack are refused before anything is read through them.
TEST_F(DataPack, DamagedDirectoriesAreRefused) {
  struct damage_case {
    const char* what;
    void (*damage)(pack_image&);
    const char* message;
  };
  const damage_case cases[] = {
      {"more than 1024 entries", [](pack_image& p) { p.set_count(1025); }, "datapack crc"},
      {"count larger than the pack holds", [](pack_image& p) { p.set_count(p.count + 1); }, "datapack crc"},
      {"name without its NUL",
       [](pack_image& p) {
         for (int k = 0; k < 256; k++) p.bytes[p.record(0) + k] = static_cast<uint8_t>('a' ^ packfmt::name_mask(k));
       },
       "datapack crc"},
      {"length beyond the payload", [](pack_image& p) { p.set_length(1, p.length(1) + 1); }, "datapack crc"},
      {"huge length", [](pack_image& p) { p.set_length(0, 0xFFFFFFF0u); }, "datapack crc"},
      {"size larger than the file", [](pack_image& p) { p.set_size(static_cast<uint32_t>(p.bytes.size()) + 1); },
       "datapack header"},
      {"size below the fixed part", [](pack_image& p) { p.set_size(100); }, "datapack header"},
      {"version 2", [](pack_image& p) { p.bytes[p.trailer() + 12] = 2; }, "datapack version"},
      {"wrong trailer banner", [](pack_image& p) { p.bytes[p.bytes.size() - 5] ^= 1; }, "datapack version"},
      {"wrong header banner", [](pack_image& p) { p.bytes[3] ^= 1; }, "datapack header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pack_image p({text_entry("a.txt", "alpha"), text_entry("b.txt", "beta")});
    c.damage(p);
    p.refresh_check();
    p.save("vexaline.dat");
    logged_.clear();
    EXPECT_EQ(datapack_open(""), -1);
    EXPECT_TRUE(logged(c.message));
    EXPECT_EQ(datapack_find("a.txt"), 0);
  }
  // A file too short to hold a trailer is no pack either.
  write_file("vexaline.dat", "tiny");
  EXPECT_EQ(datapack_open(""), -1);
  EXPECT_TRUE(logged("datapack version"));
}

// Packed records whose size word or stream lie are refused on reading.
TEST_F(DataPack, DamagedRecordsFailToRead) {
  struct record_case {
    const char* what;
    void (*damage)(pack_image&, size_t start);
  };
  const record_case cases[] = {
      {"size word too large",
       [](pack_image& p, size_t at) { wr_u32le(&p.bytes[at], ((rd_u32le(&p.bytes[at]) ^ packfmt::usize_mask()) + 1) ^ packfmt::usize_mask()); }},
      {"size word too small",
       [](pack_image& p, size_t at) { wr_u32le(&p.bytes[at], ((rd_u32le(&p.bytes[at]) ^ packfmt::usize_mask()) - 1) ^ packfmt::usize_mask()); }},
      {"size word above the cap", [](pack_image& p, size_t at) { wr_u32le(&p.bytes[at], 0x7FFFFFFFu ^ packfmt::usize_mask()); }},
      {"size word beyond what the stream can inflate to",
       [](pack_image& p, size_t at) { wr_u32le(&p.bytes[at], (200u << 20) ^ packfmt::usize_mask()); }},
      {"damaged stream", [](pack_image& p, size_t at) { p.bytes[at + 6] ^= 0x55; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pack_image p({text_entry("a.txt", std::string(2000, 'q') + "tail"), text_entry("b.txt", "beta")});
    c.damage(p, p.entry_start(0));
    p.save("vexaline.dat");
    ASSERT_EQ(datapack_open(""), 0);
    logged_.clear();
    uint8_t* buf = reinterpret_cast<uint8_t*>(0x1);
    error_flag = 1;
    EXPECT_EQ(data_read_file("a.txt", &buf, 0), -1);
    EXPECT_EQ(buf, reinterpret_cast<uint8_t*>(0x1));
    EXPECT_TRUE(logged("FILEREAD ERROR: a.txt"));
    EXPECT_EQ(error_flag, 0);
    // The neighbour stays readable.
    ASSERT_EQ(data_read_file("b.txt", &buf, 0), 4);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "beta");
    free(buf);
  }
}

// An entry looked up on the engine thread is read on another: from what was
// copied at the lookup (the pack forgotten since), and a failed read leaves
// the engine's error flag as the engine left it.
TEST_F(DataPack, AnEntryTakenOnOneThreadReadsOnAnother) {
  const std::vector<uint8_t> noise = pseudo_bytes(70000, 3);
  pack_image p({text_entry("music\\song.bin", std::string(noise.begin(), noise.end())),
                text_entry("bad.txt", std::string(2000, 'q'))});
  wr_u32le(&p.bytes[p.entry_start(1)], 0x7FFFFFFFu ^ packfmt::usize_mask());
  p.save("vexaline.dat");
  ASSERT_EQ(datapack_open(""), 0);
  datapack_entry_ref song{}, bad{}, none{};
  ASSERT_TRUE(datapack_entry_take("MUSIC\\Song.bin", &song));
  ASSERT_TRUE(datapack_entry_take("bad.txt", &bad));
  EXPECT_FALSE(datapack_entry_take("missing.mp3", &none));
  EXPECT_TRUE(logged("Datapack file not found: missing.mp3"));
  datapack_close();

  error_flag = 1;
  int32_t size = 0, bad_size = 0;
  uint8_t* bytes = nullptr;
  uint8_t* bad_bytes = nullptr;
  std::thread([&] {
    size = datapack_entry_read(song, &bytes, DATA_FILE_MAX);
    bad_size = datapack_entry_read(bad, &bad_bytes, DATA_FILE_MAX);
  }).join();
  ASSERT_EQ(size, 70000);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), noise);
  EXPECT_EQ(bytes[size], 0);
  free(bytes);
  EXPECT_EQ(bad_size, -1);
  EXPECT_EQ(bad_bytes, nullptr);
  EXPECT_TRUE(logged("FILEREAD ERROR: bad.txt"));
  EXPECT_EQ(error_flag, 1) << "a read on another thread cleared the engine's error flag";
  error_flag = 0;
}

// Entries shorter than a size word cannot be packed records.
TEST_F(DataPack, RecordShorterThanItsSizeWordFails) {
  pack_image p({{"short.bin", {1, 2, 3}, true}});
  p.save("vexaline.dat");
  ASSERT_EQ(datapack_open(""), 0);
  uint8_t* buf = nullptr;
  EXPECT_EQ(data_read_file("short.bin", &buf, 0), -1);
  EXPECT_TRUE(logged("FILEREAD ERROR: short.bin"));
}

TEST_F(DataPack, EmptyPackIsValid) {
  pack_image p(std::vector<pack_source_entry>{});
  EXPECT_EQ(p.bytes.size(), 145u);
  p.save("vexaline.dat");
  EXPECT_EQ(datapack_open(""), 0);
  EXPECT_STREQ(datapack_path, "vexaline.dat");
  EXPECT_EQ(datapack_dir.count, 0);
}

// How names are looked up: exact for the position readers, lowercased for the
// file readers, and `\` is never converted.
TEST_F(DataPack, NameLookupRules) {
  pack_image p({text_entry("vexaline\\gui\\font.fnt", "glyphs"), text_entry("dup.txt", "first")});
  p.save("vexaline.dat");
  ASSERT_EQ(datapack_open(""), 0);
  struct lookup_case {
    const char* name;
    bool found_exact;
    bool read_ok;
  };
  const lookup_case cases[] = {
      {"vexaline\\gui\\font.fnt", true, true},
      {"VEXALINE\\Gui\\FONT.fnt", false, true},
      {"vexaline/gui/font.fnt", false, false},
      {"vexaline\\gui\\font", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(datapack_find(c.name) != 0, c.found_exact);
    EXPECT_EQ(datapack_entry_size(c.name) >= 0, c.found_exact);
    uint8_t* buf = nullptr;
    logged_.clear();
    int32_t got = data_read_file(c.name, &buf, 0);
    EXPECT_EQ(got == 6, c.read_ok);
    if (got >= 0) free(buf);
    if (!c.read_ok) {
      EXPECT_EQ(logged_.size(), 1u);
    }
  }
  // Positions count from the end of the file to the first payload byte.
  EXPECT_EQ(datapack_find("dup.txt"), 2 * 261 + 81 + datapack_entry_size("dup.txt"));
  EXPECT_EQ(datapack_find("vexaline\\gui\\font.fnt"),
            datapack_find("dup.txt") + datapack_entry_size("vexaline\\gui\\font.fnt"));
}

TEST_F(DataPack, WithoutAnyPackDataComesFromDatFolder) {
  write_file("program", "#!/bin/sh\necho no pack here\n");
  write_file("dat/vexaline/loose.txt", "loose");
  EXPECT_EQ(datapack_open("\"program\" -w 640"), 0);
  EXPECT_STREQ(datapack_path, "");
  uint8_t* buf = nullptr;
  EXPECT_EQ(data_read_file("vexaline\\loose.txt", &buf, 0), -1);
  EXPECT_TRUE(logged("Datapack file not found: vexaline\\loose.txt"));
  int fd = data_open_entry("VEXALINE\\LOOSE.TXT");
  ASSERT_GE(fd, 0);
  EXPECT_EQ(read_n(fd, 10), std::vector<uint8_t>({'l', 'o', 'o', 's', 'e'}));
  close(fd);
  EXPECT_EQ(data_open_raw("vexaline\\loose.txt"), 1);
  EXPECT_EQ(data_open_raw("vexaline\\missing.txt"), 0);
  EXPECT_EQ(data_file_size("vexaline\\loose.txt"), 5);
  EXPECT_EQ(data_file_size("vexaline\\missing.txt"), -1);
}

// A performer's own copy under dat/ replaces the pack's entry of that name in
// every reader by data name; a name only the pack holds still comes from it.
TEST_F(DataPack, AFileUnderDatComesBeforeThePacksCopyInEveryReader) {
  pack_image({text_entry("vexaline\\who.txt", "packed"), text_entry("vexaline\\only.txt", "pack only")})
      .save("vexaline.dat");
  ASSERT_EQ(datapack_open(""), 0);
  write_file("dat/vexaline/who.txt", "mine!");
  uint8_t* buf = nullptr;
  ASSERT_EQ(data_read_pack_or_disk("VEXALINE\\Who.txt", &buf), 5);
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "mine!");
  free(buf);
  int fd = data_open_entry("vexaline\\who.txt");
  ASSERT_GE(fd, 0);
  EXPECT_EQ(read_n(fd, 10), std::vector<uint8_t>({'m', 'i', 'n', 'e', '!'}));
  close(fd);
  EXPECT_EQ(data_file_size("vexaline\\who.txt"), 5);
  EXPECT_EQ(data_open_raw("vexaline\\who.txt"), 1);
  ASSERT_EQ(data_read_pack_or_disk("vexaline\\only.txt", &buf), 9);
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "pack only");
  free(buf);
  // Without the performer's copy the pack's entry is read again.
  std::filesystem::remove("dat/vexaline/who.txt");
  ASSERT_EQ(data_read_pack_or_disk("vexaline\\who.txt", &buf), 6);
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "packed");
  free(buf);
  // Something under dat/ that is no regular file does not hide the pack's copy.
  std::filesystem::create_directories("dat/vexaline/who.txt");
  ASSERT_EQ(data_read_pack_or_disk("vexaline\\who.txt", &buf), 6);
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "packed");
  free(buf);
  EXPECT_EQ(data_file_size("vexaline\\who.txt"), datapack_entry_size("vexaline\\who.txt"));
}

TEST_F(DataPack, PackAppendedToTheProgramIsUsedFirst) {
  pack_image own({text_entry("who.txt", "program")});
  own.save("program", std::string(1000, '\x7f'));
  pack_image sep({text_entry("who.txt", "separate")});
  sep.save("vexaline.dat");
  ASSERT_EQ(datapack_open("program"), 0);
  EXPECT_STREQ(datapack_path, "program");
  uint8_t* buf = nullptr;
  ASSERT_EQ(data_read_file("who.txt", &buf, 0), 7);
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "program");
  free(buf);
  // Raw readers are placed at the entry inside the program file.
  int fd = data_open_entry("who.txt");
  ASSERT_GE(fd, 0);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 1000 + 64);
  close(fd);
}

TEST_F(DataPack, ProgramPackFailingItsCheckIsFatalDespiteAGoodSeparatePack) {
  pack_image own({text_entry("who.txt", "program")});
  own.bytes[own.trailer()] ^= 1;
  own.save("program", "ELF");
  pack_image({text_entry("who.txt", "separate")}).save("vexaline.dat");
  EXPECT_EQ(datapack_open("program"), -1);
  EXPECT_TRUE(logged("datapack crc"));
}

TEST_F(DataPack, ProgramWithoutPackFallsBackToSeparatePack) {
  write_file("program", std::string(5000, 'p'));
  pack_image({text_entry("who.txt", "separate")}).save("vexaline.dat");
  EXPECT_EQ(datapack_open("program"), 0);
  EXPECT_STREQ(datapack_path, "vexaline.dat");
  EXPECT_EQ(datapack_entry_size("who.txt"), datapack_dir.entries[0].length);
  EXPECT_TRUE(logged_.empty());
}

TEST_F(DataPack, DiskReadsAddAZeroByteAndStayInsideTheirRoot) {
  write_file("dat/notes.txt", "abc");
  uint8_t* buf = nullptr;
  ASSERT_EQ(data_read_file("DAT\\Notes.TXT", &buf, 1), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), std::string("abc\0", 4));
  free(buf);
  // A path the caller built from outside input may not climb out.
  write_file("../outside-" + root_.substr(root_.rfind('/') + 1), "secret");
  logged_.clear();
  std::string climb = "dat\\..\\..\\outside-" + root_.substr(root_.rfind('/') + 1);
  EXPECT_EQ(data_read_file(climb.c_str(), &buf, 1), -1);
  EXPECT_TRUE(logged("FILEREAD ERROR: " + climb));
  std::filesystem::remove("../outside-" + root_.substr(root_.rfind('/') + 1));
  // Absolute paths keep their case.
  write_file("Mixed.TXT", "xyz");
  std::string abs = root_ + "/Mixed.TXT";
  ASSERT_EQ(data_read_file(abs.c_str(), &buf, 1), 3);
  free(buf);
  error_flag = 1;
  EXPECT_EQ(data_read_file("dat\\missing.txt", &buf, 1), -1);
  EXPECT_EQ(error_flag, 0);
}

// A named pipe where a data file or the pack is expected never stalls the
// reader (the alarm ends the test process should an open wait for a writer):
// a data file is a regular file or nothing.
TEST_F(DataPack, NamedPipesNeverStallTheReaders) {
  ASSERT_EQ(mkfifo("dat/pipe.txt", 0600), 0);
  ASSERT_EQ(mkfifo("outside-pipe", 0600), 0);
  std::string abs = root_ + "/outside-pipe";
  alarm(10);
  EXPECT_EQ(data_open_raw("pipe.txt"), 0);
  EXPECT_EQ(data_open_raw(abs.c_str()), 0);
  for (const char* name : {"pipe.txt", abs.c_str()}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(data_open_entry(name), -1);
  }
  uint8_t* buf = nullptr;
  EXPECT_EQ(data_read_file("dat\\pipe.txt", &buf, 1), -1);
  ASSERT_EQ(mkfifo("vexaline.dat", 0600), 0);
  EXPECT_EQ(datapack_open(""), -1);
  EXPECT_TRUE(logged("datapack version"));
  alarm(0);
}

TEST(PackFormat, DescrambleIsItsOwnInverseAndTheKeyRepeatsEvery161Bytes) {
  std::vector<uint8_t> zero(400, 0);
  pack_descramble(zero.data(), 400);
  for (size_t i = 0; i + 161 < zero.size(); i++) ASSERT_EQ(zero[i], zero[i + 161]);
  EXPECT_EQ(zero[0], static_cast<uint8_t>(packfmt::scramble_key[0]));
  pack_descramble(zero.data(), 400);
  EXPECT_EQ(zero, std::vector<uint8_t>(400, 0));
}

}  // namespace

namespace {

// The build packs the show's data; the colour table inside it has weight rows
// 0..127 whose complementary pairs never overflow a byte.
TEST(BuiltPack, HoldsTheColourTableWithWeightRows) {
  std::string pack = std::string(VEXALINE_BINARY_DIR) + "/vexaline.dat";
  ASSERT_EQ(datapack_open(pack.c_str()), 0);
  ASSERT_STREQ(datapack_path, pack.c_str());
  uint8_t* t = nullptr;
  ASSERT_EQ(data_read_file("vexaline\\coltab.dat", &t, 0), 65536);
  for (int c = 0; c < 256; c++) {
    EXPECT_EQ(t[0 * 256 + c], 0);
    EXPECT_EQ(t[127 * 256 + c], c);
    EXPECT_EQ(t[128 * 256 + c], c);
    EXPECT_EQ(t[255 * 256 + c], 255);
  }
  EXPECT_EQ(t[100 * 256 + 200], 157);  // 200 * 100 / 127 rounded down
  for (int k = 0; k < 128; k++)
    for (int a = 0; a < 256; a += 5)
      for (int b = 0; b < 256; b += 3) ASSERT_LE(t[k * 256 + a] + t[(127 - k) * 256 + b], 255);
  free(t);
  int fd = data_open_entry("vexaline\\fonts\\dejavusans.ttf");
  if (fd >= 0) {
    uint8_t magic[4] = {0};
    EXPECT_EQ(read(fd, magic, 4), 4);
    EXPECT_EQ(rd_u32le(magic), 0x00000100u);  // TrueType version 1.0, big-endian
    close(fd);
  }
  datapack_close();
}

}  // namespace
