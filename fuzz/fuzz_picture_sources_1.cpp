// Seven picture sources against arbitrary input. The first byte chooses: 0,
// the rest is alfapic/list.txt; 1, the rest is noise/list.txt (each under a
// private dat/ folder holding one small picture any line may name); other
// values, the rest is parameter lines loaded into every source's slot, each
// source then rendered at 64 x 48 and saved.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/data_pack.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/source_host.h"
#include "faders/layer_buffers.h"
#include "picture/colour_tables.h"
#include "picture/image_cache.h"
#include "picture/resample.h"
#include "sources/picture/alfapic.h"
#include "sources/picture/genetron.h"
#include "sources/picture/lumatron.h"
#include "sources/picture/mtadist.h"
#include "sources/picture/noise.h"
#include "sources/picture/picblock.h"
#include "sources/picture/scheme.h"

namespace {

// Sets up a scratch folder, frame buffers and an in-memory picture once per process, then runs
// inputs against that shared state. A list input rewrites one source's list file, reruns its
// start-up and discards what was loaded; a line input takes each source through defaults, load,
// tick, render and save on slot 1. Paths under dat/ are relative, so the process stays in the
// scratch folder until exit.
char folder[] = "/tmp/vexaline-fuzz-picsrc-XXXXXX";
// Keeps the starting directory reachable, so that leave_folder can step out of the scratch folder
// before removing it.
int home_fd = -1;
std::vector<uint8_t> table(384 * 256);
constexpr int W = 64, H = 48;
std::vector<uint32_t> frames[SLOT_COUNT], spares[SLOT_COUNT], outputs[4];
picture fixture;

struct module {
  const char* name;
  source_dispatch_fn fn;
  std::vector<uint8_t> buffer;
};
module modules[] = {{"alfapic", alfapic_dispatch, {}},   {"genetron", genetron_dispatch, {}},
                    {"lumatron", lumatron_dispatch, {}}, {"mtadist", mtadist_dispatch, {}},
                    {"zt-schm", scheme_dispatch, {}},    {"noise", noise_dispatch, {}},
                    {"picblock", picblock_dispatch, {}}};

void write_all(const std::string& path, const void* bytes, size_t n) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  fwrite(bytes, 1, n, f);
  fclose(f);
}

// Runs at exit. Files go before their directories because rmdir removes only empty ones.
void leave_folder() {
  if (fchdir(home_fd) != 0) return;
  std::string base(folder);
  for (const char* d : {"alfapic", "noise"}) {
    unlink((base + "/dat/" + d + "/list.txt").c_str());
    unlink((base + "/dat/" + d + "/a.tga").c_str());
    rmdir((base + "/dat/" + d).c_str());
  }
  rmdir((base + "/dat").c_str());
  rmdir(folder);
}

// A 64 x 48 32-bit TGA with alpha.
std::vector<uint8_t> small_tga() {
  // The 18-byte header declares type 2, uncompressed true colour. Width and height fit their low
  // bytes, as 64 and 48 are below 256.
  std::vector<uint8_t> b(18, 0);
  b[2] = 2, b[12] = W, b[14] = H, b[16] = 32, b[17] = 8;
  for (int i = 0; i < W * H * 4; ++i) b.push_back(static_cast<uint8_t>(i * 13));
  return b;
}

void noop_writer(const char*) {}

bool prepare() {
  log_set_stderr(false);
  home_fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // mkdtemp writes the unique name over the X's in folder itself, which leave_folder later reads;
  // cleanup is registered only once the directory exists.
  if (home_fd < 0 || !mkdtemp(folder)) return false;
  atexit(leave_folder);
  std::string base(folder);
  mkdir((base + "/dat").c_str(), 0700);
  const std::vector<uint8_t> tga = small_tga();
  for (const char* d : {"alfapic", "noise"}) {
    mkdir((base + "/dat/" + d).c_str(), 0700);
    write_all(base + "/dat/" + d + "/a.tga", tga.data(), tga.size());
  }
  if (chdir(folder) != 0) return false;
  frame_width = W;
  frame_height = H;
  bilinear_weights_init();
  coltab_default_rows(table.data());
  coltab = table.data();
  for (int s = 0; s < SLOT_COUNT; ++s) {
    // One row more than the frame height, as for the other layer buffers here.
    spares[s].assign(W * (H + 1), 0);
    slot_spare_frame[s] = spares[s].data();
  }
  for (int s = 0; s < 4; ++s) {
    outputs[s].assign(W * (H + 1), 0xFF405060u);
    layer_buffers[4 + s] = outputs[s].data();
  }
  picture_alloc32(&fixture, W, H);
  for (int i = 0; i < W * H * 4; ++i) fixture.pixels[i] = static_cast<uint8_t>(i * 7);
  // Added before the sources start, since forget_loaded keeps cache entry 0 and frees those after
  // it.
  img_cache_add(&fixture, "fixture", "fuzz");
  for (module& m : modules) {
    source_ctx ctx{};
    ctx.name = m.name;
    m.fn(cmd_startup, &ctx);
    m.fn(cmd_piclist, &ctx);
  }
  return true;
}

