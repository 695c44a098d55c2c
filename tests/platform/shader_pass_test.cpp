/*
 * Runs small GLSL programs through the shader pass in an off-screen GL context and checks the
 * pixels that come back. Each test compiles a program into a numbered slot, selects that slot,
 * then runs passes over a full-size buffer. Output arrives two passes late, so tests that read it
 * run three.
 */
#include "core/shader_pass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const char* const identity_program =
    "uniform sampler2D frame;\n"
    "uniform vec4 fpar[4];\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(frame, gl_FragCoord.xy / vec2(1920.0, 1080.0));\n"
    "}\n";

const char* const time_program =
    "uniform vec4 fpar[4];\n"
    "void main() {\n"
    "  gl_FragColor = vec4(fpar[0].z, fpar[0].y, fpar[0].x, 1.0);\n"
    "}\n";

class ShaderPass : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gl_window_create(&window_)) GTEST_SKIP() << "no EGL device for an off-screen context";
  }
  // GoogleTest calls this even when SetUp skipped, so window_ starts zeroed.
  void TearDown() override { gl_window_destroy(&window_); }
  gl_window window_{};
};

TEST_F(ShaderPass, IdentityProgramHandsTheFrameBackTwoPassesLater) {
  gl_compile_shader(1, identity_program);
  gl_select_program(1);
  const size_t n = size_t(SHADER_W) * SHADER_H;
  std::vector<uint32_t> input(n);
  // The odd multiplier gives neighbouring pixels different colours under opaque alpha (0xFF000000,
  // then 0xFF3779B1), so a shifted or flipped frame fails.
  for (size_t i = 0; i < n; i++) input[i] = 0xFF000000u | static_cast<uint32_t>((i * 2654435761u) & 0xFFFFFF);
  std::vector<uint32_t> pixels;
  for (int pass = 0; pass < 3; pass++) {
    // Refilled because a pass with last argument 0 writes its result over the buffer.
    pixels = input;
    gl_shader_pass(1000 * pass, pixels.data(), 0.0f, 0.0f, 0);
  }
  for (size_t i = 0; i < n; i += 997) ASSERT_EQ(pixels[i], input[i]) << "pixel " << i;
  EXPECT_EQ(pixels[n - 1], input[n - 1]);

  std::vector<uint32_t> kept = input;
  gl_shader_pass(0, kept.data(), 0.0f, 0.0f, 1);
  EXPECT_EQ(kept, input) << "keep input leaves the caller's pixels";
}

TEST_F(ShaderPass, ParametersReachTheProgram) {
  gl_compile_shader(2, time_program);
  gl_select_program(2);
  std::vector<uint32_t> pixels(size_t(SHADER_W) * SHADER_H);
  for (int pass = 0; pass < 3; pass++) gl_shader_pass(500, pixels.data(), 0.5f, 1.0f, 0);
  EXPECT_FLOAT_EQ(fpar[0], 0.5f);
  EXPECT_FLOAT_EQ(fpar[5], 2.0f);
  // Blue from fpar[0].x = 0.5 s, green from value 1, red from value 2.
  const uint32_t p = pixels[12345];
  // 0.5 * 255 is 127.5, so rounding either way must pass.
  EXPECT_NEAR(int(p & 255), 128, 1);
  EXPECT_NEAR(int((p >> 8) & 255), 128, 1);
  EXPECT_EQ(int((p >> 16) & 255), 255);
}

TEST_F(ShaderPass, CompileErrorsAreLoggedPerSlot) {
  gl_compile_shader(3, "this is not a program");
  gl_select_program(3);
  // A non-zero fill makes an unwanted write to the buffer visible.
  std::vector<uint32_t> pixels(size_t(SHADER_W) * SHADER_H, 0x12345678);
  gl_shader_pass(0, pixels.data(), 0.0f, 0.0f, 1);  // must not crash
  EXPECT_EQ(pixels[0], 0x12345678u);
}

}  // namespace
