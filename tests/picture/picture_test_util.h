// Helpers for the picture-file tests: a fresh temporary folder per test,
// memory streams, whole-file reads and running Debian's media tools.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/log.h"

namespace picture_test {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/vexaline_pic_XXXXXX";
    const char* d = mkdtemp(tmpl);
    path_ = d ? d : "/tmp";
  }
  ~TempDir() {
    std::string cmd = "rm -rf '" + path_ + "'";
    if (system(cmd.c_str()) != 0) {
    }
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::vector<uint8_t> read_all(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out.insert(out.end(), buf, buf + n);
  fclose(f);
  return out;
}

inline void write_all(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

inline bool file_exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A read stream over a copy of bytes (closing it frees the copy).
class MemReader {
 public:
  explicit MemReader(const std::vector<uint8_t>& bytes) : copy_(bytes) {
    if (copy_.empty()) copy_.push_back(0);
    f_ = fmemopen(copy_.data(), bytes.size() ? bytes.size() : 0, "rb");
    if (!f_ || bytes.empty()) {
      if (f_) fclose(f_);
      f_ = fopen("/dev/null", "rb");
    }
  }
  ~MemReader() {
    if (f_) fclose(f_);
  }
  FILE* get() { return f_; }

 private:
  std::vector<uint8_t> copy_;
  FILE* f_ = nullptr;
};

// A write stream whose bytes are taken with bytes().
class MemWriter {
 public:
  MemWriter() { f_ = open_memstream(&buf_, &len_); }
  ~MemWriter() {
    if (f_) fclose(f_);
    free(buf_);
  }
  FILE* get() { return f_; }
  std::vector<uint8_t> bytes() {
    fflush(f_);
    return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(buf_), reinterpret_cast<uint8_t*>(buf_) + len_);
  }

 private:
  char* buf_ = nullptr;
  size_t len_ = 0;
  FILE* f_ = nullptr;
};

inline bool tool_present(const char* name) {
  std::string p = std::string("/usr/bin/") + name;
  return access(p.c_str(), X_OK) == 0;
}

// Runs a command line made only of our own fixed words and temporary paths;
// returns its standard output (standard error discarded) and sets *status.
inline std::string run_tool(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

// Collects the real text of log entries while alive.
class LogCapture {
 public:
  LogCapture() { log_set_capture(&LogCapture::hook, this); }
  ~LogCapture() { log_set_capture(nullptr, nullptr); }
  bool saw(const std::string& text) const {
    for (const auto& l : lines)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines;

 private:
  static void hook(const char* text, void* user) { static_cast<LogCapture*>(user)->lines.push_back(text); }
};

}  // namespace picture_test
