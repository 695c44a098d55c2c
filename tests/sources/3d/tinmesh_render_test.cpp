// The point-mesh renderer: list sizes and order, the scene-4 reveal, the
// projection's edges, degenerate facets, touched targets and the overlay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "draw/pixels.h"
#include "faders/layer_buffers.h"
#include "core/mixer_state.h"
#include "sources/3d/tinmesh_fixture.h"
#include "sources/3d/tinmesh_render.h"
#include "reference_tinmesh_curve.h"

namespace {

class TinmeshRender : public TinmeshFixture {
 protected:
  void SetUp() override {
    frame_width = 320;
    frame_height = 180;
    TinmeshFixture::SetUp();
    frame.assign(size_t(frame_width) * (frame_height + 1), 0);
  }
  void TearDown() override {
    layer_buffers[5] = nullptr;
    memset(&mixer_state.slot_input_use, 0, sizeof mixer_state.slot_input_use);
    TinmeshFixture::TearDown();
  }
  tinmesh_render_result render(int slot = 0) {
    frame.assign(size_t(frame_width) * (frame_height + 1), 0);
    return tinmesh_render(&block, slot, frame.data());
  }
  // Everything of slot 0 behind the camera but the given point (view = cur
  // with the camera at rest).
  void all_behind() {
    block.cam_rx = block.cam_ry = block.cam_rz = 0;
    block.cam_x = block.cam_y = block.cam_z = 0;
    for (tinmesh_point_view& p : tinmesh_slot_stores[0].points) p.cur_x = 0, p.cur_y = 0, p.cur_z = -1.0e6f;
    for (tinmesh_target_view& t : tinmesh_slot_stores[0].targets) t.cur_x = 0, t.cur_y = 0, t.cur_z = -1.0e6f;
  }
  int lit_width(int row) const {
    int lo = frame_width, hi = -1;
    for (int x = 0; x < frame_width; x++)
      if (frame[size_t(row) * frame_width + x] & 0xFFFFFF) lo = std::min(lo, x), hi = x;
    return hi < 0 ? 0 : hi - lo + 1;
  }

