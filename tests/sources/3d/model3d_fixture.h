// A model viewer on the source harness: fixture models written into
// dat/3dview/ with our model writer, the colour table and dot sprites built,
// the shared dot styles and colours at their start values.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../../devtools/model_writer.h"
#include "core/mixer_state.h"
#include "picture/colour_tables.h"
#include "picture/image_cache.h"
#include "picture/picture_fixtures.h"
#include "sources/3d/model3d.h"
#include "sources/source_harness.h"
#include "gui/shared_colours.h"

class Model3dTest : public SourceHarness {
 protected:
  void SetUp() override {
    SourceHarness::SetUp();
    // Dot colours: entry c of the strip is (R, G, B) = (8c, 255 - 8c, 128).
    std::vector<uint8_t> strip;
    for (int c = 0; c < 32; c++) {
      strip.push_back(128);
      strip.push_back(static_cast<uint8_t>(255 - 8 * c));
      strip.push_back(static_cast<uint8_t>(8 * c));
      strip.push_back(255);
    }
    auto tga = tga_bytes(2, 32, 1, 32, strip);
    write_file("dat/vexaline/dotcol.tga", std::string(tga.begin(), tga.end()));
    gfxlib_init();
    shared_colours_reset();
    memset(mixer_state.slot_input_use, 0, sizeof mixer_state.slot_input_use);
    fft_reset();
    use(model3d_dispatch);
    frame_size(320, 180);
  }
  void TearDown() override {
    model3d_reset();
    fft_reset();
    shared_colours_reset();
    SourceHarness::TearDown();
  }

  static void fft_reset() { memset(fft_values_array, 0, sizeof fft_values_array); }

  static void write_model(const std::string& name, const std::vector<model_writer::mesh>& meshes) {
    std::vector<uint8_t> bytes = name.size() > 4 && name.substr(name.size() - 4) == ".3ds"
                                     ? model_writer::write_3ds(meshes)
                                     : model_writer::write_3d(meshes);
    write_file("dat/3dview/" + name, std::string(bytes.begin(), bytes.end()));
  }
  static void write_list(const std::string& text) { write_file("dat/3dview/list.txt", text); }

  // A triangle with the given corners (engine axes).
  static model_writer::mesh triangle(float ax, float ay, float az, float bx, float by, float bz, float cx, float cy,
                                     float cz) {
    return {"tri", {{ax, ay, az, 0, 0}, {bx, by, bz, 1, 0}, {cx, cy, cz, 0, 1}}, {{0, 1, 2}}};
  }

  // The standard fixture: cube (0), sphere (1), torus (2), each about 100
  // units across, in both formats.
  void standard_models() {
    write_model("cube.3ds", {model_writer::cube(50)});
    write_model("sphere.3d", {model_writer::sphere(50, 12, 8)});
    write_model("torus.3d", {model_writer::torus(35, 15, 16, 8)});
  }

  // Slot's block after defaults, seen far enough back that the models fit
  // a 320 x 180 frame.
  model3d_params& ready(int slot) {
    defaults(slot);
    model3d_params& p = params(slot);
    p.pos_z = 30000;
    p.hor_e = 100000;
    p.pos_z2 = 30000;
    p.hor_e2 = 100000;
    return p;
  }
  model3d_params& params(int slot) { return block<model3d_params>(slot); }

  std::vector<std::string> logged_with(const std::string& part) const {
    std::vector<std::string> out;
    for (const auto& l : logged_)
      if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
  }
};
