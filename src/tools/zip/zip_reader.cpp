// ZIP archive reader core: end-record search, central-directory walk, local
// header checks and the entry stream (stored or raw deflate, with the
// traditional encryption of the archive format).
#include "tools/zip/zip_reader.h"

#include <errno.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <new>

// Entry walks and entry streams share one descriptor, and each starts its reads with an absolute
// seek, so neither depends on where the other left it. zip_open_archive derives base_offset from
// the end record and loads the first central record. The walk functions then move the current
// entry, zip_open_current copies what it needs from that entry into a zip_entry_stream, and
// zip_read_current drains the stream, which therefore stays on its own entry when the walk moves
// on. Archive positions gain base_offset only at the seek. A failed read() makes later header
// field reads fail too, because read_error is not cleared here.
struct zip_entry_stream {
  uint8_t* input;
  uint8_t* in_next;
  uint32_t in_count;
  z_stream zs;
  // Set only when inflateInit2 succeeded; it decides whether inflateEnd has anything to release.
  uint8_t zs_ready;
  uint32_t position;  // next compressed byte, relative to the archive
  // Counts bytes not yet loaded from the file; those waiting in input are already deducted. An
  // encrypted entry's 12 header bytes are included.
  uint32_t compressed_left;
  uint32_t uncompressed_left;
  uint32_t method;
  uint32_t base_offset;
  zip_source* source;
  uint8_t encrypted;
  uint32_t keys[3];
  uint32_t header_left;
  uint8_t check_byte;
};

