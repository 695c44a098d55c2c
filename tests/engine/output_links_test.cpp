// Every writer of the program against a link of its output's name: one that
// leads out of the folder to nothing, and one to someone's file outside.
// Nothing outside changes (but the file the configuration's link leads to,
// which a save rewrites on purpose); on a plain folder each writer still
// writes.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../control/control_test_support.h"
#include "../core/data_test_folder.h"
#include "../tools/zip_test_writer.h"
#include "control/snapshot.h"
#include "core/data_files.h"
#include "core/pack_writer.h"
#include "core/table_files.h"
#include "gui/setup/config_writer.h"
#include "gui/setup/setup_items.h"
#include "picture/gif_write.h"
#include "picture/jpeg.h"
#include "picture/tga.h"
#include "tools/zip/zip_items.h"
#include "../gui/setup/setup_test_support.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// One table row for the table writer.
int32_t table_value = 7;
confman_column table_columns[] = {
    {CONFMAN_NUMBER, "value", &table_value, 0, 0, 0},
    {CONFMAN_END, nullptr, nullptr, 0, 0, 0},
};

bool write_table() {
  confman_table table{"LINKS", "", "links.tbl", nullptr, 16, 0, 0, nullptr, 0, {}};
  confman_save(&table, table_columns, 1, [](int) {});
  return DataFolderTest::read_whole("dat/links.tbl") == "7\r\n";
}

// A data file under dat/ made (or replaced) and given one byte.
bool data_create_and_write(const char* name, int replace) {
  const int fd = data_create(name, replace, 1);
  const bool ok = fd >= 0 && write(fd, name, 1) == 1;
  if (fd >= 0) close(fd);
  return ok;
}

bool extract_zip() {
  zip_test_writer w;
  w.entries = {{"x.txt", "from the archive"}};
  DataFolderTest::write_file("archive.zip", w.build());
  const int fd = open("archive.zip", O_RDONLY | O_CLOEXEC);
  zip_handle* h = zip_open_handle(fd, nullptr);
  char name[] = "x.txt";
  const bool ok = h && unzip(h->reader, 0, name, 0, unzip_to_file) == zres_ok;
  zip_close_handle(h);
  close(fd);
  return ok;
}

struct writer {
  const char* name;
  const char* where;  // the disk path it writes, from the working folder
  std::function<bool()> write;
  bool replaces;  // replaces on purpose (else it never overwrites a name)
  // Follows a link of its name to a plain file and replaces that file, the
  // link kept (the configuration, which a performer links to a show's file).
  bool follows = false;
};

class OutputLinks : public SetupFolderTest {
 protected:
  void SetUp() override {
    SetupFolderTest::SetUp();
    control_state_reset();
    outside_ = temp_folder_make("vexaline-outside-");
    ASSERT_FALSE(outside_.empty());
  }
  void TearDown() override {
    control_state_reset();
    std::error_code ec;
    fs::remove_all(outside_, ec);
    SetupFolderTest::TearDown();
  }
  std::string outside_;
};

const std::vector<uint32_t> pixels(64 * 64, 0x00405060);
const std::vector<uint8_t> grey(64 * 64, 9);
const std::vector<uint8_t> palette(256 * 3, 20);

const writer writers[] = {
    {"true-colour picture (thumbnails, icons)", "dat/out/pic.tga",
     [] { return tga_write("out\\pic.tga", pixels.data(), 8, 8, 2, 1) == 0; }, true},
    {"grey picture (painter maps)", "grey.tga", [] { return tga_write("grey.tga", grey.data(), 8, 8, 1, 0) == 0; },
     true},
    {"palette picture", "pal.tga",
     [] { return tga_write_indexed("pal.tga", grey.data(), 8, 8, palette.data()) == 0; }, true},
    {"jpeg", "pic.jpg", [] { return jpeg_encode_file("pic.jpg", pixels.data(), 8, 8, 90) == 1; }, true},
    {"gif", "anim.gif", [] { return gif_write_file("anim.gif", nullptr) == 1; }, true},
    {"table file", "dat/links.tbl", write_table, true},
    {"data file replaced", "dat/rec.tbl", [] { return data_create_and_write("rec.tbl", 1); }, true},
    {"data file made new (recordings, combos)", "dat/take.txt", [] { return data_create_and_write("take.txt", 0); },
     false},
    {"state slot update", "state/slot.vxs",
     [] {
       const std::vector<uint32_t> frame(static_cast<size_t>(frame_width) * (frame_height + 1), 0x00336699);
       state_snapshot_save("state\\slot.vxs", frame.data());
       return DataFolderTest::read_whole("state/slot.vxs").rfind("source,", 0) == 0;
     },
     true},
    {"state slot icon", "state/slot2.tga",
     [] {
       const std::vector<uint32_t> frame(static_cast<size_t>(frame_width) * (frame_height + 1), 0x00336699);
       state_snapshot_save("state\\slot2.vxs", frame.data());
       return fs::is_regular_file("state/slot2.tga");
     },
     true},
    {"configuration", "vexaline.ini", [] { return config_save(); }, true, true},
    {"zip extraction", "x.txt", extract_zip, true},
    {"data pack", "out.dat",
     [] {
       DataFolderTest::write_file("packsrc/a.txt", "a");
       std::string error;
       return pack_write_folder("packsrc", "out.dat", &error);
     },
     true},
};

// Names beside the output that look like a save's temporary of it.
int temporaries_beside(const std::string& where) {
  const fs::path p(where);
  const std::string stem = p.filename().string() + ".";
  int n = 0;
  for (const auto& e : fs::directory_iterator(p.has_parent_path() ? p.parent_path() : fs::path("."))) {
    const std::string f = e.path().filename().string();
    n += f.size() == stem.size() + 6 && f.compare(0, stem.size(), stem) == 0;
  }
  return n;
}

TEST_F(OutputLinks, NoWriterWritesThroughALinkAndEachWritesOnAPlainFolder) {
  enum kind { plain, dangling, to_file };
  for (const writer& w : writers) {
    for (kind k : {plain, dangling, to_file}) {
      SCOPED_TRACE(std::string(w.name) + (k == plain ? " / plain" : k == dangling ? " / dangling" : " / to file"));
      const fs::path where(w.where);
      if (where.has_parent_path()) fs::create_directories(where.parent_path());
      std::error_code ec;
      fs::remove(where, ec);
      const std::string made = outside_ + "/made.bin", theirs = outside_ + "/theirs.tga";
      write_file(theirs, "their bytes");
      if (k == dangling) fs::create_symlink(made, where);
      if (k == to_file) fs::create_symlink(theirs, where);

      const bool wrote = w.write();

      EXPECT_FALSE(fs::exists(made)) << "a file appeared outside";
      EXPECT_EQ(temporaries_beside(w.where), 0);
      EXPECT_EQ(temporaries_beside(theirs), 0);
      if (w.follows && k != plain) {
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(where))) << "the link stays";
        EXPECT_EQ(wrote, k == to_file) << "a link that leads nowhere is refused";
        EXPECT_EQ(read_whole(theirs) != "their bytes", k == to_file);
      } else {
        EXPECT_EQ(read_whole(theirs), "their bytes");
      }
      if (k == plain) {
        EXPECT_TRUE(wrote);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(where)));
      } else if (w.replaces && wrote && !w.follows) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(where))) << "the link itself is replaced";
      } else if (!w.replaces) {
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(where))) << "a name taken by a link is left as it is";
      }
      fs::remove(where, ec);
    }
  }
}

}  // namespace
