// 3D PLANE, KALEIDO and the 3D SPHERE with its tables.
#include "picture/picture.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernels/kernels.h"

namespace {

class GeometryKernels : public KernelTest {
 protected:
  void TearDown() override {
    pfx_kernel_buffers_free();
    KernelTest::TearDown();
  }
  picture texture_of(guarded_frame& f) {
    picture p = {};
    p.type = 2, p.width = f.width, p.height = f.height, p.pixels = reinterpret_cast<uint8_t*>(f.data());
    return p;
  }
};

TEST_F(GeometryKernels, PlaneFillsTheFrameUnturned) {
  set_size(640, 480);
  auto& tex = make_frame();
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) tex.at(x, y) = 0xFF000000u | uint32_t(y) << 12 | uint32_t(x);
  auto& target = make_frame(0);
  picture p = texture_of(tex);
  plane3d_kernel(target.data(), 0, &p, 0, 0, 0, 1.0f, 0, 0);
  // Drawn from the 0.25 % window: the top-left pixel shows texel column 1
  // (row 1 or 2 as the filler's rows step), the centre about the centre.
  EXPECT_EQ(target.at(0, 0) & 0xFFF, 1u);
  EXPECT_LE(target.at(0, 0) >> 12 & 0xFFF, 2u);
  EXPECT_NEAR(double(target.at(320, 240) & 0xFFF), 320.0, 2.0);
  EXPECT_GT(target.count_not(0), 640 * 478) << "the plane covers the frame";
  // Scale 0 draws nothing; a quarter turn about X shows the plane edge-on.
  for (float ax : {0.0f, -256 / 162.9746617566972f}) {
    auto& t = make_frame(0);
    plane3d_kernel(t.data(), 1, &p, ax, 0, 0, ax == 0.0f ? 0.0f : 1.0f, 0, 0);
    EXPECT_LT(t.count_not(0), 1300) << ax;
  }
  // A shift moves the plane left and up.
  auto& s = make_frame(0);
  plane3d_kernel(s.data(), 2, &p, 0, 0, 0, 1.0f, 100, 50);
  EXPECT_EQ(s.at(600, 460), 0u);
  EXPECT_NE(s.at(10, 10), 0u);
}

TEST_F(GeometryKernels, KaleidoLatticesAt640x480) {
  set_size(640, 480);
  const kaleido_lattice a = kaleido_lattice_of(0, 200);
  EXPECT_EQ(a.hh, 86);
  EXPECT_EQ(a.x0, -299);
  EXPECT_EQ(a.counter0, 2);
  EXPECT_EQ(a.y0, -258);
  const kaleido_lattice b = kaleido_lattice_of(1, 200);
  EXPECT_EQ(b.vp, 250);
  EXPECT_EQ(b.x0, -400);
  EXPECT_EQ(b.counter0, 4);
  EXPECT_EQ(b.y0, -500);
  EXPECT_EQ(b.row0, 2);
  auto& tex = make_frame();
  tex.fill_random(15);
  picture p = texture_of(tex);
  auto& t = make_frame(0x01010101u);
  EXPECT_EQ(kaleido_kernel(t.data(), 0, &p, 200, 0, 0, 0), 288);
  EXPECT_EQ(t.count_not(0x01010101u), 640 * 480) << "the lattice covers the frame";
  auto& u = make_frame(0x01010101u);
  EXPECT_EQ(kaleido_kernel_b(u.data(), 0, &p, 200, 0, 0, 0), 252);
  // An odd size steps by size - 1.
  EXPECT_EQ(kaleido_lattice_of(0, 201).column_pitch, 200);
  // Turned small lattices leave the corners to the old content.
  for (int mode : {0, 1}) {
    auto& c = make_frame(0x01010101u);
    if (mode == 0) {
      kaleido_kernel(c.data(), 1, &p, 32, 0, 0, 16);
    } else {
      kaleido_kernel_b(c.data(), 1, &p, 32, 0, 0, 16);
    }
    EXPECT_EQ(c.at(0, 0), 0x01010101u) << mode;
    EXPECT_EQ(c.at(639, 479), 0x01010101u) << mode;
    EXPECT_NE(c.at(320, 240), 0x01010101u) << mode;
  }
  // A size above H is limited to H; one too small for a lattice draws nothing.
  EXPECT_EQ(kaleido_lattice_of(1, 5000).size, 480);
  EXPECT_EQ(kaleido_kernel(t.data(), 0, &p, 3, 0, 0, 0), 0);
}