  std::vector<uint32_t> frame;
};

// Scene 4's chain curves against their earlier form, byte for byte: chains
// near (the finest step), middling and far (the coarsest), chains running
// behind the eye and back, the shorter chains, chains through a point of no
// number or of infinite depth, under a normal, a zero and an infinite depth
// range, in a normal, an odd and the tiniest frames.
TEST_F(TinmeshRender, ChainCurvesMatchTheirEarlierForm) {
  tinmesh_slot_store& st = tinmesh_slot_stores[0];
  uint32_t seed = 4;
  auto jitter = [&seed](float size) {
    seed = seed * 1664525u + 1013904223u;
    return (float((seed >> 8) % 2001u) - 1000.0f) / 1000.0f * size;
  };
  const struct {
    float depth, spread, swing;  // mean depth, size across, depth swing along the chain
  } bands[] = {{400, 300, 50}, {900, 2000, 400}, {2500, 1500, 800}, {6000, 9000, 2000}, {150, 400, 300}, {40000, 60000, 1000}};
  const std::pair<int, int> sizes[] = {{320, 180}, {7, 3}, {2, 1}, {1, 1}};
  for (auto size : sizes) {
    for (float depth_max : {30000.0f, 0.0f, INFINITY}) {
      for (int odd : {0, 1}) {
        frame_width = size.first, frame_height = size.second;
        tinmesh_frame f{};
        f.p = &block;
        f.st = &st;
        block.depth_max = depth_max;
        for (const auto& b : bands) {
          int32_t chain[16];
          for (int i = 0; i < 16; i++) {
            chain[i] = 100 + i;
            tinmesh_point_view& v = st.points[chain[i]];
            v.view_x = jitter(b.spread), v.view_y = jitter(b.spread), v.view_z = b.depth + jitter(b.swing);
          }
          if (odd) {
            st.points[chain[5]].view_x = std::nanf("");
            st.points[chain[9]].view_z = INFINITY;
            st.points[chain[12]].view_y = -INFINITY;
          }
          for (int n : {3, 4, 9, 16}) {
            std::vector<uint32_t> mine(size_t(frame_width) * (frame_height + 1), 0x00102030u), old = mine;
            f.frame_px = mine.data();
            tinmesh_chain_curve(&f, chain, n);
            f.frame_px = old.data();
            reference::tinmesh_chain_curve(&f, chain, n);
            ASSERT_EQ(mine, old) << frame_width << "x" << frame_height << " depth " << b.depth << " n " << n
                                 << " range " << depth_max << (odd ? " odd points" : "");
            if (n == 16 && frame_width == 320 && b.depth < 10000 && depth_max == 30000.0f && !odd) {
              EXPECT_GT(std::count_if(mine.begin(), mine.end(), [](uint32_t px) { return px != 0x00102030u; }), 0)
                  << b.depth;
            }
          }
        }
      }
    }
  }
}

// The links of scenes 0 and 1 against their earlier form, byte for byte:
// short and long links, links leaving the frame, running behind the eye
// (some samples in front, some not), from just short of the nearest drawn
// depth, of no length, far, huge and through values of no number or
// infinite size, under a normal, a zero and an infinite depth range, in
// normal, odd and the tiniest frames.
TEST_F(TinmeshRender, PointLinksMatchTheirEarlierForm) {
  const float nan = std::nanf(""), inf = INFINITY;
  struct link_case {
    const char* what;
    float from[3], to[3];
    bool seen;  // lands in the 320x180 frame
  };
  const link_case cases[] = {
      {"short", {10, 20, 900}, {40, -15, 950}, true},
      {"across the frame", {-300, -200, 600}, {350, 180, 700}, true},
      {"leaving the frame", {0, 0, 500}, {4000, 2500, 520}, true},
      {"behind the eye", {30, 10, 400}, {-60, 40, -300}, true},
      {"from behind the eye", {-80, -40, -200}, {20, 25, 700}, true},
      {"steep", {1, -400, 800}, {3, 400, 820}, true},
      {"from the near limit", {10, 10, 49.5f}, {30, 20, 700}, true},
      {"no length", {5, 5, 800}, {5, 5, 800}, false},
      {"far", {-9000, 7000, 30000}, {8000, -6000, 29000}, false},
      {"huge", {-1.0e7f, 3.0e6f, 60}, {2.0e7f, -1.0e7f, 51}, false},
      {"no number", {10, nan, 700}, {40, 20, 800}, false},
      {"infinite", {10, 20, 700}, {inf, 20, inf}, false},
  };
  const std::pair<int, int> sizes[] = {{320, 180}, {7, 3}, {2, 1}, {1, 1}, {33, 17}};
  tinmesh_point_view pv{}, a{};
  for (auto size : sizes) {
    frame_width = size.first, frame_height = size.second;
    tinmesh_frame f{};
    f.p = &block;
    f.st = &tinmesh_slot_stores[0];
    for (float depth_max : {3000.0f, 0.0f, inf}) {
      block.depth_max = depth_max;
      for (const link_case& c : cases) {
        pv.view_x = c.from[0], pv.view_y = c.from[1], pv.view_z = c.from[2];
        a.view_x = c.to[0], a.view_y = c.to[1], a.view_z = c.to[2];
        std::vector<uint32_t> mine(size_t(frame_width) * (frame_height + 1), 0x00402010u), old = mine;
        f.frame_px = mine.data();
        tinmesh_point_link(&f, pv, a);
        f.frame_px = old.data();
        reference::tinmesh_point_link(&f, pv, a);
        ASSERT_EQ(mine, old) << c.what << " in " << frame_width << "x" << frame_height << ", depth range " << depth_max;
        if (frame_width == 320 && depth_max == 3000.0f && c.seen) {
          EXPECT_NE(mine, std::vector<uint32_t>(mine.size(), 0x00402010u)) << c.what << " drew nothing";
        }
      }
    }
  }
}

// Targets against their earlier form, byte for byte: discs and rims inside
// the frame, crossing each edge and corner, just reaching it through their
// outer ring or their second centre, just short of it, enclosing it, far off
// and at the projection's limits, of tiny and large radii, intact and
// touched, in normal, odd and the tiniest frames and under a moved clip
// window.
TEST_F(TinmeshRender, TargetsMatchTheirEarlierForm) {
  block.targets_on = 1;
  engine_now = 1000;
  tinmesh_target_view& t = tinmesh_slot_stores[0].targets[7];
  const std::pair<int, int> sizes[] = {{320, 180}, {33, 17}, {7, 3}, {2, 1}, {1, 1}};
  for (auto size : sizes) {
    for (int clip : {0, 3}) {
      frame_width = size.first, frame_height = size.second;
      frame_clip_x_min = frame_clip_y_min = clip;
      const float w = float(frame_width), h = float(frame_height);
      // Centres along each axis: inside, then from well short of the edge
      // to across it (offsets beyond the left/top edge and the right/bottom).
      for (float r : {0.4f, 2.5f, 17.75f, 60.3f, 450.0f}) {
        std::vector<float> xs = {w / 2 + 0.3f, -1.0e9f, 1.0e30f}, ys = {h / 2 + 0.6f, -1.0e9f, -1.0e30f};
        for (float d : {-3.5f, -2.25f, -1.5f, -1.0f, -0.75f, -0.2f, 0.0f, 0.5f, 1.25f}) {
          xs.push_back(-r + d), xs.push_back(w - 1 + r - d);
          ys.push_back(-r + d), ys.push_back(h - 1 + r - d);
        }
        for (float x : xs) {
          for (float y : ys) {
            for (int touched : {0, 1}) {
              t.state = touched, t.hit_time = engine_now - 120;
              t.view_z = 2000.0f + 37.0f * r;
              block.focal = r * t.view_z / 1000.0f;
              t.screen_x = x, t.screen_y = y;
              std::vector<uint32_t> mine(size_t(frame_width) * (frame_height + 1)), old;
              for (size_t i = 0; i < mine.size(); i++) mine[i] = uint32_t(i * 2654435761u) & 0x00F0F0F0u;
              old = mine;
              tinmesh_frame f{};
              f.p = &block;
              f.st = &tinmesh_slot_stores[0];
              for (int c = 0; c < 3; c++) f.dot_colour[c] = 255;
              f.frame_px = mine.data();
              tinmesh_draw_target(&f, 7);
              const int32_t state = t.state;
              t.state = touched;
              f.frame_px = old.data();
              reference::tinmesh_draw_target(&f, 7);
              frame_clip_x_min = frame_clip_y_min = 0;
              ASSERT_EQ(mine, old) << "r " << r << " at " << x << ", " << y << (touched ? " touched" : "") << " in "
                                   << frame_width << "x" << frame_height << " clip " << clip;
              ASSERT_EQ(state, t.state);
              frame_clip_x_min = frame_clip_y_min = clip;
            }
          }
        }
      }
    }
  }
  frame_clip_x_min = frame_clip_y_min = 0;
}

TEST_F(TinmeshRender, ListSizeFollowsTheScene) {
  struct row {
    const char* lines[2];
    int count;
  } rows[] = {
      {{"scene,2", nullptr}, 2048},
      {{"scene,3", nullptr}, 2048},
      {{"scene,0", nullptr}, 2704},
      {{"scene,1", nullptr}, 2704},
      {{"scene,1", "scene,4"}, 2705},
      {{"scene,2", "scene,4"}, 2449},
  };
  for (const row& r : rows) {
    for (const char* l : r.lines)
      if (l) line(l);
    tick();
    EXPECT_EQ(render().item_count, r.count) << r.lines[0];
  }
}

TEST_F(TinmeshRender, ListRunsFarToNear) {
  line("scene,1");
  engine_now = 9000;
  tick();
  const tinmesh_render_result r = render();
  ASSERT_EQ(r.item_count, 2704);
  for (int i = 1; i < r.item_count; i++)
    ASSERT_FALSE(draw_item_before(block.draw_list[i], block.draw_list[i - 1])) << i;
  EXPECT_GE(block.draw_list[0].depth, block.draw_list[r.item_count - 1].depth);
}

TEST_F(TinmeshRender, ItemOrderIsTotal) {
  const float nan = std::nanf("");
  struct row {
    draw_item a, b;
    bool before;
  } rows[] = {
      {{5, 0, 0}, {3, 1, 0}, true},   {{3, 1, 0}, {5, 0, 0}, false}, {{4, 2, 0}, {4, 1, 1}, true},
      {{4, 2, 1}, {4, 1, 1}, false},  {{-9, 0, 0}, {nan, 0, 1}, true}, {{nan, 0, 1}, {-9, 0, 0}, false},
      {{nan, 1, 0}, {nan, 2, 0}, true}, {{1000, 0, 3}, {1000, 0, 3}, false},
  };
  for (const row& r : rows) EXPECT_EQ(draw_item_before(r.a, r.b), r.before) << r.a.depth << " " << r.b.depth;
}

// The keyed sort gives the list std::sort gives with draw_item_before: lists
// of every size the mesh makes and the smallest, of spread depths, of a few
// repeated depths (ties go to kind, then index), of zeros of both signs, of
// infinities and not-a-numbers, and with kinds or indices beyond the keys.
TEST_F(TinmeshRender, KeyedSortGivesTheComparatorsOrder) {
  const float nan = std::nanf(""), inf = INFINITY;
  const float specials[] = {0.0f, -0.0f, nan, -nan, inf, -inf, 1000.0f, -1.0e-40f, 1.0e-40f};
  struct list_case {
    const char* what;
    int n;
    int depths;   // 0 spread depths, else that many repeated values
    bool odd;     // specials mixed in
    int kind_max; // kinds 0..kind_max
    int index_max;
  };
  const list_case cases[] = {
      {"empty", 0, 0, false, 3, 2047},        {"one", 1, 0, true, 3, 2047},
      {"two tied", 2, 1, false, 3, 2047},     {"spread", TINMESH_DRAW_MAX, 0, false, 3, 4095},
      {"few depths", 2704, 3, false, 3, 4095}, {"specials", 700, 0, true, 3, 2047},
      {"special ties", 700, 2, true, 3, 2047}, {"kinds beyond", 300, 4, true, 9, 2047},
      {"indices beyond", 300, 4, true, 3, 9000},
  };
  uint32_t seed = 7;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (const list_case& c : cases) {
    std::vector<draw_item> list(size_t(c.n));
    for (int i = 0; i < c.n; i++) {
      draw_item& it = list[size_t(i)];
      const uint32_t r = next();
      it.depth = c.depths ? float(r % uint32_t(c.depths)) * 7.5f : float(int32_t(r >> 8) % 40000) * 0.37f;
      if (c.odd && r % 5 == 0) it.depth = specials[(r >> 3) % std::size(specials)];
      it.kind = int32_t(next() % uint32_t(c.kind_max + 1));
      // Every index once, as in the mesh's lists: items the order calls equal
      // would be free to come either way.
      it.index = int32_t(uint32_t(i) * 7919u % uint32_t(c.index_max + 1));
    }
    std::vector<draw_item> want = list;
    std::sort(want.begin(), want.end(), draw_item_before);
    tinmesh_sort_list(list.data(), c.n);
    for (int i = 0; i < c.n; i++) {
      ASSERT_EQ(std::memcmp(&list[size_t(i)], &want[size_t(i)], sizeof(draw_item)), 0) << c.what << " at " << i;
    }
  }
}

TEST_F(TinmeshRender, SceneFourRevealsNearestFirst) {
  line("scene,1");
  line("scene,4");
  block.scene_time = 0;
  struct row {
    int32_t now, first;
  } rows[] = {{100, 2405}, {901, 2}, {902, 0}, {5000, 0}, {-10, 2705}};
  for (const row& r : rows) {
    engine_now = r.now;
    tick();
    EXPECT_EQ(render().first_item, r.first) << r.now;
  }
  EXPECT_EQ(mixer_state.slot_input_use[0][1], 1);
}

TEST_F(TinmeshRender, ProjectionTruncatesTowardZero) {
  frame_width = 1920;
  frame_height = 1080;
  line("scene,2");
  all_behind();
  render();
  EXPECT_EQ(block.depth_max, 0.0f);
  tinmesh_slot_stores[0].points[0].cur_x = 100;
  tinmesh_slot_stores[0].points[0].cur_y = 50;
  tinmesh_slot_stores[0].points[0].cur_z = -1000;
  tinmesh_slot_stores[0].points[1].cur_z = 0;  // depth exactly 0: guarded
  render();
  const tinmesh_point_view& p = tinmesh_slot_stores[0].points[0];
  EXPECT_EQ(p.screen_x, 908.0f);
  EXPECT_EQ(p.screen_y, 565.0f);
  EXPECT_EQ(tinmesh_slot_stores[0].points[1].view_z, 0.0001f);
  EXPECT_EQ(block.depth_max, 0.0001f);
}

TEST_F(TinmeshRender, CollapsedFacetsKeepTheirNormal) {
  line("scene,0");
  // Every point at one spot: every facet's corners coincide.
  for (tinmesh_point_view& p : tinmesh_slot_stores[0].points) p.cur_x = 10, p.cur_y = 20, p.cur_z = 3000;
  const tinmesh_render_result r = render();
  for (const tinmesh_facet_view& f : tinmesh_slot_stores[0].facets) {
    ASSERT_EQ(f.nx, 0.0f);
    ASSERT_EQ(f.nz, 1.0f);
  }
  for (int i = 0; i < r.item_count; i++) ASSERT_FALSE(std::isnan(block.draw_list[i].depth)) << i;
}

TEST_F(TinmeshRender, TouchedTargetShrinksThenGoes) {
  line("scene,2");
  block.targets_on = 1;
  all_behind();
  tinmesh_target_view& t = tinmesh_slot_stores[0].targets[0];
  t.cur_x = 0, t.cur_y = 0, t.cur_z = 10240;  // radius 1000 * 512 / 10240 = 50
  engine_now = 1000;
  render();
  const int full = lit_width(90);
  EXPECT_NEAR(full, 101, 3);
  t.state = 1;
  t.hit_time = 750;
  render();
  EXPECT_NEAR(lit_width(90), full / 2, 3);
  EXPECT_EQ(t.state, 1);
  t.hit_time = 500;
  render();
  EXPECT_EQ(lit_width(90), 0);
  EXPECT_EQ(t.state, 2);
}

TEST_F(TinmeshRender, SceneOneTouchesTargetsNearThePoints) {
  line("scene,1");
  all_behind();
  block.targets_on = 0;  // the touch test runs on the targets' last camera fields
  tinmesh_slot_stores[0].points[7].cur_z = 5000;
  tinmesh_slot_stores[0].targets[3].view_z = 5000 + 1999;
  tinmesh_slot_stores[0].targets[4].view_z = 5000 + 2000;
  engine_now = 4321;
  render();
  EXPECT_EQ(tinmesh_slot_stores[0].targets[3].state, 1);
  EXPECT_EQ(tinmesh_slot_stores[0].targets[3].hit_time, 4321);
  EXPECT_EQ(tinmesh_slot_stores[0].targets[4].state, 0);
}

TEST_F(TinmeshRender, OverlayIsAddedFromTheTenthPass) {
  std::vector<uint32_t> other(size_t(frame_width) * (frame_height + 1), 0x00203040u);
  layer_buffers[5] = other.data();
  line("scene,4");
  all_behind();
  block.scene_time = -100000;
  for (int pass = 1; pass <= 11; pass++) {
    render();
    EXPECT_EQ(frame[5 * frame_width + 5] & 0xFFFFFF, pass >= 10 ? 0x203040u : 0u) << pass;
  }
  EXPECT_EQ(block.overlay_frames, 11);
  EXPECT_EQ(mixer_state.slot_input_use[0][1], 1);
}

}  // namespace
