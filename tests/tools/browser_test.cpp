// The file browser: listing a temporary folder, cursor, marks, opening
// folders, "..", drives and files, the list view's text and clicks, and the
// picture preview with its panning, alpha and image-cache import.
#include "tools/browser/browser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/data_test_folder.h"
#include "core/input_record.h"
#include "core/source_host.h"
#include "gui/cells.h"
#include "gui/gui_state.h"
#include "picture/image_cache.h"
#include "picture/picture_fixtures.h"
#include "tools/png_fixture.h"

namespace {

// Drives the file browser through its dispatch function and its own calls, and checks the globals
// browser_list and browser_static that these share. A test either lists the temporary folder,
// where the path must be set before the list is built, or makes up a list with synthetic, which
// needs no files. Keys, Enter and the pointer arrive as hand-made input records whose context
// points at browser_static, so the dispatch changes the very state the test reads. Opening a
// folder drops the list, which has to be built again before its names are read. The derived
// preview fixture decodes picture files and reads the rendered frame back.
class Browser : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    browser_list_free();
    source_ctx ctx{};
    browser_dispatch(cmd_startup, &ctx);
    // Cleared after the start-up so that a test can tell whether building a list sets it.
    browser_list_changed = 0;
  }
  void TearDown() override {
    // The list and the preview's pixels hang on globals and would outlive the fixture object.
    browser_list_free();
    browser_preview_free(&browser_static);
    DataFolderTest::TearDown();
  }
  // The browser's name of a folder of the temporary root ("C:\tmp\...\").
  std::string dos_path(const std::string& sub = "") const {
    std::string p = "C:" + root_ + "/" + sub;
    // An empty sub already leaves a closing slash, while "dir" needs one added; both end in one
    // backslash after the loop.
    if (p.back() != '/') p += '/';
    for (char& c : p)
      if (c == '/') c = '\\';
    return p;
  }
  void list(const std::string& sub = "") {
    snprintf(browser_static.path, sizeof browser_static.path, "%s", dos_path(sub).c_str());
    browser_list_free();
    browser_list_build();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (int i = 0; i < browser_list.count; i++) out.push_back(browser_list.entries[i].name);
    return out;
  }
  // Gives the first entry that carries the cursor flag, or -1 for a list without one.
  static int cursor() {
    for (int i = 0; i < browser_list.count; i++)
      if (browser_list.entries[i].flags & entry_cursor) return i;
    return -1;
  }
  // A made-up list of n files with the cursor on entry c.
  static void synthetic(int n, int c) {
    browser_list_free();
    // calloc leaves all flags at 0, so entry c, which must lie in 0 to n - 1, is the sole cursor.
    // The names are separate heap copies, which lets a test free one and put another in its place.
    browser_list.entries = static_cast<browser_entry*>(calloc(size_t(n), sizeof(browser_entry)));
    for (int i = 0; i < n; i++) {
      browser_list.entries[i].name = strdup(("f" + std::to_string(i)).c_str());
      browser_list.entries[i].length = int32_t(strlen(browser_list.entries[i].name));
    }
    browser_list.count = n;
    browser_list.top = 0;
    browser_list.entries[c].flags = entry_cursor;
  }
  static void key(uint8_t k) {
    input_record in{};
    in.kind = INPUT_KEY_DOWN;
    in.key = k;
    source_ctx ctx{};
    ctx.input = &in;
    ctx.slot_buffer = &browser_static;
    browser_dispatch(cmd_input, &ctx);
  }
  static void enter() {
    input_record in{};
    // Enter is sent as a key-up record with its own flag set, unlike the key codes above, which go
    // as key-down.
    in.kind = INPUT_KEY_UP;
    in.enter = 1;
    source_ctx ctx{};
    ctx.input = &in;
    ctx.slot_buffer = &browser_static;
    browser_dispatch(cmd_input, &ctx);
  }
  static void cursor_on(int n) {
    // The list must have a cursor already, since the index from cursor() is used as it is.
    int c = cursor();
    browser_list.entries[c].flags &= uint8_t(~entry_cursor);
    browser_list.entries[n].flags |= entry_cursor;
  }
};

