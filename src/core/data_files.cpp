// Data files beyond the pack reader: output files with numbered names, line
// readers, listings, path helpers and the one place where data names meet the
// file system.
//
// Linux notes: data names use `\` between folders and are turned into `/`
// paths here only. There is a single root, reported by logical_drives as drive
// C:, and a name that starts with a drive letter ("c:\show\") means that root.
// Listings are case-sensitive (our data names on disk are lowercase) and come
// back sorted byte-wise, so numbered slots are the same on every machine.
#include "core/data_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/data_pack.h"
#include "core/file_write.h"
#include "core/log.h"
#include "core/text_fields.h"

namespace {

constexpr size_t PATH_CAP = 4096;

// Relative names never climb out of their root: a ".." component is refused.
bool climbs(const char* path) {
  const char* p = path;
  while (*p) {
    const char* end = p;
    while (*end && *end != '/') end++;
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return true;
    p = *end ? end + 1 : end;
  }
  return false;
}

// Windows-style wildcard match of one name component: `*` any run, `?` one
// character, case-sensitive; a pattern ending in ".*" also matches a name
// without a dot (so "*.*" lists everything).
bool wild_match(const char* pat, const char* name) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pat == '*') {
      star = pat++;
      resume = name;
    } else if (*pat == '?' || *pat == *name) {
      pat++;
      name++;
    } else if (star) {
      pat = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pat == '*') pat++;
  return *pat == 0;
}

bool pattern_match(const char* pat, const char* name) {
  if (wild_match(pat, name)) return true;
  size_t n = strlen(pat);
  if (n >= 2 && pat[n - 2] == '.' && pat[n - 1] == '*' && !strchr(name, '.')) {
    std::string head(pat, n - 2);
    return wild_match(head.c_str(), name);
  }
  return false;
}

struct match {
  std::string name;
  bool dir;
};

// Every entry of the pattern's folder whose name matches its last component,
// sorted byte-wise. False when the pattern is refused.
bool list_matches(const char* pattern, int absolute, std::vector<match>* out) {
  char path[PATH_CAP];
  if (!data_disk_path(path, sizeof path, pattern, absolute ? 0 : 1)) return false;
  std::string full(path);
  size_t slash = full.rfind('/');
  std::string folder = slash == std::string::npos ? "." : full.substr(0, slash + 1);
  std::string leaf = slash == std::string::npos ? full : full.substr(slash + 1);
  if (leaf.empty()) return true;
  DIR* d = opendir(folder.c_str());
  if (!d) return true;
  while (dirent* e = readdir(d)) {
    if (!pattern_match(leaf.c_str(), e->d_name)) continue;
    bool is_dir = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st;
      std::string p = folder + e->d_name;
      is_dir = stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    out->push_back({e->d_name, is_dir});
  }
  closedir(d);
  std::sort(out->begin(), out->end(), [](const match& a, const match& b) { return a.name < b.name; });
  return true;
}

// The name a relative data file gets on disk: lowercased, since data names on
// disk are lowercase; absolute paths keep their case.
bool disk_name(char* out, size_t cap, const char* name) {
  if (data_name_is_absolute(name)) {
    if (strlen(name) >= cap) return false;
    snprintf(out, cap, "%s", name);
    return true;
  }
  return data_name_lower(out, cap, name);
}

int create_exclusive(const char* path) { return file_create_new(path, 0600); }

int dir_list_level(const std::string& folder_name, void* arg, dir_list_fn fn, int absolute) {
  std::string pattern = folder_name + "\\*.*";
  std::vector<match> found;
  list_matches(pattern.c_str(), absolute, &found);
  int files = 0;
  for (const match& m : found) {
    if (m.name == "." || m.name == "..") continue;
    char lowered[PATH_CAP];
    if (m.dir) {
      std::string sub = (absolute ? "" : "dat\\") + folder_name + "\\" + m.name;
      if (!data_name_lower(lowered, sizeof lowered, sub.c_str())) continue;
      // Linked folders are not followed, so a link loop cannot recurse forever.
      char path[PATH_CAP];
      struct stat st;
      if (data_disk_path(path, sizeof path, lowered, 0) && lstat(path, &st) == 0 && S_ISDIR(st.st_mode))
        files += dir_list_level(lowered, arg, fn, 1);
      log_line("dir: %s", m.name.c_str());
    } else {
      if (!data_name_lower(lowered, sizeof lowered, m.name.c_str())) continue;
      fn(arg, lowered);
      files++;
    }
  }
  return files;
}

}  // namespace

bool data_name_is_absolute(const char* name) { return name[0] == '/' || strchr(name, ':') != nullptr; }

