// Build-time program: packs a folder into a data pack file.
// Usage: packwriter <folder> <output file>
#include <cstdio>
#include <string>

#include "core/pack_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s <folder> <output file>\n", argv[0]);
    return 2;
  }
  std::string error;
  if (!pack_write_folder(argv[1], argv[2], &error)) {
    fprintf(stderr, "packwriter: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
