// Files read by a name from configuration or data are opened as regular files
// only: a named pipe would stall the open until some writer appears, a device
// such as /dev/zero would read for ever, and a folder holds no bytes. None of
// them is what a show's file can be.
#pragma once

// A blocking descriptor open for reading on the regular file at disk_path
// (links followed), or -1. A name that exists as anything else gets a log
// line; a missing one is left to the caller to report.
int file_open_regular(const char* disk_path);
