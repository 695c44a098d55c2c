// How every output file of the program reaches the disk, so that no write
// lands through a link or on a file the program did not make:
// - a file replaced on purpose (a thumbnail, a state slot, a table, the
//   configuration) is written under a temporary name beside it and renamed
//   over it: a link of that name is replaced itself, never written through,
//   and a crash or a full disk leaves the old file whole;
// - a file that must never replace one is created exclusively, so a name
//   already taken, by a link too (even one that leads nowhere), is refused.
#pragma once
#include <sys/types.h>

#include <cstddef>

constexpr size_t FILE_OUT_PATH_CAP = 4096;

// A replacement being written: fd is open for writing on the temporary,
// which file_out_finish lands on target.
struct file_out {
  int fd = -1;
  char target[FILE_OUT_PATH_CAP] = "";
  char temp[FILE_OUT_PATH_CAP] = "";
  dev_t dev = 0;
  ino_t ino = 0;
};

// The mark every temporary of a save carries after the target's name, with
// six random letters and digits behind it: "<target>.vexaline-save-Ab12Cd".
// No person names a file so, and only names of this form are ever swept.
constexpr char FILE_OUT_MARK[] = ".vexaline-save-";

// Opens a fresh temporary (see FILE_OUT_MARK) beside disk_path. The new file
// gets the mode of the regular file it will replace, else `mode` as the
// umask lets it. Temporaries that earlier saves of the same file left when
// they were cut off are removed first. False (errno set, out->fd -1) when it
// cannot.
bool file_out_begin(file_out* out, const char* disk_path, mode_t mode = 0600);
// Lands the file when ok (synced first when sync is set): closes the
// descriptor unless the caller has (fd -1), then renames the temporary over
// the target. When !ok, or any step fails, the temporary is removed and the
// target is left as it was. True when the new file is in place.
bool file_out_finish(file_out* out, bool ok, bool sync = false);
// The whole of data as the new content of disk_path (its mode kept, `mode`
// for a new file, as file_out_begin); true when it landed.
bool file_replace_bytes(const char* disk_path, const void* data, size_t size, bool sync = false, mode_t mode = 0600);

// A new file at disk_path, open for writing, never replacing one: -1 with
// errno EEXIST when the name is taken (by a link too).
int file_create_new(const char* disk_path, mode_t mode = 0600);

// Removes the temporaries earlier cut-off saves of disk_path left beside it:
// only names of the exact form "<name>" FILE_OUT_MARK "XXXXXX" (six letters
// and digits) that are regular files of this user with one link, and none a
// save of this program is writing now. Returns how many went.
int file_out_sweep(const char* disk_path);

// The replacement of a data name's file begun (the name lower-cased and
// turned into a disk path as data_create does, "dat/" in front when dat is
// set); file_out_finish lands it.
bool data_replace_begin(const char* name, int dat, file_out* out);
