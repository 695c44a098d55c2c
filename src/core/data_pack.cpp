// The data pack reader: finds the pack at the end of the program's own file or
// in vexaline.dat, checks it, keeps its directory and reads entries from it.
// Every read opens its own descriptor, so readers on different threads share
// no file position.
#include "core/data_pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/data_files.h"
#include "core/le_io.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/text_fields.h"

char datapack_path[260];
int32_t datapack_file_size = 0;
datapack_directory datapack_dir;

namespace packfmt {

const char banner[65] = "\n> OrVeX tAlImUs - 7Qe KoRm VuLtAr - VeLmOr MMXVI - KeLpWhOrL <\n";
static_assert(sizeof(banner) == 65, "the banner is 64 bytes without its NUL");

// Our own scramble text; any change makes every existing pack unreadable.
const char scramble_key[KEY_LENGTH + 1] =
    "Quiet lanterns drift over the harbour while seven copper gulls argue about tides; "
    "the mixer hums, pixels fold into rivers and nobody recalls who tuned the moon?!";
static_assert(sizeof(scramble_key) == KEY_LENGTH + 1, "the scramble key is 161 characters");

uint32_t count_mask() { return 0x6A3F19C5u; }
uint32_t size_mask() { return 0x2D81E47Bu; }
uint32_t usize_mask() { return 0x51C7A90Eu; }
uint8_t flag_mask() { return 0xB6; }

uint8_t name_mask(int position) {
  uint32_t p = static_cast<uint32_t>(position) & 0xFFu;
  return static_cast<uint8_t>(((p * 73u + 0x2Bu) ^ (p >> 2) ^ 0x9Cu) & 0xFFu);
}

uint32_t length_mask(int index) {
  uint32_t x = static_cast<uint32_t>(index) * 0x9E3779B9u + 0x7F4A7C15u;
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  return x;
}

// Start value, then per entry: fold in each name byte (times 33, xor), add
// the length reduced modulo an odd number that grows with the index
// (2 x index + 97, so no single flipped bit of a length vanishes in the
// reduction), shift-xor the running value and fold the flag in. Every step is
// a bijection of the running value, so one changed input byte always changes
// the result.
uint32_t check_value(const datapack_dir_entry* entries, int count) {
  uint32_t v = 0x4C1D2A93u;
  for (int i = 0; i < count; i++) {
    for (int k = 0; k < 256; k++) v = ((v << 5) + v) ^ static_cast<uint8_t>(entries[i].name[k]);
    v += entries[i].length % static_cast<uint32_t>(2 * i + 97);
    v ^= v << 7;
    v ^= static_cast<uint32_t>(entries[i].flag) * 0x01000193u;
    v ^= v >> 13;
  }
  return v;
}

}  // namespace packfmt

