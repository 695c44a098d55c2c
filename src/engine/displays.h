// Full-screen displays: a list of display devices, each shown through a
// full-screen window on its monitor with a back surface that a draw callback
// fills every frame before the flip.
#pragma once
#include <cstdint>

using display_draw_fn = void (*)(uint8_t* pixels, int32_t pitch);

// Failure code of the display operations (0 is success).
constexpr int32_t DISPLAY_E_FAIL = -2147467259;  // 0x80004005

struct display_device {
  uint8_t identifier[16];       // all zero for the primary display driver
  const uint8_t* identifier_ptr;
  uint32_t window;              // the window given at creation
  uint32_t device;              // the window that shows this display; 0 = none
  uint8_t front_surface;        // 1 while the surface exists
  uint8_t back_surface;
  int32_t width, height, bits;  // requested mode, default 640 x 480 x 32
  display_draw_fn draw_callback;
  int32_t monitor;              // monitor index of the window system
  uint8_t fit;                  // shown whole, scaled to the monitor (the GUI)
  display_device* next;
};

// Pictures on their way to each display: the engine writes one while the
// presenter shows another.
constexpr int PRESENT_BUFFERS = 3;
class present_handover;
// Hands a written picture to its presenter for `window`. A show whose clock
// runs fixed steps without pacing (fps25, or a recording with fps_nolimit)
// first waits until the picture before it is on the screen: its frames are
// held back by the screen as a shown-in-place present held them, so its clock
// never runs ahead of what the audience sees, while live shows never wait.
void displays_hand_over(present_handover& handover, uint32_t window);
// Frames in which the engine waited for a presenter (displays and window),
// and the milliseconds of those waits, since the start.
void displays_present_waits(int32_t* frames, double* ms);
// Pictures the presenters showed since the start, and the time they took.
void displays_present_shows(int32_t* count, double* ms);

struct display_list_t {
  display_device* head;
  int32_t count;
  uint8_t zero_identifier[16];
};

extern display_list_t display_list;
extern int32_t display_enum_count;
extern uint8_t displays_ready;
// True when a display of the primary or secondary role is shown in a window.
bool displays_any_shown();
extern int32_t last_output_recreate_time;

int32_t display_enumerate();
int32_t display_enum_callback(const uint8_t* identifier, const char* description, const char* driver,
                              display_list_t* list, int32_t monitor);
display_device* display_find(int32_t n);
void display_set_mode(int32_t n, int32_t width, int32_t height, int32_t bits);
void display_set_draw_callback(int32_t n, display_draw_fn fn);
int32_t display_create(display_device* node, uint32_t window, int32_t first);
int32_t display_create_surfaces(display_device* node);
int32_t display_flip(display_device* node);
void display_release(display_device* node);
void display_release_all();
int32_t display_recreate(int32_t n);
void displays_setup();
void displays_present();
void output_release();
void output_recreate();
void displays_recreate();
// Re-creates or releases the displays of one role (1 GUI, 0 output) as the
// focus handling asks.
void displays_recreate_role(int32_t role);
void displays_release_role(int32_t role);
// The rest of the device layer (no step of the engine uses them).
int32_t display_flip_all();
int32_t display_create_all(uint32_t window);
int32_t display_fill(display_device* node, uint32_t colour);
int32_t display_copy(display_device* from, display_device* to);
int32_t display_add(const uint8_t* identifier, int32_t monitor);
// Empties the list (tests; the engine keeps its nodes to the end).
void display_list_clear();
