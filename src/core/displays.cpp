// Full-screen displays shown through full-screen windows.
#include "core/displays.h"

display_list_t display_list;
int32_t display_enum_count = 0;
uint8_t displays_ready = 0;
int32_t last_output_recreate_time = 0;

// Answers failure and leaves display_list and display_enum_count as they were.
int32_t display_enumerate() { return DISPLAY_E_FAIL; }
int32_t display_enum_callback(const uint8_t*, const char*, const char*, display_list_t*, int32_t) { return 0; }
// Walks the list from its head, so display_find(2) follows next twice. Zero or a negative n gives
// the head; an n past the end, or an empty list, gives null.
display_device* display_find(int32_t n) {
  display_device* d = display_list.head;
  while (d && n-- > 0) d = d->next;
  return d;
}
void display_set_mode(int32_t, int32_t, int32_t, int32_t) {}
void display_set_draw_callback(int32_t, display_draw_fn) {}
// Answers failure without reading the device pointer, so null is accepted here.
int32_t display_create(display_device*, uint32_t, int32_t) { return DISPLAY_E_FAIL; }
int32_t display_create_surfaces(display_device*) { return DISPLAY_E_FAIL; }
int32_t display_flip(display_device*) { return DISPLAY_E_FAIL; }
void display_release(display_device*) {}
void display_release_all() {}
int32_t display_recreate(int32_t) { return DISPLAY_E_FAIL; }
void displays_setup() {}
void displays_present() {}
void output_release() {}
void output_recreate() {}
void displays_recreate() {}
void displays_recreate_role(int32_t) {}
void displays_release_role(int32_t) {}
void display_list_clear() {}
