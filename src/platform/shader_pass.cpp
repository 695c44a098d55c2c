// The GPU pass over a 1920x1080 frame: OpenGL through EGL on a surfaceless
// display, so it runs without a screen; the "window" is an off-screen frame
// buffer of the frame size.
#include "core/shader_pass.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/data_pack.h"
#include "core/data_text.h"
#include "core/log.h"
#include "core/table_files.h"
#include "core/text_fields.h"

// Runs a fragment program over whole frames on the GPU and reads the result back into the caller's
// memory. gl_window_create makes the EGL context, then fetches the function pointers, then builds
// the textures and buffers; only after that can shaders_init compile the listed files into program
// slots. gl_select_program picks a slot and gl_shader_pass draws with it, swapping pairs of pixel
// buffers so that a picture comes back two passes after it went in. All of this is file-wide state
// tied to one context, so the shaders must be compiled again after gl_window_destroy and a new
// create.
shader_table_t shader_table;
// Sent whole to the program as four vec4. gl_shader_pass rewrites elements 0 to 11; 12 to 15 go
// out as they stand.
float fpar[16];

namespace {

constexpr size_t FRAME_BYTES = size_t(SHADER_W) * SHADER_H * 4;  // 8,294,400

// Same order as the slots array in gl_load_entry_points: the index alone ties a name to its
// pointer.
const char* const gl_proc_names[12] = {
    "glCreateProgram", "glCreateShader", "glShaderSource", "glCompileShader", "glAttachShader", "glLinkProgram",
    "glUseProgram", "glUniform4fv", "glUniform1i", "glGetUniformLocation", "glGetObjectParameterivARB",
    "glGetInfoLogARB",
};

// Functions newer than OpenGL 1.1 are fetched at run time; older ones, such as glBindTexture and
// glReadPixels, are called directly.
struct gl_entry_points {
  PFNGLCREATEPROGRAMPROC CreateProgram;
  PFNGLCREATESHADERPROC CreateShader;
  PFNGLSHADERSOURCEPROC ShaderSource;
  PFNGLCOMPILESHADERPROC CompileShader;
  PFNGLATTACHSHADERPROC AttachShader;
  PFNGLLINKPROGRAMPROC LinkProgram;
  PFNGLUSEPROGRAMPROC UseProgram;
  PFNGLUNIFORM4FVPROC Uniform4fv;
  PFNGLUNIFORM1IPROC Uniform1i;
  PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation;
  PFNGLGETOBJECTPARAMETERIVARBPROC GetObjectParameterivARB;
  PFNGLGETINFOLOGARBPROC GetInfoLogARB;
  // Buffer and frame-buffer entry points the pass needs beyond the twelve.
  PFNGLGENBUFFERSPROC GenBuffers;
  PFNGLBINDBUFFERPROC BindBuffer;
  PFNGLBUFFERDATAPROC BufferData;
  PFNGLMAPBUFFERPROC MapBuffer;
  PFNGLUNMAPBUFFERPROC UnmapBuffer;
  PFNGLDELETEBUFFERSPROC DeleteBuffers;
  PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
  PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;
  PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
  PFNGLACTIVETEXTUREPROC ActiveTexture;
};
gl_entry_points gl{};
bool entry_points_loaded = false;

// Program names by slot, 0 meaning none.
GLuint program_slots[SHADER_SLOTS] = {};
int current_slot = 0;

struct pass_objects {
  bool ready = false;
  GLuint frame_texture = 0;
  GLuint target_texture = 0;
  GLuint framebuffer = 0;
  GLuint unpack[2] = {};
  GLuint pack[2] = {};
  // The buffer of each pair that the GPU uses in this pass; the CPU maps the other, 1 - index.
  int index = 0;
};
pass_objects po;

struct egl_context {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
};
egl_context egl;

// The quad's corners are already clip coordinates, so they pass through unchanged. A fragment
// program that declares fpar must give it this same type and size, or the link fails.
const char* const vertex_program =
    "uniform vec4 fpar[4];\n"
    "void main() {\n"
    "  gl_Position = gl_Vertex;\n"
    "}\n";

template <typename T>
bool load(T& out, const char* name) {
  out = reinterpret_cast<T>(eglGetProcAddress(name));
  return out != nullptr;
}

// Returns a display already initialised, or EGL_NO_DISPLAY. A surfaceless display that is missing
// or does not initialise falls through to the default one.
EGLDisplay open_display() {
  auto get_platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (get_platform_display) {
    EGLDisplay d = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
  }
  EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
  return EGL_NO_DISPLAY;
}

bool make_pass_objects() {
  if (po.ready) return true;
  if (!gl.GenBuffers || !gl.GenFramebuffers) return false;
  glGenTextures(1, &po.frame_texture);
  glGenTextures(1, &po.target_texture);
  for (GLuint tex : {po.frame_texture, po.target_texture}) {
    glBindTexture(GL_TEXTURE_2D, tex);
    // The default minifying filter expects mipmaps, and without them the texture would be
    // incomplete; nearest also keeps texels exact at the 1:1 frame size.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, SHADER_W, SHADER_H, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  gl.GenFramebuffers(1, &po.framebuffer);
  // The context has no surface and so no default frame buffer: drawing needs this one bound.
  gl.BindFramebuffer(GL_FRAMEBUFFER, po.framebuffer);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, po.target_texture, 0);
  if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    log_line("!! shader pass: frame buffer incomplete !!");
    return false;
  }
  glViewport(0, 0, SHADER_W, SHADER_H);
  // Buffers start as black frames, so the first passes hand back black.
  void* zero = calloc(1, FRAME_BYTES);
  if (!zero) return false;
  gl.GenBuffers(2, po.unpack);
  gl.GenBuffers(2, po.pack);
  for (int i = 0; i < 2; i++) {
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, po.unpack[i]);
    // The first pass moves index from 0 to 1, uploads from unpack[1] and maps pack[0], neither yet
    // filled by a pass, so both need full size and defined contents from the start.
    gl.BufferData(GL_PIXEL_UNPACK_BUFFER, FRAME_BYTES, zero, GL_STREAM_DRAW);
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, po.pack[i]);
    gl.BufferData(GL_PIXEL_PACK_BUFFER, FRAME_BYTES, zero, GL_STREAM_READ);
  }
  gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  free(zero);
  po.index = 0;
  // Set last, so gl_shader_pass does nothing on a half-built set.
  po.ready = true;
  return true;
}

