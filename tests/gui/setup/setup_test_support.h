// A fresh working folder for the setup screen's tests (the configuration
// file, its backup and the checked folders live there) with the tables at
// their defaults.
#pragma once
#include <filesystem>
#include <string>

#include "../../core/data_test_folder.h"
#include "core/config_store.h"
#include "gui/setup/config_writer.h"
#include "gui/setup/setup_items.h"

class SetupFolderTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    snprintf(ini_file_name, sizeof ini_file_name, "vexaline.ini");
    setup_items_reset();
    config_kept_clear();
  }
  void TearDown() override {
    config_kept_clear();
    setup_items_reset();
    // A test may leave its folder read-only.
    std::error_code ec;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ec);
    DataFolderTest::TearDown();
  }
  bool logged_line(const std::string& text) const {
    for (const std::string& l : logged_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};