TEST_F(Browser, StartsAtTheRootAndListsLabelsThenNames) {
  EXPECT_STREQ(browser_static.path, "C:\\");
  std::filesystem::create_directory("sub");
  write_file("b.png", "x");
  write_file("a.txt", "x");
  list();
  // b.png is written before a.txt and still comes after it: the order goes by name, with files and
  // folders mixed. The dat folder is there without this test making it.
  EXPECT_EQ(names(), (std::vector<std::string>{"[C:]", "..", "a.txt", "b.png", "dat", "sub"}));
  EXPECT_EQ(browser_list.entries[0].flags & ~entry_cursor, entry_drive);
  EXPECT_EQ(browser_list.entries[1].flags, entry_parent | entry_cursor)
      << "\"..\" carries the parent flag alone, and the cursor: the first name after the labels";
  EXPECT_EQ(browser_list.entries[2].flags, 0);
  EXPECT_EQ(browser_list.entries[5].flags, entry_folder);
  EXPECT_EQ(browser_list.top, 0);
  EXPECT_EQ(browser_list_changed, 0) << "the keeper asked the view to redraw";

  // A folder that cannot be searched lists the labels alone.
  list("gone");
  EXPECT_EQ(names(), (std::vector<std::string>{"[C:]"}));
  // With no name after the labels to land on, the cursor falls back to the drive label.
  EXPECT_EQ(cursor(), 0);
}

TEST_F(Browser, CursorMovesKeepItInView) {
  // P and O move the cursor by 19 entries, A and Q by one, and the ends of the list stop it. The
  // view holds 38 entries: P from 29 lands on 48, and the top becomes 48 - 37 = 11, which makes 48
  // the last entry in view. O from 48 back to 29 leaves the top at 11, because 29 is still inside.
  const struct {
    int count, from, top;
    uint8_t key;
    int to, new_top;
  } cases[] = {
      {100, 0, 0, 'Q', 0, 0},    {100, 99, 62, 'P', 99, 62}, {100, 10, 0, 'P', 29, 0}, {100, 29, 0, 'P', 48, 11},
      {100, 48, 11, 'O', 29, 11}, {100, 11, 11, 'Q', 10, 10}, {100, 5, 0, 'A', 6, 0},   {3, 1, 0, 'P', 2, 0},
  };
  for (const auto& c : cases) {
    synthetic(c.count, c.from);
    // synthetic sets the top to 0, so the case's own value has to come after it.
    browser_list.top = c.top;
    key(c.key);
    EXPECT_EQ(cursor(), c.to) << c.from << " " << c.key;
    EXPECT_EQ(browser_list.top, c.new_top) << c.from << " " << c.key;
  }
  // The panel's buttons make the same moves; a Ctrl key is left alone.
  synthetic(100, 10);
  // Button 3 moves like P, 10 + 19 = 29, and button 0 like Q, one entry back.
  browser_buttons(3);
  EXPECT_EQ(cursor(), 29);
  browser_buttons(0);
  EXPECT_EQ(cursor(), 28);
  input_record in{};
  in.kind = INPUT_KEY_DOWN;
  in.key = 'A';
  // Without Ctrl this key would move the cursor from 28 to 29.
  in.ctrl = 1;
  source_ctx ctx{};
  ctx.input = &in;
  ctx.slot_buffer = &browser_static;
  browser_dispatch(cmd_input, &ctx);
  EXPECT_EQ(cursor(), 28);
}

TEST_F(Browser, SpaceMarksFilesNotFolders) {
  std::filesystem::create_directory("dir");
  write_file("file.txt", "x");
  list();
  // The list is [C:], .., dat, dir, file.txt, so 3 is the folder and 4 the last entry; the steps
  // below rely on these positions.
  ASSERT_EQ(names()[3], "dir");
  cursor_on(3);
  key(' ');
  EXPECT_EQ(browser_list.entries[3].flags & entry_marked, 0) << "a folder is not marked";
  // Space moves the cursor on even when it marks nothing.
  EXPECT_EQ(cursor(), 4);
  key(' ');
  EXPECT_EQ(browser_list.entries[4].flags, entry_marked | entry_cursor);
  EXPECT_EQ(cursor(), 4) << "the last entry keeps the cursor";
}

