// An environment variable set for a scope: the value it had (or its absence)
// comes back when the scope ends, however the test leaves it.
#pragma once
#include <stdlib.h>

#include <string>

struct scoped_env {
  std::string name, old;
  bool had = false;
  scoped_env(const char* n, const char* value) : name(n) {
    const char* v = getenv(n);
    had = v != nullptr;
    if (had) old = v;
    setenv(n, value, 1);
  }
  ~scoped_env() {
    if (had)
      setenv(name.c_str(), old.c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  scoped_env(const scoped_env&) = delete;
  scoped_env& operator=(const scoped_env&) = delete;
};
