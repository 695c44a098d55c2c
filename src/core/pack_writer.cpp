// The pack writer's shared code: payloads back to back, the spare word, the
// masked directory and the trailer, with the format's fixed values.
#include "core/pack_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "core/data_pack.h"
#include "core/file_write.h"
#include "core/le_io.h"
#include "core/text_fields.h"

namespace fs = std::filesystem;

namespace {

std::string lower_copy(std::string s) {
  for (char& c : s) c = char_lower(c);
  return s;
}

void put_u32(std::vector<uint8_t>* out, uint32_t v) {
  uint8_t b[4];
  wr_u32le(b, v);
  out->insert(out->end(), b, b + 4);
}

}  // namespace

bool pack_entry_is_raw(const std::string& name) {
  std::string n = lower_copy(name);
  for (const char* ext : {".jpg", ".jpeg", ".ttf", ".3ds"}) {
    size_t k = strlen(ext);
    // The size test comes first because the subtraction is unsigned: for "3ds", 3 - 4 would wrap
    // and compare would throw. For "a.jpg" the last 4 characters are compared from position 1.
    if (n.size() >= k && n.compare(n.size() - k, k, ext) == 0) return true;
  }
  // The instrument show reads its event file as the entry's plain bytes.
  return n == "demos\\k42\\inst.dat" || n == "demos/k42/inst.dat";
}

// The buffer takes zlib's worst-case size for this input and is cut down to what the stream used.
// Only the stream is scrambled; the four bytes before it get their own XOR mask.
std::vector<uint8_t> pack_make_record(const std::vector<uint8_t>& bytes) {
  uLongf bound = compressBound(bytes.size());
  std::vector<uint8_t> record(4 + bound);
  uLongf packed = bound;
  compress2(record.data() + 4, &packed, bytes.data(), bytes.size(), Z_BEST_COMPRESSION);
  record.resize(4 + packed);
  wr_u32le(record.data(), static_cast<uint32_t>(bytes.size()) ^ packfmt::usize_mask());
  pack_descramble(record.data() + 4, static_cast<uint32_t>(packed));
  return record;
}

// Entry order matters: it sets the order of the payloads and the index each directory record is
// masked with. After a failure out may hold a partial pack, so use it only when this returns true.
bool pack_build(const std::vector<pack_source_entry>& entries, std::vector<uint8_t>* out, std::string* error) {
  using namespace packfmt;
  // Checked first, so the int casts of directory indexes and of the count further down stay in
  // range.
  if (entries.size() > static_cast<size_t>(DATAPACK_MAX_ENTRIES)) {
    *error = "more than " + std::to_string(DATAPACK_MAX_ENTRIES) + " entries";
    return false;
  }
  out->assign(banner, banner + HEADER_SIZE);
  std::vector<datapack_dir_entry> dir(entries.size());
  for (size_t i = 0; i < entries.size(); i++) {
    const pack_source_entry& e = entries[i];
    // At most 255 characters leave a zero at the end of the 256-byte name field, which was cleared
    // beforehand.
    if (e.name.empty() || e.name.size() > 255) {
      *error = "entry name empty or longer than 255 characters: " + e.name;
      return false;
    }
    if (!e.raw && e.bytes.size() > DATAPACK_MAX_UNPACKED) {
      *error = "packed entry too large: " + e.name;
      return false;
    }
    size_t before = out->size();
    if (e.raw) {
      out->insert(out->end(), e.bytes.begin(), e.bytes.end());
    } else {
      std::vector<uint8_t> record = pack_make_record(e.bytes);
      out->insert(out->end(), record.begin(), record.end());
    }
    memset(&dir[i], 0, sizeof dir[i]);
    memcpy(dir[i].name, e.name.c_str(), e.name.size());
    // Measured as growth of out, so a packed entry's length includes its size word. No offset is
    // written to the directory: with lengths 100 and 40, the third payload starts at HEADER_SIZE +
    // 140.
    dir[i].length = static_cast<uint32_t>(out->size() - before);
    dir[i].flag = e.raw ? 0 : 1;
    if (out->size() > static_cast<size_t>(INT32_MAX) / 2) {
      *error = "pack larger than 1 GiB";
      return false;
    }
  }
  put_u32(out, 0);  // spare word before the directory
  for (size_t i = 0; i < dir.size(); i++) {
    uint8_t rec[ENTRY_SIZE];
    // All 256 bytes are masked, the zero padding too.
    for (int k = 0; k < 256; k++) rec[k] = static_cast<uint8_t>(dir[i].name[k] ^ name_mask(k));
    wr_u32le(rec + 256, dir[i].length ^ length_mask(static_cast<int>(i)));
    rec[260] = static_cast<uint8_t>(dir[i].flag ^ flag_mask());
    out->insert(out->end(), rec, rec + ENTRY_SIZE);
  }
  // Taken before the trailer is appended, so TRAILER_SIZE must equal what follows: three words,
  // the version byte and the closing banner, 13 + HEADER_SIZE bytes.
  const uint32_t size = static_cast<uint32_t>(out->size()) + TRAILER_SIZE;
  // Computed over the plain directory, not the masked bytes just written.
  put_u32(out, check_value(dir.data(), static_cast<int>(dir.size())));
  put_u32(out, static_cast<uint32_t>(dir.size()) ^ count_mask());
  put_u32(out, size ^ size_mask());
  out->push_back(VERSION);
  out->insert(out->end(), banner, banner + HEADER_SIZE);
  return true;
}

bool pack_collect_folder(const std::string& folder, std::vector<pack_source_entry>* out, std::string* error) {
  out->clear();
  std::error_code ec;
  fs::path root(folder);
  if (!fs::is_directory(root, ec)) {
    *error = "not a folder: " + folder;
    return false;
  }
  std::set<std::string> seen;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string rel = fs::relative(it->path(), root, ec).generic_string();
    std::string name = lower_copy(rel);
    std::replace(name.begin(), name.end(), '/', '\\');
    // Lowercasing can merge names: Maps/A.dat and maps/a.dat both become maps\a.dat, which is
    // refused rather than stored twice.
    if (!seen.insert(name).second) {
      *error = "two files share the name " + name;
      return false;
    }
    std::ifstream in(it->path(), std::ios::binary);
    if (!in) {
      *error = "cannot read " + it->path().string();
      return false;
    }
    pack_source_entry e;
    e.name = name;
    e.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    e.raw = pack_entry_is_raw(name);
    out->push_back(std::move(e));
  }
  if (ec) {
    *error = "cannot list " + folder + ": " + ec.message();
    return false;
  }
  // Directory iteration has no set order, so sorting makes the layout independent of the file
  // system. A dot sorts before a backslash, so a.dat comes before a\b.dat.
  std::sort(out->begin(), out->end(),
            [](const pack_source_entry& a, const pack_source_entry& b) { return a.name < b.name; });
  return true;
}

// The whole pack is built in memory before the output is touched; the first step to fail fills
// error and ends the run.
bool pack_write_folder(const std::string& folder, const std::string& output, std::string* error) {
  std::vector<pack_source_entry> entries;
  std::vector<uint8_t> pack;
  if (!pack_collect_folder(folder, &entries, error) || !pack_build(entries, &pack, error)) return false;
  // Written beside the target and renamed, so a failed run leaves the old pack.
  if (!file_replace_bytes(output.c_str(), pack.data(), pack.size(), false, 0644)) {
    *error = "cannot write " + output + ": " + std::strerror(errno);
    return false;
  }
  return true;
}