// Empties a loader's list and the cache entries it made, keeping the fixture.
void forget_loaded(picture_list* list) {
  const int32_t n = picture_list_count(list);
  for (int32_t i = 0; i < n; ++i) {
    picture* p = list->items[i];
    // The fixture is a static object, so passing it to free would be invalid.
    if (p == &fixture) continue;
    free(p->pixels);
    free(p->palette_planes);
    free(p->palette_rgb);
    free(p);
  }
  list->count.store(0);
  // With four entries, 1 to 3 are freed and the count drops to 1, so the next input does not meet
  // dangling entries.
  for (int i = 1; i < img_cache.count; ++i) {
    img_cache_entry* e = img_cache.entries[i];
    free(e->name);
    free(e->owner);
    free(e->thumb.pixels);
    free(e);
  }
  if (img_cache.count > 1) img_cache.count = 1;
  picture_list_append(list, &fixture);
}

// The list file is replaced, start-up reads it again, and the list is then cut back to the fixture
// so that pictures do not pile up between inputs.
void run_loader(const char* dir, source_dispatch_fn fn, picture_list* list, const uint8_t* data, size_t size) {
  write_all(std::string("dat/") + dir + "/list.txt", data, size);
  source_ctx ctx{};
  ctx.name = dir;
  fn(cmd_startup, &ctx);
  forget_loaded(list);
}

void run_lines(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (module& m : modules) {
    source_ctx ctx{};
    ctx.slot = 1;
    m.fn(cmd_defaults, &ctx);
    // Lines are loaded into this copy, rebuilt from the defaults for each run, with 64 zero bytes
    // after the block.
    m.buffer.assign(static_cast<size_t>(ctx.param_size) + 64, 0);
    memcpy(m.buffer.data(), ctx.param_block, static_cast<size_t>(ctx.param_size));
    size_t start = 0;
    // The <= also yields an empty last line: "a\n" gives "a" and then "", and empty text gives one
    // empty line.
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      source_ctx load{};
      load.slot = 1;
      load.slot_buffer = m.buffer.data();
      load.line = line.c_str();
      m.fn(cmd_load, &load);
      start = end + 1;
    }
    frames[1].assign(W * (H + 1), 0);
    uint32_t* target = frames[1].data();
    source_ctx r{};
    r.slot = 1;
    r.slot_buffer = m.buffer.data();
    r.frame = &target;
    r.elapsed = 40;
    m.fn(cmd_tick, &r);
    m.fn(cmd_render, &r);
    spares[1].assign(W * (H + 1), 0);
    // Points the slot at a zeroed spare again, so a pointer changed during rendering does not
    // carry over to the save or the next source.
    slot_spare_frame[1] = spares[1].data();
    source_ctx s{};
    s.slot = 1;
    s.slot_buffer = m.buffer.data();
    s.line_writer = noop_writer;
    m.fn(cmd_save, &s);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Initialised on the first call only; if preparation fails, later inputs return at once too.
  static bool ready = prepare();
  if (!ready || size < 1) return 0;
  if (data[0] == 0)
    run_loader("alfapic", alfapic_dispatch, &alfapic_pictures, data + 1, size - 1);
  else if (data[0] == 1)
    run_loader("noise", noise_dispatch, &noise_picture_list, data + 1, size - 1);
  else
    run_lines(data + 1, size - 1);
  return 0;
}
