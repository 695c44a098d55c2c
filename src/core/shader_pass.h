// A GPU pass that runs a 1920x1080 frame through a fragment program and reads
// the result back. Nothing in the frame loop runs it.
#pragma once
#include <cstdint>

constexpr int SHADER_W = 1920;
constexpr int SHADER_H = 1080;
constexpr int SHADER_SLOTS = 27;
constexpr int SHADER_ROWS = 26;

struct shader_row {
  uint8_t loaded;
  char key;
  int32_t slot;
};
struct shader_table_t {
  shader_row rows[SHADER_ROWS];
  int32_t count;
};
extern shader_table_t shader_table;
extern float fpar[16];

struct gl_window {
  void* instance;
  void* device_context;
  void* rendering_context;
  uint32_t window;
  int32_t fullscreen;
  const char* class_name;
};

int gl_load_entry_points();
int gl_window_create(gl_window* w);
void gl_window_destroy(gl_window* w);
void gl_compile_shader(int slot, const char* fragment_text);
void gl_select_program(int slot);
void gl_shader_pass(int32_t time_ms, uint32_t* pixels, float value1, float value2, int keep_input);
// Nothing calls this yet; the show keeps it.
void shaders_init();
