// A fresh temporary working folder per test, with the log captured, for tests
// of the data pack and data files (tests run as separate processes, so a test
// may change the working folder).
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/data_pack.h"
#include "core/log.h"
#include "support/temp_folder.h"

// Tests run inside a new folder, so they can name files by relative path. Log text gathers in
// logged_, which logged() searches and a test may clear between steps. TearDown detaches the log
// before the fixture it points to is destroyed.
class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string tmpl = temp_folder_make("vexaline-data-");
    ASSERT_FALSE(tmpl.empty());
    root_ = tmpl;
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(root_);
    std::filesystem::create_directory("dat");
    // Drops any pack still open, before capture starts, so logged_ begins empty.
    datapack_close();
    log_set_capture(&DataFolderTest::capture, this);
  }
  void TearDown() override {
    log_set_capture(nullptr, nullptr);
    datapack_close();
    // Step out of the folder before deleting it; the error_code overload keeps a failed removal
    // from throwing.
    std::filesystem::current_path(old_cwd_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  static void capture(const char* text, void* self) { static_cast<DataFolderTest*>(self)->logged_.push_back(text); }
  bool logged(const std::string& text) const {
    for (const auto& l : logged_)
      if (l == text) return true;
    return false;
  }

 public:
  static void write_file(const std::string& path, const std::string& bytes) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the next open sees all bytes.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string read_whole(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }

 protected:
  std::string root_;
  std::filesystem::path old_cwd_;
  std::vector<std::string> logged_;
};
