// A text as an editor on another system saves it in UTF-16: the byte-order
// mark (some editors leave it out), then every character of the (ASCII) text
// in two bytes.
#pragma once
#include <string>

inline std::string utf16_text(const std::string& ascii, bool big_endian, bool with_mark = true) {
  std::string out;
  if (with_mark) out = big_endian ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
  for (char c : ascii) {
    if (big_endian) out += '\0';
    out += c;
    if (!big_endian) out += '\0';
  }
  return out;
}
