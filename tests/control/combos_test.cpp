// The combo store: .cmb files into slots, the combo command, saving with
// numbered names and icons cut from any frame size.
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

#include "../core/data_test_folder.h"
#include "../picture/picture_test_util.h"
#include "../posteffects/pfx_fixture.h"
#include "control/combos.h"
#include "control/control_hooks.h"
#include "control_test_support.h"
#include "picture/tga.h"

namespace {

class Combos : public DataFolderTest {
 protected:
  std::vector<uint32_t> frame;
  void SetUp() override {
    DataFolderTest::SetUp();
    control_state_reset();
    log_set_capture(&DataFolderTest::capture, this);
    pfx_module_reset(64, 48);
    frame.assign(64 * 49, 0x00112233);
    frame_work = frame.data();
  }
  void TearDown() override {
    combos_clear();
    frame_work = nullptr;
    source_host_reset();
    control_state_reset();
    DataFolderTest::TearDown();
  }
  static void combo_file(const std::string& name, const std::string& pos, const std::string& extra = "") {
    write_file("dat/vexaline/combos/" + name,
               "$combo_name,n-" + name + "\r\n$combo_desc,d\r\n$combo_pos," + pos + "\r\n" + extra + "init\r\n");
  }
  static void command(int chain, const char* line) {
    source_ctx ctx{};
    ctx.slot = static_cast<uint8_t>(chain);
    ctx.line = line;
    combo_commands(&ctx);
  }
  // Writes a 64x24 picture of its own pattern as `name` under dat/ and
  // returns it as the readers give it back.
  static std::vector<uint32_t> picture_file(const std::string& name, uint32_t seed) {
    std::vector<uint32_t> pattern(64 * 24);
    for (size_t i = 0; i < pattern.size(); ++i)
      pattern[i] = (seed * 0x9E3779B9u + static_cast<uint32_t>(i) * 2654435761u) & 0xFFFFFF;
    std::filesystem::path disk = "dat/" + name;
    std::filesystem::create_directories(disk.parent_path());
    EXPECT_EQ(tga_write(disk.c_str(), pattern.data(), 64, 24, 2, 0), 0);
    picture back{};
    EXPECT_EQ(tga_read(disk.c_str(), 0, &back), 0);
    std::vector<uint32_t> out(64 * 24);
    if (back.pixels && back.width == 64 && back.height == 24) memcpy(out.data(), back.pixels, out.size() * 4);
    picture_free(&back);
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i] & 0xFFFFFF, pattern[i]) << i;
    return out;
  }
  static std::vector<uint32_t> icon_of(int slot) {
    const picture& p = combo_slot[slot].icon;
    if (!p.pixels || p.type != 2 || p.width != 64 || p.height != 24) return {};
    const auto* px = reinterpret_cast<const uint32_t*>(p.pixels);
    return std::vector<uint32_t>(px, px + 64 * 24);
  }
  static std::vector<int> used() {
    std::vector<int> out;
    for (int i = 0; i < COMBO_SLOTS; ++i)
      if (combo_slot[i].used) out.push_back(i);
    return out;
  }
};

TEST_F(Combos, PositionsAndFreeSlotsFollowTheListingOrder) {
  const std::vector<uint32_t> noicon = picture_file("vexaline/gui/wpe_combo_noicon.tga", 1);
  combo_file("a.cmb", "0");
  combo_file("b.cmb", "1");
  combo_file("c.cmb", "7");
  combo_file("d.cmb", "7");
  combo_file("e.cmb", "<free>");
  combo_file("f.cmb", "<free>");
  combo_file("g.cmb", "900");
  combos_load();
  EXPECT_EQ(used(), (std::vector<int>{0, 1, 2, 3, 7}));
  EXPECT_STREQ(combo_slot[7].name, "N-C.CMB");
  EXPECT_STREQ(combo_slot[2].name, "N-E.CMB");
  EXPECT_EQ(launchpad_combo_count, 5);
  EXPECT_EQ(combo_slot[0].state->zoom_size, 100);
  ASSERT_NE(combo_default_state, nullptr);
  // Files without an icon line show the no-icon picture.
  for (int slot : used()) EXPECT_TRUE(icon_of(slot) == noicon) << slot;
}

