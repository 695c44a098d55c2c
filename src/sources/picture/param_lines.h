// Parameter lines of the picture sources as one table per source: each row
// names a key, where its field lies in the parameter block, how the field is
// stored and the range a loaded value is clamped to. The same table reads a
// line and writes the lines, in the table's order.
#pragma once
#include <cstddef>
#include <cstdint>

enum param_kind : uint8_t {
  PARAM_INT,        // int32, text_to_int_clamped(min, max)
  PARAM_BYTE,       // uint8, text_to_int_clamped(min, max), low 8 bits kept
  PARAM_INT_RAW,    // int32, the value's integer unclamped
  PARAM_BYTE_RAW,   // uint8, the low 8 bits of the value's integer
  PARAM_FLOAT_INT,  // float, an integer clamped to min .. max, saved truncated
};

// A max of PARAM_MAX_FRAME_W / _H stands for frame_width - 1 / frame_height - 1.
constexpr int32_t PARAM_MAX_FRAME_W = INT32_MIN + 1;
constexpr int32_t PARAM_MAX_FRAME_H = INT32_MIN + 2;

struct param_row {
  const char* key;
  uint32_t offset;
  uint8_t kind;
  int32_t min, max;
  const char* suffix;  // written after the number ("s"); null for none
};

#define PARAM_ROW(type, field, kind, lo, hi) {#field, offsetof(type, field), kind, lo, hi, nullptr}

// Loads one value into the block when key names a row; true when it did.
bool param_rows_load(const param_row* rows, size_t count, void* block, const char* key, const char* value);
// Writes one line per row ("key,value[suffix]") through the writer.
void param_rows_save(const param_row* rows, size_t count, const void* block, void (*writer)(const char*));
// The first and second comma fields of a line (trimmed, lowercased).
struct param_line {
  char key[256];
  char value[256];
};
void param_line_split(const char* line, param_line* out);
