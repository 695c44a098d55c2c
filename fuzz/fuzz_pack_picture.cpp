// Feeds arbitrary bytes to the pack picture decoder. The first byte chooses:
// odd, the rest is one pack entry as it is (size word, scrambled zlib stream);
// even, the rest is the picture file itself, which this target compresses and
// scrambles into an entry, so the picture decoder behind the inflate is
// reached by every such input.
#include <zlib.h>

#include <vector>

#include "core/data_pack.h"
#include "core/le_io.h"
#include "picture/tga.h"
#include "picture_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  picture_fuzz::quiet_log();
  if (size < 1) return 0;
  const bool as_entry = data[0] & 1;
  data++;
  size--;
  std::vector<uint8_t> entry;
  if (as_entry) {
    entry.assign(data, data + size);
  } else {
    uLongf packed = compressBound(static_cast<uLong>(size));
    entry.resize(4 + packed);
    if (compress(entry.data() + 4, &packed, data, static_cast<uLong>(size)) != Z_OK) return 0;
    entry.resize(4 + packed);
    wr_u32le(entry.data(), static_cast<uint32_t>(size) ^ packfmt::usize_mask());
    pack_descramble(entry.data() + 4, static_cast<uint32_t>(packed));  // scrambling is its own inverse
  }
  picture pic{};
  int r = scrambled_picture_decode(entry.data(), entry.size(), &pic, "fuzz");
  picture_fuzz::check_and_free(&pic, r == 0);
  return 0;
}
