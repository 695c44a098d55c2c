// Zip items: lookup by index or name, safe names, attributes and times, and
// extraction into a descriptor, a named file or memory.
#include "tools/zip/zip_items.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <new>

#include "core/file_write.h"

// One value shared by all handles; zip_open_handle relies on it to give a reason, since it can
// return only a pointer.
uint32_t zip_last_result = 0;

namespace {

// The time from 1601 to 1970 in units of 100 nanoseconds, which is 11644473600 seconds times
// 10000000.
constexpr uint64_t FILETIME_UNIX_EPOCH = 116444736000000000ull;

zip_filetime ft_split(uint64_t t) { return {static_cast<uint32_t>(t), static_cast<uint32_t>(t >> 32)}; }
uint64_t ft_join(zip_filetime t) { return (static_cast<uint64_t>(t.high) << 32) | t.low; }

bool is_sep(char c) { return c == '\\' || c == '/'; }
// A drive prefix counts as absolute even without a separator after it. Testing p[0] first keeps an
// empty string from being read past its end.
bool is_absolute(const char* p) { return is_sep(p[0]) || (p[0] && p[1] == ':'); }

// Joins up to three parts into out (ZIP_PATH_MAX bytes); false when the
// result would not fit.
bool path_join(char* out, const char* a, const char* b, const char* c = "") {
  size_t la = strlen(a), lb = strlen(b), lc = strlen(c);
  // Equality is refused as well, because the terminating zero needs a byte.
  if (la + lb + lc >= ZIP_PATH_MAX) return false;
  memcpy(out, a, la);
  memcpy(out + la, b, lb);
  memcpy(out + la + lb, c, lc);
  out[la + lb + lc] = 0;
  return true;
}

// The name the file system sees: '\' becomes '/', a drive prefix goes (the
// one root stands for it).
void fs_name(const char* path, char* out) {
  // "C:\a\b" becomes "/a/b", and a bare "C:" becomes an empty name, which fs_exists treats as the
  // root.
  if (path[0] && path[1] == ':') path += 2;
  size_t i = 0;
  for (; path[i] && i < ZIP_PATH_MAX - 1; i++) out[i] = path[i] == '\\' ? '/' : path[i];
  out[i] = 0;
}

bool fs_exists(const char* path) {
  char p[ZIP_PATH_MAX];
  fs_name(path, p);
  struct stat st;
  return stat(p[0] ? p : "/", &st) == 0;
}

void fs_mkdir_missing(const char* path) {
  char p[ZIP_PATH_MAX];
  fs_name(path, p);
  struct stat st;
  // Makes one level only, so parents must exist already. Failure is not reported here; it shows
  // when something is later opened inside the folder.
  if (p[0] && stat(p, &st) != 0) mkdir(p, 0755);
}

// Position of the last separator, -1 when there is none.
int last_sep(const char* p) {
  int at = -1;
  for (int i = 0; p[i]; i++)
    if (is_sep(p[i])) at = i;
  return at;
}

// zip_make_dirs for the part of `path` before its last separator, when that
// separator is not the first character.
void make_parent_dirs(const char* root, const char* path) {
  int at = last_sep(path);
  // Ends the mutual recursion with zip_make_dirs. For "a/b/c" the calls go down to "a", which has
  // no separator, and the folders are then made on the way back: "a" first, then "a/b".
  if (at <= 0 || at >= ZIP_PATH_MAX) return;
  char head[ZIP_PATH_MAX];
  memcpy(head, path, static_cast<size_t>(at));
  head[at] = 0;
  zip_make_dirs(root, head);
}

uint32_t u16_at(const uint8_t* p) { return p[0] | (p[1] << 8); }
// Signed, so that timestamps before 1970 come out negative.
int32_t i32_at(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// The extended timestamp block ("UT") of a local extra field replaces the
// times it carries.
void apply_timestamp_block(const uint8_t* extra, uint32_t size, zip_item* item) {
  if (size <= 4) return;
  uint32_t off = 0;
  // Each block is a 2-byte id, a 2-byte data size and the data. The strict comparison guarantees
  // that the flags byte at off + 4 can be read.
  while (off + 4 < size) {
    uint32_t data = u16_at(extra + off + 2);
    if (extra[off] == 0x55 && extra[off + 1] == 0x54) {
      // Bits 0, 1 and 2 announce the write, access and creation time in that order. Only announced
      // times take up 4 bytes, so the read position moves on for those alone.
      uint8_t flags = extra[off + 4];
      uint32_t at = off + 5;
      zip_filetime* slots[3] = {&item->write_time, &item->access_time, &item->creation_time};
      for (int k = 0; k < 3; k++) {
        if (!(flags & (1 << k))) continue;
        // A time cut off by the end of the field is skipped, and the item keeps the one taken from
        // its DOS date.
        if (at + 4 <= size) {
          int64_t t = i32_at(extra + at);
          *slots[k] = ft_split(static_cast<uint64_t>(t * 10000000 + static_cast<int64_t>(FILETIME_UNIX_EPOCH)));
        }
        at += 4;
      }
      return;
    }
    // The step is at least 4 even for an empty block, so the walk ends on any input.
    off += 4 + data;
  }
}

uint32_t item_attributes(const zip_entry_info& e) {
  uint32_t host = (e.version_made_by >> 8) & 0xFF;
  uint32_t ext = e.external_attributes;
  // The mask picks hosts 0, 7, 11 and 14, whose low attribute bits are read as DOS flags. The test
  // against 32 comes first because shifting a 32-bit value that far is undefined.
  if (host < 32 && ((0x4881u >> host) & 1)) {
    uint32_t a = 0;
    if (ext & 0x01) a |= zattr_readonly;
    if (ext & 0x02) a |= zattr_hidden;
    if (ext & 0x04) a |= zattr_system;
    if (ext & 0x10) a |= zattr_directory;
    if (ext & 0x20) a |= zattr_archive;
    return a;
  }
  // Other hosts are read as Unix, with the mode in the upper 16 bits: bit 23 is the owner's write
  // permission and bit 30 the directory type. Mode 040755 therefore gives archive and directory,
  // and 0100444 gives archive and read-only.
  uint32_t a = zattr_archive;
  if (!(ext & (1u << 23))) a |= zattr_readonly;
  if (ext & (1u << 30)) a |= zattr_directory;
  return a;
}

// Ends a memory extraction that is still in progress. The archive has a single current entry, so
// code that moves it calls this first.
void close_unzip(zip_reader* rd) {
  if (rd->unzip_index != -1) zip_close_current(rd->archive);
  rd->unzip_index = -1;
}

// Makes `index` the archive's current entry, going forward from the current
// one (or from the first when it lies behind). An unreadable header ends the
// walk.
uint32_t walk_to(zip_reader* rd, int32_t index) {
  zip_archive* ar = rd->archive;
  auto want = static_cast<uint32_t>(index);
  // Entries can be stepped through only forwards, so a target behind the current entry, or an
  // invalid current entry, means starting again from the first.
  if (want < ar->entry_number || !ar->entry_valid) {
    if (zip_first_entry(ar) != zip_ok) return zres_bad_header;
  }
  while (ar->entry_number < want) {
    if (zip_next_entry(ar) != zip_ok) return zres_bad_header;
  }
  return ar->entry_valid ? zres_ok : zres_bad_header;
}

timespec ft_timespec(zip_filetime t) {
  uint64_t v = ft_join(t);
  if (v == 0) return {0, UTIME_OMIT};
  // The unsigned subtraction wraps for times before 1970, and the cast turns the result into the
  // right negative number.
  int64_t since = static_cast<int64_t>(v - FILETIME_UNIX_EPOCH);
  int64_t sec = since / 10000000, rem = since % 10000000;
  // Division rounds towards zero, but the nanosecond field must not be negative. A value of -1
  // gives second 0 and remainder -1, which becomes second -1 and remainder 9999999, or 999999900
  // nanoseconds.
  if (rem < 0) {
    rem += 10000000;
    sec--;
  }
  return {static_cast<time_t>(sec), static_cast<long>(rem * 100)};
}

// Access and write time onto the descriptor; a time of 0 is left as it is.
void set_times(int fd, const zip_item& item) {
  // futimens expects the access time first and the modification time second.
  timespec ts[2] = {ft_timespec(item.access_time), ft_timespec(item.write_time)};
  futimens(fd, ts);
}

uint32_t check_index(zip_reader* rd, int32_t index) {
  // The sign is tested before the cast, which would turn -1 into a very large index.
  return (index < 0 || static_cast<uint32_t>(index) >= rd->archive->entry_count) ? zres_bad_argument : zres_ok;
}

// Kind 2 with a directory item: the target and its parents are made.
uint32_t make_target_dir(zip_reader* rd, const char* target) {
  char path[ZIP_PATH_MAX];
  // An absolute target ignores the reader's root; any other is placed under it.
  if (is_absolute(target)) {
    make_parent_dirs(nullptr, target);
    if (!path_join(path, target, "")) return zres_open_failed;
    fs_mkdir_missing(path);
    return zres_ok;
  }
  // The root is made even for an empty target, which can result when sanitising leaves nothing of
  // a name.
  fs_mkdir_missing(rd->root);
  if (!target[0]) return zres_ok;
  make_parent_dirs(rd->root, target);
  if (!path_join(path, rd->root, target)) return zres_open_failed;
  fs_mkdir_missing(path);
  return zres_ok;
}

// Kind 2 with a file item: the directories are made and the file's
// replacement begun beside it (landed once the item is whole, so a link of
// the name is replaced rather than written through, and a damaged item leaves
// what was there). False when it cannot be.
bool begin_target_file(zip_reader* rd, const char* target, file_out* out) {
  int at = last_sep(target);
  char dir[ZIP_PATH_MAX] = "";
  const char* base = target;
  // The folder part keeps its trailing separator, so the pieces join without adding one: "a\b.txt"
  // splits into "a\" and "b.txt".
  if (at >= 0) {
    if (at + 1 >= ZIP_PATH_MAX) return false;
    memcpy(dir, target, static_cast<size_t>(at + 1));
    dir[at + 1] = 0;
    base = target + at + 1;
  }
  char path[ZIP_PATH_MAX];
  const char* root = nullptr;
  if (dir[0] && is_absolute(dir)) {
    if (!path_join(path, dir, base)) return false;
  } else {
    if (!path_join(path, rd->root, dir, base)) return false;
    root = rd->root;
    fs_mkdir_missing(rd->root);
  }
  // The folders come before file_out_begin, since the replacement is created in the same folder as
  // the final file.
  if (dir[0]) {
    make_parent_dirs(root, dir);
    char full[ZIP_PATH_MAX];
    if (!path_join(full, root ? root : "", dir)) return false;
    fs_mkdir_missing(full);
  }
  char fs[ZIP_PATH_MAX];
  // The joined path may still hold backslashes or a drive prefix, which the file system would take
  // as ordinary characters.
  fs_name(path, fs);
  return file_out_begin(out, fs);
}

bool write_all(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    // A write may take fewer bytes than asked, so the loop goes on with the rest; a write of 0
    // counts as failure, or the loop might never end.
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Writes the archive's current entry to fd. The caller must have walked to the item and run
// get_item on it, because the times come from rd->cached. A negative fd gives zres_open_failed but
// still closes the entry, which unzip uses when its target cannot be opened.
uint32_t unzip_stream(zip_reader* rd, int32_t index, int fd, bool own_fd) {
  zip_archive* ar = rd->archive;
  uint32_t result = zres_ok;
  if (fd < 0) {
    result = zres_open_failed;
  } else {
    zip_open_current(ar, rd->password);
    // Allocated on first use and kept for later items until the reader is released.
    if (!rd->unzip_buffer) rd->unzip_buffer = static_cast<uint8_t*>(malloc(ZIP_INPUT_SIZE));
    if (!rd->unzip_buffer) result = zres_data_error;
    while (result == zres_ok) {
      uint8_t end = 0;
      int32_t n = zip_read_current(ar, rd->unzip_buffer, ZIP_INPUT_SIZE, &end);
      if (n == zip_err_password) {
        result = zres_bad_password;
      } else if (n < 0) {
        result = zres_data_error;
      } else if (n > 0 && !write_all(fd, rd->unzip_buffer, static_cast<size_t>(n))) {
        // Data is written before the end flag is looked at, because the last piece can arrive
        // together with it.
        result = zres_write_failed;
      } else if (end) {
        // The times go on after the last write, since each write would move the modification time
        // again.
        set_times(fd, rd->cached);
        break;
      } else if (n == 0) {
        // No data and no end means the stream has stalled; treating it as damaged keeps the loop
        // from spinning.
        result = zres_data_error;
      }
    }
    if (own_fd) close(fd);
  }
  zip_close_current(ar);
  (void)index;
  return result;
}

}  // namespace

// Cuts the name down in place to the part after its last root, drive or parent step, repeating
// until none of the forms matches. "C:\..\x.txt" loses "C:", then "\", then "..\" and ends as
// "x.txt". The result may be empty.
void zip_name_sanitise(char* name) {
  const char* p = name;
  for (;;) {
    if (p[0] && p[1] == ':') {
      p += 2;
    } else if (is_sep(p[0])) {
      p += 1;
    } else if (p[0] == '.' && p[1] == '.' && is_sep(p[2])) {
      p += 3;
    } else {
      const char* q = nullptr;
      for (const char* pat : {"\\..\\", "\\../", "/../", "/..\\"})
        if ((q = strstr(p, pat))) break;
      if (!q) break;
      // All four patterns are 4 characters long. Everything up to and including the match is
      // dropped, so "a\..\b" becomes "b" and not "a\b".
      p = q + 4;
    }
  }
  size_t len = strlen(p);
  // A parent reference left whole or at the end would still climb out.
  if ((len == 2 && p[0] == '.' && p[1] == '.') || (len >= 3 && p[len - 1] == '.' && p[len - 2] == '.' &&
                                                    is_sep(p[len - 3])))
    len = 0;
  // Source and destination overlap, which memcpy does not allow.
  memmove(name, p, len);
  name[len] = 0;
}

// Unpacks a DOS date and time, whose seconds are stored halved. 0x586163C5 holds year 44, month 3,
// day 1, hour 12, minute 30 and second field 5, which is 2024-03-01 12:30:10. Returns 0 for an
// impossible date, and set_times leaves such a time alone.
uint64_t zip_dos_to_filetime(uint32_t dos) {
  int year = 1980 + static_cast<int>(dos >> 25), month = (dos >> 21) & 15, day = (dos >> 16) & 31;
  int hour = (dos >> 11) & 31, minute = (dos >> 5) & 63, second = 2 * (dos & 31);
  // February allows 29 here; the leap year test below refuses it in other years.
  static const int month_days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > month_days[month - 1] || hour > 23 || minute > 59 ||
      second > 59)
    return 0;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return 0;
  struct tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // DOS times are local, and -1 lets mktime work out whether daylight saving applied on that date.
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  if (t == static_cast<time_t>(-1)) return 0;
  return static_cast<uint64_t>(static_cast<int64_t>(t) * 10000000 + static_cast<int64_t>(FILETIME_UNIX_EPOCH));
}

zip_handle* zip_open_handle(int fd, const char* password) {
  auto* rd = static_cast<zip_reader*>(calloc(1, sizeof(zip_reader)));
  if (!rd) return nullptr;
  rd->unzip_index = -1;
  // The zeroed struct would otherwise claim that item 0 is already cached.
  rd->cached_index = -1;
  if (password) rd->password = strdup(password);
  // One byte is held back so that the separator added below still fits. An unknown working folder
  // leaves the root as "/".
  if (!getcwd(rd->root, ZIP_PATH_MAX - 1)) rd->root[0] = 0;
  size_t len = strlen(rd->root);
  if (len == 0 || !is_sep(rd->root[len - 1])) {
    rd->root[len] = '/';
    rd->root[len + 1] = 0;
  }
  off_t pos = lseek(fd, 0, SEEK_CUR);
  // The archive starts at the descriptor's current position, which must be seekable and fit in the
  // 32 bits passed on.
  if (pos == static_cast<off_t>(-1) || pos > static_cast<off_t>(0xFFFFFFFFll)) {
    zip_last_result = zres_no_position;
    zip_release_reader(rd, true);
    return nullptr;
  }
  rd->archive = zip_open_archive(zip_source_make(fd, static_cast<uint32_t>(pos)));
  // The non-throwing new returns null on failure, so a bad archive and a lack of memory share one
  // clean-up path.
  auto* h = rd->archive ? new (std::nothrow) zip_handle{1, rd} : nullptr;
  if (!h) {
    zip_last_result = zres_open_failed;
    zip_release_reader(rd, true);
    return nullptr;
  }
  zip_last_result = zres_ok;
  return h;
}

void zip_release_reader(zip_reader* rd, bool delete_reader) {
  if (!rd) return;
  free(rd->password);
  rd->password = nullptr;
  free(rd->unzip_buffer);
  rd->unzip_buffer = nullptr;
  // Without delete_reader just the password and buffer go. Their pointers are set to null, so a
  // full release afterwards does not free them twice.
  if (delete_reader) {
    zip_close_archive(rd->archive);
    free(rd);
  }
}

void zip_close_handle(zip_handle* h) {
  if (!h) return;
  zip_release_reader(h->reader, true);
  delete h;
}

uint32_t get_item(zip_reader* rd, int32_t index, zip_item* out) {
  zip_archive* ar = rd->archive;
  // Index -1 is allowed and asks for the number of entries, which comes back in out->index.
  if (index < -1 || (index >= 0 && static_cast<uint32_t>(index) >= ar->entry_count)) return zres_bad_argument;
  close_unzip(rd);
  if (index == -1) {
    memset(out, 0, sizeof(*out));
    out->index = static_cast<int32_t>(ar->entry_count);
    return zres_ok;
  }
  // A cached item is answered without moving the archive, so a caller that needs the entry to be
  // current must walk to it itself.
  if (index == rd->cached_index) {
    *out = rd->cached;
    return zres_ok;
  }
  uint32_t r = walk_to(rd, index);
  if (r != zres_ok) return r;
  zip_item item{};
  zip_entry_info e{};
  if (zip_read_entry_info(ar, &e, nullptr, item.name, ZIP_PATH_MAX, nullptr, 0, nullptr, 0) != zip_ok)
    return zres_bad_header;
  // A name that fills the field is cut to keep it terminated.
  item.name[ZIP_PATH_MAX - 1] = 0;
  uint32_t extra_total, extra_offset, extra_size;
  if (zip_check_local_header(ar, &extra_total, &extra_offset, &extra_size) != zip_ok) return zres_bad_header;
  uint8_t* extra = nullptr;
  if (extra_size > 0) {
    extra = static_cast<uint8_t*>(malloc(extra_size));
    if (!extra || zip_read_at(ar, extra_offset, extra, extra_size) != zip_ok) {
      free(extra);
      return zres_read_failed;
    }
  }
  item.index = static_cast<int32_t>(ar->entry_number);
  zip_name_sanitise(item.name);
  item.attributes = item_attributes(e);
  // The DOS date fills all three times first; the timestamp block then replaces just those it
  // holds.
  zip_filetime t = ft_split(zip_dos_to_filetime(e.dos_date));
  item.access_time = item.creation_time = item.write_time = t;
  apply_timestamp_block(extra, extra_size, &item);
  item.compressed_size = e.compressed_size;
  item.uncompressed_size = e.uncompressed_size;
  free(extra);
  // The cache is updated after every step has succeeded, so a failed read leaves the previous item
  // valid.
  rd->cached = item;
  rd->cached_index = item.index;
  *out = item;
  return zres_ok;
}

uint32_t find_item(zip_reader* rd, const char* name, bool ignore_case, int32_t* out_index, zip_item* out_item) {
  zip_archive* ar = rd->archive;
  // A successful search leaves the archive on the entry it found, which is why the index can be
  // read from entry_number below. The last argument is the reverse of ignore_case.
  int32_t r = (!ar || !name) ? zip_err_param : zip_locate(ar, name, ignore_case ? 0 : 1);
  if (r != zip_ok) {
    if (out_index) *out_index = -1;
    if (out_item) {
      memset(out_item, 0, sizeof(*out_item));
      out_item->index = -1;
    }
    return zres_no_match;
  }
  close_unzip(rd);
  auto index = static_cast<int32_t>(ar->entry_number);
  if (out_index) *out_index = index;
  return out_item ? get_item(rd, index, out_item) : zres_ok;
}

// The kind decides what target is: a pointer to a descriptor, a path, or a buffer of length bytes.
// Descriptor and file targets finish in one call. Memory targets are read in pieces: calls with
// the same index continue where the last one stopped and give zres_more_data until the end is
// reached.
uint32_t unzip(zip_reader* rd, int32_t index, void* target, uint32_t length, int32_t kind) {
  zip_archive* ar = rd->archive;
  if (kind == unzip_to_handle || kind == unzip_to_file) {
    close_unzip(rd);
    if (check_index(rd, index) != zres_ok) return zres_bad_argument;
    // The walk comes first because get_item does not move the archive when the item is cached, and
    // unzip_stream reads whichever entry is current.
    uint32_t r = walk_to(rd, index);
    zip_item item{};
    if (r == zres_ok) r = get_item(rd, index, &item);
    if (r != zres_ok) return r;
    if (item.attributes & zattr_directory) {
      if (kind == unzip_to_handle) return zres_ok;
      return make_target_dir(rd, target ? static_cast<const char*>(target) : "");
    }
    if (kind == unzip_to_handle) return unzip_stream(rd, index, target ? *static_cast<int*>(target) : -1, false);
    if (!target) return zres_open_failed;
    file_out out;
    if (!begin_target_file(rd, static_cast<const char*>(target), &out)) return unzip_stream(rd, index, -1, false);
    r = unzip_stream(rd, index, out.fd, false);
    const mode_t mode = (item.attributes & zattr_readonly) ? 0444 : 0644;
    // Permissions are set on the open descriptor, so the file already has them when it takes its
    // final name.
    if (r == zres_ok && fchmod(out.fd, mode) != 0) r = zres_write_failed;
    // Finishing is called on failure too, with false, so that the replacement is dropped. Its own
    // failure is reported only if nothing failed earlier.
    if (!file_out_finish(&out, r == zres_ok) && r == zres_ok) r = zres_write_failed;
    return r;
  }
  if (kind != unzip_to_memory) return zres_bad_argument;
  // Another index starts a new extraction; the same one skips the set-up and reads on in the open
  // entry.
  if (index != rd->unzip_index) {
    close_unzip(rd);
    if (check_index(rd, index) != zres_ok) return zres_bad_argument;
    uint32_t r = walk_to(rd, index);
    if (r != zres_ok) return r;
    zip_open_current(ar, rd->password);
    rd->unzip_index = index;
  }
  uint8_t end = 0;
  int32_t n = zip_read_current(ar, target, length, &end);
  // Closing also resets unzip_index, so the next call for this item starts from its beginning.
  if (n <= 0) close_unzip(rd);
  if (end) return zres_ok;
  if (n > 0) return zres_more_data;
  return n == zip_err_password ? zres_bad_password : zres_data_error;
}

void zip_make_dirs(const char* root, const char* path) {
  if (root && !fs_exists(root)) fs_mkdir_missing(root);
  if (!path || !path[0]) return;
  // Parents come first, through the recursion in make_parent_dirs, since fs_mkdir_missing makes a
  // single level. A null root means the path is used as it stands.
  make_parent_dirs(root, path);
  char full[ZIP_PATH_MAX];
  if (!path_join(full, root ? root : "", path)) return;
  fs_mkdir_missing(full);
}

uint32_t zip_find_item(zip_handle* h, const char* name, bool ignore_case, int32_t* out_index, zip_item* out_item) {
  if (!h)
    zip_last_result = zres_bad_argument;
  else if (h->kind != 1)
    zip_last_result = zres_wrong_kind;
  else
    zip_last_result = find_item(h->reader, name, ignore_case, out_index, out_item);
  return zip_last_result;
}

// The descriptor is passed by address because unzip takes an untyped target. It stays open
// afterwards and belongs to the caller.
uint32_t zip_unzip_to_handle(zip_handle* h, int32_t index, int target_fd) {
  if (!h)
    zip_last_result = zres_bad_argument;
  else if (h->kind != 1)
    zip_last_result = zres_wrong_kind;
  else
    zip_last_result = unzip(h->reader, index, &target_fd, 0, unzip_to_handle);
  return zip_last_result;
}
