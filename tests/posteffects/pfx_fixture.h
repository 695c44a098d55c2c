// A post-effects module with four fresh chains at a chosen render size, as
// the host's start-up leaves it, without the sources or the frame pool.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/frames.h"
#include "core/log.h"
#include "core/source_host.h"
#include "core/source_host_hooks.h"
#include "gui/gui_state.h"
#include "posteffects/autochange.h"
#include "posteffects/posteffects.h"

// Puts the post-effects module into a known state for a given render size and gives the tests
// short ways to feed and read its chains. pfx_module_reset sets the globals, then builds each
// chain by asking pfx_dispatch for its defaults and copying them into zeroed memory. PfxTest runs
// it before every test at 1920 by 1080. Text goes in through line and lines and comes out through
// save; reload joins the two.
inline void pfx_module_reset(int width, int height) {
  log_set_stderr(false);
  source_host_reset();
  // Must be set before the chains are built, because defaults such as kaleido_size depend on the
  // frame size.
  frame_width = width;
  frame_height = height;
  pfx_font_count = 0;
  pfx_offset_map_count = 0;
  pfx_lens_level = 64;
  pfx_twirl_level = 64;
  gui_shown = 0;
  gui_values_refresh = 0;
  source_host_hooks.pfx_dispatch = pfx_dispatch;
  memset(pfx_buffers, 0, sizeof pfx_buffers);
  for (int s = 0; s < PFX_CHAIN_COUNT; ++s) {
    pfx_chains[s] = static_cast<uint8_t*>(calloc(1, sizeof(pfx_params)));
    autochange_reset(s);
    source_ctx ctx{};
    ctx.slot = static_cast<uint8_t>(s);
    pfx_dispatch(cmd_defaults, &ctx);
    memcpy(pfx_chains[s], ctx.param_block, static_cast<size_t>(ctx.param_size));
  }
  pfx_static = &pfx_edit_block;
  pfx_static_size = static_cast<int32_t>(sizeof pfx_edit_block);
}

class PfxTest : public testing::Test {
 protected:
  void SetUp() override { pfx_module_reset(1920, 1080); }
  void TearDown() override { source_host_reset(); }

  static pfx_params& chain(int s) { return *pfx_chain(s); }
  static void line(int s, const std::string& text) { pfx_parse_text(pfx_chain(s), s, text.c_str()); }
  static void lines(int s, const std::vector<std::string>& texts) {
    for (const auto& t : texts) line(s, t);
  }
  static std::vector<std::string> save(const pfx_params& r) {
    std::vector<std::string> out;
    // The callback captures nothing, so it can pass as a plain function pointer; the vector
    // reaches it through user.
    pfx_write_lines(&r, [](const char* l, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(l); },
                    &out);
    return out;
  }
  // Writes a chain, reads the lines into a fresh chain of slot s.
  static void reload(int s, const pfx_params& from) {
    std::vector<std::string> text = save(from);
    for (const auto& t : text) line(s, t);
  }
};
