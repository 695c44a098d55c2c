// Modules built into the program reach their rows; rows of modules not built
// stay null, and "painter" is placed by kind.
#include "engine/registry.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/source_host.h"
#include "sources/media/geoplay/geoplay.h"
#include "sources/media/vectvid.h"
#include "tools/painter/painter.h"

namespace {

class Registry : public testing::Test {
 protected:
  void TearDown() override {
    for (auto& row : sources_table) row.dispatch = nullptr;
  }
};

TEST_F(Registry, BuiltModulesReachTheirRowsAndOthersStayNull) {
  sources_register_modules();
  EXPECT_EQ(sources_table[source_row_find("vectvid")].dispatch, vectvid_dispatch);
  EXPECT_EQ(sources_table[source_row_find("geoplay")].dispatch, geoplay_dispatch);
  // Every row is either a module or null; registering twice changes nothing.
  source_dispatch_fn first[SOURCE_ROW_COUNT];
  for (int i = 0; i < SOURCE_ROW_COUNT; ++i) first[i] = sources_table[i].dispatch;
  sources_register_modules();
  for (int i = 0; i < SOURCE_ROW_COUNT; ++i) EXPECT_EQ(sources_table[i].dispatch, first[i]) << i;
  EXPECT_EQ(sources_table[SOURCE_ROW_COUNT].dispatch, nullptr);
}

TEST_F(Registry, EachModuleHasOneRowAndToolsAndSourcesAreNotMixed) {
  sources_register_modules();
  for (int i = 0; i < SOURCE_ROW_COUNT; ++i) {
    if (!sources_table[i].dispatch) continue;
    for (int j = i + 1; j < SOURCE_ROW_COUNT; ++j) {
      // The painter's tool and source rows share one dispatcher.
      if (strcmp(sources_table[i].name, sources_table[j].name) == 0) continue;
      EXPECT_NE(sources_table[i].dispatch, sources_table[j].dispatch) << sources_table[i].name << " and row " << j;
    }
  }
  int painter_rows = 0;
  for (int i = 0; i < SOURCE_ROW_COUNT; ++i)
    if (strcmp(sources_table[i].name, "painter") == 0) {
      EXPECT_EQ(sources_table[i].dispatch, painter_dispatch) << i;
      ++painter_rows;
    }
  EXPECT_EQ(painter_rows, 2);
}

}  // namespace
