// Typed table files: one row a line, space-separated typed columns, read from
// the pack and written under dat/.
#pragma once
#include <cstdint>

enum : uint8_t {
  CONFMAN_END = 0,
  CONFMAN_BYTE = 1,
  CONFMAN_NUMBER = 2,
  CONFMAN_KEY = 3,
  CONFMAN_IGNORED = 4,
  CONFMAN_FILE = 5,
  CONFMAN_TEXT = 6,
};

struct confman_column {
  uint8_t type;
  const char* name;
  void* value;
  int32_t min, max;
  uint32_t capacity;
};

struct confman_reader {
  uint8_t* buffer;
  int fd;
  uint32_t capacity;
  uint32_t loaded;
  int32_t cursor;
  int32_t total;
  uint8_t in_memory;
};

struct confman_table {
  const char* name;
  const char* folder;
  const char* file;
  const char* key;
  uint32_t max_rows;
  uint32_t row_count;
  uint32_t counter2;
  uint8_t* buffer;
  int32_t size;
  confman_reader reader;
};

// Reads the table file (dat/ first, where saved tables go, then the pack).
int confman_open(confman_table* table);
// Opens a table over a copy of the given content (tests, fuzzing).
int confman_open_memory(confman_table* table, const uint8_t* data, int32_t size);
// The next row: empty lines and lines that fail a column are skipped (the
// latter logged), so a dropped line never changes the bound variables.
int confman_load(confman_table* table, confman_column* columns);
void confman_close(confman_table* table);
using confman_row_fn = void (*)(int row);
void confman_save(confman_table* table, confman_column* columns, int row_count, confman_row_fn row);
// Parses one line into the bound variables: 1 when taken, 0 for an empty or
// dropped line (the variables are then unchanged).
// Nothing calls this yet; the show keeps it.
int confman_parse_row(const char* line, confman_column* columns);
