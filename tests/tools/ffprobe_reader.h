// What the system's ffprobe reads from a file we wrote: an outside reader's
// view of our GIFs (frame count, loop count). Tests skip these checks where
// ffprobe is not installed.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/command_output.h"

inline const char* const FFPROBE = "/usr/bin/ffprobe";

inline bool ffprobe_available() { return access(FFPROBE, X_OK) == 0; }

// Standard output and error of ffprobe with the given arguments and file.
inline std::string ffprobe_output(const std::string& args, const std::string& file) {
  return command_output(std::string(FFPROBE) + " " + args + " '" + file + "' 2>&1");
}

// The frames ffprobe decodes from the first video stream; -1 when it says
// nothing readable.
inline int ffprobe_frame_count(const std::string& file) {
  const std::string out = ffprobe_output(
      "-v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0", file);
  if (out.empty() || out[0] < '0' || out[0] > '9') return -1;
  return atoi(out.c_str());
}

// The NETSCAPE loop count as ffprobe's GIF reader reports it: its debug
// log says "Loop count is N" (no stream or format field carries it); -1
// when the line is missing.
inline int ffprobe_loop_count(const std::string& file) {
  const std::string out = ffprobe_output("-v debug", file);
  const char* key = "Loop count is ";
  const size_t at = out.find(key);
  if (at == std::string::npos) return -1;
  return atoi(out.c_str() + at + strlen(key));
}