// A combo without a picture of its own shows the no-icon picture, exactly,
// whatever kept it from its icon; one with its icon shows that icon.
TEST_F(Combos, CombosWithoutAnIconShowTheNoIconPictureAndNothingElse) {
  const std::vector<uint32_t> noicon = picture_file("vexaline/gui/wpe_combo_noicon.tga", 1);
  const std::vector<uint32_t> own = picture_file("vexaline/combos/own.tga", 2);
  picture_file("outside.tga", 3);
  write_file("dat/vexaline/combos/broken.tga", std::string("\0\0\2", 3) + std::string(20, '\x01'));
  const struct {
    const char* file;
    const char* icon_line;
    bool own_icon;
  } cases[] = {
      {"a.cmb", "", false},                                     // no icon line
      {"b.cmb", "$combo_icon,missing.tga\r\n", false},        // no such file
      {"c.cmb", "$combo_icon,../../outside.tga\r\n", false},  // a name out of the folder
      {"d.cmb", "$combo_icon,broken.tga\r\n", false},         // a truncated picture
      {"e.cmb", "$combo_icon,own.tga\r\n", true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) combo_file(cases[i].file, std::to_string(i), cases[i].icon_line);
  combos_load();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].file);
    ASSERT_EQ(combo_slot[i].used, 1);
    EXPECT_TRUE(icon_of(static_cast<int>(i)) == (cases[i].own_icon ? own : noicon));
  }
}

TEST_F(Combos, NamesAreCutAndIconNamesStayInTheirFolder) {
  std::string long_name(80, 'x');
  write_file("dat/vexaline/combos/a.cmb", "$combo_name," + long_name + "\r\n$combo_pos,0\r\n$combo_icon,../../../etc/x.tga\r\ninit\r\n");
  combos_load();
  EXPECT_EQ(std::string(combo_slot[0].name), std::string(63, 'X'));
  EXPECT_EQ(combo_slot[0].icon.width, 64);
}

TEST_F(Combos, SelectAndApplyTakeEverySlotNumber) {
  combo_file("a.cmb", "60");
  combo_file("b.cmb", "449");
  combos_load();
  command(0, "select,60,on");
  command(0, "select,999,on");
  EXPECT_EQ(autochange_states[0].selected[60], 1);
  EXPECT_EQ(autochange_states[0].selected[449], 1);
  command(0, "select,all,off");
  EXPECT_EQ(autochange_states[0].selected[60], 0);
  EXPECT_EQ(autochange_states[0].selected[449], 0);
  pfx_chain(1)->zoom_size = 7;
  command(1, "apply,449");
  EXPECT_EQ(pfx_chain(1)->zoom_size, 100);
  command(1, "autochange_mode,sideways");
  command(1, "autochange_time,900");
  EXPECT_EQ(autochange_states[1].time, 255);
}

TEST_F(Combos, RandomDrawsReachTheLastPages) {
  combo_file("a.cmb", "445");
  combos_load();
  bool reached = false;
  for (uint32_t seed = 1; seed < 40 && !reached; ++seed) {
    csrand(seed);
    pfx_chain(2)->zoom_size = 7;
    command(2, "apply,rnd");
    reached = pfx_chain(2)->zoom_size == 100;
  }
  EXPECT_TRUE(reached);
}

TEST_F(Combos, ApplyDefWithoutFilesGivesTheDefaultRecord) {
  combos_load();
  pfx_chain(0)->zoom_size = 3;
  command(0, "apply,def");
  EXPECT_EQ(memcmp(pfx_chain(0), combo_default_state, sizeof(pfx_params)), 0);
}

