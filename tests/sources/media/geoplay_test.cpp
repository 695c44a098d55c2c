/*
 * Checks the geoplay source from its list file to its panel, leaving the drawing of lines and
 * grids aside. A test writes the list and videos with files(), loads them with start(), then sends
 * ticks, keys and parameter lines and reads the outcome in block[slot]. The panel tests look at
 * geoplay_static instead, the block the panel is bound to. The indexing test needs no started
 * source and hands its bytes straight to geoplay_vec_index().
 */
#include "sources/media/geoplay/geoplay.h"

#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "sources/media/geoplay_fixture.h"

namespace {

const uint8_t white[3] = {255, 255, 255};

// A video of n frames without any lines, for tests where only the frame count matters.
std::string frames(int n) { return vec_builder().empty_frames(n).bytes; }

TEST_F(GeoplayTest, ListLinesNumberTheFilesAndCommentsTakeNoNumber) {
  // Comments with either mark and the blank line are passed over, so one.vec is number 0. Its
  // carriage return is dropped and TWO.vec is looked up in lower case. The missing file keeps
  // number 2 with no frames, so a file that fails to load does not shift the numbers.
  files("# comment\n\n;other\none.vec\r\nTWO.vec\nmissing.vec\n", {{"one.vec", frames(3)}, {"two.vec", frames(5)}});
  ASSERT_TRUE(start());
  ASSERT_EQ(geoplay_file_count, 3);
  EXPECT_STREQ(geoplay_files[1].name, "two.vec");
  EXPECT_EQ(geoplay_files[0].frame_count, 3);
  EXPECT_EQ(geoplay_files[1].frame_count, 5);
  EXPECT_EQ(geoplay_files[2].frame_count, 0);
  EXPECT_TRUE(logged("error loading vector video geoplay\\missing.vec"));
}

TEST_F(GeoplayTest, AMissingOrEmptyListFailsTheStartUp) {
  // No list has been written yet; the second start finds one, but with nothing in it except a
  // comment.
  EXPECT_FALSE(start());
  EXPECT_TRUE(logged("geoplay error access geoplay\\list.txt"));
  files("# nothing\n", {});
  EXPECT_FALSE(start());
  EXPECT_TRUE(logged("geoplay no vids loaded"));
}

TEST_F(GeoplayTest, IndexingStopsAtDataThatRunsPastTheEnd) {
  struct row {
    std::string bytes;
    int frames;
    // Bytes of line records ahead of the first frame's end marker: a segment of 10 and a point of
    // 2 make 12.
    int first_bytes;
  };
  // A frame counts once its end marker and whole grid are there. What follows a good frame may be
  // cut without losing that frame, and a count above VEC_MAX_FRAMES stops at that limit.
  const row rows[] = {
      {vec_builder().segment(0, 0, 10, 10, white).point(20, 20).frame_end().bytes, 1, 12},
      {vec_builder().segment(0, 0, 10, 10, white).bytes, 0, 0},             // no frame end
      {vec_builder().frame_end().raw({0xFF, 0xFF, 1, 2}).bytes, 1, 0},       // cut segment
      {vec_builder().raw({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 30, 17, 1}).bytes, 0, 0},  // cut grid
      {vec_builder().raw({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 2, 2}).raw({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})
           .bytes, 1, 0},  // a small grid is passed by its own size
      {frames(600), VEC_MAX_FRAMES, 0},
  };
  for (const row& r : rows) {
    geoplay_file f{};
    // The file entry borrows the row's bytes, so the row must outlive it.
    f.data = reinterpret_cast<uint8_t*>(const_cast<char*>(r.bytes.data()));
    f.size = static_cast<int32_t>(r.bytes.size());
    geoplay_vec_index(&f);
    EXPECT_EQ(f.frame_count, r.frames);
    // Without a frame there is no first entry to compare.
    if (r.frames > 0) {
      EXPECT_EQ(f.frames[0].record_bytes, r.first_bytes);
    }
  }
}

TEST_F(GeoplayTest, ThreeFramesPlayForwardAndBack) {
  files("three.vec\n", {{"three.vec", frames(3)}});
  ASSERT_TRUE(start());
  // The position runs on past the last frame and is folded back: with 3 frames, 3 shows frame 2
  // again and 4 shows frame 1. The next step would reach 5, where it starts again at 0.
  const float positions[] = {1, 2, 3, 4, 0, 1};
  const int shown[] = {1, 2, 2, 1, 0, 1};
  for (int i = 0; i < 6; ++i) {
    tick(0, 25);
    EXPECT_FLOAT_EQ(block[0].play_position, positions[i]) << i;
    EXPECT_EQ(block[0].shown_frame, shown[i]) << i;
  }
  // Folding happens before the fraction is dropped: 5 - 3.2 = 1.8 gives frame 1, while position 3
  // gives frame 2. A single frame stays at 0.
  EXPECT_EQ(geoplay_fold(3.2f, 3), 1);
  EXPECT_EQ(geoplay_fold(4.6f, 3), 0);
  EXPECT_EQ(geoplay_fold(0.5f, 1), 0);
}

TEST_F(GeoplayTest, EachSlotResumesAFileWhereItLeftItUnlessRestartIsSet) {
  files("ten.vec\nother.vec\n", {{"ten.vec", frames(10)}, {"other.vec", frames(4)}});
  ASSERT_TRUE(start());
  // 185 / 25 = 7.4, but the position that comes back after the switch is the whole frame 7.
  tick(0, 185);  // 7.4 frames
  tick(1, 50);
  key(0, 'W');
  EXPECT_EQ(block[0].file_index, 1);
  key(0, 'Q');
  EXPECT_EQ(block[0].file_index, 0);
  EXPECT_FLOAT_EQ(block[0].play_position, 7.0f);
  EXPECT_EQ(block[0].shown_frame, 7);
  // Slot 1 has its own memory of the same file: 50 / 25 = 2, untouched by slot 0 having left it at
  // 7. Lower-case keys work as well.
  key(1, 'w');
  key(1, 'q');
  EXPECT_FLOAT_EQ(block[1].play_position, 2.0f);
  // The line takes effect at once by setting the position to 0, and from then on a return to the
  // file starts there too.
  line(0, "restart");
  EXPECT_FLOAT_EQ(block[0].play_position, 0.0f);
  tick(0, 185);
  key(0, 'W');
  key(0, 'Q');
  EXPECT_FLOAT_EQ(block[0].play_position, 0.0f);
  EXPECT_EQ(block[0].shown_frame, 0);
}

TEST_F(GeoplayTest, KeysWrapAndModifiedKeysDoNothing) {
  files("a.vec\nb.vec\nc.vec\n", {{"a.vec", frames(2)}, {"b.vec", frames(2)}, {"c.vec", frames(2)}});
  ASSERT_TRUE(start());
  // Q steps back and W forward, so from file 0 of three they wrap to 2 and to 0 again.
  key(0, 'Q');
  EXPECT_EQ(block[0].file_index, 2);
  key(0, 'W');
  EXPECT_EQ(block[0].file_index, 0);
  // With a modifier set, W must leave the file as it is.
  key(0, 'W', 1);
  EXPECT_EQ(block[0].file_index, 0);
  // The digit keys are one above the value they set: 2 gives display type 1.
  key(0, '2');
  EXPECT_EQ(block[0].disp_type, 1);
  key(0, '1');
  EXPECT_EQ(block[0].disp_type, 0);
}

TEST_F(GeoplayTest, ParameterLinesSelectClampAndSaveBack) {
  std::string list;
  std::vector<std::pair<std::string, std::string>> vecs;
  for (int i = 0; i < 5; ++i) {
    std::string name = "f" + std::to_string(i) + ".vec";
    list += name + "\n";
    vecs.push_back({name, frames(4)});
  }
  files(list, vecs);
  ASSERT_TRUE(start());
  // A number outside the list goes to the nearest end: 99 to file 4, -3 to file 0.
  line(0, "vid,99");
  EXPECT_EQ(block[0].file_index, 4);
  line(0, "vid,-3");
  EXPECT_EQ(block[0].file_index, 0);
  // Names match without regard to case or the spaces around them.
  line(0, "vid_file, F3.VEC ");
  EXPECT_EQ(block[0].file_index, 3);
  tick(0, 50);
  // An unknown name falls back to file 0, and the position reached on file 3 (50 / 25 = 2) stays.
  line(0, "vid_file,nosuch.vec");
  EXPECT_EQ(block[0].file_index, 0);
  EXPECT_FLOAT_EQ(block[0].play_position, 2.0f);
  // The rows build on each other: each one also expects the value the earlier rows left in the
  // other field. The limits are 1 to 99 for the frequency and 1 to 255 for the alpha.
  const struct {
    const char* line;
    int32_t freq, alfa;
  } clamps[] = {{"fill_freq,0", 1, 255}, {"fill_freq,500", 99, 255}, {"fill_alfa,999", 99, 255}, {"fill_alfa,0", 99, 1}};
  for (const auto& c : clamps) {
    line(0, c.line);
    EXPECT_EQ(block[0].fill_freq, c.freq) << c.line;
    EXPECT_EQ(block[0].fill_alfa, c.alfa) << c.line;
  }
  // This one is not clamped: 258 keeps its low byte, 258 - 256 = 2, as the saved line shows.
  line(0, "disp_type,258");
  line(0, "fill,0");
  line(0, "y_pos,40");
  line(0, "vid,2");
  // The file is saved by name, though it was chosen by number. y_pos was accepted but is not
  // written, and restart is missing because it is not set.
  EXPECT_EQ(saved(0), (std::vector<std::string>{"vid_file,f2.vec", "disp_type,2", "fill,0", "fill_freq,99",
                                                "fill_alfa,1"}));
  // The 0 does not switch it off: the line sets the flag here too, and it is saved without a
  // value.
  line(0, "restart,0");
  EXPECT_EQ(saved(0).back(), "restart");
  EXPECT_EQ(block[0].y_pos, 40);
}

TEST_F(GeoplayTest, ThePanelShowsTheFirst32CharactersOfTheName) {
  std::string long_name = std::string(40, 'x') + ".vec";
  files(long_name + "\nshort.vec\n", {{long_name, frames(1)}, {"short.vec", frames(1)}});
  ASSERT_TRUE(start());
  // The name text follows the static block, so the index is set there and not in a slot's block.
  geoplay_static.file_index = 0;
  EXPECT_EQ(std::string(geoplay_name_text()), std::string(32, 'x'));
  geoplay_static.file_index = 1;
  EXPECT_STREQ(geoplay_name_text(), "short.vec");
}

TEST_F(GeoplayTest, ThePanelBindsItsItemsToTheStaticBlock) {
  files("a.vec\n", {{"a.vec", frames(1)}});
  ASSERT_TRUE(start());
  source_ctx ctx{};
  geoplay_dispatch(cmd_panel, &ctx);
  ASSERT_EQ(ctx.panel, &geoplay_window);
  EXPECT_STREQ(geoplay_window.title, "GEOPLAY");
  struct expected {
    uint32_t type;
    int x, y;
  };
  const expected items[] = {{item_custom, 0, 0}, {item_toggle, 1, 3}, {item_number, 10, 3},
                            {item_number, 20, 3}, {item_text_cb, 1, 1}, {item_toggle, 1, 5}};
  // The items form a linked list, checked in order; the null after the sixth shows there are no
  // more.
  gui_item* item = geoplay_window.first;
  for (const expected& e : items) {
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->type, e.type);
    EXPECT_EQ(item->x, e.x);
    EXPECT_EQ(item->y, e.y);
    item = item->next;
  }
  EXPECT_EQ(item, nullptr);
  // The first item is the custom one, so the fill toggle is the second. The casts below rely on
  // the item types compared in the loop above.
  gui_item* fill = geoplay_window.first->next;
  auto* toggle = static_cast<widget_toggle*>(fill->data);
  // Comparing addresses, not values, shows that the widget edits the static block itself.
  EXPECT_EQ(toggle->flag, &geoplay_static.fill);
  EXPECT_STREQ(toggle->on.label, "fill~166~#01#~162~~163~");
  auto* freq = static_cast<widget_number*>(fill->next->data);
  EXPECT_EQ(freq->value, &geoplay_static.fill_freq);
  EXPECT_EQ(freq->max, 99);
  auto* alfa = static_cast<widget_number*>(fill->next->next->data);
  EXPECT_EQ(alfa->max, 255);
  EXPECT_STREQ(alfa->label, " alfa");
  auto* text = static_cast<widget_text_cb*>(fill->next->next->next->data);
  ASSERT_NE(text->produce, nullptr);
  uint8_t force = 0;
  EXPECT_STREQ(text->produce(0, &force), geoplay_name_text());
}

TEST_F(GeoplayTest, AFileWithoutFramesStaysAtZeroAndRendersBlack) {
  files("empty.vec\n", {{"empty.vec", ""}});
  ASSERT_TRUE(start());
  // 200 would be eight frames in a longer video; with none, the position must not move.
  tick(0, 200);
  EXPECT_FLOAT_EQ(block[0].play_position, 0.0f);
  EXPECT_EQ(block[0].shown_frame, 0);
  // With a single file, stepping on comes back to the same one, and this must work without frames
  // too.
  key(0, 'W');
  // Both display types must clear the frame: the filler from render() would show up here as not
  // black.
  for (uint8_t disp : {0, 1}) {
    block[0].disp_type = disp;
    std::vector<uint32_t> f = render();
    for (int y = 0; y < frame_height; y += 7)
      for (int x = 0; x < frame_width; x += 7) ASSERT_EQ(at(f, x, y), 0u);
  }
}

}  // namespace
