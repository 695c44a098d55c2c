// A reader for ZIP archives that sit in a file the caller has opened: finds the
// end record, walks the central directory entry by entry, checks each local
// header against its central record and delivers an entry's bytes, decrypted
// (traditional encryption) and inflated. It writes nothing and logs nothing;
// results are the small codes below (0 or negative) or byte counts.
#pragma once
#include <cstdint>

enum : int32_t {
  zip_ok = 0,
  zip_err_io = -1,
  zip_end_of_list = -100,
  zip_err_param = -102,
  zip_err_format = -103,
  zip_err_alloc = -104,
  zip_err_password = -106,
};

// The caller's file descriptor and the position the archive starts from.
struct zip_source {
  int fd;               // opened by the caller for reading; never closed here
  uint32_t base;        // fd position when the archive was opened (0 after)
  uint8_t read_error;   // a read() failed; sticky
};

struct zip_entry_info {
  uint32_t version_made_by;
  uint32_t version_needed;
  uint32_t flags;
  uint32_t method;
  uint32_t dos_date;  // time in the low 16 bits, date in the high 16 bits
  uint32_t crc;
  uint32_t compressed_size;
  uint32_t uncompressed_size;
  uint32_t name_length;
  uint32_t extra_length;
  uint32_t comment_length;
  uint32_t disk_start;
  uint32_t internal_attributes;
  uint32_t external_attributes;
};

constexpr uint32_t ZIP_INPUT_SIZE = 16384;

struct zip_entry_stream;

struct zip_archive {
  zip_source* source;
  uint32_t entry_count;
  uint32_t comment_length;
  uint32_t base_offset;     // bytes before the archive proper
  uint32_t entry_number;    // current entry, from 0
  uint32_t entry_position;  // current central header, relative to the archive
  uint8_t entry_valid;
  uint32_t end_record_position;
  uint32_t central_size;
  uint32_t central_offset;
  zip_entry_info entry;
  uint32_t local_header_offset;
  zip_entry_stream* open_entry;
};

// A new source on fd with `base` as its start position (heap; null on failure).
zip_source* zip_source_make(int fd, uint32_t base);

uint32_t zip_find_end_record(zip_source* src);
// Takes the source: on failure it is released (the fd stays open) and null is
// returned; on success the archive owns it.
zip_archive* zip_open_archive(zip_source* src);
// Releases the archive, its open entry and its source; the fd stays open.
void zip_close_archive(zip_archive* ar);

int32_t zip_read_u32(zip_source* src, uint32_t* out);
int32_t zip_read_entry_info(zip_archive* ar, zip_entry_info* info, uint32_t* local_offset, char* name,
                            uint32_t name_size, void* extra, uint32_t extra_size, char* comment,
                            uint32_t comment_size);
int32_t zip_first_entry(zip_archive* ar);
int32_t zip_next_entry(zip_archive* ar);
// Case mode 1 compares exactly; any other mode folds only 'a'..'z'.
int32_t zip_locate(zip_archive* ar, const char* name, int32_t case_mode);
int32_t zip_check_local_header(zip_archive* ar, uint32_t* extra_total, uint32_t* local_extra_offset,
                               uint32_t* local_extra_size);
int32_t zip_open_current(zip_archive* ar, const char* password);
int32_t zip_read_current(zip_archive* ar, void* buf, uint32_t length, uint8_t* end_flag);
void zip_close_current(zip_archive* ar);

// Reads `length` bytes at archive-relative `pos` + base offset; 0 or zip_err_io.
int32_t zip_read_at(zip_archive* ar, uint32_t pos, void* buf, uint32_t length);
