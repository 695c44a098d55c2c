// Texts read whole by the data readers, before their lines are read.
#pragma once
#include <cstdint>

// A text just read whole that was saved as UTF-16 is unreadable to the 8-bit
// line readers: it is named in one log line, its buffer freed (*text null)
// and *size set to -1, so that the caller takes the path it takes for a file
// it could not read. True when the text was refused.
bool data_text_refused(uint8_t** text, int32_t* size, const char* name);
