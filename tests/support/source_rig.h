// The set-up that the sources' benchmarks and fuzz targets share, outside the
// engine: the log kept quiet, the render size and the colour table, the slot
// frames a render reads, the modules' start-up, a slot's copy of a module's
// defaults, and a private data folder as the working folder.
#pragma once
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/frames.h"
#include "core/log.h"
#include "core/source_host.h"
#include "faders/layer_buffers.h"
#include "picture/colour_tables.h"
#include "picture/tga.h"

namespace source_rig {

// The log off standard error, a w x h render size and the colour table from
// its built-in rows (no data file read): rows 256 + k repeat row 127 - k.
inline void start(int w, int h) {
  log_set_stderr(false);
  frame_width = w;
  frame_height = h;
  static std::vector<uint8_t> table(384 * 256);
  coltab_default_rows(table.data());
  coltab_mirror_rows(table.data());
  coltab = table.data();
}

// The slot's spare frame, and the one frame that stands for the last outputs
// of the four layers (layer buffers 4..7).
inline void slot_frames(int slot, uint32_t* spare, uint32_t* last_outputs) {
  slot_spare_frame[slot] = spare;
  for (int s = 0; s < 4; s++) layer_buffers[4 + s] = last_outputs;
}

// Each module's start-up under the given name, followed by its picture-list
// command when asked.
template <typename Modules>
void start_modules(const Modules& modules, const char* name, bool piclist = false) {
  for (source_dispatch_fn fn : modules) {
    source_ctx ctx{};
    ctx.name = name;
    fn(cmd_startup, &ctx);
    if (piclist) fn(cmd_piclist, &ctx);
  }
}

// The slot's copy of the module's defaults, as the host makes it; returns
// the block (param_size bytes).
inline uint8_t* defaults_block(source_dispatch_fn fn, int slot, std::vector<uint8_t>* block) {
  source_ctx ctx{};
  ctx.slot = static_cast<uint8_t>(slot);
  fn(cmd_defaults, &ctx);
  block->assign(ctx.param_size > 0 ? static_cast<size_t>(ctx.param_size) : 0, 0);
  if (ctx.param_block && !block->empty()) memcpy(block->data(), ctx.param_block, block->size());
  return block->data();
}

// A folder of our own (mkdtemp from a "...-XXXXXX" template) made the working
// folder, with dat/ and the given folders inside; removed at exit.
class scratch_folder {
 public:
  scratch_folder() = default;
  scratch_folder(const scratch_folder&) = delete;
  scratch_folder& operator=(const scratch_folder&) = delete;
  ~scratch_folder() {
    if (path_.empty()) return;
    if (home_fd_ >= 0 && fchdir(home_fd_) != 0) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  bool make(const char* name_template, std::initializer_list<const char*> folders) {
    home_fd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string name = name_template;
    if (home_fd_ < 0 || !mkdtemp(name.data())) return false;
    path_ = name;
    if (!enter()) return false;
    std::error_code ec;
    std::filesystem::create_directories("dat", ec);
    for (const char* f : folders) std::filesystem::create_directories(f, ec);
    return true;
  }
  bool enter() const { return !path_.empty() && chdir(path_.c_str()) == 0; }
  // Back to the folder the program started in.
  bool leave() const { return home_fd_ >= 0 && fchdir(home_fd_) == 0; }

 private:
  std::string path_;
  int home_fd_ = -1;
};

// A TGA of hashed pixels at a data name (kind 1 8-bit, 2 32-bit).
inline void hashed_tga(const char* name, int w, int h, int kind) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < px.size(); i++) px[i] = static_cast<uint32_t>(i * 2654435761u);
  tga_write(name, px.data(), w, h, kind, 1);
}

}  // namespace source_rig
