// The file-system edge of the picture writers and readers: data names with
// `\` between folders become disk paths here, and output files are created
// with owner-only permissions.
#pragma once
#include <cstdio>

// Opens a picture file for reading as raw bytes; null when it cannot.
FILE* picture_file_open_read(const char* name);
// Creates a picture output file for writing as raw bytes. replace: an
// existing file is truncated; otherwise an existing name gets the first free
// numbered variant. Null when it cannot be created.
FILE* picture_file_create(const char* name, int replace);