TEST_F(Browser, OpeningFoldersParentsAndDrives) {
  std::filesystem::create_directories("dir/sub");
  list();
  ASSERT_EQ(names()[3], "dir");
  cursor_on(3);
  enter();
  EXPECT_EQ(std::string(browser_static.path), dos_path("dir"));
  EXPECT_EQ(browser_list.entries, nullptr) << "the list waits for the next update pass";
  browser_list_build();
  EXPECT_EQ(names(), (std::vector<std::string>{"[C:]", "..", "sub"}));

  const struct {
    const char* from;
    const char* to;
  } parents[] = {{"C:\\dir\\sub\\", "C:\\dir\\"}, {"C:\\dir\\", "C:\\"}, {"C:\\", "C:\\"}};
  for (const auto& p : parents) {
    synthetic(2, 1);
    browser_list.entries[1].flags |= entry_parent;
    snprintf(browser_static.path, sizeof browser_static.path, "%s", p.from);
    browser_open_entry(&browser_static);
    EXPECT_STREQ(browser_static.path, p.to) << p.from;
  }
  synthetic(2, 0);
  browser_list.entries[0].flags |= entry_drive;
  // The list owns its names, so the made-up "f0" is freed before the label replaces it.
  free(browser_list.entries[0].name);
  browser_list.entries[0].name = strdup("[C:]");
  snprintf(browser_static.path, sizeof browser_static.path, "C:\\somewhere\\");
  browser_open_entry(&browser_static);
  EXPECT_STREQ(browser_static.path, "C:\\");
}

TEST_F(Browser, OverlongPathsAndNamesAreRefused) {
  // The path has 3 + 2030 + 1 = 2034 characters, which fit the buffer by themselves, but not with
  // the 20 characters of the entry's name added.
  std::string path = "C:\\" + std::string(2030, 'p') + "\\";
  snprintf(browser_static.path, sizeof browser_static.path, "%s", path.c_str());
  synthetic(1, 0);
  free(browser_list.entries[0].name);
  browser_list.entries[0].name = strdup(std::string(20, 'n').c_str());
  browser_list.entries[0].length = 20;
  browser_list.entries[0].flags |= entry_folder;
  browser_open_entry(&browser_static);
  EXPECT_EQ(std::string(browser_static.path), path) << "nothing changes";
  // A refused folder keeps its list, whereas a successful opening drops it.
  EXPECT_NE(browser_list.entries, nullptr);
  // A plain assignment, because the folder flag has to go as well.
  browser_list.entries[0].flags = entry_cursor;  // now a file
  browser_open_entry(&browser_static);
  EXPECT_EQ(browser_static.has_picture, 0);
  // One log line for the refused folder and one for the refused file.
  EXPECT_EQ(logged_.size(), 2u);
}

TEST_F(Browser, EntryTextsAndTheListView) {
  // These entries stay outside browser_list, so their literal names are never handed to a free.
  browser_entry file{const_cast<char*>("abcdefghij0123456789ABCDEFGHIJ"), 30, 0};
  browser_entry folder{const_cast<char*>("abcdefghij0123456789abcdefghij"), 30, entry_folder};
  browser_entry marks{const_cast<char*>("a#01#~3~"), 8, 0};
  char text[160];
  browser_entry_text(file, text, sizeof text);
  // A name of 30 characters is cut to 22: the first ten, two dots and the last ten.
  EXPECT_STREQ(text, "abcdefghij..ABCDEFGHIJ");
  browser_entry_text(folder, text, sizeof text);
  // A folder's name is printed in capitals and one character shorter, 21 in all: its last ten lose
  // the final J.
  EXPECT_STREQ(text, "ABCDEFGHIJ..ABCDEFGHI");
  browser_entry_text(marks, text, sizeof text);
  EXPECT_STREQ(text, "a##01##~~3~~") << "markup in a name prints as itself";

  cells_init(640, 480);
  gui_state.origin_x = 0;
  gui_state.origin_y = 0;
  // The path has 60 characters and the view prints 45 of them, so the 46th cell read below must
  // hold something other than an x.
  std::string path = "C:\\" + std::string(57, 'x');
  snprintf(browser_static.path, sizeof browser_static.path, "%s", path.c_str());
  synthetic(3, 1);
  browser_list_draw(0, 0);
  const int cols = cell_screen.cols;
  // The screen keeps one byte per cell, row after row: this is row 2 from column 1 on.
  std::string row2(reinterpret_cast<const char*>(cell_screen.chars) + 2 * cols + 1, 46);
  EXPECT_EQ(row2.substr(0, 45), path.substr(0, 45));
  EXPECT_NE(row2[45], 'x');
  // The entries start on row 3, which puts f0 there and f1 on row 4.
  std::string row4(reinterpret_cast<const char*>(cell_screen.chars) + 4 * cols + 1, 2);
  EXPECT_EQ(row4, "f1");
}