TEST_F(Combos, ASecondSaveInOneSecondTakesANumberedNameAndItsIcon) {
  combos_load();
  for (int i = 0; i < 2; ++i) {
    snprintf(combo_name_entry, sizeof combo_name_entry, "spark");
    combo_save();
  }
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator("dat/vexaline/combos")) files.push_back(e.path().filename());
  std::sort(files.begin(), files.end());
  // Both combos kept, each with its own icon (numbered when the second came
  // within the same second).
  ASSERT_EQ(files.size(), 4u);
  for (const auto& f : files) {
    std::string stem = f.substr(0, f.size() - 4);
    EXPECT_TRUE(std::find(files.begin(), files.end(), stem + ".cmb") != files.end()) << f;
    EXPECT_TRUE(std::find(files.begin(), files.end(), stem + ".tga") != files.end()) << f;
  }
  EXPECT_NE(read_whole("dat/vexaline/combos/" + files[2]).find("$combo_pos,1\r\n"), std::string::npos);
  combos_load();
  EXPECT_EQ(used(), (std::vector<int>{0, 1}));
  EXPECT_STREQ(combo_slot[1].name, "SPARK");
  EXPECT_EQ(combo_slot[1].icon.width, 64);
}

// A picture of the name a save would give its icon, which the program did
// not make with a combo, is left as it was: the save takes a numbered name
// whose two files are both new.
TEST_F(Combos, ASaveNeverWritesOverAPictureOfItsIconsName) {
  combos_load();
  std::filesystem::create_directories("dat/vexaline/combos");
  std::vector<std::string> theirs;
  const time_t now = time(nullptr);
  for (time_t t = now; t < now + 3; ++t) {
    struct tm lt;
    localtime_r(&t, &lt);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%d%m%y-%H%M%S", &lt);
    theirs.push_back(std::string("vexa-") + stamp + ".tga");
    write_file("dat/vexaline/combos/" + theirs.back(), "a performer's own picture");
  }
  snprintf(combo_name_entry, sizeof combo_name_entry, "spark");
  combo_save();
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator("dat/vexaline/combos")) files.push_back(e.path().filename());
  for (const std::string& f : theirs) EXPECT_EQ(read_whole("dat/vexaline/combos/" + f), "a performer's own picture") << f;
  ASSERT_EQ(files.size(), theirs.size() + 2);
  for (const std::string& f : files) {
    if (f.size() < 4 || f.substr(f.size() - 4) != ".cmb") continue;
    const std::string icon = f.substr(0, f.size() - 4) + ".tga";
    EXPECT_EQ(std::find(theirs.begin(), theirs.end(), icon), theirs.end()) << icon;
    EXPECT_NE(std::find(files.begin(), files.end(), icon), files.end()) << icon;
  }
  EXPECT_EQ(used(), (std::vector<int>{0}));
}