TEST_F(GeometryKernels, SphereTablesAt640x480And1920x1080) {
  set_size(640, 480);
  pfx_kernel_buffers_free();
  EXPECT_FALSE(sphere_tables_ready()) << "before the start-up there are no tables";
  // The start-up makes and fills them; the effect's frames only read them.
  pfx_kernel_buffers_init();
  EXPECT_TRUE(sphere_tables_ready());
  ASSERT_NE(sphere_ray_table, nullptr);
  auto at = [](const int32_t* t, int x, int y) { return t[size_t(y) * frame_width + x]; };
  EXPECT_EQ(at(sphere_angle_table, 320, 240), 0);
  EXPECT_EQ(at(sphere_distance_table, 320, 240), 0);
  EXPECT_EQ(at(sphere_angle_table, 321, 240), 261632);
  EXPECT_EQ(at(sphere_distance_table, 321, 240), 1);
  EXPECT_EQ(at(sphere_angle_table, 319, 240), 256 * 512);
  EXPECT_EQ(at(sphere_angle_table, 320, 241), 129 * 512);
  EXPECT_EQ(at(sphere_angle_table, 320, 239), 383 * 512);
  EXPECT_EQ(sphere_ray_length[0], 320);
  EXPECT_EQ(sphere_ray_length[256], 322);
  EXPECT_EQ(sphere_ray_length[128], 241);
  EXPECT_EQ(*std::min_element(sphere_ray_length, sphere_ray_length + 512), 241);
  EXPECT_EQ(*std::max_element(sphere_ray_length, sphere_ray_length + 512), 401);
  EXPECT_EQ(sphere_ray_table[511 * 512 + 1], 321 + 239 * 640);
  EXPECT_EQ(sphere_ray_table[0 * 512 + 1], 321 + 240 * 640);
  for (int i = 0; i < 512; i++)
    for (int j = 0; j < 512; j++) ASSERT_EQ(sphere_ray_table[i * 512 + j] == -1, j >= sphere_ray_length[i]);
  pfx_kernel_buffers_free();
  set_size(1920, 1080);
  pfx_kernel_buffers_init();
  ASSERT_TRUE(sphere_tables_ready());
  for (int i = 0; i < 512; i++) ASSERT_EQ(sphere_ray_length[i], 512) << i;
}

TEST_F(GeometryKernels, SphereKernel) {
  set_size(640, 480);
  auto& f = make_frame();
  f.fill_random(16);
  uint32_t* p = f.data();
  sphere3d_kernel(&p, 0, 1, 0);
  EXPECT_EQ(p, f.data()) << "no tables yet: nothing drawn";
  pfx_kernel_buffers_init();
  sphere3d_kernel(&p, 0, 0, 0);
  EXPECT_EQ(p, f.data()) << "s = 0 draws nothing";
  sphere3d_kernel(&p, 0, 1, 0);
  auto& o = *owner(p);
  EXPECT_EQ(o.at(320, 240), f.at(320, 240)) << "the centre shows the centre";
  // s = 1: polar resampling, pixel q shows step d of its direction.
  for (auto [x, y] : {std::pair{400, 240}, {100, 100}, {600, 470}, {320, 10}}) {
    const size_t q = size_t(y) * 640 + x;
    const int32_t d = sphere_distance_table[q], a = sphere_angle_table[q];
    const int32_t want = sphere_ray_table[a + d];
    ASSERT_GE(want, 0);
    EXPECT_EQ(o.words[q], f.words[size_t(want)]) << x << "," << y;
  }
  // Light on black and dark on white push nothing out: the same as s = 1.
  auto polar = [&](uint32_t fill, uint8_t size, uint8_t type) {
    auto& g = make_frame(fill);
    for (int x = 300; x < 360; x++) g.at(x, 250) = fill ^ 0x7F000000u;  // alpha marks, brightness alike
    spare_[1]->fill(0x5A5A5A5Au);
    slot_spare_frame[1] = spare_[1]->data();
    uint32_t* q = g.data();
    sphere3d_kernel(&q, 1, size, type);
    return owner(q)->hash();
  };
  EXPECT_EQ(polar(0xFF000000u, 255, 0), polar(0xFF000000u, 1, 0));
  EXPECT_EQ(polar(0xFFFFFFFFu, 255, 1), polar(0xFFFFFFFFu, 1, 1));
}

}  // namespace
