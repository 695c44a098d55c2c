/*
 * Turns a read of UTF-16 text into a failed read; empty or failed reads pass through untouched.
 */
#include "core/data_text.h"

#include <cstdlib>

#include "core/text_fields.h"

bool data_text_refused(uint8_t** text, int32_t* size, const char* name) {
  if (*size <= 0 || !*text || !text_utf16_refused(*text, static_cast<size_t>(*size), name)) return false;
  free(*text);
  *text = nullptr;
  *size = -1;
  return true;
}
