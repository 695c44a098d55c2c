// The GPU pass over a 1920x1080 frame (OpenGL through EGL, no window needed).
#include "core/shader_pass.h"

shader_table_t shader_table;
float fpar[16];

int gl_load_entry_points() { return 0; }
int gl_window_create(gl_window*) { return 0; }
void gl_window_destroy(gl_window*) {}
void gl_compile_shader(int, const char*) {}
void gl_select_program(int) {}
void gl_shader_pass(int32_t, uint32_t*, float, float, int) {}
void shaders_init() {}
