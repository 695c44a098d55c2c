/*
 * Local wall-clock time is formatted as hh:mm:ss text and parsed back, so both functions share one
 * conversion to milliseconds.
 */
#include "core/time_of_day.h"

#include <ctime>

#include "core/text_fields.h"

int32_t clock_text_to_ms(const char* text) {
  char field[TEXT_FIELD_MAX];
  int32_t factors[3] = {3600000, 60000, 1000};
  int64_t total = 0;
  for (int i = 0; i < 3; i++) {
    text_field_nth(text, field, i, ':', 1, sizeof field);
    // 01:02:03 adds 3600000 + 120000 + 3000 = 3723000; the 64-bit sum holds oversized fields until
    // the clamp below.
    total += static_cast<int64_t>(text_atoi(field)) * factors[i];
  }
  if (total > INT32_MAX) total = INT32_MAX;
  if (total < INT32_MIN) total = INT32_MIN;
  return static_cast<int32_t>(total);
}

int32_t hour_of_day() {
  time_t now = time(nullptr);
  struct tm local;
  char text[16] = "";
  if (localtime_r(&now, &local)) strftime(text, sizeof text, "%H:%M:%S", &local);
  return clock_text_to_ms(text);
}
