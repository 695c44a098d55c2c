// The GIF maker: the fitted band, drags, captures on request and on time,
// the loop count and delays read back from the saved files (by our reader and
// by ffprobe), captures that must stay inside the output frame, and the
// snapshot folder a save makes or says it cannot make.
#include "tools/gifmaker/gifmaker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../picture/picture_test_util.h"
#include "core/config_store.h"
#include "engine/engine_clock.h"
#include "core/frames.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "picture/gif_codec.h"
#include "render3d/log_lines.h"
#include "sources/source_harness.h"
#include "support/user_rights.h"
#include "tools/ffprobe_reader.h"

namespace {

// What a saved GIF holds: its images' sizes, their delays and the loop count.
struct gif_facts {
  bool read = false;
  int width = 0, height = 0;
  std::vector<int> delays;
  int images = 0;
  int loop = -1;  // -1: no loop extension
};

gif_facts read_gif(const std::string& path) {
  gif_facts f;
  gif_file* gif = gif_decode(path.c_str());
  if (!gif) return f;
  f.read = true;
  f.width = gif->screen->width;
  f.height = gif->screen->height;
  for (int b = 0; b < gif->block_count; ++b) {
    const gif_block* block = gif->blocks[b];
    if (!block) continue;
    if (block->image) ++f.images;
    const gif_extension* e = block->extension;
    if (!e) continue;
    if (e->label == 0xF9 && e->data_block_count > 0 && e->data_blocks[0]->size >= 3)
      f.delays.push_back(e->data_blocks[0]->data[1] | e->data_blocks[0]->data[2] << 8);
    if (e->label == 0xFF && e->data_block_count > 1 && e->data_blocks[1]->size >= 3)
      f.loop = e->data_blocks[1]->data[1] | e->data_blocks[1]->data[2] << 8;
  }
  gif_file_free(gif);
  return f;
}

class GifmakerTest : public SourceHarness {
 protected:
  void SetUp() override {
    SourceHarness::SetUp();
    saved_out_ = frame_out;
    use(gifmaker_dispatch);
    ASSERT_TRUE(start("gifmaker"));
  }
  void TearDown() override {
    frame_out = saved_out_;
    SourceHarness::TearDown();
  }
  // The output frame, exactly the engine's size (ASan sees any read past it);
  // pixel (x, y) holds x | y << 12.
  void program_output(int w, int h) {
    frame_size(w, h);
    out_.assign(static_cast<size_t>(w) * (h + 1), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out_[static_cast<size_t>(y) * w + x] = static_cast<uint32_t>(x | y << 12);
    frame_out = out_.data();
    defaults(4);
  }
  gifmaker_params& p() { return block<gifmaker_params>(4); }
  void pointer(int x, int y, bool held) {
    input[4].kind = INPUT_POINTER;
    input[4].x = x;
    input[4].y = y;
    input[4].left = held ? 1 : 0;
    send_input(4);
  }
  void snap() {
    p().add_frame = 1;
    render(4);
  }
  std::vector<std::string> saved() const {
    std::vector<std::string> names;
    if (!std::filesystem::exists("snap")) return names;
    for (const auto& e : std::filesystem::directory_iterator("snap")) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string save_one() {
    const auto before = saved();
    p().save_request = 1;
    render(4);
    const auto after = saved();
    for (const std::string& n : after)
      if (std::find(before.begin(), before.end(), n) == before.end()) return n;
    return "";
  }

  // One captured frame saved with the case's loop settings; the file's name.
  template <typename Case>
  std::string save_looped(const Case& c) {
    p().repeat = c.repeat;
    p().endless = c.endless;
    p().repeat_count = c.count;
    snap();
    return save_one();
  }

  std::vector<uint32_t> out_;

 private:
  uint32_t* saved_out_ = nullptr;
};

TEST_F(GifmakerTest, DefaultsAtFullHdFitTheMiddleBand) {
  program_output(1920, 1080);
  tick(4, 16);
  EXPECT_EQ(p().start_x, 0);
  EXPECT_EQ(p().end_x, 1919);
  EXPECT_EQ(p().start_y, 492);
  EXPECT_EQ(p().end_y, 587);
  snap();
  EXPECT_EQ(p().region_w, 1920);
  EXPECT_EQ(p().region_h, 96);
  // The captured rows reach the spare frame packed at the region's width.
  EXPECT_EQ(slot_spare_frame[4][0], static_cast<uint32_t>(0 | 492 << 12));
  EXPECT_EQ(slot_spare_frame[4][1920 * 95 + 1919], static_cast<uint32_t>(1919 | 587 << 12));
}

TEST_F(GifmakerTest, AutoSnapCapturesEvery40msWithDelay4) {
  program_output(64, 48);
  p().fix_dim = 0;
  p().start_x = p().start_y = 0;
  p().end_x = 15;
  p().end_y = 7;
  p().auto_snap = 1;
  for (int32_t now : {0, 39, 40, 79, 80, 100, 120}) {
    engine_now = now;
    render(4);
  }
  EXPECT_EQ(p().gif_frames, 3);  // at 40, 80 and 120
  EXPECT_EQ(p().last_snap, 120);
  const std::string name = save_one();
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(name.rfind("snap/vexa-", 0), 0u) << name;
  const gif_facts f = read_gif(name);
  ASSERT_TRUE(f.read);
  EXPECT_EQ(f.images, 3);
  EXPECT_EQ(f.delays, (std::vector<int>{4, 4, 4}));
  EXPECT_EQ(p().gif_frames, 0);
}

TEST_F(GifmakerTest, ASnapRateBelowOneCountsAsOne) {
  program_output(32, 24);
  p().fix_dim = 0;
  p().auto_snap = 1;
  p().snap_fps = 0;  // from a copied block
  engine_now = 999;
  render(4);
  EXPECT_EQ(p().gif_frames, 0);
  engine_now = 1000;
  render(4);
  EXPECT_EQ(p().gif_frames, 1);
  const gif_facts f = read_gif(save_one());
  EXPECT_EQ(f.delays, (std::vector<int>{100}));
}

TEST_F(GifmakerTest, ADragUpAndLeftCapturesTheSpannedRectangle) {
  program_output(640, 480);
  p().fix_dim = 0;
  pointer(500, 400, true);
  pointer(300, 350, true);
  pointer(100, 300, true);
  pointer(100, 300, false);
  EXPECT_EQ(p().dragging, 0);
  EXPECT_EQ(p().start_x, 500);
  EXPECT_EQ(p().start_y, 400);
  snap();
  EXPECT_EQ(p().region_x, 100);
  EXPECT_EQ(p().region_y, 300);
  EXPECT_EQ(p().region_w, 401);
  EXPECT_EQ(p().region_h, 101);
  // Corners moved after the first capture keep the GIF's region.
  p().end_x = 10;
  snap();
  EXPECT_EQ(p().region_w, 401);
  const gif_facts f = read_gif(save_one());
  EXPECT_EQ(f.width, 401);
  EXPECT_EQ(f.height, 101);
  EXPECT_EQ(f.images, 2);
}

// repeat, endless and repeat_count against the loop count a file holds.
struct loop_case {
  uint8_t repeat, endless;
  int32_t count;
  int loop;
};
constexpr loop_case LOOP_CASES[] = {{0, 1, 7, 0}, {1, 1, 7, 65535}, {1, 0, 3, 3}};

TEST_F(GifmakerTest, LoopCountsAreWrittenAsSet) {
  program_output(32, 24);
  for (const loop_case& c : LOOP_CASES) {
    const std::string file = save_looped(c);
    const gif_facts f = read_gif(file);
    ASSERT_TRUE(f.read);
    EXPECT_EQ(f.loop, c.loop) << int(c.repeat) << int(c.endless) << c.count;
  }
}

// The same files through an outside reader.
TEST_F(GifmakerTest, FfprobeReadsTheLoopCounts) {
  if (!ffprobe_available()) GTEST_SKIP() << "ffprobe is not installed";
  program_output(32, 24);
  for (const loop_case& c : LOOP_CASES) {
    const std::string file = save_looped(c);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(ffprobe_loop_count(file), c.loop) << int(c.repeat) << int(c.endless) << c.count << "\n"
                                                << ffprobe_output("-v debug", file).substr(0, 2000);
    EXPECT_EQ(ffprobe_frame_count(file), 1);
  }
}

TEST_F(GifmakerTest, TwoSavesInOneSecondKeepBothFiles) {
  program_output(32, 24);
  log_lines log;
  snap();
  const std::string first = save_one();
  snap();
  snap();
  const std::string second = save_one();
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(read_gif(first).images, 1);
  EXPECT_EQ(read_gif(second).images, 2);
  // Each save is logged with its file (as the program names it) and count.
  auto line = [](const std::string& file, int frames) {
    return "gifmaker: saved snap\\" + std::filesystem::path(file).filename().string() + ", " +
           std::to_string(frames) + " frames";
  };
  EXPECT_EQ(log.count(line(first, 1)), 1);
  EXPECT_EQ(log.count(line(second, 2)), 1);
}

// The GIF goes into the snapshot folder, made when missing as the snapshots
// make theirs: the key's folder (on disk as its files are named), or "snap"
// without the key or with an empty one.
TEST_F(GifmakerTest, AMissingSnapshotFolderIsMadeForTheGif) {
  program_output(32, 24);
  struct folder_case {
    const char* line;  // the configuration's snap_dir line, null for none
    const char* disk_folder;
  };
  const folder_case cases[] = {
      {nullptr, "snap"}, {"snap_dir=Shots", "shots"}, {"snap_dir=", "snap"}, {"snap_dir=clips\\", "clips"}};
  for (const folder_case& c : cases) {
    ini_clear();
    if (c.line) ini_add_line(c.line);
    std::filesystem::remove_all(c.disk_folder);
    snap();
    p().save_request = 1;
    render(4);
    std::vector<std::string> files;
    if (std::filesystem::is_directory(c.disk_folder))
      for (const auto& e : std::filesystem::directory_iterator(c.disk_folder)) files.push_back(e.path().string());
    ASSERT_EQ(files.size(), 1u) << (c.line ? c.line : "no key");
    EXPECT_EQ(read_gif(files[0]).images, 1) << files[0];
  }
  ini_clear();
}

// A folder that cannot be made (its parent is read-only) is said once, with
// its cause and the GIF it kept from being saved. The save runs in a child
// without root's rights, since root writes anywhere.
TEST_F(GifmakerTest, AFolderThatCannotBeMadeIsSaidOnceWithItsCause) {
  program_output(32, 24);
  ini_clear();
  ini_add_line("snap_dir=ro\\snap");
  std::filesystem::create_directory("ro");
  ASSERT_EQ(chmod("ro", 0555), 0);
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  snap();
  logged_.clear();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!child_drop_root_rights()) _exit(3);
    p().save_request = 1;
    render(4);
    if (logged_.size() != 1) _exit(logged_.empty() ? 2 : 4);
    const std::string said = "gifmaker: can't make the folder ro\\snap: Permission denied; ro\\snap\\vexa-";
    _exit(logged_[0].rfind(said, 0) == 0 && logged_[0].find(".gif not saved") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1 says another line, 2 said nothing, 3 could not drop rights, 4 said more";
  chmod("ro", 0755);
  EXPECT_FALSE(std::filesystem::exists("ro/snap"));
  ini_clear();
}

TEST_F(GifmakerTest, ASaveWithNothingCapturedWritesNothing) {
  program_output(32, 24);
  p().save_request = 1;
  render(4);
  EXPECT_EQ(p().save_request, 0);
  EXPECT_TRUE(saved().empty());
}

// A save that cannot be written whole (here past a file-size limit) leaves
// no file, not even the empty one that held its name, and says so.
TEST_F(GifmakerTest, ASaveThatDoesNotFitLeavesNoFile) {
  program_output(32, 24);
  log_lines log;
  snap();
  snap();
  {
    picture_test::FileSizeLimit limit(64);
    EXPECT_EQ(save_one(), "");
  }
  EXPECT_EQ(saved(), std::vector<std::string>{});
  EXPECT_FALSE(picture_test::logged(log, "gifmaker: saved"));
  EXPECT_TRUE(picture_test::logged(log, "gif_encode_end: cannot write snap\\vexa-"));
  // The next save, with room, is whole.
  snap();
  const std::string next = save_one();
  ASSERT_FALSE(next.empty());
  EXPECT_EQ(read_gif(next).images, 1);
}

TEST_F(GifmakerTest, CapturesStayInsideTheOutputFrame) {
  // 640 x 480 with the defaults: the 1920-wide band is cut to the frame.
  program_output(640, 480);
  tick(4, 16);
  snap();
  EXPECT_EQ(p().region_x, 0);
  EXPECT_EQ(p().region_w, 640);
  EXPECT_EQ(p().region_h, 96);
  EXPECT_TRUE(guard_intact());
  // A rectangle wholly off the frame captures nothing.
  defaults(4);
  p().fix_dim = 0;
  p().start_x = p().end_x = 5000;
  p().start_y = p().end_y = -70;
  snap();
  EXPECT_EQ(p().gif_frames, 0);
  EXPECT_EQ(p().add_frame, 0);
}

TEST_F(GifmakerTest, OutputIsTheProgramOutputWithTheRectangle) {
  program_output(64, 48);
  p().fix_dim = 0;
  p().start_x = 10;
  p().start_y = 10;
  p().end_x = 30;
  p().end_y = 20;
  render(4);
  const uint32_t* o = output();
  EXPECT_EQ(o[5 * 64 + 5], out_[5 * 64 + 5]);  // outside the rectangle: copied
  EXPECT_NE(o[10 * 64 + 20] & 0xFFFFFF, out_[10 * 64 + 20] & 0xFFFFFF);  // on its top edge
  EXPECT_TRUE(guard_intact());
}

TEST_F(GifmakerTest, PanelCommandsAndCorners) {
  program_output(800, 600);
  source_ctx ctx = command(4, cmd_panel);
  ASSERT_NE(ctx.panel, nullptr);
  EXPECT_STREQ(ctx.panel->title, "GIFMAKER");
  const gui_item* fix = nullptr;
  int corner_items = 0;
  for (gui_item* item = ctx.panel->first; item; item = item->next) {
    if (item->type == item_number && item->x == 1 && item->y <= 4) {
      auto* n = static_cast<widget_number*>(item->data);
      EXPECT_EQ(n->max, item->y % 2 ? 799 : 599) << item->y;
      ++corner_items;
    }
    if (item->type == item_toggle &&
        static_cast<widget_toggle*>(item->data)->flag == &gifmaker_block.fix_dim)
      fix = item;
  }
  EXPECT_EQ(corner_items, 4);
  ASSERT_NE(fix, nullptr);
  EXPECT_EQ(fix->x, 1);
  EXPECT_EQ(fix->y, 10);
  gifmaker_block = {};
  gifmaker_command(0);
  gifmaker_command(3);
  EXPECT_EQ(gifmaker_block.add_frame + gifmaker_block.save_request, 0);
  gifmaker_command(1);
  gifmaker_command(2);
  EXPECT_EQ(gifmaker_block.add_frame, 1);
  EXPECT_EQ(gifmaker_block.save_request, 1);
}

}  // namespace
