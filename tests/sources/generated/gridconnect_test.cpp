// Connected grid: parameter lines, the model from the data folder and the
// hostile ones, the per-slot copies, and the face fill it registers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../devtools/model_writer.h"
#include "render3d/renderer.h"
#include "sources/generated/gridconnect.h"
#include "sources/generated/generated_fixture.h"

namespace {

std::string bytes_of(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A flat grid of n x n vertices, `spacing` apart, as the shipped model is made.
std::string grid_model(int n, float spacing) {
  return bytes_of(model_writer::write_3d({model_writer::flat_grid(n - 1, spacing)}));
}

class Gridconnect : public GeneratedSource {
 protected:
  void SetUp() override {
    GeneratedSource::SetUp();
    use(gridconnect_dispatch);
  }
  void model(const std::string& bytes) { write_file("dat/gridconnect/grid.3d", bytes); }
  gridconnect_params& p(int slot = 0) { return block<gridconnect_params>(slot); }
  // The frame is the background colour alone.
  bool background_only(uint32_t colour) { return count_not(colour) == 0; }
  bool any_log_contains(const std::string& text) const {
    for (const std::string& l : logged_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(Gridconnect, LinesClampAndRoundTrip) {
  start();
  defaults(0);
  EXPECT_EQ(save(0), (std::vector<std::string>{"type,0", "col_bg_r,0", "col_bg_g,0", "col_bg_b,0", "col_pen_r,192",
                                               "col_pen_g,192", "col_pen_b,192", "distance,-150"}));
  struct row {
    const char* line;
    size_t field;
    int32_t want;
  };
  const row rows[] = {
      {"type,5", offsetof(gridconnect_params, type), 1},
      {"col_pen_g,-3", offsetof(gridconnect_params, col_pen_g), 0},
      {"distance,2000", offsetof(gridconnect_params, distance), 1000},
      {"distance,-2000", offsetof(gridconnect_params, distance), -1000},
      {"col_bg_r,77", offsetof(gridconnect_params, col_bg_r), 77},
  };
  for (const row& r : rows) {
    load(0, r.line);
    EXPECT_EQ(*reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(&p()) + r.field), r.want) << r.line;
  }
  p() = {1, 11, 22, 33, 44, 55, 66, -777};
  defaults(1);
  for (const std::string& line : save(0)) load(1, line);
  EXPECT_EQ(memcmp(&p(0), &p(1), sizeof(gridconnect_params)), 0);
}

TEST_F(Gridconnect, GridLinesOverTheBackground) {
  model(grid_model(17, 10.0f));
  frame_size(640, 360);
  start();
  engine_now = 7000;
  defaults(0);
  load(0, "col_bg_b,40");
  render(0);
  EXPECT_TRUE(guard_intact());
  EXPECT_GT(count_not(40), 1000u);
  uint64_t pairs = hash();
  load(0, "type,1");
  render(0);
  EXPECT_NE(hash(), pairs);
  EXPECT_GT(count_not(40), 1000u);
  // The same engine time and parameters on another slot draw the same; a
  // vertex outside the view keeps its last position, so each slot renders
  // this moment once before the frames are compared.
  render(0);
  uint64_t chain = hash();
  defaults(3);
  load(3, "col_bg_b,40");
  load(3, "type,1");
  render(3);
  render(3);
  EXPECT_EQ(hash(), chain);
}

TEST_F(Gridconnect, HostileModelsLeaveTheBackground) {
  std::string good = grid_model(17, 10.0f);
  std::string bad_faces = grid_model(3, 10.0f);
  // The first face's first corner index (after the header, counts and 9
  // vertex records of 20 bytes) points far past the vertices.
  bad_faces[12 + 9 * 20] = static_cast<char>(0xFF);
  bad_faces[12 + 9 * 20 + 1] = static_cast<char>(0x7F);
  struct row {
    const char* name;
    bool write;
    std::string bytes;
    const char* logged;
  };
  const row rows[] = {
      {"missing", false, "", "3D model fileread error"},
      {"empty", true, "", "3D model"},
      {"truncated", true, good.substr(0, good.size() / 2), "3D model"},
      {"bad faces", true, bad_faces, "3D model"},
  };
  for (const row& r : rows) {
    logged_.clear();
    std::remove("dat/gridconnect/grid.3d");
    if (r.write) model(r.bytes);
    start();
    defaults(0);
    load(0, "col_bg_g,9");
    render(0);
    EXPECT_TRUE(guard_intact()) << r.name;
    EXPECT_TRUE(background_only(0x900)) << r.name;
    EXPECT_TRUE(any_log_contains(r.logged)) << r.name;
  }
}

TEST_F(Gridconnect, LargeModelsUseTheirFirstThousandVertices) {
  // The shipped grid's 289 vertices first, then 4711 far away: 5000 in all.
  model_writer::mesh m = model_writer::flat_grid(16, 10.0f);
  while (m.vertices.size() < 5000) m.vertices.push_back({10000.0f, 0.0f, 0.0f, 0, 0});
  model(bytes_of(model_writer::write_3d({m})));
  frame_size(640, 360);
  start();
  EXPECT_TRUE(any_log_contains("1024"));
  engine_now = 7000;
  defaults(1);
  render(1);
  EXPECT_TRUE(guard_intact());
  EXPECT_GT(count_not(0), 1000u);
}

TEST_F(Gridconnect, RegistersWhiteOutlinesForItsSlot) {
  start();
  defaults(2);
  render(2);
  // A face drawn through slot 2's fill function afterwards is outlined.
  vertex3d a{}, b{}, c{};
  a.sx = 10, a.sy = 10, b.sx = 100, b.sy = 10, c.sx = 10, c.sy = 100;
  face3d face{};
  face.a = &a, face.b = &b, face.c = &c;
  std::vector<uint32_t> frame(static_cast<size_t>(frame_width) * (frame_height + 1), 0);
  gridconnect_face_outline(frame.data(), 2, &face);
  EXPECT_GE(frame[10 * frame_width + 50] & 0xFF, 0xF0u);
  EXPECT_EQ(frame[10 * frame_width + 50] & 0xFF, (frame[10 * frame_width + 50] >> 16) & 0xFF) << "white";
  EXPECT_EQ(frame[50 * frame_width + 50] & 0xFFFFFF, 0u);
}

TEST_F(Gridconnect, SmallFramesAndFarCameras) {
  model(grid_model(17, 10.0f));
  start();
  for (auto size : {std::pair{1, 1}, std::pair{9, 5}, std::pair{320, 2}}) {
    frame_size(size.first, size.second);
    defaults(0);
    for (const char* d : {"distance,-1000", "distance,0", "distance,1000"}) {
      load(0, d);
      render(0);
      EXPECT_TRUE(guard_intact()) << size.first << " " << d;
    }
  }
}

}  // namespace
