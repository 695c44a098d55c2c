// The preset launcher: adds in launcher order with their icons, replaces by
// exact name, the accessors' bounds, and choices that run the preset once.
#include "control/launcher.h"

#include <gtest/gtest.h>

#include "../core/data_test_folder.h"
#include "control_test_support.h"

namespace {

// A 2 x 2 32-bit TGA, top row first.
std::string tiny_tga() {
  // 18 header bytes, then 2 x 2 pixels of 4 bytes each, which makes the 16 bytes added below.
  std::string t(18, '\0');
  t[2] = 2;
  t[12] = 2;
  t[14] = 2;
  t[16] = 32;
  // The low four bits give 8 alpha bits; bit 5 puts the top row first.
  t[17] = 0x28;
  t += std::string(16, '\x7f');
  return t;
}

// The preset slots and launcher_selection are globals. launcher_clear empties both, and it runs on
// each side of a test so that adds start again at bank 0, slot 0.
class Launcher : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    control_state_reset();
    log_set_capture(&DataFolderTest::capture, this);
    launcher_clear();
  }
  void TearDown() override {
    launcher_clear();
    control_state_reset();
    DataFolderTest::TearDown();
  }
};

TEST_F(Launcher, AddsFillLauncherOrderWithOrWithoutIcons) {
  write_file("state/a.vxs", "mixer,blur,1\n");
  write_file("state/a.tga", tiny_tga());
  write_file("state/b.vxs", "mixer,blur,2\n");
  // The second argument is 0 to add in the next free slot and 1 to replace by name. The result is
  // 0 on success and 1 on failure, the reverse of launcher_list_load. The icon is looked up under
  // the preset's path with .tga in place of .vxs.
  EXPECT_EQ(launcher_add_preset("state/a.vxs", 0), 0);
  EXPECT_EQ(launcher_add_preset("state/b.vxs", 0), 0);
  EXPECT_TRUE(logged("presets launcher: error loading icon state/b.tga"));
  EXPECT_EQ(launcher_slot_used(0, 0), 1);
  EXPECT_STREQ(launcher_slot_name(0, 1), "state/b.vxs");
  EXPECT_EQ(launcher_slot_data(0, 0)->width, 2);
  ASSERT_NE(launcher_slot_data(0, 0)->pixels, nullptr);
  EXPECT_EQ(launcher_slot_data(0, 1)->pixels, nullptr) << "a missing icon leaves an all-zero record";
  EXPECT_EQ(launcher_slot_data(0, 1)->width, 0);
  EXPECT_EQ(launcher_slot_name(0, 2), nullptr);
  EXPECT_EQ(launcher_slot_name_if_used(0, 2), nullptr);
  EXPECT_NE(launcher_slot_data(7, 63), nullptr) << "every slot has a stable icon record";

  // The script itself is required, unlike the icon: a failed add leaves slot 2 unused.
  EXPECT_EQ(launcher_add_preset("state/missing.vxs", 0), 1);
  EXPECT_TRUE(logged("launcher add preset: error loading state/missing.vxs"));
  EXPECT_EQ(launcher_slot_used(0, 2), 0);
}

TEST_F(Launcher, TheFiveHundredThirteenthAddIsRefused) {
  write_file("p.vxs", "x\n");
  // 8 banks of 64 slots make 512. Adding does not look for equal names, so one file can fill them
  // all.
  for (int i = 0; i < 512; i++) ASSERT_EQ(launcher_add_preset("p.vxs", 0), 0);
  EXPECT_EQ(launcher_slot_used(7, 63), 1);
  EXPECT_EQ(launcher_add_preset("p.vxs", 0), 1);
  // Starting from -1 shows that the zeros checked below were written by the search.
  int32_t bank = -1, slot = -1;
  EXPECT_EQ(launcher_find_any("p.vxs", &bank, &slot), 0);
  EXPECT_EQ(bank, 0) << "the first of equal names wins";
  EXPECT_EQ(slot, 0);
}

