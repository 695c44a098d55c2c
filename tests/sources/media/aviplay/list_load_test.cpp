#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "core/data_pack.h"
#include "core/pack_writer.h"
#include "engine/engine_setup.h"
#include "gui/gui_state.h"
#include "picture/tga.h"
#include "sources/media/aviplay/clip_table_fixture.h"
#include "support/temp_folder.h"

namespace {

class ListLoadTest : public ClipTableTest {
 protected:
  void SetUp() override {
    ClipTableTest::SetUp();
    ini_clear();
    saved_gui_ = gui_shown;
    saved_on_display_ = engine_settings.gui_on_display;
    saved_windowed_ = engine_settings.gui_windowed;
    gui_shown = 1;
    engine_settings.gui_on_display = 0;
    engine_settings.gui_windowed = 0;
  }
  void TearDown() override {
    ini_clear();
    gui_shown = saved_gui_;
    engine_settings.gui_on_display = saved_on_display_;
    engine_settings.gui_windowed = saved_windowed_;
    ClipTableTest::TearDown();
  }
  static void list(const std::string& name, const std::string& text) { write_file("dat/aviplay/" + name, text); }
  static int64_t mtime_ns(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }
  void load_again() {
    reset_table();
    logged_.clear();
    aviplay_list_load();
  }
  uint8_t saved_gui_ = 0, saved_on_display_ = 0, saved_windowed_ = 0;
};

TEST_F(ListLoadTest, HashCoversCommentsAndEmptyListsStayZero) {
  list("list.txt", "abc\n");
  gui_shown = 0;
  aviplay_list_load();
  EXPECT_EQ(list_hash, 0x03F51077u);
  list("list.txt", "\n\r\n   \n");
  load_again();
  EXPECT_EQ(list_hash, 0u);
  EXPECT_FALSE(std::filesystem::exists("dat/aviplay/list.txt.thumbcache"));
}

TEST_F(ListLoadTest, CommentsBlocksAndWildcards) {
  for (const char* f : {"a.avi", "b.avi", "c.avi", "s/x.avi", "s/y.avi", "s/z.avi", "s/n.txt"}) dummy_file(f);
  list("list.txt",
       "# comment\n; other\n/* block\n1 q a.avi\n/* still\n*/ end\n1 w b.avi\n_ _ s\\*.avi\n2 e s\\*.avi\n");
  gui_shown = 0;
  aviplay_list_load();
  ASSERT_EQ(clip_count, 7);
  EXPECT_STREQ(clips[0].file, "dat\\aviplay\\b.avi");
  // The automatic wildcard line gives each file its own key in bank 0.
  EXPECT_STREQ(clips[1].file, "dat\\aviplay\\s\\x.avi");
  EXPECT_EQ(clips[1].key, 'Q');
  EXPECT_EQ(clips[2].key, 'W');
  EXPECT_EQ(clips[3].key, 'E');
  // A wildcard with bank and key gives every match those.
  for (int i = 4; i < 7; ++i) {
    EXPECT_EQ(clips[i].bank, 2);
    EXPECT_EQ(clips[i].key, 'E');
  }
}

TEST_F(ListLoadTest, ListKeysNoneAndMissingLists) {
  ini_add_line("aviplay_list=<none>");
  aviplay_list_load();
  EXPECT_EQ(clip_count, 0);
  EXPECT_FALSE(logged("aviplay: thumb cache saving"));
  ini_clear();
  ini_add_line("aviplay_hd_list=hd.txt");
  ini_add_line("aviplay_list=main.txt");
  dummy_file("a.avi");
  list("main.txt", "1 q a.avi\n");
  load_again();
  EXPECT_TRUE(logged("AVIPLAY loading HD list aviplay\\hd.txt"));
  EXPECT_TRUE(logged("AVIPLAY_HD_LIST file aviplay\\hd.txt NOT found!"));
  EXPECT_EQ(clip_count, 1);
  // The clip is no AVI: logged, no thumbnail, the cache is written all the same.
  EXPECT_TRUE(logged("AVI dat\\aviplay\\a.avi CORRUPTED ? can't create thumbnail.."));
  EXPECT_TRUE(std::filesystem::exists("dat/aviplay/main.txt.thumbcache"));
  list("hd.txt", "2 w a.avi\n");
  load_again();
  ASSERT_EQ(clip_count, 2);
  EXPECT_EQ(clips[0].bank, 2);  // the HD list comes first
}

// First start: thumbnails from the clips' middle frames, written beside them,
// and the cache. Second start: the cache is trusted and no AVI is opened.
TEST_F(ListLoadTest, CacheIsBuiltThenTrusted) {
  clip_file("one.avi", 320, 240, 30);
  clip_file("two.avi", 320, 240, 30);
  list("list.txt", "0 q one.avi\n0 w two.avi\n");
  aviplay_list_load();
  ASSERT_EQ(clip_count, 2);
  EXPECT_TRUE(logged("aviplay: thumb cache saving"));
  ASSERT_NE(clips[0].thumb.pixels, nullptr);
  EXPECT_TRUE(std::filesystem::exists("dat/aviplay/one.tga"));
  picture cache{};
  ASSERT_EQ(tga_read("dat\\aviplay\\list.txt.thumbcache", &cache), 0);
  EXPECT_EQ(cache.width, 36);
  EXPECT_EQ(cache.height, 1 + 27 * 2);
  picture_free(&cache);
  std::vector<uint8_t> first(clips[1].thumb.pixels, clips[1].thumb.pixels + 36 * 27 * 4);

  // The clips vanish from view of the decoder: a trusted cache opens none.
  const int64_t cache_time = mtime_ns("dat/aviplay/list.txt.thumbcache");
  for (const char* f : {"dat/aviplay/one.avi", "dat/aviplay/two.avi"}) write_file(f, "not a clip");
  load_again();
  EXPECT_TRUE(logged("aviplay: thumb cache loading"));
  EXPECT_FALSE(logged("error AVIFileOpen"));
  ASSERT_NE(clips[1].thumb.pixels, nullptr);
  EXPECT_EQ(0, memcmp(first.data(), clips[1].thumb.pixels, first.size()));
  EXPECT_EQ(mtime_ns("dat/aviplay/list.txt.thumbcache"), cache_time);

  // Any change of the list text (a comment too) rebuilds: the thumbnail files
  // are reused without opening the clips.
  list("list.txt", "# new\n0 q one.avi\n0 w two.avi\n");
  load_again();
  EXPECT_TRUE(logged("aviplay: thumb cache saving"));
  EXPECT_FALSE(logged("error AVIFileOpen"));
  ASSERT_NE(clips[1].thumb.pixels, nullptr);
  EXPECT_EQ(0, memcmp(first.data(), clips[1].thumb.pixels, first.size()));
}

// A trusted cache with fewer thumbnails than clips: the clips past its count
// get none and nothing is read past the cache picture.
TEST_F(ListLoadTest, ClipsPastATrustedCacheGetNoThumbnail) {
  clip_file("one.avi", 320, 240, 10);
  std::filesystem::create_directories("dat/aviplay/w");
  list("list.txt", "0 q w\\*.avi\n");
  std::filesystem::copy_file("dat/aviplay/one.avi", "dat/aviplay/w/a.avi");
  aviplay_list_load();
  ASSERT_EQ(clip_count, 1);
  std::filesystem::copy_file("dat/aviplay/one.avi", "dat/aviplay/w/b.avi");
  load_again();
  ASSERT_EQ(clip_count, 2);
  EXPECT_TRUE(logged("aviplay: thumb cache loading"));
  EXPECT_NE(clips[0].thumb.pixels, nullptr);
  EXPECT_EQ(clips[1].thumb.pixels, nullptr);
}

// Bad caches are rebuilt; a user's picture in a thumbnail's place is kept.
TEST_F(ListLoadTest, BadCachesAreRebuiltAndUserFilesKept) {
  clip_file("one.avi", 320, 240, 10);
  list("list.txt", "0 q one.avi\n");
  const std::string user_picture(5000, 'u');
  write_file("dat/aviplay/one.tga", user_picture);
  const std::string bad[] = {"", "garbage", std::string(18, '\0') + "xx"};
  for (const auto& bytes : bad) {
    write_file("dat/aviplay/list.txt.thumbcache", bytes);
    load_again();
    EXPECT_TRUE(logged("aviplay: thumb cache saving"));
    EXPECT_TRUE(logged("aviplay: dat\\aviplay\\one.tga is not a thumbnail, kept as it is"));
    EXPECT_EQ(read_whole("dat/aviplay/one.tga"), user_picture);
    EXPECT_NE(clips[0].thumb.pixels, nullptr);
  }
  // A cache whose rows do not match its count is not trusted.
  picture sheet{};
  ASSERT_EQ(tga_read("dat\\aviplay\\list.txt.thumbcache", &sheet), 0);
  sheet.pixels[4 * 4] = 9;  // count 9, rows for 1
  ASSERT_EQ(tga_write("aviplay\\list.txt.thumbcache", sheet.pixels, sheet.width, sheet.height, 2, 1), 0);
  picture_free(&sheet);
  load_again();
  EXPECT_FALSE(logged("aviplay: thumb cache loading"));
  EXPECT_TRUE(logged("aviplay: thumb cache saving"));
}

// A link in a thumbnail's place, leading out of the folder, is never written
// through: to nothing (no file appears outside) or to a thumbnail-sized
// picture that cannot be read (it stays as it was); the clip's new thumbnail
// takes the link's place.
TEST_F(ListLoadTest, AThumbnailIsNeverWrittenThroughALink) {
  const std::string outside = temp_folder_make("vexaline-outside-");
  ASSERT_FALSE(outside.empty());
  clip_file("one.avi", 320, 240, 10);
  list("list.txt", "0 q one.avi\n");
  // A thumbnail's header with its pixels cut off.
  const std::vector<uint32_t> px(AVI_THUMB_W * AVI_THUMB_H, 0x00102030);
  ASSERT_EQ(tga_write((outside + "/cut.tga").c_str(), px.data(), AVI_THUMB_W, AVI_THUMB_H, 2, 0), 0);
  std::filesystem::resize_file(outside + "/cut.tga", 40);
  const std::string cut = read_whole(outside + "/cut.tga");
  for (const char* target : {"made.tga", "cut.tga"}) {
    SCOPED_TRACE(target);
    std::filesystem::remove("dat/aviplay/one.tga");
    std::filesystem::remove("dat/aviplay/list.txt.thumbcache");
    std::filesystem::create_symlink(outside + "/" + target, "dat/aviplay/one.tga");
    load_again();
    EXPECT_FALSE(std::filesystem::exists(outside + "/made.tga"));
    EXPECT_EQ(read_whole(outside + "/cut.tga"), cut);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status("dat/aviplay/one.tga")));
    picture thumb{};
    ASSERT_EQ(tga_read("dat\\aviplay\\one.tga", &thumb), 0);
    EXPECT_EQ(thumb.width, AVI_THUMB_W);
    picture_free(&thumb);
  }
  std::filesystem::remove_all(outside);
}