int data_disk_path(char* out, size_t cap, const char* name, int dat) {
  if (cap == 0) return 0;
  out[0] = 0;
  std::string path;
  const char* rest = name;
  bool rooted = false;
  if (!dat && data_name_is_absolute(name)) {
    // A drive letter names the one root of this system.
    if (((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')) && name[1] == ':') {
      rest = name + 2;
      path = "/";
      while (*rest == '\\' || *rest == '/') rest++;
      rooted = true;
    } else if (name[0] == '/') {
      rooted = true;
    }
  }
  if (dat) path = "dat/";
  for (const char* p = rest; *p; p++) path += *p == '\\' ? '/' : *p;
  if (!rooted && climbs(path.c_str())) {
    log_line("data path refused: %s", name);
    return 0;
  }
  if (path.size() >= cap) {
    log_line("data path too long: %s", name);
    return 0;
  }
  memcpy(out, path.c_str(), path.size() + 1);
  return 1;
}

int data_create(const char* name, int replace, int dat) { return data_create_as(name, replace, dat, nullptr, 0); }

int data_create_as(const char* name, int replace, int dat, char* chosen, size_t cap) {
  char lowered[PATH_CAP];
  char path[PATH_CAP];
  if (chosen && cap) chosen[0] = 0;
  if (!disk_name(lowered, sizeof lowered, name) || !data_disk_path(path, sizeof path, lowered, dat)) return -1;
  auto tell = [&](const char* n, int fd) {
    if (fd >= 0 && chosen && cap) snprintf(chosen, cap, "%s", n);
    return fd;
  };
  if (replace) {
    // Replacing is on purpose here; the file is made anew, and a link of the
    // name goes rather than being written through. (Writers that may be cut
    // off mid-file use data_replace_begin, which keeps the old file whole.)
    unlink(path);
    return tell(lowered, create_exclusive(path));
  }
  // A relative name the pack already holds is taken like an existing file.
  auto in_pack = [&](const char* n) { return !data_name_is_absolute(n) && datapack_find(n) != 0; };
  if (!in_pack(lowered)) {
    int fd = create_exclusive(path);
    if (fd >= 0 || errno != EEXIST) return tell(lowered, fd);
  }
  // base + "%03d." + extension, the extension being what follows the last dot
  // of the file's own name (a dot in a folder name does not count).
  std::string whole(lowered);
  size_t sep = whole.find_last_of("\\/");
  size_t dot = whole.rfind('.');
  std::string base = whole, ext;
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) {
    base = whole.substr(0, dot);
    ext = whole.substr(dot + 1);
  }
  for (int number = 1; number < 100000; number++) {
    char candidate[PATH_CAP];
    if (snprintf(candidate, sizeof candidate, "%s%03d.%s", base.c_str(), number, ext.c_str()) >=
        static_cast<int>(sizeof candidate))
      return -1;
    if (in_pack(candidate)) continue;
    if (!data_disk_path(path, sizeof path, candidate, dat)) return -1;
    int fd = create_exclusive(path);
    if (fd >= 0 || errno != EEXIST) return tell(candidate, fd);
  }
  return -1;
}

void data_delete(const char* name) {
  // Deleting needs no write permission on the file itself on this system, so
  // no mode change comes first (it would follow a link to someone's file).
  char lowered[PATH_CAP];
  char path[PATH_CAP];
  if (data_name_lower(lowered, sizeof lowered, name) && data_disk_path(path, sizeof path, lowered, 1)) unlink(path);
}

void data_remove_made(const char* name) {
  char path[PATH_CAP];
  if (name && name[0] && data_disk_path(path, sizeof path, name, 0)) unlink(path);
}

void data_chmod(const char* name, int mode) {
  char lowered[PATH_CAP];
  char path[PATH_CAP];
  if (data_name_lower(lowered, sizeof lowered, name) && data_disk_path(path, sizeof path, lowered, 1))
    chmod(path, static_cast<mode_t>(mode) & 0777);
}

int file_exists(const char* pattern, int dat) {
  std::vector<match> found;
  return list_matches(pattern, dat ? 0 : 1, &found) && !found.empty() ? 1 : 0;
}

namespace {
// One reader over a byte source; next() gives -1 at the end of the data.
template <typename Next>
int read_line(Next next, char* out, int capacity, int trim) {
  // Below two bytes no character fits: report the end instead of returning
  // empty lines forever.
  if (capacity < 2) {
    if (capacity == 1) out[0] = 0;
    return 0;
  }
  int stored = 0;
  bool ended_line = false;
  for (;;) {
    int c = next();
    if (c < 0 || c == 15) break;
    if (c == 13) continue;
    if (c == 10) {
      ended_line = true;
      break;
    }
    out[stored++] = static_cast<char>(c);
    if (stored == capacity - 1) {
      ended_line = true;
      break;
    }
  }
  out[stored] = 0;
  if (trim) text_trim_lower(out);
  return ended_line || stored > 0 ? 1 : 0;
}
}  // namespace

int read_line_fd(int fd, char* out, int capacity, int trim) {
  // At the start of the file, a byte-order mark is stepped over.
  if (lseek(fd, 0, SEEK_CUR) == 0) {
    uint8_t head[3];
    const ssize_t got = read(fd, head, sizeof head);
    const off_t keep = got > 0 ? static_cast<off_t>(text_bom_length(head, static_cast<size_t>(got))) : 0;
    if (got > 0) lseek(fd, keep, SEEK_SET);
  }
  return read_line(
      [fd]() {
        uint8_t b;
        return read(fd, &b, 1) == 1 ? static_cast<int>(b) : -1;
      },
      out, capacity, trim);
}

int read_line_mem(const uint8_t* buffer, int32_t* length, int32_t* cursor, char* out, int capacity, int trim) {
  // At the start of the text, a byte-order mark is stepped over.
  if (*cursor == 0 && *length > 0) *cursor = static_cast<int32_t>(text_bom_length(buffer, static_cast<size_t>(*length)));
  return read_line(
      [&]() {
        if (*cursor < 0 || *cursor >= *length) return -1;
        return static_cast<int>(buffer[(*cursor)++]);
      },
      out, capacity, trim);
}

int file_count(const char* pattern, int absolute) {
  std::vector<match> found;
  list_matches(pattern, absolute, &found);
  return static_cast<int>(found.size());
}

const char* file_nth(const char* pattern, int n, int absolute, int* is_dir) {
  static char found_name[256];
  std::vector<match> found;
  list_matches(pattern, absolute, &found);
  if (n < 0 || static_cast<size_t>(n) >= found.size()) return nullptr;
  snprintf(found_name, sizeof found_name, "%s", found[n].name.c_str());
  if (is_dir) *is_dir = found[n].dir ? 1 : 0;
  return found_name;
}

int file_list(const char* pattern, int absolute, void* arg, file_list_fn fn) {
  std::vector<match> found;
  list_matches(pattern, absolute, &found);
  for (const match& m : found) fn(arg, m.name.c_str(), m.dir ? 1 : 0);
  return static_cast<int>(found.size());
}

int dir_list(const char* folder, void* arg, dir_list_fn fn, int absolute) {
  return dir_list_level(folder, arg, fn, absolute);
}

// One root on this system, shown as drive C: (bit 2).
uint32_t logical_drives() { return 1u << 2; }

int current_directory(char* buffer, int capacity) {
  if (capacity <= 0) return 0;
  if (!getcwd(buffer, static_cast<size_t>(capacity))) {
    buffer[0] = 0;
    return 0;
  }
  return static_cast<int>(strlen(buffer));
}

int path_has_ext(const char* name, const char* ext) {
  std::string want = std::string(".") + ext;
  size_t n = strlen(name);
  if (n < want.size()) return 0;
  const char* tail = name + n - want.size();
  for (size_t i = 0; i < want.size(); i++)
    if (char_lower(tail[i]) != char_lower(want[i])) return 0;
  return 1;
}

int path_set_ext(char* path, size_t cap, const char* ext) {
  size_t n = strnlen(path, cap);
  if (n >= cap) return 0;  // no terminator within the buffer: leave it alone
  const size_t ext_len = strlen(ext);
  for (size_t i = n; i-- > 1;) {
    if (path[i] == '.') {
      if (i + ext_len >= cap) return 0;  // the new extension would not fit
      memcpy(path + i, ext, ext_len + 1);
      return 1;
    }
  }
  return 0;
}

int path_with_ext(char* dest, size_t cap, const char* src, const char* ext) {
  if (cap == 0) return 0;
  if (dest != src) {
    const size_t n = strlen(src);
    if (n >= cap) {
      dest[0] = 0;
      return 0;
    }
    memcpy(dest, src, n + 1);
  }
  return path_set_ext(dest, cap, ext);
}

void path_file_name(char* dest, const char* path) {
  const char* cut = path;
  for (const char* p = path; *p; p++)
    if (*p == '\\' || *p == '/') cut = p + 1;
  memmove(dest, cut, strlen(cut) + 1);
}

void path_folder(char* dest, const char* path) {
  size_t n = strlen(path);
  if (dest != path) memmove(dest, path, n + 1);
  for (size_t i = n; i-- > 0;) {
    if (dest[i] == '\\' || dest[i] == '/') {
      dest[i] = 0;
      return;
    }
  }
}
