// Where a test keeps the files it makes: $TMPDIR when set, else /tmp. The
// test run gives TMPDIR a folder of its own and checks at its end that every
// test left it empty.
#pragma once

#include <stdlib.h>

#include <string>

inline std::string temp_folder() {
  const char* t = getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

// A fresh folder there, named `prefix` and six random characters; empty when
// none could be made.
inline std::string temp_folder_make(const char* prefix) {
  std::string path = temp_folder() + "/" + prefix + "XXXXXX";
  return mkdtemp(path.data()) ? path : std::string();
}
