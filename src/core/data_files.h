// Data files beyond the pack reader: pictures by name, output files with
// numbered names, line readers, listings and path helpers.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/regular_file.h"

struct picture;

// 0 on success (scaled to width x height when both differ), 1 on failure.
int data_read_picture(const char* name, picture* pic, int width, int height);
int data_read_picture_info(const char* name, picture* pic);
// A descriptor open for writing, or -1. replace: truncate an existing file;
// otherwise an existing name gets the first free "%s%03d.%s" variant.
int data_create(const char* name, int replace, int dat);
// The same, with the data name the file got written into chosen (cap bytes;
// empty on failure), so a writer can remove what it made.
int data_create_as(const char* name, int replace, int dat, char* chosen, size_t cap);
// Removes the file of a data name outside dat/ (one this program made).
void data_remove_made(const char* name);
void data_delete(const char* name);
// Nothing calls this yet; the show keeps it.
void data_chmod(const char* name, int mode);
int file_exists(const char* pattern, int dat);
int read_line_fd(int fd, char* out, int capacity, int trim);
int read_line_mem(const uint8_t* buffer, int32_t* length, int32_t* cursor, char* out, int capacity, int trim);
int file_count(const char* pattern, int absolute);
const char* file_nth(const char* pattern, int n, int absolute, int* is_dir);
// Every name the pattern matches with its folder flag, from one directory
// pass, in file_nth's order; returns the count.
using file_list_fn = void (*)(void* arg, const char* name, int is_dir);
int file_list(const char* pattern, int absolute, void* arg, file_list_fn fn);
using dir_list_fn = void (*)(void* arg, const char* name);
// Nothing calls this yet; the show keeps it.
int dir_list(const char* folder, void* arg, dir_list_fn fn, int absolute);
uint32_t logical_drives();
int current_directory(char* buffer, int capacity);
int path_has_ext(const char* name, const char* ext);
// Extension replacement within a buffer of cap bytes: 1 when replaced; 0 when
// the name has no dot past its first character or the new extension would not
// fit, the text then unchanged (path_with_ext: the source copied, or an empty
// text when even the source does not fit).
int path_with_ext(char* dest, size_t cap, const char* src, const char* ext);
int path_set_ext(char* path, size_t cap, const char* ext);
void path_file_name(char* dest, const char* path);
// Nothing calls this yet; the show keeps it.
void path_folder(char* dest, const char* path);

// The file-system edge: turns a data name (with `\` between folders) into a
// disk path, "dat/" in front when dat is set. Refuses (returns 0, logs) names
// that climb out of the data root. out holds cap bytes.
int data_disk_path(char* out, size_t cap, const char* name, int dat);
// True for names the system treats as absolute paths (a `:` or a leading `/`).
bool data_name_is_absolute(const char* name);