// Needs the context still current. A set that never became ready is left alone here; its objects
// go when the context is destroyed.
void release_pass_objects() {
  if (!po.ready) return;
  glDeleteTextures(1, &po.frame_texture);
  glDeleteTextures(1, &po.target_texture);
  gl.DeleteFramebuffers(1, &po.framebuffer);
  gl.DeleteBuffers(2, po.unpack);
  gl.DeleteBuffers(2, po.pack);
  po = pass_objects{};
}

}  // namespace

int gl_load_entry_points() {
  void** slots[12] = {
      reinterpret_cast<void**>(&gl.CreateProgram),      reinterpret_cast<void**>(&gl.CreateShader),
      reinterpret_cast<void**>(&gl.ShaderSource),       reinterpret_cast<void**>(&gl.CompileShader),
      reinterpret_cast<void**>(&gl.AttachShader),       reinterpret_cast<void**>(&gl.LinkProgram),
      reinterpret_cast<void**>(&gl.UseProgram),         reinterpret_cast<void**>(&gl.Uniform4fv),
      reinterpret_cast<void**>(&gl.Uniform1i),          reinterpret_cast<void**>(&gl.GetUniformLocation),
      reinterpret_cast<void**>(&gl.GetObjectParameterivARB), reinterpret_cast<void**>(&gl.GetInfoLogARB),
  };
  // Cleared first, so a load that stops midway leaves gl_compile_shader and gl_shader_pass as
  // no-ops.
  entry_points_loaded = false;
  for (int i = 0; i < 12; i++) {
    void* p = reinterpret_cast<void*>(eglGetProcAddress(gl_proc_names[i]));
    if (!p) return 0;
    *slots[i] = p;
  }
  bool ok = load(gl.GenBuffers, "glGenBuffers") && load(gl.BindBuffer, "glBindBuffer") &&
            load(gl.BufferData, "glBufferData") && load(gl.MapBuffer, "glMapBuffer") &&
            load(gl.UnmapBuffer, "glUnmapBuffer") && load(gl.DeleteBuffers, "glDeleteBuffers") &&
            load(gl.GenFramebuffers, "glGenFramebuffers") && load(gl.BindFramebuffer, "glBindFramebuffer") &&
            load(gl.FramebufferTexture2D, "glFramebufferTexture2D") &&
            load(gl.CheckFramebufferStatus, "glCheckFramebufferStatus") &&
            load(gl.DeleteFramebuffers, "glDeleteFramebuffers") && load(gl.ActiveTexture, "glActiveTexture");
  if (!ok) return 0;
  entry_points_loaded = true;
  return 1;
}

