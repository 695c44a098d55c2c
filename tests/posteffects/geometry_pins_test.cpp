// Checksums of the geometric effects' output at 1920x1080 in the settings
// the frame share benchmark times (its lines, its gradient layer), recorded
// from the earlier forms: the fast forms keep every byte.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/crand.h"
#include "posteffects/layer_fixture.h"
#include "posteffects/posteffects.h"

namespace {

// One case: `key` picks the effect from pfx_effects_table, `lines` are parsed in order into one
// set of settings, and `hash` is what the resulting layer must give.
struct pin {
  const char* key;
  std::vector<const char*> lines;
  uint64_t hash;
};

const pin PINS[] = {
    {"vertical3d", {"vertical3d,10"}, 0xac01a304f9187d2eull},
    {"vertical3d", {"vertical3d,255,line_luma"}, 0xe51d72119960eef4ull},
    {"kaleido", {"kaleido"}, 0x5e63e260e89fea66ull},
    {"kaleido", {"kaleido,32,v1", "kaleido_rot,64"}, 0x59024e8a8ba99760ull},
    {"kaleido", {"kaleido,32,v2", "kaleido_rot,64"}, 0xeeb73c967dae16b2ull},
    {"kaleido", {"kaleido,1080,v1", "kaleido_rot,64"}, 0x9fda73b7723d1f01ull},
    {"zoom", {"zoom,320", "zoom_aa"}, 0xf13d8a77623b2237ull},
    {"zoom", {"zoom,640", "zoom_aa"}, 0x0d18f02a87c7c29eull},
    {"zoom", {"zoom,10"}, 0x97b2d4aaea0d0ce4ull},
    {"3dsphere", {"3dsphere,10"}, 0x0499fc69bba3771eull},
    {"3dsphere", {"3dsphere,255,light"}, 0x34643deed678e363ull},
    {"3dsphere", {"3dsphere,255,dark"}, 0x88d6f08cc06a15adull},
    {"tile", {"tile,255"}, 0x77b995174f20cd97ull},
    {"tile", {"tile,10"}, 0xb2bb0e95de8f5bcaull},
    {"vectorize", {"vectorize"}, 0x254c865589977237ull},
    {"vectorize", {"vectorize,1000", "vectorize_type,wire_luma"}, 0xd771ac9d7385e38bull},
    {"stretch", {"stretch,10"}, 0x486f795dacda384dull},
    {"stretch", {"stretch,255,hor"}, 0x1b774fffccb043adull},
    {"stretch", {"stretch,255,ver"}, 0x0d11fff86199dd28ull},
    {"stretch", {"stretch,255,skew_hor"}, 0x121e124433092219ull},
    {"stretch", {"stretch,255,skew_ver"}, 0x874b8ba965088f52ull},
    {"3dplane", {"3dplane"}, 0x7b1dab81c88919e3ull},
    {"3dplane", {"3dplane", "3dplane_angle_x,300", "3dplane_angle_y,200", "3dplane_angle_z,100", "3dplane_scale,255"}, 0x6d964d17dd9a3432ull},
};

class GeometryPins : public LayerTest {};

TEST_F(GeometryPins, BenchmarkSettingsKeepTheirBytesAt1080p) {
  const int w = 1920, h = 1080;
  use_size(w, h);
  // The benchmark's layer: a gradient with noise.
  std::vector<uint32_t> gradient(size_t(w) * h);
  uint32_t seed = 12345;
  for (size_t i = 0; i < gradient.size(); ++i) {
    // The unsigned product wraps at 32 bits, so the noise is the same on every run; another start
    // value or constant would change the input behind every pinned hash.
    seed = seed * 1664525u + 1013904223u;
    const uint32_t x = uint32_t(i % w), y = uint32_t(i / w);
    // Each channel adds noise of 0 to 15 to its ramp and wraps instead of clamping: at x = 1919
    // the red ramp is 254, so noise of 15 gives 269 & 255 = 13.
    const uint32_t r = (x * 255 / w + (seed >> 28)) & 255, g = (y * 255 / h + (seed >> 24 & 15)) & 255,
                   b = ((x + y) * 255 / (w + h) + (seed >> 20 & 15)) & 255;
    gradient[i] = 0xFF000000u | r << 16 | g << 8 | b;
  }
  // Setting the variable only adds the printout; the hashes are still compared.
  const bool print = getenv("VEXALINE_PRINT_GOLDEN") != nullptr;
  for (const pin& p : PINS) {
    void (*apply)(source_ctx*) = nullptr;
    for (const auto& e : pfx_effects_table)
      if (!strcmp(e.key, p.key)) apply = e.apply;
    // An unknown key ends the whole test here, since run() would have no function to call.
    ASSERT_NE(apply, nullptr) << p.key;
    std::string label = p.key;
    // Clears the settings of the previous pin, which would otherwise carry over into this one.
    pfx_reset(&rec);
    for (const char* l : p.lines) pfx_parse_text(&rec, 0, l), label += std::string(" ") + l;
    layer_reset();
    // A fixed fill, so that spare pixels an effect reads or leaves unwritten do not depend on the
    // pin before.
    spare_[0]->fill(0x11223344u);
    // Copied afresh for each pin, because the effects may draw over the layer.
    std::copy(gradient.begin(), gradient.end(), layer->words.begin());
    // Reseeded so that an effect drawing random numbers gets the same sequence whatever ran before
    // it.
    csrand(1);
    run(apply);
    const uint64_t got = layer_hash();
    if (print) printf("    0x%016llxull,  // %s\n", (unsigned long long)got, label.c_str());
    // A mismatch is reported and the loop goes on, so one run shows every pin that changed.
    EXPECT_EQ(got, p.hash) << label;
  }
}

}  // namespace