TEST_F(Launcher, NamesAreExactAndReplaceSwapsTheScript) {
  write_file("s/Show.vxs", "mixer,blur,1\n");
  write_file("s/show.vxs", "mixer,blur,2\n");
  launcher_slot_set_type(0, 1, 1);  // a mark on an empty slot stays
  ASSERT_EQ(launcher_add_preset("s/Show.vxs", 0), 0);
  ASSERT_EQ(launcher_add_preset("s/show.vxs", 0), 0);
  EXPECT_EQ(launcher_slot_type(0, 1), 1);
  int32_t bank = -1, slot = -1;
  EXPECT_EQ(launcher_find_any("s/show.vxs", &bank, &slot), 0);
  EXPECT_EQ(slot, 1) << "case-sensitive";
  EXPECT_EQ(launcher_find_any("s/other.vxs", &bank, &slot), 1);
  EXPECT_EQ(slot, 1) << "outputs unchanged";

  // Selecting by name points launcher_selection at the slot's script text. The replace below must
  // move the selection to the new text, so the test reads the global again and does not use the
  // earlier pointer.
  launcher_select_name("s/show.vxs");
  const char* before = launcher_selection;
  ASSERT_NE(before, nullptr);
  EXPECT_STREQ(before, "mixer,blur,2\n");
  write_file("s/show.vxs", "mixer,blur,3\n");
  EXPECT_EQ(launcher_add_preset("s/show.vxs", 1), 0);
  EXPECT_STREQ(launcher_selection, "mixer,blur,3\n") << "the selection follows the new text";
  EXPECT_STREQ(launcher_slot_name(0, 1), "s/show.vxs");
  EXPECT_EQ(launcher_slot_type(0, 1), 1);
  EXPECT_EQ(launcher_add_preset("s/nobody.vxs", 1), 1) << "no such name (and no file)";
  // With the file now present, the missing name is the only reason left for the replace to fail.
  write_file("s/nobody.vxs", "x\n");
  EXPECT_EQ(launcher_add_preset("s/nobody.vxs", 1), 1) << "replace never fills an empty slot";
  EXPECT_EQ(launcher_slot_used(0, 2), 0);
}

TEST_F(Launcher, AccessorsOutsideTheBanksChangeNothing) {
  struct {
    int bank, slot;
  } cases[] = {{-1, 0}, {8, 0}, {0, -1}, {0, 64}, {1000000, 5}};
  for (const auto& c : cases) {
    launcher_slot_set_type(c.bank, c.slot, 1);
    launcher_slot_select(c.bank, c.slot);
    EXPECT_EQ(launcher_slot_used(c.bank, c.slot), 0);
    EXPECT_EQ(launcher_slot_type(c.bank, c.slot), 0);
    EXPECT_EQ(launcher_slot_name(c.bank, c.slot), nullptr);
    EXPECT_EQ(launcher_slot_name_if_used(c.bank, c.slot), nullptr);
    EXPECT_EQ(launcher_slot_data(c.bank, c.slot), nullptr);
  }
  EXPECT_EQ(launcher_selection, nullptr);
}

TEST_F(Launcher, AChoiceRunsThePresetOnceFromNow) {
  write_file("a.vxs", "mixer,blur,9\n+1000,mixer,blur,8\n");
  ASSERT_EQ(launcher_add_preset("a.vxs", 0), 0);
  // The chosen script is timed from the engine's clock: the line without a time is filed at 5000,
  // and +1000 gives 6000. Both records end in 0, so they are filed but have not run yet.
  engine_now = 5000;
  launcher_slot_select(0, 3);
  EXPECT_TRUE(records_as_text().empty()) << "an empty slot runs nothing";
  launcher_slot_select(0, 0);
  EXPECT_EQ(records_as_text(), (texts{"5000|mixer|blur,9|0", "6000|mixer|blur,8|0"}));
  launcher_clear();
  EXPECT_EQ(launcher_selection, nullptr);
  // Left unset because a failed search does not write its outputs; they must not be read after
  // this call.
  int32_t b, s;
  EXPECT_EQ(launcher_find_any("a.vxs", &b, &s), 1);
}

}  // namespace
