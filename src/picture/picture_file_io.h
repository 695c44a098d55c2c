// The file-system edge of the picture writers and readers: data names with
// `\` between folders become disk paths here, and output files are created
// with owner-only permissions.
#pragma once
#include <cstdio>

struct file_out;

// Opens a picture file for reading as raw bytes; null when it cannot.
FILE* picture_file_open_read(const char* name);
// Opens the replacement of a picture output file as raw bytes: a temporary
// beside it (see data_replace_begin) that picture_file_finish lands. Null
// when it cannot be made.
FILE* picture_file_replace(const char* name, file_out* out);
// Closes the stream and, when ok and everything reached the disk, renames
// the temporary over the file; otherwise removes it and leaves the file as
// it was. 1 when the new file is in place.
int picture_file_finish(FILE* stream, file_out* out, int ok);