// A save is kept exactly when its combo file is whole. A file never made or
// cut short leaves nothing on disk and nothing the panel shows: the slot the
// save took stays free, the counts and the page shown stay, and the combo
// already beside it keeps its state. A whole file whose icon cannot be
// written keeps its combo, in its slot, with the no-icon picture the next
// start gives it, and one line names the icon and why.
TEST_F(Combos, ASaveIsKeptExactlyWhenItsFileIsWhole) {
  const std::vector<uint32_t> noicon = picture_file("vexaline/gui/wpe_combo_noicon.tga", 1);
  const std::string folder = "dat/vexaline/combos";
  const auto files_in = [&] {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  };
  // One whole save to size the two files.
  combos_load();
  snprintf(combo_name_entry, sizeof combo_name_entry, "whole");
  combo_save();
  size_t script = 0, icon = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    (e.path().extension() == ".cmb" ? script : icon) = e.file_size();
  ASSERT_GT(script, 0u);
  ASSERT_LT(script, icon) << "a limit between the two refuses the icon only";
  std::filesystem::remove_all(folder);
  // Slot 0 free, an older combo in slot 1; the grid shows page 4.
  combo_file("old.cmb", "1");
  const struct {
    const char* name;
    rlim_t limit;  // file-size limit, 0: none
    bool no_folder;  // a file where the folder would be: nothing can be made
    bool kept;
  } cases[] = {
      {"file never made", 0, true, false},
      {"nothing fits", 1, false, false},
      {"file cut", script / 2, false, false},
      {"icon refused", (script + icon) / 2, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    combos_load();
    ASSERT_EQ(used(), std::vector<int>{1});
    const pfx_params old_state = *combo_slot[1].state;
    combo_panel_chain = 0;
    autochange_states[0].page = 3;
    if (c.no_folder) {
      std::filesystem::rename(folder, "away");
      write_file(folder, "not a folder");
    }
    logged_.clear();
    snprintf(combo_name_entry, sizeof combo_name_entry, "new");
    {
      std::unique_ptr<picture_test::FileSizeLimit> limit;
      if (c.limit) limit = std::make_unique<picture_test::FileSizeLimit>(c.limit);
      combo_save();
    }
    if (c.no_folder) {
      std::filesystem::remove(folder);
      std::filesystem::rename("away", folder);
    }
    std::vector<std::string> files = files_in();
    int errors = 0, icon_lines = 0;
    for (const auto& l : logged_) {
      errors += l.rfind("ERROR (combo_save) >>", 0) == 0;
      icon_lines += l.find(".tga: " + std::string(strerror(EFBIG))) != std::string::npos;
    }
    EXPECT_STREQ(combo_slot[1].name, "N-OLD.CMB");
    ASSERT_NE(combo_slot[1].state, nullptr);
    EXPECT_EQ(memcmp(combo_slot[1].state, &old_state, sizeof old_state), 0) << "the older combo is untouched";
    if (!c.kept) {
      EXPECT_EQ(files, std::vector<std::string>{"old.cmb"});
      EXPECT_EQ(used(), std::vector<int>{1});
      EXPECT_EQ(combo_slot[0].state, nullptr);
      EXPECT_EQ(combo_used_count, 1);
      EXPECT_EQ(launchpad_combo_count, 1);
      EXPECT_EQ(autochange_states[0].page, 3) << "the grid stays on the page it showed";
      EXPECT_EQ(errors, 1);
      continue;
    }
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], "old.cmb");
    EXPECT_EQ(files[1].substr(files[1].size() - 4), ".cmb") << "the file kept, no icon beside it";
    EXPECT_EQ(used(), (std::vector<int>{0, 1}));
    EXPECT_STREQ(combo_slot[0].name, "NEW");
    EXPECT_EQ(combo_used_count, 2);
    EXPECT_EQ(launchpad_combo_count, 2);
    EXPECT_EQ(autochange_states[0].page, 0) << "the page of the combo saved";
    EXPECT_TRUE(icon_of(0) == noicon);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(icon_lines, 1) << "one line names the icon and why";
    EXPECT_TRUE(logged("> COMBO SAVE < vexaline\\combos\\" + files[1]));
    // The next start shows the same.
    combos_load();
    EXPECT_EQ(used(), (std::vector<int>{0, 1}));
    EXPECT_STREQ(combo_slot[0].name, "NEW");
    EXPECT_TRUE(icon_of(0) == noicon);
  }
}

// The panel is told once per save (grid, page label, emptied entry), and not
// for a save refused for want of a name.
TEST_F(Combos, ASaveTellsThePanelToRedraw) {
  static int told = 0;
  told = 0;
  control_hooks_table saved = control_hooks;
  control_hooks.combo_saved = [] { told++; };
  combos_load();
  combo_name_entry[0] = 0;
  combo_save();
  EXPECT_EQ(told, 0);
  snprintf(combo_name_entry, sizeof combo_name_entry, "glow");
  combo_save();
  EXPECT_EQ(told, 1);
  EXPECT_EQ(combo_name_entry[0], 0);
  control_hooks = saved;
}

TEST_F(Combos, TheIconIsCutInsideAnyFrame) {
  input_event.x = 60;
  input_event.y = 40;
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint32_t>(i);
  snprintf(combo_name_entry, sizeof combo_name_entry, "edge");
  combo_save();
  const auto* icon = reinterpret_cast<const uint32_t*>(combo_slot[0].icon.pixels);
  ASSERT_NE(icon, nullptr);
  // Clamped to the frame's last 64x24 block: x 0, y 24.
  EXPECT_EQ(icon[0], 24u * 64u);
  EXPECT_EQ(icon[23 * 64 + 63], 47u * 64u + 63u);
}

}  // namespace