namespace {

// The table is filled on first use by the initialiser of a static local, which the language runs
// once.
const uint32_t* crc_table() {
  static uint32_t table[256];
  static bool made = [] {
    for (uint32_t n = 0; n < 256; n++) {
      uint32_t c = n;
      // One step per bit, lowest bit first. For n = 128 seven shifts bring c to 1 and the eighth
      // step gives 0xEDB88320, so that is table[128].
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    return true;
  }();
  (void)made;
  return table;
}

inline uint32_t crc_byte(uint32_t crc, uint8_t c) { return (crc >> 8) ^ crc_table()[(crc ^ c) & 0xFF]; }

// The order matters: keys[1] takes the new keys[0] and keys[2] takes the new keys[1]. The byte
// passed in must be plaintext, or a password character during setup.
void keys_update(uint32_t* keys, uint8_t c) {
  keys[0] = crc_byte(keys[0], c);
  keys[1] = (keys[1] + (keys[0] & 0xFF)) * 134775813u + 1;
  keys[2] = crc_byte(keys[2], static_cast<uint8_t>(keys[1] >> 24));
}

// Leaves the keys as they are, so keys_update must follow for each byte. With keys[2] = 0x100, t
// is 0x102, the product 0x102 * 0x103 is 0x10506 and the result is 0x05.
inline uint8_t keys_stream_byte(const uint32_t* keys) {
  uint32_t t = keys[2] | 2;
  return static_cast<uint8_t>(((t * (t ^ 1)) >> 8) & 0xFF);
}

bool src_seek(zip_source* src, uint64_t pos) {
  return lseek(src->fd, static_cast<off_t>(pos), SEEK_SET) != static_cast<off_t>(-1);
}

// Reads up to n bytes (fewer at the end of the file); a failed read() sets the
// sticky flag.
uint32_t src_read(zip_source* src, void* buf, uint32_t n) {
  uint32_t got = 0;
  auto* p = static_cast<uint8_t*>(buf);
  // read() may deliver less than asked, so the loop continues until n bytes have arrived or the
  // file ends.
  while (got < n) {
    ssize_t r = read(src->fd, p + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      src->read_error = 1;
      break;
    }
    // The end of the file is not an error here; callers that need every byte compare the returned
    // count.
    if (r == 0) break;
    got += static_cast<uint32_t>(r);
  }
  return got;
}

// A field of `size` bytes (1, 2 or 4), little-endian; missing bytes read 0.
int32_t read_field(zip_source* src, uint32_t size, uint32_t* out) {
  uint8_t b[4] = {0, 0, 0, 0};
  src_read(src, b, size);
  *out = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
  // Because the flag is sticky, this also reports a failure from an earlier read on the same
  // source.
  return src->read_error ? zip_err_io : zip_ok;
}

// Copies a variable part of `length` bytes into buf (cut to size; terminated
// when it is shorter than the buffer), then skips what was not read.
int32_t read_var(zip_source* src, uint32_t length, void* buf, uint32_t size, bool text) {
  if (length == 0) {
    if (text && buf && size > 0) static_cast<char*>(buf)[0] = 0;
    return zip_ok;
  }
  uint32_t take = 0;
  if (buf && size > 0) {
    // For length 300 and size 256 this takes 256 bytes, adds no terminator and leaves 44 to skip.
    // Without a buffer take stays 0 and the whole part is skipped.
    take = length < size ? length : size;
    if (src_read(src, buf, take) != take) return zip_err_io;
    if (text && length < size) static_cast<char*>(buf)[length] = 0;
  }
  if (take < length && lseek(src->fd, static_cast<off_t>(length - take), SEEK_CUR) == static_cast<off_t>(-1))
    return zip_err_io;
  return zip_ok;
}

}  // namespace

zip_source* zip_source_make(int fd, uint32_t base) {
  auto* src = new (std::nothrow) zip_source{fd, base, 0};
  return src;
}

int32_t zip_read_u32(zip_source* src, uint32_t* out) { return read_field(src, 4, out); }

// Returns the position relative to src->base, or 0xFFFFFFFF when no record is found or a read
// fails. Scanning runs from the end backwards, so the signature nearest the end wins.
uint32_t zip_find_end_record(zip_source* src) {
  off_t end = lseek(src->fd, 0, SEEK_END);
  if (end == static_cast<off_t>(-1) || end < static_cast<off_t>(src->base)) return 0xFFFFFFFFu;
  uint64_t size64 = static_cast<uint64_t>(end) - src->base;
  // Keeps every possible position distinct from the failure value 0xFFFFFFFF.
  if (size64 > 0xFFFFFFFEull) return 0xFFFFFFFFu;
  uint32_t size = static_cast<uint32_t>(size64);
  uint32_t span = size < 65535 ? size : 65535;
  if (span <= 4) return 0xFFFFFFFFu;
  auto* buf = static_cast<uint8_t*>(malloc(1028));
  if (!buf) return 0xFFFFFFFFu;
  uint32_t found = 0xFFFFFFFFu;
  uint32_t back = 4;
  while (back < span && found == 0xFFFFFFFFu) {
    // Windows of 1028 bytes advance by 1024, so a signature across a boundary lies whole in one of
    // them. For size 5000 the first window starts at 3972 and the second at 2948, which runs 4
    // bytes into the first.
    back = back + 1024 < span ? back + 1024 : span;
    uint32_t start = size - back;
    uint32_t len = size - start < 1028 ? size - start : 1028;
    if (!src_seek(src, static_cast<uint64_t>(src->base) + start) || src_read(src, buf, len) != len) break;
    for (int64_t i = static_cast<int64_t>(len) - 4; i >= 0; i--) {
      if (buf[i] == 0x50 && buf[i + 1] == 0x4B && buf[i + 2] == 0x05 && buf[i + 3] == 0x06) {
        found = start + static_cast<uint32_t>(i);
        break;
      }
    }
  }
  free(buf);
  return found;
}

zip_archive* zip_open_archive(zip_source* src) {
  if (!src) return nullptr;
  uint32_t pos = zip_find_end_record(src);
  bool ok = pos != 0xFFFFFFFFu && src_seek(src, static_cast<uint64_t>(src->base) + pos);
  uint32_t sig = 0, disk = 0, disk_cd = 0, entries = 0, total = 0, cd_size = 0, cd_offset = 0, comment = 0;
  if (ok) {
    ok = read_field(src, 4, &sig) == 0 && read_field(src, 2, &disk) == 0 && read_field(src, 2, &disk_cd) == 0 &&
         read_field(src, 2, &entries) == 0 && read_field(src, 2, &total) == 0 &&
         read_field(src, 4, &cd_size) == 0 && read_field(src, 4, &cd_offset) == 0 &&
         read_field(src, 2, &comment) == 0;
  }
  // Only single-disk archives are accepted, where both entry counts agree.
  if (ok && (total != entries || disk != 0 || disk_cd != 0)) ok = false;
  int64_t base_offset = 0;
  if (ok) {
    // The central directory is taken to end where the end record begins. With base 0, the record
    // at 1500, cd_offset 1000 and cd_size 300, the archive proper starts 200 bytes into the file.
    base_offset = static_cast<int64_t>(pos) + src->base - (static_cast<int64_t>(cd_offset) + cd_size);
    if (base_offset < 0 || base_offset > 0xFFFFFFFFll) ok = false;
  }
  zip_archive* ar = nullptr;
  if (ok) ar = static_cast<zip_archive*>(calloc(1, sizeof(zip_archive)));
  // Every failure above arrives here with ar null, so the source is released in one place.
  if (!ar) {
    delete src;
    return nullptr;
  }
  ar->source = src;
  ar->entry_count = entries;
  ar->comment_length = comment;
  ar->base_offset = static_cast<uint32_t>(base_offset);
  ar->end_record_position = pos;
  ar->central_size = cd_size;
  ar->central_offset = cd_offset;
  ar->open_entry = nullptr;
  // base_offset already includes the start position; leaving it in the source as well would count
  // it twice.
  src->base = 0;
  // The result is not needed: if the first header cannot be read, entry_valid stays 0, the walk
  // reports the end of the list and zip_open_current refuses.
  zip_first_entry(ar);
  return ar;
}

void zip_close_archive(zip_archive* ar) {
  if (!ar) return;
  zip_close_current(ar);
  delete ar->source;
  free(ar);
}

// Reads the record at entry_position without changing the current entry. Each output may be null;
// info and local_offset are written only on success, while the text buffers may be partly filled
// on failure.
int32_t zip_read_entry_info(zip_archive* ar, zip_entry_info* info, uint32_t* local_offset, char* name,
                            uint32_t name_size, void* extra, uint32_t extra_size, char* comment,
                            uint32_t comment_size) {
  if (!ar) return zip_err_param;
  zip_source* src = ar->source;
  if (!src_seek(src, static_cast<uint64_t>(ar->base_offset) + ar->entry_position)) return zip_err_io;
  int32_t err = zip_ok;
  uint32_t sig = 0;
  if (zip_read_u32(src, &sig) != 0)
    err = zip_err_io;
  else if (sig != 0x02014b50u)
    err = zip_err_format;
  zip_entry_info e{};
  uint32_t local = 0;
  struct {
    uint32_t* field;
    uint32_t size;
  } const fields[] = {
      {&e.version_made_by, 2}, {&e.version_needed, 2}, {&e.flags, 2},         {&e.method, 2},
      {&e.dos_date, 4},        {&e.crc, 4},            {&e.compressed_size, 4}, {&e.uncompressed_size, 4},
      {&e.name_length, 2},     {&e.extra_length, 2},   {&e.comment_length, 2},  {&e.disk_start, 2},
      {&e.internal_attributes, 2}, {&e.external_attributes, 4}, {&local, 4},
  };
  // The table follows the on-disk order, since each read continues where the previous one stopped.
  for (const auto& f : fields)
    if (read_field(src, f.size, f.field) != 0) err = zip_err_io;
  if (err != zip_ok) return err;
  // Name, extra field and comment follow each other in the file, so each must be read or skipped
  // before the next.
  err = read_var(src, e.name_length, name, name_size, true);
  if (err == zip_ok) err = read_var(src, e.extra_length, extra, extra_size, false);
  if (err == zip_ok) err = read_var(src, e.comment_length, comment, comment_size, true);
  if (err != zip_ok) return err;
  if (info) *info = e;
  if (local_offset) *local_offset = local;
  return zip_ok;
}

static int32_t read_current_header(zip_archive* ar) {
  int32_t r = zip_read_entry_info(ar, &ar->entry, &ar->local_header_offset, nullptr, 0, nullptr, 0, nullptr, 0);
  // On failure ar->entry still holds the previous record, so its contents count only while this
  // flag is set.
  ar->entry_valid = r == zip_ok;
  return r;
}

int32_t zip_first_entry(zip_archive* ar) {
  if (!ar) return zip_err_param;
  ar->entry_position = ar->central_offset;
  ar->entry_number = 0;
  return read_current_header(ar);
}

int32_t zip_next_entry(zip_archive* ar) {
  if (!ar) return zip_err_param;
  // An unreadable header also ends the walk, because the next position is computed from that
  // header's lengths.
  if (!ar->entry_valid || ar->entry_number + 1 == ar->entry_count) return zip_end_of_list;
  ar->entry_number++;
  // 46 is the signature's 4 bytes plus 42 bytes of fixed fields. A record with an 8-byte name and
  // nothing else moves the position by 54.
  ar->entry_position += 46 + ar->entry.name_length + ar->entry.extra_length + ar->entry.comment_length;
  return read_current_header(ar);
}

static bool names_equal(const char* a, const char* b, int32_t case_mode) {
  for (;; a++, b++) {
    char ca = *a, cb = *b;
    if (case_mode != 1) {
      if (ca >= 'a' && ca <= 'z') ca = static_cast<char>(ca - 32);
      if (cb >= 'a' && cb <= 'z') cb = static_cast<char>(cb - 32);
    }
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
}

// Searches from the first entry, so the first of several equal names wins. On success the match
// becomes the current entry; after a failed search the previous one is restored.
int32_t zip_locate(zip_archive* ar, const char* name, int32_t case_mode) {
  if (!ar || !name || strlen(name) >= 256) return zip_err_param;
  if (!ar->entry_valid) return zip_end_of_list;
  uint32_t number = ar->entry_number, position = ar->entry_position;
  // Resetting the number and position is not enough: the walk overwrote the loaded record, so it
  // is read again.
  auto restore = [&] {
    ar->entry_number = number;
    ar->entry_position = position;
    read_current_header(ar);
  };
  int32_t r = zip_first_entry(ar);
  while (r == zip_ok) {
    // read_var does not terminate a name of 256 bytes or more; the extra zeroed byte does. Such a
    // name cannot match, as the argument is shorter than 256.
    char entry_name[257] = {};
    r = zip_read_entry_info(ar, nullptr, nullptr, entry_name, 256, nullptr, 0, nullptr, 0);
    if (r != zip_ok) break;
    if (names_equal(entry_name, name, case_mode)) return zip_ok;
    r = zip_next_entry(ar);
  }
  restore();
  return r == zip_ok ? zip_end_of_list : r;
}

int32_t zip_check_local_header(zip_archive* ar, uint32_t* extra_total, uint32_t* local_extra_offset,
                               uint32_t* local_extra_size) {
  *extra_total = 0;
  *local_extra_offset = 0;
  *local_extra_size = 0;
  zip_source* src = ar->source;
  if (!src_seek(src, static_cast<uint64_t>(ar->base_offset) + ar->local_header_offset)) return zip_err_io;
  uint32_t sig = 0, version = 0, flags = 0, method = 0, date = 0, crc = 0, csize = 0, usize = 0, name_len = 0,
           extra_len = 0;
  bool io = false;
  struct {
    uint32_t* field;
    uint32_t size;
  } const fields[] = {{&sig, 4},   {&version, 2}, {&flags, 2},    {&method, 2},   {&date, 4},
                      {&crc, 4},   {&csize, 4},   {&usize, 4},    {&name_len, 2}, {&extra_len, 2}};
  for (const auto& f : fields)
    if (read_field(src, f.size, f.field) != 0) io = true;
  if (io) return zip_err_io;
  const zip_entry_info& e = ar->entry;
  // With flag bit 3 the CRC and sizes follow the data instead, so the local header's values are
  // not compared.
  bool relaxed = flags & 8;
  if (sig != 0x04034b50u || method != e.method || (method != 0 && method != 8) ||
      (!relaxed && (crc != e.crc || csize != e.compressed_size || usize != e.uncompressed_size)) ||
      name_len != e.name_length)
    return zip_err_format;
  *extra_total = name_len + extra_len;
  *local_extra_offset = ar->local_header_offset + 30 + name_len;
  *local_extra_size = extra_len;
  return zip_ok;
}

int32_t zip_open_current(zip_archive* ar, const char* password) {
  if (!ar || !ar->entry_valid) return zip_err_param;
  zip_close_current(ar);
  uint32_t extra_total, extra_offset, extra_size;
  // Read failures in the local header are reported as zip_err_format too.
  if (zip_check_local_header(ar, &extra_total, &extra_offset, &extra_size) != zip_ok) return zip_err_format;
  auto* s = static_cast<zip_entry_stream*>(calloc(1, sizeof(zip_entry_stream)));
  if (!s) return zip_err_alloc;
  s->input = static_cast<uint8_t*>(malloc(ZIP_INPUT_SIZE));
  if (!s->input) {
    free(s);
    return zip_err_alloc;
  }
  const zip_entry_info& e = ar->entry;
  s->in_next = s->input;
  // Data starts after the 30 fixed bytes, the name and the extra field: a header at 100 with an
  // 8-byte name and 4 extra bytes gives 142.
  s->position = ar->local_header_offset + 30 + extra_total;
  s->compressed_left = e.compressed_size;
  s->uncompressed_left = e.uncompressed_size;
  s->method = e.method;
  s->base_offset = ar->base_offset;
  s->source = ar->source;
  // Negative window bits select raw deflate without a zlib header. A failed setup surfaces at the
  // first read that reaches the inflater.
  if (s->method == 8) s->zs_ready = inflateInit2(&s->zs, -MAX_WBITS) == Z_OK;
  s->encrypted = e.flags & 1;
  s->header_left = s->encrypted ? 12 : 0;
  // The last encryption header byte is compared with this. With flag bit 3 it comes from the time
  // instead of the CRC: dos_date 0x5A216C40 gives 0x6C.
  s->check_byte = (e.flags & 8) ? static_cast<uint8_t>(e.dos_date >> 8) : static_cast<uint8_t>(e.crc >> 24);
  s->keys[0] = 0x12345678u;
  s->keys[1] = 0x23456789u;
  s->keys[2] = 0x34567890u;
  if (password)
    for (const char* p = password; *p; p++) keys_update(s->keys, static_cast<uint8_t>(*p));
  ar->open_entry = s;
  return zip_ok;
}

// Returns the byte count, or a negative code that may be this reader's or zlib's. Bytes placed in
// buf before an error are not reported.
int32_t zip_read_current(zip_archive* ar, void* buf, uint32_t length, uint8_t* end_flag) {
  if (end_flag) *end_flag = 0;
  if (!ar || !ar->open_entry) return zip_err_param;
  if (length == 0) return 0;
  zip_entry_stream* s = ar->open_entry;
  uint32_t room = length < s->uncompressed_left ? length : s->uncompressed_left;
  if (room == 0) {
    if (end_flag) *end_flag = 1;
    return 0;
  }
  auto* out = static_cast<uint8_t*>(buf);
  uint32_t total = 0;
  while (room > 0) {
    // Refills only when the buffer is empty, so input the inflater left unread is never
    // overwritten.
    if (s->in_count == 0 && s->compressed_left > 0) {
      uint32_t n = s->compressed_left < ZIP_INPUT_SIZE ? s->compressed_left : ZIP_INPUT_SIZE;
      if (!src_seek(s->source, static_cast<uint64_t>(s->base_offset) + s->position) ||
          src_read(s->source, s->input, n) != n)
        return zip_err_io;
      s->position += n;
      s->compressed_left -= n;
      s->in_next = s->input;
      s->in_count = n;
      // The whole block is decrypted once, on loading, and the key state carries over to the next
      // block. Each plaintext byte feeds the keys, so bytes cannot be skipped or reordered.
      if (s->encrypted) {
        for (uint32_t i = 0; i < n; i++) {
          uint8_t plain = s->input[i] ^ keys_stream_byte(s->keys);
          keys_update(s->keys, plain);
          s->input[i] = plain;
        }
      }
    }
    if (s->header_left > 0) {
      uint32_t h = s->header_left < s->in_count ? s->header_left : s->in_count;
      if (h > 0) {
        uint8_t last = s->in_next[h - 1];
        s->in_next += h;
        s->in_count -= h;
        s->header_left -= h;
        if (s->header_left == 0 && last != s->check_byte) return zip_err_password;
      }
      if (s->header_left > 0) {
        // Input ran out inside the encryption header: the entry is cut short.
        if (s->compressed_left == 0) return zip_err_io;
        continue;
      }
    }
    if (s->method == 0) {
      if (s->in_count == 0) {
        // The stored data ends before its uncompressed size is reached.
        if (s->compressed_left == 0) return zip_err_io;
        continue;
      }
      uint32_t c = room < s->in_count ? room : s->in_count;
      memcpy(out + total, s->in_next, c);
      s->in_next += c;
      s->in_count -= c;
      s->uncompressed_left -= c;
      room -= c;
      total += c;
      if (s->uncompressed_left == 0 && end_flag) *end_flag = 1;
    } else {
      if (!s->zs_ready) return Z_STREAM_ERROR;
      s->zs.next_in = s->in_next;
      s->zs.avail_in = s->in_count;
      s->zs.next_out = out + total;
      s->zs.avail_out = room;
      int r = inflate(&s->zs, Z_SYNC_FLUSH);
      uint32_t produced = room - s->zs.avail_out;
      s->in_next = s->zs.next_in;
      s->in_count = s->zs.avail_in;
      s->uncompressed_left -= produced;
      room -= produced;
      total += produced;
      // Reaching the expected size counts as the end too, since the output can be full before the
      // inflater has read its end marker.
      if (r == Z_STREAM_END || s->uncompressed_left == 0) {
        if (end_flag) *end_flag = 1;
        return static_cast<int32_t>(total);
      }
      // Input that runs out early ends here as Z_BUF_ERROR, because inflate can make no progress;
      // otherwise the loop would not stop.
      if (r < 0) return r;
      // Z_NEED_DICT is positive and would pass for a byte count, so it becomes an error code.
      if (r != Z_OK) return Z_DATA_ERROR;
    }
  }
  return static_cast<int32_t>(total);
}

// Clearing open_entry lets this be called again without effect, as zip_open_current and
// zip_close_archive do whether or not a stream is open.
void zip_close_current(zip_archive* ar) {
  if (!ar || !ar->open_entry) return;
  zip_entry_stream* s = ar->open_entry;
  free(s->input);
  if (s->zs_ready) inflateEnd(&s->zs);
  free(s);
  ar->open_entry = nullptr;
}

// Moves the shared descriptor, which an open stream tolerates because it seeks before each refill.
// Unlike a header field read, a short read at the end of the file is an error.
int32_t zip_read_at(zip_archive* ar, uint32_t pos, void* buf, uint32_t length) {
  if (!src_seek(ar->source, static_cast<uint64_t>(ar->base_offset) + pos)) return zip_err_io;
  return src_read(ar->source, buf, length) == length ? zip_ok : zip_err_io;
}