int gl_window_create(gl_window* w) {
  if (!w) return 0;
  // Full screen has no meaning for an off-screen pass: both forms make the
  // same hidden target.
  egl.display = open_display();
  if (egl.display == EGL_NO_DISPLAY) return 0;
  // EGL_SURFACE_TYPE is not given, and EGL then looks for configs that can draw to windows, which
  // a surfaceless display may not have.
  const EGLint config_attribs[] = {EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                   EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // The API is bound before the context is created, because EGL otherwise makes an OpenGL ES
  // context.
  if (!eglBindAPI(EGL_OPENGL_API) || !eglChooseConfig(egl.display, config_attribs, &config, 1, &count)) {
    count = 0;
  }
  if (count < 1) {
    // Surfaceless displays may offer no config; a context without one works.
    config = EGL_NO_CONFIG_KHR;
  }
  // With no attributes EGL gives a legacy-compatible context, which glBegin, GL_QUADS and
  // gl_Vertex need.
  egl.context = eglCreateContext(egl.display, config, EGL_NO_CONTEXT, nullptr);
  if (egl.context == EGL_NO_CONTEXT || !eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl.context)) {
    if (egl.context != EGL_NO_CONTEXT) eglDestroyContext(egl.display, egl.context);
    eglTerminate(egl.display);
    egl = egl_context{};
    return 0;
  }
  w->device_context = egl.display;
  w->rendering_context = egl.context;
  w->window = 1;
  if (!gl_load_entry_points() || !make_pass_objects()) {
    gl_window_destroy(w);
    return 0;
  }
  return 1;
}

// Works from the file's own egl state; w is only cleared and may be null. It also serves
// gl_window_create when a later step fails.
void gl_window_destroy(gl_window* w) {
  if (egl.context != EGL_NO_CONTEXT) {
    // Before the context is released, since the GL deletes act on the current context.
    release_pass_objects();
    for (GLuint& p : program_slots) p = 0;
    eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(egl.display, egl.context);
  }
  if (egl.display != EGL_NO_DISPLAY) eglTerminate(egl.display);
  egl = egl_context{};
  entry_points_loaded = false;
  if (w) {
    w->device_context = nullptr;
    w->rendering_context = nullptr;
    w->window = 0;
  }
}

// The text must be zero-terminated, as no length is passed. A compile or link error is only
// logged; the slot keeps the program either way.
void gl_compile_shader(int slot, const char* fragment_text) {
  if (!entry_points_loaded || slot < 0 || slot >= SHADER_SLOTS || !fragment_text) return;
  GLuint program = gl.CreateProgram();
  program_slots[slot] = program;
  GLuint vs = gl.CreateShader(GL_VERTEX_SHADER);
  GLuint fs = gl.CreateShader(GL_FRAGMENT_SHADER);
  gl.ShaderSource(vs, 1, &vertex_program, nullptr);
  gl.ShaderSource(fs, 1, &fragment_text, nullptr);
  gl.CompileShader(vs);
  gl.CompileShader(fs);
  gl.AttachShader(program, fs);
  gl.AttachShader(program, vs);
  gl.LinkProgram(program);
  // The ARB query takes shaders and programs alike, so one loop covers all three objects.
  const struct {
    GLuint object;
    GLenum status;
  } checks[3] = {{vs, GL_OBJECT_COMPILE_STATUS_ARB}, {fs, GL_OBJECT_COMPILE_STATUS_ARB}, {program, GL_OBJECT_LINK_STATUS_ARB}};
  for (const auto& c : checks) {
    GLint ok = 0;
    gl.GetObjectParameterivARB(c.object, c.status, &ok);
    if (!ok) {
      char text[1025];
      GLsizei len = 0;
      gl.GetInfoLogARB(c.object, 1024, &len, text);
      // len stays 0 if the log call writes nothing, which gives an empty string instead of
      // uninitialised bytes; the upper clamp keeps the index inside the 1025 bytes.
      text[len < 0 ? 0 : (len > 1024 ? 1024 : len)] = 0;
      log_line("shader: %d error: %s", slot, text);
    }
  }
}

// Takes any number; gl_shader_pass checks the range when it draws.
void gl_select_program(int slot) { current_slot = slot; }

