/*
 * Moves parameters between text lines and a block of fields, driven by a table whose rows give
 * each field's key, offset, kind and range. param_line_split cuts a line into key and value,
 * param_rows_load stores the value, and param_rows_save writes the lines back.
 */
#include "sources/picture/param_lines.h"

#include <cstdio>
#include <cstring>

#include "core/frames.h"
#include "core/text_fields.h"

namespace {

// The markers are resolved on each call, so the limit follows the current frame size: a width of
// 1920 gives 1919.
int32_t row_max(const param_row& r) {
  if (r.max == PARAM_MAX_FRAME_W) return frame_width - 1;
  if (r.max == PARAM_MAX_FRAME_H) return frame_height - 1;
  return r.max;
}

}  // namespace

// The result tells whether the key was found, so a caller can try several tables in turn.
bool param_rows_load(const param_row* rows, size_t count, void* block, const char* key, const char* value) {
  for (size_t i = 0; i < count; ++i) {
    const param_row& r = rows[i];
    if (strcmp(r.key, key) != 0) continue;
    uint8_t* field = static_cast<uint8_t*>(block) + r.offset;
    switch (r.kind) {
      case PARAM_INT: {
        int32_t v = text_to_int_clamped(value, r.min, row_max(r));
        memcpy(field, &v, sizeof v);
        break;
      }
      case PARAM_BYTE: *field = static_cast<uint8_t>(text_to_int_clamped(value, r.min, row_max(r))); break;
      case PARAM_INT_RAW: {
        int32_t v = text_atoi(value);
        memcpy(field, &v, sizeof v);
        break;
      }
      // Narrowing keeps only the low eight bits, so 300 is stored as 44.
      case PARAM_BYTE_RAW: *field = static_cast<uint8_t>(text_atoi(value)); break;
      case PARAM_FLOAT_INT: {
        float v = static_cast<float>(text_to_int_clamped(value, r.min, row_max(r)));
        memcpy(field, &v, sizeof v);
        break;
      }
      default: break;
    }
    return true;
  }
  return false;
}

void param_rows_save(const param_row* rows, size_t count, const void* block, void (*writer)(const char*)) {
  if (!writer) return;
  char line[320];
  for (size_t i = 0; i < count; ++i) {
    const param_row& r = rows[i];
    const uint8_t* field = static_cast<const uint8_t*>(block) + r.offset;
    int32_t v = 0;
    switch (r.kind) {
      case PARAM_BYTE:
      case PARAM_BYTE_RAW: v = *field; break;
      case PARAM_FLOAT_INT: {
        float f;
        memcpy(&f, field, sizeof f);
        // The fraction is dropped: 2.9 is saved as 2.
        v = static_cast<int32_t>(f);
        break;
      }
      default: memcpy(&v, field, sizeof v); break;
    }
    snprintf(line, sizeof line, "%s,%d%s", r.key, v, r.suffix ? r.suffix : "");
    writer(line);
  }
}

void param_line_split(const char* line, param_line* out) {
  text_field_first(line ? line : "", out->key, sizeof out->key);
  text_field2(line ? line : "", out->value, sizeof out->value);
}