TEST_F(Browser, ClicksPickEntriesByColumnAndRow) {
  // The list starts at pixel 8,24, rows are 8 pixels high and a column holds 19 entries. In the
  // first case column 1, row 4 with top 5 gives 5 + 19 + 4 = 28. The cursor starts on 3, so an
  // expected 3 means that nothing moved.
  const struct {
    int count, top;
    int x, y;
    int left, right, middle;
    int to;
  } cases[] = {
      {100, 5, 8 + 8 * 22, 24 + 8 * 4, 1, 0, 0, 28},  // column 1, row 4
      {20, 5, 8 + 8 * 22, 24 + 8 * 4, 1, 0, 0, 19},   // clamped to the last entry
      {100, 0, 8, 24, 0, 1, 0, 0},                    // column 0, row 0, right button
      {100, 0, 7, 24, 1, 0, 0, 3},                    // outside the view: nothing
      {100, 0, 100, 60, 0, 0, 0, 3},                  // no button: nothing
  };
  for (const auto& c : cases) {
    synthetic(c.count, 3);
    browser_list.top = c.top;
    gui_state.pointer_x = c.x;
    gui_state.pointer_y = c.y;
    gui_state.click_left = c.left;
    gui_state.click_right = c.right;
    gui_state.button_middle = c.middle;
    browser_list_mouse();
    EXPECT_EQ(cursor(), c.to) << c.x << "," << c.y;
    if (c.right) {
      // The right button marks the entry as well as moving the cursor to it.
      EXPECT_TRUE(browser_list.entries[c.to].flags & entry_marked);
    }
  }
  // The pointer position and click flags are global and would otherwise reach the next test.
  gui_state = {};
}

// ------------------------------------------------------------ preview

class BrowserPreview : public Browser {
 protected:
  computed_coltab table;
  frame_size_guard size{640, 480};
  // The filler differs from the words the tests expect, so a pixel that the render leaves
  // untouched cannot pass for black or for the picture.
  std::vector<uint32_t> frame = std::vector<uint32_t>(640 * 481, 0x55555555u);

  void open(const std::string& name) {
    // The file goes straight to the decoder, past the list and the Enter key.
    std::string full = dos_path() + name;
    browser_decode_file(&browser_static, full.c_str());
  }
  void render() {
    source_ctx ctx{};
    uint32_t* f = frame.data();
    // The render gets the address of a pointer to the frame; at() then reads the vector itself, so
    // the drawing has to land in this buffer.
    ctx.frame = &f;
    ctx.slot_buffer = &browser_static;
    browser_dispatch(cmd_render, &ctx);
  }
  uint32_t at(int x, int y) const { return frame[size_t(y) * 640 + x] ; }
  static void pointer(int x, int y, bool button) {
    input_record in{};
    in.kind = INPUT_POINTER;
    in.x = x;
    in.y = y;
    in.left = button;
    source_ctx ctx{};
    ctx.input = &in;
    ctx.slot_buffer = &browser_static;
    browser_dispatch(cmd_input, &ctx);
  }
  // The frame word of a picture pixel made by the rule below.
  static uint32_t rule(int x, int y) { return rgba(uint8_t(x), uint8_t(y), uint8_t(x ^ y)); }
  // Coordinates are cut to their low byte, so the pattern repeats after 256 pixels. For 384,288
  // red is 128, green 32 and blue 160, which makes 0xFF8020A0, unlike the 0xFF000000 of 0,0.
  static uint32_t word(int x, int y) { return 0xFF000000u | (uint32_t(uint8_t(x)) << 16) | (uint32_t(uint8_t(y)) << 8) | uint8_t(x ^ y); }
};

TEST_F(BrowserPreview, LargePicturesPanWithThePointer) {
  ASSERT_TRUE(png_write("big.png", 1024, 768, 3, rule));
  open("big.png");
  ASSERT_EQ(browser_static.has_picture, 1);
  EXPECT_EQ(browser_static.preview.alpha, 0);
  EXPECT_EQ(std::string(browser_static.picture_file), dos_path() + "big.png");
  // The pan follows the pointer's place in the view. At the last pixel the picture is moved by all
  // that does not fit, 1024 - 640 = 384 across and 768 - 480 = 288 down, so its far corner meets
  // that of the frame.
  pointer(639, 479, true);
  render();
  EXPECT_EQ(at(0, 0), word(384, 288));
  EXPECT_EQ(at(639, 479), word(1023, 767));
  pointer(10, 10, false);  // no button: the pan stays
  render();
  EXPECT_EQ(at(0, 0), word(384, 288));
  pointer(0, 0, true);
  render();
  EXPECT_EQ(at(0, 0), word(0, 0));
}

