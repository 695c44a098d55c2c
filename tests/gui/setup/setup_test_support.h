// A fresh working folder for the setup screen's tests (the configuration
// file, its backup and the checked folders live there), the tables at their
// defaults and the log lines of the test.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "core/log.h"
#include "gui/setup/config_writer.h"
#include "gui/setup/setup_items.h"

class SetupFolderTest : public ::testing::Test {
 protected:
  std::string dir;
  std::filesystem::path old;
  std::vector<std::string> logged;

  void SetUp() override {
    char tmpl[] = "/tmp/vexaline-setup-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    snprintf(ini_file_name, sizeof ini_file_name, "vexaline.ini");
    setup_items_reset();
    config_kept_clear();
    log_set_capture([](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
                    &logged);
  }
  void TearDown() override {
    log_set_capture(nullptr, nullptr);
    config_kept_clear();
    setup_items_reset();
    std::filesystem::current_path(old);
    std::error_code ec;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir, ec);
  }
  static std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  static void spill(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  bool logged_line(const std::string& text) const {
    for (const std::string& l : logged)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};
