// The combo store: .cmb files into slots, the combo command, saving with
// numbered names and icons cut from any frame size.
#include <filesystem>

#include "../core/data_test_folder.h"
#include "../posteffects/pfx_fixture.h"
#include "control/combos.h"
#include "control/control_hooks.h"
#include "control_test_support.h"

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
  static std::vector<int> used() {
    std::vector<int> out;
    for (int i = 0; i < COMBO_SLOTS; ++i)
      if (combo_slot[i].used) out.push_back(i);
    return out;
  }
};

TEST_F(Combos, PositionsAndFreeSlotsFollowTheListingOrder) {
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
  // The stored icons fall back to the no-icon picture, or an empty one.
  EXPECT_NE(combo_slot[0].icon.pixels, nullptr);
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