// The pack keeps its entries compressed: a packed list reads as its text,
// not as its stored bytes (which gave hundreds of clips without a file).
TEST_F(ListLoadTest, PackedListReadsAsItsText) {
  dummy_file("a.avi");
  dummy_file("b.avi");
  const std::string text = "# packed\n0 q a.avi name=first\n" + std::string(300, ';') + "\n0 w b.avi\n";
  write_file("src/aviplay/list.txt", text);
  std::string error;
  ASSERT_TRUE(pack_write_folder("src", "vexaline.dat", &error)) << error;
  ASSERT_EQ(datapack_open(""), 0);
  gui_shown = 0;
  aviplay_list_load();
  ASSERT_EQ(clip_count, 2);
  EXPECT_STREQ(clips[0].name, "first");
  EXPECT_STREQ(clips[1].file, "dat\\aviplay\\b.avi");
  uint32_t hash = 0;
  for (const std::string& line : {std::string("# packed"), std::string("0 q a.avi name=first"),
                                  std::string(300, ';'), std::string("0 w b.avi")})
    avi_list_hash(&hash, line.data(), static_cast<int32_t>(line.size()));
  EXPECT_EQ(list_hash, hash);
}

TEST_F(ListLoadTest, NoGuiMakesNoThumbnails) {
  clip_file("one.avi", 320, 240, 10);
  list("list.txt", "0 q one.avi\n");
  gui_shown = 0;
  aviplay_list_load();
  EXPECT_EQ(clip_count, 1);
  EXPECT_EQ(clips[0].thumb.pixels, nullptr);
  EXPECT_FALSE(std::filesystem::exists("dat/aviplay/list.txt.thumbcache"));
  EXPECT_FALSE(std::filesystem::exists("dat/aviplay/one.tga"));
}

