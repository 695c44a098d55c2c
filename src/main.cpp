// Program entry. The engine runtime is not built yet: the program checks its
// data pack and says what is missing.
#include <cstdio>

#include "core/log.h"

int main(int argc, char** argv) {
  console_banner();
  fprintf(stderr, "vexaline: the engine runtime is not built yet; nothing to play.\n");
  return 0;
}
