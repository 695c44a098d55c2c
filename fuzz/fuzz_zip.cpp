// Archive bytes through the zip reader: open, walk every entry, locate names,
// and extract every item to memory with and without a password.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "tools/zip/zip_items.h"

namespace {

void extract_all(zip_reader* rd, int32_t count) {
  static uint8_t buf[4096];
  // Each item's output is bounded: a deflate bomb stops after 4 MiB.
  for (int32_t i = 0; i < count && i < 64; i++) {
    for (int pieces = 0; pieces < 1024; pieces++)
      if (unzip(rd, i, buf, sizeof buf, unzip_to_memory) != zres_more_data) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int fd = memfd_create("fuzz_zip", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  if (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  for (const char* password : {static_cast<const char*>(nullptr), "secret"}) {
    lseek(fd, 0, SEEK_SET);
    zip_handle* h = zip_open_handle(fd, password);
    if (!h) return 0;
    zip_reader* rd = h->reader;
    zip_archive* ar = rd->archive;
    int walked = 0;
    for (int32_t r = zip_first_entry(ar); r == zip_ok && walked < 256; r = zip_next_entry(ar)) walked++;
    zip_locate(ar, "a.txt", 0);
    zip_locate(ar, "A.TXT", 1);
    zip_item item{};
    get_item(rd, -1, &item);
    int32_t count = item.index;
    for (int32_t i = 0; i < count && i < 64; i++) get_item(rd, i, &item);
    int32_t index = -1;
    zip_find_item(h, "a.txt", true, &index, &item);
    extract_all(rd, count);
    zip_close_handle(h);
  }
  return 0;
}