// The sources start before the GUI screen opens: the engine's set-up flags
// (a display takes the GUI, or the windowed GUI) already ask for thumbnails.
TEST_F(ListLoadTest, GuiChosenAtSetUpMakesThumbnailsBeforeTheScreenOpens) {
  clip_file("one.avi", 320, 240, 10);
  list("list.txt", "0 q one.avi\n");
  for (int windowed = 0; windowed < 2; ++windowed) {
    std::filesystem::remove("dat/aviplay/list.txt.thumbcache");
    gui_shown = 0;
    engine_settings.gui_on_display = windowed ? 0 : 1;
    engine_settings.gui_windowed = windowed ? 1 : 0;
    load_again();
    EXPECT_NE(clips[0].thumb.pixels, nullptr) << windowed;
    EXPECT_TRUE(std::filesystem::exists("dat/aviplay/list.txt.thumbcache")) << windowed;
  }
}

// The 2600th clip ends the reading: later lines are neither used nor hashed;
// long lines are split, nothing crashes, nothing but the caches is written.
TEST_F(ListLoadTest, ClipLimitAndLongLines) {
  dummy_file("a.avi");
  std::string text = std::string(600, 'z') + "\n";
  for (int i = 0; i < 2601; ++i) text += std::to_string(i % 100) + " q a.avi\n";
  text += "tail\n";
  list("list.txt", text);
  gui_shown = 0;
  aviplay_list_load();
  EXPECT_EQ(clip_count, AVI_CLIPS_MAX);
  const uint32_t full = list_hash;
  // The same list without its last two lines hashes the same.
  list("list.txt", text.substr(0, text.size() - std::string("0 q a.avi\ntail\n").size()));
  load_again();
  EXPECT_EQ(clip_count, AVI_CLIPS_MAX);
  EXPECT_EQ(list_hash, full);
}

}  // namespace