// The picture handed in at pass 3 is uploaded and drawn in pass 4 and returned in pass 5, while
// the fpar values of pass 4 apply to it. The delay lets transfers run while the CPU works on the
// other buffers. A nonzero keep_input leaves pixels untouched, but the pass still runs.
void gl_shader_pass(int32_t time_ms, uint32_t* pixels, float value1, float value2, int keep_input) {
  if (!entry_points_loaded || !po.ready || !pixels) return;
  // Milliseconds to seconds: 1500 becomes 1.5.
  fpar[0] = static_cast<float>(time_ms) * 0.001f;
  fpar[1] = value1;
  fpar[2] = value2;
  fpar[3] = 0.0f;
  const float row1[4] = {0.0f, 2.0f, 0.0f, 0.0f};
  const float row2[4] = {1.0f, 0.0f, 2.0f, 1.0f};
  memcpy(fpar + 4, row1, sizeof row1);
  memcpy(fpar + 8, row2, sizeof row2);
  po.index = (po.index + 1) % 2;
  const int i = po.index, j = 1 - i;

  // Sampler uniforms start at 0, so a program reads the frame from unit 0 without being told.
  gl.ActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, po.frame_texture);
  gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, po.unpack[i]);
  // With an unpack buffer bound, the null pointer means offset 0 in it: the picture copied there
  // in the previous pass.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, SHADER_W, SHADER_H, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, po.unpack[j]);
  // The previous pass uploaded from this buffer. Fresh storage lets the map below go ahead without
  // waiting for that transfer.
  gl.BufferData(GL_PIXEL_UNPACK_BUFFER, FRAME_BYTES, nullptr, GL_STREAM_DRAW);
  if (void* p = gl.MapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY)) {
    memcpy(p, pixels, FRAME_BYTES);
    gl.UnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
  }
  gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);

  // An out-of-range or empty slot gives program 0, the fixed-function pipeline, which has no fpar
  // to set.
  const GLuint program = current_slot >= 0 && current_slot < SHADER_SLOTS ? program_slots[current_slot] : 0;
  gl.BindFramebuffer(GL_FRAMEBUFFER, po.framebuffer);
  glViewport(0, 0, SHADER_W, SHADER_H);
  gl.UseProgram(program);
  if (program) {
    GLint loc = gl.GetUniformLocation(program, "fpar");
    // The location is -1 when the linker dropped fpar because no stage uses it.
    if (loc >= 0) gl.Uniform4fv(loc, 4, fpar);
  }
  glBegin(GL_QUADS);
  glVertex2f(-1.0f, -1.0f);
  glVertex2f(1.0f, -1.0f);
  glVertex2f(1.0f, 1.0f);
  glVertex2f(-1.0f, 1.0f);
  glEnd();

  gl.BindBuffer(GL_PIXEL_PACK_BUFFER, po.pack[i]);
  // Offset 0 in pack[i]; the call can return before the pixels arrive, and the next pass maps
  // them.
  glReadPixels(0, 0, SHADER_W, SHADER_H, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  gl.BindBuffer(GL_PIXEL_PACK_BUFFER, po.pack[j]);
  if (const void* p = gl.MapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY)) {
    // Comes after the upload copy above, because pixels is both input and output. If the map
    // fails, the caller's picture stays as it was.
    if (!keep_input) memcpy(pixels, p, FRAME_BYTES);
    gl.UnmapBuffer(GL_PIXEL_PACK_BUFFER);
  }
  gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Needs the entry points loaded: without them the files are still read and marked loaded, but
// nothing is compiled.
void shaders_init() {
  log_line("> shaders < init");
  memset(&shader_table, 0, sizeof shader_table);
  char key = 0;
  char file1[261] = "";
  confman_column cols[] = {
      {CONFMAN_KEY, "key", &key, 0, 0, 0},
      {CONFMAN_FILE, "file1", file1, 0, 0, sizeof file1},
      {CONFMAN_END, nullptr, nullptr, 0, 0, 0},
  };
  confman_table table{"SHADERS", "vexaline\\shaders\\", "list.txt", nullptr, SHADER_ROWS, 0, 0, nullptr, 0, {}};
  if (!confman_open(&table)) return;
  int r = 0;
  while (r < SHADER_ROWS && confman_load(&table, cols)) {
    char path[300];
    // Fits: the prefix is 17 characters and file1 at most 260, so 278 bytes with the terminator.
    snprintf(path, sizeof path, "vexaline\\shaders\\%s", file1);
    shader_table.rows[r].key = key;
    // The first row gets slot 1. Slot 0 stays empty here and is the one selected at start.
    shader_table.rows[r].slot = r + 1;
    uint8_t* text = nullptr;
    int32_t size = data_read_pack_or_disk(path, &text);
    if (!data_text_refused(&text, &size, path) && size >= 0 && text) {
      // Means the text was read, not that it compiled.
      shader_table.rows[r].loaded = 1;
      // Only the pointer passed on skips the byte order mark; free below needs the original.
      gl_compile_shader(r + 1, reinterpret_cast<const char*>(text) + text_bom_length(text, strlen(reinterpret_cast<const char*>(text))));
      free(text);
    } else {
      log_line("error loading shader: %s", path);
    }
    // A file that failed still uses up its row, so slot numbers keep following the list.
    r++;
  }
  confman_close(&table);
  shader_table.count = r;
}
