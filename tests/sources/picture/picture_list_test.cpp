/*
 * Tests the list of pictures that the picture sources share, calling its functions directly
 * without the render fixture. A code of 0 or more is a position in the list, while -1 to -4 name
 * the outputs of slots 0 to 3. The tests cover filling the list, stepping codes, turning codes
 * into text and back, and resolving a code to pixels. The list stores pointers to pictures the
 * tests own, so these must outlive its use. The image cache, layer buffers and mixer state are
 * global to the process, so tests check or restore them.
 */
#include "sources/picture/picture_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/frames.h"
#include "core/log.h"
#include "faders/layer_buffers.h"
#include "core/mixer_state.h"
#include "picture/image_cache.h"
#include "picture/picture_fixtures.h"

namespace {

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and the test would go on. Pictures left in the cache by another test
// would be picked up by the walk and change the counts.
#define REQUIRE_EMPTY_CACHE() \
  if (img_cache_count() != 0) GTEST_SKIP() << "needs a fresh process (ctest runs each test alone)"

// Collects log lines for as long as the object lives. The logger holds the object's address, so a
// LogCapture must stay where it was built and not be copied or moved; the destructor takes the
// callback out before lines goes away.
struct LogCapture {
  std::vector<std::string> lines;
  LogCapture() { log_set_capture([](const char* t, void* u) { static_cast<LogCapture*>(u)->lines.push_back(t); }, this); }
  ~LogCapture() { log_set_capture(nullptr, nullptr); }
};

// Sets the limit before anything is appended. Appending stops there, or at the full capacity when
// the limit is 0.
std::unique_ptr<picture_list> fresh_list(int32_t limit) {
  auto list = std::make_unique<picture_list>();
  list->limit = limit;
  return list;
}

TEST(PictureList, AppendsUpToItsLimitAndFindsFirstPosition) {
  auto list = fresh_list(3);
  picture a{}, b{};
  EXPECT_EQ(picture_list_append(list.get(), nullptr), 0);
  EXPECT_EQ(picture_list_append(list.get(), &a), 1);
  EXPECT_EQ(picture_list_append(list.get(), &b), 1);
  // The same picture may be listed twice, and a search then reports the first position. A null
  // picture is refused and takes no place.
  EXPECT_EQ(picture_list_append(list.get(), &a), 1);
  EXPECT_EQ(picture_list_append(list.get(), &b), 0);  // full at its own limit
  EXPECT_EQ(picture_list_count(list.get()), 3);
  EXPECT_EQ(picture_list_find(list.get(), &a), 0);
  EXPECT_EQ(picture_list_find(list.get(), &b), 1);
  EXPECT_EQ(picture_list_find(list.get(), nullptr), -1);
  // Position 3 equals the count, so it is the first one out of range.
  EXPECT_EQ(picture_list_at(list.get(), 3), nullptr);
  EXPECT_EQ(picture_list_at(list.get(), -1), nullptr);
  // A limit of 0 means the whole capacity.
  auto open = fresh_list(0);
  // The five appends too many must be refused without moving the count past the array.
  for (int i = 0; i < PICTURE_LIST_CAPACITY + 5; ++i) picture_list_append(open.get(), &a);
  EXPECT_EQ(picture_list_count(open.get()), PICTURE_LIST_CAPACITY);
}

TEST(PictureList, CodeStepsOfKeysAndPanel) {
  struct step_case {
    int32_t (*fn)(int32_t, int32_t);
    int32_t code, count, want;
  };
  // back and on walk one ring of the list plus the four slot codes: with 5 pictures, on goes from
  // 4 to -4 and from -1 to 0. prev and next wrap within the list, so next goes from 2 of 3 to 0.
  // From a negative code, next climbs by one while prev jumps to the last picture.
  const step_case cases[] = {
      {picture_code_back, -4, 5, 4},  {picture_code_back, 0, 5, -1}, {picture_code_back, -4, 0, -1},
      {picture_code_on, 4, 5, -4},    {picture_code_on, -1, 5, 0},   {picture_code_on, -1, 0, -4},
      {picture_code_prev, 0, 3, 2},   {picture_code_prev, -3, 3, 2}, {picture_code_prev, 2, 3, 1},
      {picture_code_next, 2, 3, 0},   {picture_code_next, -4, 5, -3}, {picture_code_next, -1, 3, 0},
      {picture_code_next, -2, 0, -2},  // empty list: nothing (no remainder by 0)
      {picture_code_next, 0, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.code, c.count), c.want) << c.code << " of " << c.count;
}

// Type 2 is what the 32-bit test pictures carry, so this turns away the grey picture by type and
// the narrow one by width.
bool admit_wide(const picture* p) { return p->type == 2 && p->width >= 100; }

TEST(PictureList, ForeignWalkAdmitsAndSkipsOwnPictures) {
  REQUIRE_EMPTY_CACHE();
  picture own = make_picture32(120, 10, [](int, int) { return 0u; });
  picture wide = make_picture32(120, 10, [](int, int) { return 0u; });
  picture narrow = make_picture32(50, 10, [](int, int) { return 0u; });
  picture grey = make_picture8(120, 10, [](int, int) { return uint8_t{0}; });
  // This picture would pass admit_wide, so a count of 1 shows that it was left out because of its
  // owner.
  img_cache_add(&own, "mine", "me");
  img_cache_add(&narrow, "narrow", "other");
  img_cache_add(&wide, "wide", "other");
  img_cache_add(&grey, "grey", "other");
  auto list = fresh_list(0);
  EXPECT_EQ(picture_list_add_foreign(list.get(), "me", admit_wide), 1);
  EXPECT_EQ(picture_list_at(list.get(), 0), &wide);
  auto all32 = fresh_list(0);
  EXPECT_EQ(picture_list_add_foreign(all32.get(), "me", picture_admit_32), 2);
  // narrow went into the cache before wide, so it comes first here.
  EXPECT_EQ(picture_list_at(all32.get(), 0), &narrow);  // cache order
  // Announced pictures: flag 0 only, admitted only.
  EXPECT_EQ(picture_list_add_announced(list.get(), 1, &narrow, picture_admit_32), 0);
  EXPECT_EQ(picture_list_add_announced(list.get(), 0, &grey, picture_admit_32), 0);
  EXPECT_EQ(picture_list_add_announced(list.get(), 0, nullptr, picture_admit_32), 0);
  // The filter belongs to the call and not to the list: narrow now gets in, although the earlier
  // walk over the same list refused it.
  EXPECT_EQ(picture_list_add_announced(list.get(), 0, &narrow, picture_admit_32), 1);
  EXPECT_EQ(picture_list_count(list.get()), 2);
  for (picture* p : {&own, &wide, &narrow, &grey}) picture_free(p);
}

TEST(PictureList, LoadsCodesAndNamesAndSavesThemBack) {
  REQUIRE_EMPTY_CACHE();
  LogCapture log;
  picture a = make_picture32(4, 4, [](int, int) { return 0u; });
  picture b = make_picture32(4, 4, [](int, int) { return 0u; });
  picture stray = make_picture32(4, 4, [](int, int) { return 0u; });
  img_cache_add(&a, "pics\\a.tga", "x");
  img_cache_add(&b, "pics\\b.tga", "x");
  img_cache_add(&stray, "stray", "x");
  auto list = fresh_list(0);
  int32_t code = 1;
  // Empty list: integers clamp into -4 .. -1.
  EXPECT_EQ(picture_code_load(list.get(), "7", &code, "t: image %s not found"), 1);
  EXPECT_EQ(code, -1);
  picture_list_append(list.get(), &a);
  picture_list_append(list.get(), &b);
  // The second entry for a makes the list three long, so 7 is clamped to 2, while loading a by
  // name still has to give position 0.
  picture_list_append(list.get(), &a);
  struct load_case {
    const char* value;
    int32_t want;
  } cases[] = {{"7", 2}, {"-9", -4}, {"", 0}, {"-2", -2}, {"pics\\b.tga", 1}, {"pics\\a.tga", 0}};
  for (const auto& c : cases) {
    // 99 is not a result any case expects, so a load that leaves the code unwritten cannot pass by
    // accident.
    code = 99;
    EXPECT_EQ(picture_code_load(list.get(), c.value, &code, "t: image %s not found"), 1) << c.value;
    EXPECT_EQ(code, c.want) << c.value;
  }
  code = 1;
  // stray is in the image cache but not in this list. It must fail just like an unknown name, with
  // the code left at 1.
  EXPECT_EQ(picture_code_load(list.get(), "stray", &code, "t: image %s not found"), 0);
  EXPECT_EQ(picture_code_load(list.get(), "nothing", &code, "t: image %s not found"), 0);
  EXPECT_EQ(code, 1);
  ASSERT_GE(log.lines.size(), 2u);
  // Counting from the end keeps the check independent of lines logged earlier.
  EXPECT_EQ(log.lines[log.lines.size() - 2], "t: image stray not found");
  EXPECT_EQ(log.lines.back(), "t: image nothing not found");

  char line[128];
  picture_code_save(list.get(), "pic1", 1, line, sizeof line);
  EXPECT_STREQ(line, "pic1,pics\\b.tga");
  picture_code_save(list.get(), "pic1", -2, line, sizeof line);
  EXPECT_STREQ(line, "pic1,-2");
  // No picture stands at position 9, so the number itself is written instead of a name.
  picture_code_save(list.get(), "pic1", 9, line, sizeof line);
  EXPECT_STREQ(line, "pic1,9");
  for (picture* p : {&a, &b, &stray}) picture_free(p);
}

TEST(PictureList, ResolvesListPositionsAndOtherSlotsOutputs) {
  auto list = fresh_list(0);
  uint32_t frames[4][4] = {};
  uint32_t* saved[LAYER_BUFFER_COUNT];
  // The buffers are global and soon point at the local frames array, so the old pointers are saved
  // here and restored before the test ends.
  for (int i = 0; i < LAYER_BUFFER_COUNT; ++i) saved[i] = layer_buffers[i];
  // Slot outputs sit at layer_buffers[4] to [7], so code -3 means slot 2 and buffer 6.
  for (int i = 0; i < 4; ++i) layer_buffers[4 + i] = frames[i];
  picture out{};
  EXPECT_EQ(picture_list_resolve(list.get(), 0, 0, &out), 0);   // empty list
  EXPECT_EQ(picture_list_resolve(list.get(), 0, -1, &out), 0);  // slot 0's own output
  // Cleared first so that the 1 checked below can only come from the resolve.
  mixer_state.slot_input_use[0][2] = 0;
  ASSERT_EQ(picture_list_resolve(list.get(), 0, -3, &out), 1);
  EXPECT_EQ(out.pixels, reinterpret_cast<uint8_t*>(frames[2]));
  EXPECT_EQ(mixer_state.slot_input_use[0][2], 1);
  layer_buffers[4 + 1] = nullptr;  // a frame that is not there resolves to nothing
  EXPECT_EQ(picture_list_resolve(list.get(), 0, -2, &out), 0);
  picture p = make_picture32(3, 2, [](int, int) { return 7u; });
  picture_list_append(list.get(), &p);
  ASSERT_EQ(picture_list_resolve(list.get(), 2, 0, &out), 1);
  // The result refers to the listed picture's own pixel memory and not to a copy, so it is valid
  // only as long as that picture is.
  EXPECT_EQ(out.pixels, p.pixels);
  EXPECT_EQ(picture_list_resolve(list.get(), 2, 1, &out), 0);  // past the list
  for (int i = 0; i < LAYER_BUFFER_COUNT; ++i) layer_buffers[i] = saved[i];
  mixer_state.slot_input_use[0][2] = 0;
  picture_free(&p);
}

// Renders read while the engine thread appends: every entry below the count a
// reader sees is complete.
TEST(PictureList, ReadersSeeOnlyCompleteEntriesWhileItGrows) {
  auto list = fresh_list(0);
  // The vector gets its full size up front, so the addresses handed to the list stay fixed while
  // the reader compares against them.
  std::vector<picture> pics(PICTURE_LIST_CAPACITY);
  std::thread reader([&] {
    int32_t seen = 0;
    while (seen < PICTURE_LIST_CAPACITY) {
      seen = picture_list_count(list.get());
      // An append has to store the entry before it raises the count; the other way round, the
      // reader could find an empty position below the count it has just read. The lambda returns
      // nothing, as ASSERT_EQ requires.
      for (int32_t i = 0; i < seen; ++i) ASSERT_EQ(picture_list_at(list.get(), i), &pics[i]);
    }
  });
  for (auto& p : pics) picture_list_append(list.get(), &p);
  // The reader uses list and pics by reference, so it has to finish before they are destroyed.
  reader.join();
}

}  // namespace