TEST_F(BrowserPreview, SmallPicturesSitTopLeftOnBlackOrOrange) {
  ASSERT_TRUE(png_write("small.png", 320, 200, 3, rule));
  open("small.png");
  // With the button down a larger picture would pan; one smaller than the frame has nothing to pan
  // and stays at 0,0.
  pointer(600, 400, true);
  render();
  EXPECT_EQ(at(0, 0), word(0, 0));
  EXPECT_EQ(at(319, 199), word(319, 199));
  // The fill beside the picture is a whole zero word, while a black picture pixel would be
  // 0xFF000000.
  EXPECT_EQ(at(320, 0), 0u);
  EXPECT_EQ(at(0, 200), 0u);

  // Alpha 0 shows the orange fill, alpha 255 the picture.
  ASSERT_TRUE(png_write("alpha.png", 3, 3, 4, [](int x, int y) {
    return x == 0 ? rgba(10, 20, 30, 0) : rgba(200, 100, 50, 255);
  }));
  open("alpha.png");
  // The PNG with four channels gives 2 here, where the one with three gave 0 in the test above.
  EXPECT_EQ(browser_static.preview.alpha, 2);
  render();
  EXPECT_EQ(at(0, 0) & 0xFFFFFFu, 0xFFC000u);
  EXPECT_EQ(at(1, 0) & 0xFFFFFFu, 0xC86432u);
  EXPECT_EQ(at(2, 2) & 0xFFFFFFu, 0xC86432u) << "the last of an odd pixel count is converted too";
  EXPECT_EQ(at(5, 5) & 0xFFFFFFu, 0xFFC000u);

  ASSERT_TRUE(jpeg_write("photo.jpg", 16, 16, [](int, int) { return rgba(0, 0, 255); }));
  open("photo.jpg");
  render();
  EXPECT_EQ(at(3, 3) >> 24, 0xFFu) << "a colour JPEG is copied with alpha 255";
  // JPEG is lossy, so blue and red are held to ranges instead of exact values.
  EXPECT_GT(at(3, 3) & 0xFF, 0xF0u);
  EXPECT_LT((at(3, 3) >> 16) & 0xFF, 0x10u);
}

TEST_F(BrowserPreview, FilesThatAreNoPicturesKeepThePreview) {
  ASSERT_TRUE(png_write("keep.png", 8, 8, 3, rule));
  open("keep.png");
  write_file("notes.txt", "just some text, not a picture");
  std::filesystem::create_directory("folder.png");
  for (const char* name : {"notes.txt", "missing.png", "folder.png"}) {
    // Cleared for each name, so the message found below belongs to this file.
    logged_.clear();
    open(name);
    EXPECT_TRUE(logged("browser: no pic file " + dos_path() + name)) << name;
    EXPECT_EQ(std::string(browser_static.picture_file), dos_path() + "keep.png");
    EXPECT_EQ(browser_static.has_picture, 1);
  }
  // A JPEG whose Huffman table declares 320 codes (more than its 256 slots)
  // is refused before the decoder would overrun the table.
  std::string jpeg = "\xFF\xD8\xFF\xC4\x01\x53";
  // A zero byte inside the literal would end the string there, so it is appended by itself.
  jpeg += '\0';
  // Sixteen counts of 20 declare 320 codes, and 320 code bytes follow. The segment length 0x0153
  // above agrees: 2 + 1 + 16 + 320 = 339.
  jpeg += std::string(16, char(20)) + std::string(320, char(1)) + "\xFF\xD9";
  write_file("tables.jpg", jpeg);
  logged_.clear();
  open("tables.jpg");
  EXPECT_TRUE(logged("browser: no pic file " + dos_path() + "tables.jpg"));
  // A header claiming more pixels than the picture layer takes is refused
  // before any pixel is decoded.
  ASSERT_TRUE(png_write("tall.png", 1, 20000, 1, [](int, int) { return 0u; }));
  open("tall.png");
  // Covers the JPEG as well: neither of the two files has replaced the kept picture.
  EXPECT_EQ(std::string(browser_static.picture_file), dos_path() + "keep.png");
}

