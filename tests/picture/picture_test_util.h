// Helpers for the picture-file tests: a fresh temporary folder per test,
// memory streams, whole-file reads and running Debian's media tools.
#pragma once
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/log.h"
#include "render3d/log_lines.h"
#include "support/temp_folder.h"

namespace picture_test {

class TempDir {
 public:
  // A folder that could not be made leaves the path empty (the files a test
  // then names fail to open), never a shared folder removed afterwards.
  TempDir() : path_(temp_folder_make("vexaline_pic_")) {}
  ~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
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

// True when a captured log line contains text.
inline bool logged(const log_lines& log, const std::string& text) {
  for (const auto& l : log.lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

// Lets this process write files of at most `bytes` bytes while alive (writes
// past it fail instead of raising a signal).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    struct rlimit lim = old_;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  struct rlimit old_;
  void (*old_handler_)(int);
};

// Lets this process map at most `extra` more bytes while alive, so that a
// large allocation fails.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(rlim_t extra) {
    getrlimit(RLIMIT_AS, &old_);
    unsigned long pages = 0;
    if (FILE* f = fopen("/proc/self/statm", "r")) {
      if (fscanf(f, "%lu", &pages) != 1) pages = 0;
      fclose(f);
    }
    struct rlimit lim = old_;
    lim.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + extra;
    setrlimit(RLIMIT_AS, &lim);
  }
  ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &old_); }

 private:
  struct rlimit old_;
};

}  // namespace picture_test