namespace {

bool read_exact_at(int fd, void* buf, size_t size, off_t offset) {
  auto* p = static_cast<uint8_t*>(buf);
  while (size > 0) {
    ssize_t got = pread(fd, p, size, offset);
    if (got <= 0) return false;
    p += got;
    size -= static_cast<size_t>(got);
    offset += got;
  }
  return true;
}

// Opens a path for reading without waiting: a named pipe at a data path would
// otherwise stall the open until some writer appears. The descriptor is then
// made blocking again, so callers read it as usual (a pipe without a writer
// reads as empty).
int open_no_wait(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

enum class probe { no_pack, good, failed };

// Tests one candidate file. own_file: the program's file, which falls back to
// vexaline.dat while its trailer or header does not look like a pack.
probe probe_candidate(int fd, bool own_file) {
  using namespace packfmt;
  struct stat st;
  bool trailer_ok = false;
  uint8_t trailer[TRAILER_SIZE];
  if (fstat(fd, &st) == 0 && st.st_size >= static_cast<off_t>(TRAILER_SIZE) && st.st_size <= INT32_MAX) {
    datapack_file_size = static_cast<int32_t>(st.st_size);
    trailer_ok = read_exact_at(fd, trailer, TRAILER_SIZE, st.st_size - TRAILER_SIZE) && trailer[12] >= VERSION &&
                 memcmp(trailer + 13, banner, HEADER_SIZE) == 0;
  }
  if (!trailer_ok) {
    if (own_file) return probe::no_pack;
    log_line("datapack version");
    return probe::failed;
  }
  const int64_t file_size = datapack_file_size;
  const uint32_t check = rd_u32le(trailer);
  const uint32_t count = rd_u32le(trailer + 4) ^ count_mask();
  const uint32_t size = rd_u32le(trailer + 8) ^ size_mask();

  uint8_t header[HEADER_SIZE];
  bool header_ok = size >= FIXED_SIZE && size <= file_size &&
                   read_exact_at(fd, header, HEADER_SIZE, file_size - size) &&
                   memcmp(header, banner, HEADER_SIZE) == 0;
  if (!header_ok) {
    if (own_file) return probe::no_pack;
    log_line("datapack header");
    return probe::failed;
  }

  // From here on a damaged directory is refused as a failed check: the count,
  // the names and the lengths must all describe ranges inside this pack.
  if (count > static_cast<uint32_t>(DATAPACK_MAX_ENTRIES) ||
      static_cast<uint64_t>(count) * ENTRY_SIZE + FIXED_SIZE > size) {
    log_line("datapack crc");
    return probe::failed;
  }
  const uint64_t payload = size - FIXED_SIZE - static_cast<uint64_t>(count) * ENTRY_SIZE;
  const off_t payload_start = file_size - size + HEADER_SIZE;
  if (payload > 0) posix_fadvise(fd, payload_start, static_cast<off_t>(payload), POSIX_FADV_WILLNEED);

  const size_t dir_bytes = 4 + static_cast<size_t>(count) * ENTRY_SIZE;
  auto* dir = static_cast<uint8_t*>(malloc(dir_bytes));
  if (!dir || !read_exact_at(fd, dir, dir_bytes, payload_start + static_cast<off_t>(payload))) {
    free(dir);
    log_line("datapack crc");
    return probe::failed;
  }
  bool sane = true;
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t* rec = dir + 4 + static_cast<size_t>(i) * ENTRY_SIZE;
    datapack_dir_entry& e = datapack_dir.entries[i];
    bool terminated = false;
    for (int k = 0; k < 256; k++) {
      e.name[k] = static_cast<char>(rec[k] ^ name_mask(k));
      if (e.name[k] == 0) terminated = true;
    }
    if (!terminated) sane = false;
    e.length = rd_u32le(rec + 256) ^ length_mask(static_cast<int>(i));
    e.flag = static_cast<uint8_t>(rec[260] ^ flag_mask());
    total += e.length;
  }
  free(dir);
  if (total > payload) sane = false;
  if (sane) {
    int64_t pos = static_cast<int64_t>(count) * ENTRY_SIZE + 81;
    for (int64_t i = static_cast<int64_t>(count) - 1; i >= 0; i--) {
      pos += datapack_dir.entries[i].length;
      datapack_dir.entries[i].position = static_cast<int32_t>(pos);
    }
    datapack_dir.count = static_cast<int32_t>(count);
    datapack_dir.check = check;
  }
  if (!sane || packfmt::check_value(datapack_dir.entries, static_cast<int>(count)) != check) {
    datapack_dir.count = 0;
    log_line("datapack crc");
    return probe::failed;
  }
  // Checked as stored; looked up lowercased.
  for (uint32_t i = 0; i < count; i++) {
    char* name = datapack_dir.entries[i].name;
    name[255] = 0;
    for (char* c = name; *c; c++) *c = char_lower(*c);
  }
  return probe::good;
}

void set_path(const char* path) { snprintf(datapack_path, sizeof datapack_path, "%s", path); }

// Entry index of a name compared as given, -1 when absent.
int find_index(const char* name) {
  for (int i = 0; i < datapack_dir.count; i++)
    if (strcmp(datapack_dir.entries[i].name, name) == 0) return i;
  return -1;
}

// The entry index of a data name (lowered first), -1 with a log line when
// the pack holds no such name.
int find_index_logged(const char* name) {
  char lowered[256] = "";
  const int i = data_name_lower(lowered, sizeof lowered, name) ? find_index(lowered) : -1;
  if (i < 0) log_line("Datapack file not found: %s", lowered[0] ? lowered : name);
  return i;
}

// Opens the pack file placed at an entry's first stored byte, -1 on failure.
int open_at_position(int32_t position, const char* pack = datapack_path) {
  int fd = open_no_wait(pack);
  if (fd < 0) return -1;
  if (lseek(fd, -static_cast<off_t>(position), SEEK_END) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads a whole disk file into a zeroed buffer one byte longer; -1 on failure
// (a file over max_bytes among them, logged by the reader).
int32_t read_disk_file(const char* name, uint8_t** out, int64_t max_bytes) {
  char lowered[4096];
  char path[4096];
  // Absolute paths (dropped files, paths the user picked) keep their case: the
  // file system is case-sensitive and only our own data names are lowercase.
  const char* use = name;
  if (!data_name_is_absolute(name)) {
    if (!data_name_lower(lowered, sizeof lowered, name)) return -1;
    use = lowered;
  }
  if (!data_disk_path(path, sizeof path, use, 0)) return -1;
  if (max_bytes > INT32_MAX - 1) max_bytes = INT32_MAX - 1;
  int64_t size = file_read_whole(path, max_bytes, out);
  return size < 0 ? -1 : static_cast<int32_t>(size);
}

// Reads and inflates a packed record of the given pack file; -1 on any failure.
int32_t read_packed_entry(const datapack_dir_entry& e, uint8_t** out, int64_t max_bytes,
                          const char* pack = datapack_path, int (*alloc)(void**, int32_t) = alloc_zeroed) {
  if (e.length < 4) return -1;
  int fd = open_at_position(e.position, pack);
  if (fd < 0) return -1;
  // The entry's stored bytes and no more, whatever the pack file does.
  bounded_file stored;
  bounded_file_take(&stored, fd, e.length);
  uint8_t word[4];
  uint8_t* packed = nullptr;
  uint8_t* result = nullptr;
  int32_t size = -1;
  const uint32_t packed_len = e.length - 4;
  uint32_t unpacked = 0;
  if (bounded_file_read_exact(&stored, word, 4)) unpacked = rd_u32le(word) ^ packfmt::usize_mask();
  else goto done;
  if (unpacked > max_bytes) {
    log_line("WARNING (file) >> %s is over %lld bytes, left out", e.name, static_cast<long long>(max_bytes));
    goto done;
  }
  // Deflate never expands beyond about 1032 to 1, so a size word that a
  // stream of this length cannot fill is refused before it is allocated.
  if (unpacked > DATAPACK_MAX_UNPACKED || unpacked > static_cast<uint64_t>(packed_len) * 1032u + 64u) goto done;
  if (!alloc(reinterpret_cast<void**>(&packed), static_cast<int32_t>(packed_len))) goto done;
  if (!bounded_file_read_exact(&stored, packed, packed_len)) goto done;
  pack_descramble(packed, packed_len);
  if (!alloc(reinterpret_cast<void**>(&result), static_cast<int32_t>(unpacked) + 1)) goto done;
  {
    uLongf dest_len = unpacked;
    int rc = uncompress(result, &dest_len, packed, packed_len);
    // The size word must agree with what the stream really holds.
    if (rc == Z_OK && dest_len == unpacked) size = static_cast<int32_t>(unpacked);
  }
done:
  bounded_file_close(&stored);
  free(packed);
  if (size < 0) {
    free(result);
    return -1;
  }
  *out = result;
  return size;
}

}  // namespace

bool data_name_lower(char* out, size_t cap, const char* name) {
  size_t n = strlen(name);
  if (cap == 0) return false;
  if (n >= cap) {
    out[0] = 0;
    return false;
  }
  for (size_t i = 0; i <= n; i++) out[i] = char_lower(name[i]);
  return true;
}

void pack_descramble(uint8_t* data, uint32_t length) {
  for (uint32_t i = 0; i < length; i++) data[i] ^= static_cast<uint8_t>(packfmt::scramble_key[i % packfmt::KEY_LENGTH]);
}

void datapack_close() {
  datapack_path[0] = 0;
  datapack_file_size = 0;
  datapack_dir.count = 0;
  datapack_dir.check = 0;
}

int datapack_open(const char* command_line) {
  datapack_close();
  // The program's file: the first word, without its surrounding quotes.
  char program[sizeof datapack_path] = {0};
  const char* p = command_line ? command_line : "";
  while (*p == ' ') p++;
  size_t n = 0;
  if (*p == '"') {
    p++;
    while (*p && *p != '"' && n + 1 < sizeof program) program[n++] = *p++;
  } else {
    while (*p && *p != ' ' && n + 1 < sizeof program) program[n++] = *p++;
  }
  program[n] = 0;

  for (int candidate = 0; candidate < 2; candidate++) {
    const bool own = candidate == 0;
    if (own && program[0] == 0) continue;
    set_path(own ? program : "vexaline.dat");
    int fd = open_no_wait(datapack_path);
    if (fd < 0) continue;
    probe result = probe_candidate(fd, own);
    close(fd);
    if (result == probe::good) return 0;
    if (result == probe::failed) {
      datapack_dir.count = 0;
      return -1;
    }
  }
  datapack_close();
  return 0;
}

int32_t datapack_find(const char* name) {
  int i = find_index(name);
  return i < 0 ? 0 : datapack_dir.entries[i].position;
}

int32_t datapack_entry_size(const char* name) {
  int i = find_index(name);
  return i < 0 ? -1 : static_cast<int32_t>(datapack_dir.entries[i].length);
}

bool data_dat_file(const char* lowered, char* path, size_t cap) {
  struct stat st;
  return data_disk_path(path, cap, lowered, 1) && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

int32_t data_read_pack_or_disk(const char* name, uint8_t** out) {
  return data_read_pack_or_disk_max(name, out, DATA_FILE_MAX);
}

int32_t data_read_pack_or_disk_max(const char* name, uint8_t** out, int64_t max_bytes) {
  *out = nullptr;
  char lowered[300];
  if (!data_name_lower(lowered, sizeof lowered, name)) return -1;
  char path[600];
  if (data_dat_file(lowered, path, sizeof path)) return data_read_file_max(path, out, 1, max_bytes);
  if (datapack_find(lowered) != 0) return data_read_file_max(lowered, out, 0, max_bytes);
  return -1;
}

int32_t data_read_file(const char* name, uint8_t** out, int disk) {
  return data_read_file_max(name, out, disk, DATA_FILE_MAX);
}

int32_t data_read_file_max(const char* name, uint8_t** out, int disk, int64_t max_bytes) {
  error_flag = 0;
  int32_t size = -1;
  if (disk) {
    size = read_disk_file(name, out, max_bytes);
  } else {
    const int i = find_index_logged(name);
    if (i < 0) {
      error_flag = 0;
      return -1;
    }
    size = read_packed_entry(datapack_dir.entries[i], out, max_bytes);
  }
  if (size < 0) {
    log_line("FILEREAD ERROR: %s", name);
    error_flag = 0;
    return -1;
  }
  return size;
}

bool datapack_entry_take(const char* name, datapack_entry_ref* out) {
  const int i = find_index_logged(name);
  if (i < 0) return false;
  out->entry = datapack_dir.entries[i];
  snprintf(out->pack, sizeof out->pack, "%s", datapack_path);
  return true;
}

int32_t datapack_entry_read(const datapack_entry_ref& ref, uint8_t** out, int64_t max_bytes) {
  int32_t size = read_packed_entry(ref.entry, out, max_bytes, ref.pack, alloc_zeroed_quiet);
  if (size < 0) log_line("FILEREAD ERROR: %s", ref.entry.name);
  return size;
}

int data_open_entry(const char* name) {
  char path[4096];
  if (data_name_is_absolute(name)) {
    if (!data_disk_path(path, sizeof path, name, 0)) return -1;
    return file_open_regular(path);
  }
  error_flag = 0;
  char lowered[256];
  if (!data_name_lower(lowered, sizeof lowered, name)) return -1;
  if (data_dat_file(lowered, path, sizeof path)) return file_open_regular(path);
  int32_t position = datapack_find(lowered);
  if (position != 0) {
    int fd = open_at_position(position);
    if (fd < 0) error_flag = 1;
    return fd;
  }
  return -1;
}

int data_open_raw(const char* name) {
  char path[4096];
  if (data_name_is_absolute(name)) {
    if (!data_disk_path(path, sizeof path, name, 0)) return 0;
  } else {
    error_flag = 0;
    char lowered[256];
    if (!data_name_lower(lowered, sizeof lowered, name)) return 0;
    if (data_dat_file(lowered, path, sizeof path)) return 1;
    if (datapack_find(lowered) != 0) {
      int fd = open_no_wait(datapack_path);
      if (fd < 0) {
        error_flag = 1;
        return 0;
      }
      close(fd);
      return 1;
    }
    if (!data_disk_path(path, sizeof path, lowered, 1)) return 0;
  }
  int fd = file_open_regular(path);
  if (fd < 0) return 0;
  close(fd);
  return 1;
}

int32_t data_file_size(const char* name) {
  char lowered[256];
  if (!data_name_lower(lowered, sizeof lowered, name)) return -1;
  char path[4096];
  struct stat st;
  if (data_dat_file(lowered, path, sizeof path))
    return stat(path, &st) != 0 || st.st_size > INT32_MAX ? -1 : static_cast<int32_t>(st.st_size);
  return datapack_entry_size(lowered);
}
