// The text and show sources through the host: started from the sources
// table by their configuration keys, k42 on slot 0 drawing changing frames,
// and the script word "velmor" putting the about screen over the output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../devtools/model_writer.h"
#include "control/executor.h"
#include "core/config_store.h"
#include "core/data_test_folder.h"
#include "engine/engine_clock.h"
#include "core/frame_pool.h"
#include "core/frames.h"
#include "core/source_host.h"
#include "engine/module_startup.h"
#include "mixer/composer.h"
#include "picture/colour_tables.h"
#include "picture/truetype_text.h"
#include "render3d/renderer.h"
#include "engine/registry.h"
#include "sources/text/about_screen.h"
#include "sources/text/k42_show.h"

namespace {

// Runs sources through the engine's host at a 160 x 120 render size and checks the pixels and
// state they leave. SetUp brings the shared globals to a known form: old frames go before the new
// size is set, new ones are made after it, and the clock is 0 and the configuration empty when the
// modules register. Each test puts its files in place before sources_init, then draws through a
// slot or through the mixer. TearDown undoes the globals, because the next test shares them.
class TextHostTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    gfxlib_init();
    ft_init();
    source_host_reset();  // slot buffers an earlier run sized for other rows
    frames_free();        // frames an earlier test made at another size
    frame_width = 160;
    frame_height = 120;
    frames_alloc();
    engine_now = 0;
    ini_clear();
    sources_register_modules();
  }
  void TearDown() override {
    about_screen_on = 0;
    source_host_reset();
    // A row left wired would let a later test's check for a dispatch pass on the old pointer.
    for (auto& row : sources_table) row.dispatch = nullptr;
    k42_reset();
    velmor_reset();
    set_fill_fn(0, nullptr);
    frames_free();
    ini_clear();
    DataFolderTest::TearDown();
  }
  static size_t lit(const uint32_t* f) {
    size_t n = 0;
    // The top byte is masked off, so opaque black, 0xFF000000, does not count as lit.
    for (int i = 0; i < frame_width * frame_height; ++i) n += (f[i] & 0xFFFFFF) != 0;
    return n;
  }
};

TEST_F(TextHostTest, RowsAreWiredAndK42OnSlot0DrawsChangingFrames) {
  std::vector<inst_event> ev;
  for (int i = 0; i < 40; ++i) ev.push_back({i * 50, (i % 2) ? 13 : 2, 1, 1, 3, 9});
  // The records after the forty real ones carry the largest 32-bit value in their first field, far
  // beyond the 2000 that the clock reaches here.
  ev.resize(K42_EVENT_COUNT, inst_event{0x7FFFFFFF, 0, 0, 0, 0, 0});
  write_file("dat/demos/k42/inst.dat", std::string(reinterpret_cast<const char*>(ev.data()), ev.size() * 24));
  ini_add_line("source_k42");
  sources_init();
  for (const char* name : {"velmor", "k42", "k42intro", "banner", "typer", "poemviz", "ombrell"})
    EXPECT_NE(sources_table[source_row_find(name)].dispatch, nullptr) << name;
  const int row = source_row_find("k42");
  ASSERT_EQ(sources_table[row].load_state, SOURCE_LOADED);
  slot_set_source(0, row);
  std::vector<uint32_t> previous;
  int changed = 0;
  for (int f = 0; f < 40; ++f) {
    engine_now += 50;
    source_ctx t{};
    t.elapsed = 2;
    slot_dispatch(0, cmd_tick, &t);
    // The render takes the address of this pointer, so the pixels are read through target
    // afterwards, not through frame_work.
    uint32_t* target = frame_work;
    slot_render_source(0, &target);
    std::vector<uint32_t> now(target, target + size_t(frame_width) * frame_height);
    if (f > 5) {
      EXPECT_GT(lit(now.data()), 0u) << f;
      // Frames 6 to 39 are compared with the one before, 34 in all; more than 20 must differ.
      changed += now != previous;
    }
    previous = now;
  }
  EXPECT_GT(changed, 20);
}

TEST_F(TextHostTest, ScriptWordVelmorTogglesTheAboutScreen) {
  auto bytes = model_writer::write_3d({model_writer::torus(9.0f, 3.0f, 12, 6)});
  write_file("dat/vexaline/velmor/velmor.3d", std::string(bytes.begin(), bytes.end()));
  sources_init();  // the about screen starts whatever the configuration
  executor_handler velmor = executor_word("velmor");
  ASSERT_NE(velmor, nullptr);
  // A value that a fresh start has to overwrite, so that the 0 below proves the reset.
  velmor_static.scroll_row = 77;
  velmor(nullptr);
  EXPECT_EQ(about_screen_on, 1);
  EXPECT_EQ(velmor_static.scroll_row, 0);  // switched on: started afresh
  for (int f = 0; f < 3; ++f) mix_frame(20);
  EXPECT_GT(lit(frame_out), 0u);
  EXPECT_EQ(velmor_static.dot_counter, 3);
  velmor(nullptr);
  EXPECT_EQ(about_screen_on, 0);
}

}  // namespace