// A TGA's pixels past the end of its file would decode as zeros: the pixels
// it declares must fit what its bytes could carry, raw or run-length.
TEST_F(BrowserPreview, TgaPicturesMustCarryThePixelsTheyDeclare) {
  // Builds the 18-byte header: type at byte 2, width and height low byte first at 12 and 14, bits
  // per pixel at 16. The rest stays zero, so there is no palette and pixels follow at once. Type 2
  // is raw colour, type 11 run-length grey.
  auto header = [](uint8_t type, int w, int h, uint8_t bits) {
    std::string t(18, '\0');
    t[2] = char(type);
    t[12] = char(w & 255), t[13] = char(w >> 8), t[14] = char(h & 255), t[15] = char(h >> 8);
    t[16] = char(bits);
    return t;
  };
  std::string flat_runs;  // 512 packets of 128 grey pixels each
  // In the packet byte 0xFF the high bit means a run and the other seven bits hold its length less
  // one, 127 + 1 = 128. Together the packets carry 512 x 128 = 65536 pixels.
  for (int i = 0; i < 512; ++i) flat_runs += "\xFF\x80";
  struct tga_case {
    const char* name;
    std::string bytes;
    bool shown;
  };
  // Each good file has a neighbour that just misses. Raw 2 x 2 at 24 bits needs 12 bytes, and 11
  // are refused; the runs fill 256 x 256 = 65536 pixels exactly, and 256 x 257 = 65792 is too
  // many.
  const tga_case cases[] = {
      // Found by fuzzing: a palette picture of 4112x4112 in 50 bytes.
      {"bomb.tga",
       std::string("\x00\x01\x01\x00\x10\x10\x10\x10\x10\x40", 10) + std::string(29, '\x10') +
           std::string("\x00\x01\x00\x00\xba\xec\xf8\xe1\xfb\x3f\x56", 11),
       false},
      {"raw.tga", header(2, 2, 2, 24) + std::string(12, '\x7f'), true},
      {"raw-short.tga", header(2, 2, 2, 24) + std::string(11, '\x7f'), false},
      {"runs.tga", header(11, 256, 256, 8) + flat_runs, true},
      {"runs-short.tga", header(11, 256, 257, 8) + flat_runs, false},
  };
  ASSERT_TRUE(png_write("keep.png", 8, 8, 3, rule));
  for (const auto& c : cases) {
    // Opened again for each case, because a case that is shown replaces the picture the next one
    // is compared with.
    open("keep.png");
    write_file(c.name, c.bytes);
    open(c.name);
    EXPECT_EQ(std::string(browser_static.picture_file), dos_path() + (c.shown ? c.name : "keep.png")) << c.name;
  }
}

TEST_F(BrowserPreview, AddHandsThePictureToTheImageCache) {
  int32_t before = img_cache_count();
  browser_buttons(5);
  EXPECT_EQ(img_cache_count(), before) << "nothing to add";
  ASSERT_TRUE(png_write("add.png", 40, 30, 3, rule));
  open("add.png");
  // Kept to show further down that the cache takes over this very buffer and not a copy.
  uint8_t* pixels = browser_static.preview.pixels;

  // A full cache refuses it: the preview stays, the record is freed.
  int32_t saved = img_cache.count;
  // The count is only made to look full and is put back right after the call, before any check can
  // end the test.
  img_cache.count = IMG_CACHE_MAX;
  browser_buttons(5);
  img_cache.count = saved;
  EXPECT_EQ(browser_static.has_picture, 1);
  EXPECT_EQ(logged_.size(), 1u);

  logged_.clear();
  browser_buttons(5);
  ASSERT_EQ(img_cache_count(), before + 1);
  EXPECT_TRUE(logged("browser: added " + dos_path() + "add.png")) << "the only sign of a successful add";
  // The new entry sits at the old count, whatever the cache held before this test.
  const img_cache_entry* e = img_cache.entries[before];
  EXPECT_EQ(std::string(e->name), dos_path() + "add.png");
  EXPECT_STREQ(e->owner, "browser");
  EXPECT_EQ(e->picture->pixels, pixels);
  EXPECT_EQ(e->picture->width, 40);
  // The pixels belong to the cache from here on, so the preview gives up its picture.
  EXPECT_EQ(browser_static.has_picture, 0);
  render();
  EXPECT_EQ(at(0, 0), 0u) << "the render is black again";
  ASSERT_TRUE(png_write("next.png", 4, 4, 3, rule));
  open("next.png");
  EXPECT_EQ(e->picture->pixels, pixels) << "the cached pixels are not freed by the next file";
}

}  // namespace
