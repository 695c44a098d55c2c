// Data of the text sources: a whole file from the pack, else from dat/, and
// the relative names a "load" line may name.
#pragma once
#include <cstdint>

// The pack's entry of that name, or the file under dat/; -1 (logged) when
// neither can be read. *out is the caller's to free.
int32_t text_data_read(const char* name, uint8_t** out);
// True for a list line (space-separated fields, options "key=value") whose
// names all stay inside the data root: no "..", no ":", no field or option
// value starting with "/" or "\".
bool text_list_line_safe(const char* line);
