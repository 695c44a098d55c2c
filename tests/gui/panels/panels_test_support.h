// A GUI surface for the engine's GUI-screen panels with a render size and an
// output frame of its own, restored afterwards.
#pragma once
#include <vector>

#include "core/records.h"
#include "engine/engine_clock.h"
#include "engine/engine_setup.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "engine/midi_input.h"
#include "engine/module_startup.h"
#include "../gui_test_support.h"

class PanelSurfaceTest : public GuiSurfaceTest {
 protected:
  int32_t saved_w_ = 0, saved_h_ = 0;
  uint32_t* saved_out_ = nullptr;
  uint32_t* saved_work_ = nullptr;
  std::vector<uint32_t> out_, work_;

  void use_frame(int w, int h, uint32_t fill = 0) {
    frame_width = w;
    frame_height = h;
    out_.assign(static_cast<size_t>(w) * (h + 1), fill);
    work_.assign(static_cast<size_t>(w) * (h + 1), 0);
    frame_out = out_.data();
    frame_work = work_.data();
  }
  void SetUp() override {
    engine_hooks_install();
    saved_w_ = frame_width;
    saved_h_ = frame_height;
    saved_out_ = frame_out;
    saved_work_ = frame_work;
    use_frame(320, 240);
    open_surface(1024, 768, false);
    records_reset();
    engine_now = 0;
    engine_settings.norecord = 0;
    midi_inputs_open = 0;
  }
  void TearDown() override {
    records_reset();
    midi_inputs_open = 0;
    frame_width = saved_w_;
    frame_height = saved_h_;
    frame_out = saved_out_;
    frame_work = saved_work_;
    GuiSurfaceTest::TearDown();
  }
  // Runs the window's updates until every countdown has run out.
  void settle() {
    for (int i = 0; i < 3; i++) windows_update_all();
  }
};
