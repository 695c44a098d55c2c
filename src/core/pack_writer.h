// Builds data packs: turns named files into the pack layout that the reader
// checks (shared by the build's pack writer program and the tests).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct pack_source_entry {
  std::string name;            // data name, `\` between folders, lowercase
  std::vector<uint8_t> bytes;  // the file's content
  bool raw;                    // stored as is (JPEG, TrueType, 3DS) instead of a packed record
};

// True for files read straight from their position (.jpg, .jpeg, .ttf, .3ds).
bool pack_entry_is_raw(const std::string& name);
// A packed record: the size word, then the zlib stream, scrambled.
std::vector<uint8_t> pack_make_record(const std::vector<uint8_t>& bytes);
// The whole pack for these entries, in the given order. False (and *error
// says why) when the entries cannot be packed.
bool pack_build(const std::vector<pack_source_entry>& entries, std::vector<uint8_t>* out, std::string* error);
// Every file below folder: names relative to it with `\` between folders,
// lowercased, sorted byte-wise; raw by extension.
bool pack_collect_folder(const std::string& folder, std::vector<pack_source_entry>* out, std::string* error);
// Collects folder and writes its pack to output (replacing it).
bool pack_write_folder(const std::string& folder, const std::string& output, std::string* error);
