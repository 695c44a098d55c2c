#include "picture/image_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/crand.h"
#include "core/log.h"
#include "picture_fixtures.h"

namespace {

// The cache only grows: each test process starts with it empty, and tests
// that need that (run alone under ctest) say so.
#define REQUIRE_EMPTY_CACHE() \
  if (img_cache_count() != 0) GTEST_SKIP() << "needs a fresh process (ctest runs each test alone)"

std::string unique(const char* base) {
  static int n = 0;
  return std::string(base) + "#" + std::to_string(n++);
}

TEST(ImageCache, LookupsByNameIndexPictureAndOwner) {
  REQUIRE_EMPTY_CACHE();
  EXPECT_EQ(img_cache_get(0), nullptr);  // empty cache: nothing to clamp to
  EXPECT_EQ(img_cache_thumb(0), nullptr);
  picture a = make_picture32(64, 48, [](int, int) { return 0xFF204060u; });
  picture b = make_picture8(64, 48, [](int, int) { return uint8_t{90}; });
  picture c = make_picture32(8, 8, [](int, int) { return 0u; });
  ASSERT_EQ(img_cache_add(&a, "dat\\Pics\\a.tga", "ownerA"), 1);
  ASSERT_EQ(img_cache_add(&b, "b.tga", "ownerB"), 1);
  ASSERT_EQ(img_cache_add(&c, "b.tga", "ownerB"), 1);  // duplicate names are accepted
  EXPECT_EQ(img_cache_count(), 3);
  EXPECT_EQ(img_cache_find("b.tga"), &b);  // the first registration wins, every time
  EXPECT_EQ(img_cache_find("b.tga"), &b);
  EXPECT_EQ(img_cache_find("dat\\pics\\a.tga"), nullptr);  // case matters
  EXPECT_EQ(img_cache_get(1), &b);
  EXPECT_EQ(img_cache_get(3 + 5), &c);  // beyond the end: the last entry
  EXPECT_STREQ(img_cache_name_of(&c), "b.tga");
  picture stranger{};
  EXPECT_STREQ(img_cache_name_of(&stranger), "unknown");
  EXPECT_EQ(img_cache_count_foreign("ownerA"), 2);
  EXPECT_EQ(img_cache_nth_foreign(0, "ownerA"), &b);
  EXPECT_EQ(img_cache_nth_foreign(1, "ownerA"), &c);
  EXPECT_EQ(img_cache_nth_foreign(2, "ownerA"), nullptr);
  // Used flags: set by a successful lookup only.
  EXPECT_EQ(img_cache.entries[0]->used, 0);
  EXPECT_EQ(img_cache.entries[1]->used, 1);
  EXPECT_EQ(img_cache.entries[2]->used, 0);
  // Thumbnails: same kind as the picture, 32 x 24, the 32-bit one with alpha 0.
  picture* ta = img_cache_thumb(0);
  ASSERT_EQ(ta->type, 2);
  ASSERT_EQ(ta->width, 32);
  ASSERT_EQ(ta->height, 24);
  for (int k = 0; k < 32 * 24; k++) ASSERT_EQ(reinterpret_cast<uint32_t*>(ta->pixels)[k], 0x00204060u);
  picture* tb = img_cache_thumb(1);
  ASSERT_EQ(tb->type, 1);
  for (int k = 0; k < 32 * 24; k++) ASSERT_EQ(tb->pixels[k], 90);
  // Entries never looked up by name are reported.
  std::vector<std::string> lines;
  log_set_capture([](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
                  &lines);
  img_cache_report_unused();
  log_set_capture(nullptr, nullptr);
  EXPECT_EQ(lines, (std::vector<std::string>{"img cache: dat\\Pics\\a.tga is unused", "img cache: b.tga is unused"}));
  // The names are copies: the caller's text may change afterwards.
  char name[] = "temp.tga";
  picture d = make_picture32(4, 4, [](int, int) { return 0u; });
  img_cache_add(&d, name, "x");
  name[0] = 'X';
  EXPECT_EQ(img_cache_find("temp.tga"), &d);
  release(a), release(b), release(c), release(d);
}

TEST(ImageCache, FullCacheRefusesThe513th) {
  // The cache keeps its entries for the process's life, so the pictures stay
  // as long (never destroyed, so their pixels stay reachable to the end).
  static auto* pictures = new std::deque<picture>;
  while (img_cache_count() < IMG_CACHE_MAX) {
    pictures->push_back(make_picture32(2, 2, [](int, int) { return 0u; }));
    ASSERT_EQ(img_cache_add(&pictures->back(), unique("p").c_str(), "filler"), 1);
  }
  picture extra = make_picture32(2, 2, [](int, int) { return 0u; });
  EXPECT_EQ(img_cache_add(&extra, "extra", "filler"), 0);
  EXPECT_EQ(img_cache_count(), IMG_CACHE_MAX);
  EXPECT_EQ(img_cache_find("extra"), nullptr);
  release(extra);
}

TEST(ImageCache, GeneratedEntryOnlyForAnEmptyCache) {
  REQUIRE_EMPTY_CACHE();
  frame_size_guard size(64, 48);
  csrand(1);
  ASSERT_EQ(img_cache_init_generated(), 1);
  ASSERT_EQ(img_cache_count(), 1);
  EXPECT_STREQ(img_cache.entries[0]->name, "<generated>");
  EXPECT_STREQ(img_cache.entries[0]->owner, "<engine>");
  picture* g = img_cache_get(0);
  ASSERT_EQ(g, &img_cache_generated);
  EXPECT_EQ(g->width, 64);
  EXPECT_EQ(g->height, 48);
  // Blue-green noise from the engine thread's sequence, red and alpha 0.
  csrand(1);
  for (int k = 0; k < 64 * 48; k++) {
    uint32_t want = static_cast<uint32_t>(crand()) % 0xFFFFFFu;
    ASSERT_EQ(reinterpret_cast<uint32_t*>(g->pixels)[k], want) << k;
    ASSERT_EQ(want >> 16, 0u);
  }
  EXPECT_EQ(img_cache_thumb(0)->type, 2);
  EXPECT_EQ(img_cache_init_generated(), 0);  // a second call does nothing
  EXPECT_EQ(img_cache_count(), 1);
}

TEST(ImageCache, NoGeneratedEntryOnceAModuleRegistered) {
  static picture mine = make_picture32(4, 4, [](int, int) { return 0u; });
  if (img_cache_count() < IMG_CACHE_MAX) {
    ASSERT_EQ(img_cache_add(&mine, unique("mine").c_str(), "source"), 1);
  }
  ASSERT_GT(img_cache_count(), 0);
  EXPECT_EQ(img_cache_init_generated(), 0);
  for (int i = 0; i < img_cache_count(); i++) EXPECT_STRNE(img_cache.entries[i]->name, "<generated>");
}

}  // namespace
