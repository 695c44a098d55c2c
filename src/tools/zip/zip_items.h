// The item layer over the zip reader: an archive opened from a file descriptor
// (with an optional password) gives a handle through which items are found by
// index or name and extracted into a descriptor, a named file or memory. Item
// names are made safe as relative paths; each item carries file attribute bits
// and FILETIME words (100 ns since 1601-01-01 UTC) taken from the archive.
// Results are bit-coded, 0 for success.
#pragma once
#include <cstdint>

#include "tools/zip/zip_reader.h"

enum : uint32_t {
  zres_ok = 0,
  zres_open_failed = 0x200,
  zres_write_failed = 0x400,
  zres_no_match = 0x500,
  zres_more_data = 0x600,
  zres_bad_header = 0x700,
  zres_read_failed = 0x800,
  zres_bad_password = 0x1000,
  zres_bad_argument = 0x10000,
  zres_wrong_kind = 0x80000,
  zres_no_position = 0x2000000,
  zres_data_error = 0x5000000,
};

// Attribute bits of an item.
enum : uint32_t {
  zattr_readonly = 0x01,
  zattr_hidden = 0x02,
  zattr_system = 0x04,
  zattr_directory = 0x10,
  zattr_archive = 0x20,
};

// Extraction kinds of unzip().
enum : int32_t {
  unzip_to_handle = 1,  // target: pointer to an int file descriptor
  unzip_to_file = 2,    // target: a path (relative to the root, or absolute)
  unzip_to_memory = 3,  // target: a buffer of `length` bytes
};

constexpr int ZIP_PATH_MAX = 260;

struct zip_filetime {
  uint32_t low, high;
};

struct zip_item {
  int32_t index;  // the item count in the summary record (index -1)
  char name[ZIP_PATH_MAX];
  uint32_t attributes;
  zip_filetime access_time, creation_time, write_time;
  uint32_t compressed_size, uncompressed_size;
};

struct zip_reader {
  zip_archive* archive;
  int32_t unzip_index;  // item streamed by unzip_to_memory, -1 none
  zip_item cached;
  int32_t cached_index;
  char* password;
  uint8_t* unzip_buffer;
  char root[ZIP_PATH_MAX];
};

struct zip_handle {
  int32_t kind;  // 1 = unzip reader
  zip_reader* reader;
};

extern uint32_t zip_last_result;

// Searches the file from fd's current position on; null on failure (the fd
// stays open; zip_last_result tells why).
// Nothing calls this yet; the show keeps it.
zip_handle* zip_open_handle(int fd, const char* password);
// Nothing calls this yet; the show keeps it.
uint32_t zip_find_item(zip_handle* h, const char* name, bool ignore_case, int32_t* out_index, zip_item* out_item);
// Nothing calls this yet; the show keeps it.
uint32_t zip_unzip_to_handle(zip_handle* h, int32_t index, int target_fd);
// Releases the handle, its reader, archive and source; the fd stays open.
void zip_close_handle(zip_handle* h);

uint32_t get_item(zip_reader* rd, int32_t index, zip_item* out);
uint32_t find_item(zip_reader* rd, const char* name, bool ignore_case, int32_t* out_index, zip_item* out_item);
uint32_t unzip(zip_reader* rd, int32_t index, void* target, uint32_t length, int32_t kind);
void zip_make_dirs(const char* root, const char* path);
void zip_release_reader(zip_reader* rd, bool delete_reader);

// The safe relative name of an archive entry name, in place.
void zip_name_sanitise(char* name);
// A DOS time (low half) and date (high half) taken as local time; 0 when it
// is not a valid date.
uint64_t zip_dos_to_filetime(uint32_t dos);
