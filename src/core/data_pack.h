// The data pack: a directory of named entries appended to the program or held
// in vexaline.dat; entries are read straight from the pack file.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int DATAPACK_MAX_ENTRIES = 1024;

struct datapack_dir_entry {
  char name[256];     // unscrambled, lowercased
  uint32_t length;    // stored payload length
  int32_t position;   // distance from the end of the file to the first payload byte
  uint8_t flag;
};

struct datapack_directory {
  int32_t count;
  uint32_t check;
  datapack_dir_entry entries[DATAPACK_MAX_ENTRIES];
};

extern char datapack_path[260];
extern int32_t datapack_file_size;
extern datapack_directory datapack_dir;

// 0 when a valid pack is in use or there is none, -1 when a pack failed its checks.
int datapack_open(const char* command_line);
// Forgets the open pack (tests).
void datapack_close();
int32_t datapack_find(const char* name);
int32_t datapack_entry_size(const char* name);
// Whole file: from the pack (disk = 0) or from the given path (disk != 0).
// Returns the size, *out gets size + 1 bytes ending in a zero byte; -1 on
// failure. A file or entry over DATA_FILE_MAX bytes is refused with a log line.
int32_t data_read_file(const char* name, uint8_t** out, int disk);
// The same with a bound of its own: lists and tables are read whole at
// start-up, and one of gigabytes would hold the show up for many seconds.
int32_t data_read_file_max(const char* name, uint8_t** out, int disk, int64_t max_bytes);
// A performer's own file under dat/ replaces the pack's copy of that name:
// every reader by data name below looks in dat/ first, then in the pack.
// True when `lowered` (a lowercased data name) is a regular file under dat/;
// `path` gets its disk path.
bool data_dat_file(const char* lowered, char* path, size_t cap);
// A data name (any case, `\` between folders): the file under dat/, else the
// pack's entry. The size, or -1 (*out null) when neither can be read.
int32_t data_read_pack_or_disk(const char* name, uint8_t** out);
int32_t data_read_pack_or_disk_max(const char* name, uint8_t** out, int64_t max_bytes);
// A pack entry looked up on the engine thread and read on another (a sound
// decoder's): the read uses only what is copied here, and a failed
// allocation fails that read alone, leaving the shared error flag clear.
struct datapack_entry_ref {
  datapack_dir_entry entry;
  char pack[sizeof datapack_path];
};
// False, with data_read_file's log line, when the pack holds no such name.
bool datapack_entry_take(const char* name, datapack_entry_ref* out);
// data_read_file's read of a pack entry, safe on any thread.
int32_t datapack_entry_read(const datapack_entry_ref& ref, uint8_t** out, int64_t max_bytes);
int data_open_entry(const char* name);
int data_open_raw(const char* name);
// Nothing calls this yet; the show keeps it.
int32_t data_file_size(const char* name);
// Unscrambles (or scrambles: the same operation) a packed record's payload.
void pack_descramble(uint8_t* data, uint32_t length);
// Copies name into out (cap bytes) with A-Z lowercased; false (out empty) when
// the name does not fit.
bool data_name_lower(char* out, size_t cap, const char* name);

// Validation limits of pack input: a record never inflates beyond this.
constexpr uint32_t DATAPACK_MAX_UNPACKED = 256u << 20;
// The bound of a whole-file read, from disk as from the pack.
constexpr int64_t DATA_FILE_MAX = DATAPACK_MAX_UNPACKED;
// The bound of a list or table file (picture, clip and model lists, the
// timeline and the other tables): as for scripts, far over any real one.
constexpr int64_t DATA_LIST_MAX = 16 << 20;

// The format's fixed values, shared by the reader and our pack writer.
namespace packfmt {
extern const char banner[65];  // 64 bytes, no NUL in the format
constexpr uint32_t TRAILER_SIZE = 77;
constexpr uint32_t ENTRY_SIZE = 261;
constexpr uint32_t HEADER_SIZE = 64;
constexpr uint32_t FIXED_SIZE = 145;   // banner + the spare word + the trailer
constexpr uint8_t VERSION = 3;
constexpr uint32_t KEY_LENGTH = 161;
extern const char scramble_key[KEY_LENGTH + 1];
uint32_t count_mask();
uint32_t size_mask();
uint32_t usize_mask();
uint8_t flag_mask();
uint8_t name_mask(int position);         // byte mask of name byte 0..255
uint32_t length_mask(int index);         // mask of entry index's length
// Over every entry's 256 stored name bytes (unscrambled, before lowercasing),
// its length and its flag, so any single damaged directory byte is caught.
uint32_t check_value(const datapack_dir_entry* entries, int count);
}  // namespace packfmt
