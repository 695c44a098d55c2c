// Full-screen displays. Each display is a full-screen window on its monitor at
// the requested mode; its back surface is the window's streaming picture,
// filled by the draw callback and shown with vertical sync as the flip.
#include "engine/displays.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "engine/engine_clock.h"
#include "engine/engine_setup.h"
#include "core/clock_state.h"
#include "core/frames.h"
#include "core/log.h"
#include "engine/output_copy.h"
#include "engine/present_handover.h"
#include "engine/gui_surface.h"
#include "engine/program_entry.h"
#include "engine/window_events.h"
#include "gui/gui_state.h"
#include "platform/platform.h"

// Keeps a linked list of displays and carries each one through enumeration, mode and callback,
// window creation, per-frame present and release. displays_setup builds the list and gives places
// 0 and 1 a role from engine_settings: 0 shows the output, 1 the GUI, -1 nothing. displays_present
// then flips the displays by role, passing pictures through a present_handover picked by the
// node's place in the list. Because of that pairing, and because clearing the list closes no
// window, displays must be released before the list is rebuilt. Return codes are 0 for success and
// DISPLAY_E_FAIL for failure, except in the enumeration callback.
display_list_t display_list;
int32_t display_enum_count = 0;
uint8_t displays_ready = 0;
int32_t last_output_recreate_time = 0;

namespace {

void free_nodes(display_device* d) {
  while (d) {
    display_device* next = d->next;
    delete d;
    d = next;
  }
}

// user carries the draw function itself, cast to a pointer by display_flip, so nothing but a
// display_draw_fn may be passed there.
void draw_trampoline(uint8_t* pixels, int32_t pitch, void* user) {
  reinterpret_cast<display_draw_fn>(user)(pixels, pitch);
}

// Each display's pictures on their way to the screen, by its place in the list.
present_handover display_handovers[3];

// The walk stops after three nodes, the size of display_handovers. A fourth display, or a node no
// longer in the list, gets null, and display_flip then presents it directly.
present_handover* handover_of(const display_device* node) {
  int n = 0;
  for (const display_device* d = display_list.head; d && n < 3; d = d->next, n++)
    if (d == node) return &display_handovers[n];
  return nullptr;
}

// Roles by display index.
int32_t& role_of(int32_t n) { return n == 0 ? engine_settings.display_primary : engine_settings.display_secondary; }

}  // namespace

// Appends one display to the list. The result steers the enumeration: 1 asks for the next device,
// 0 stops. A duplicate or a failed allocation also gives 1, so the result does not tell whether a
// node was added.
int32_t display_enum_callback(const uint8_t* identifier, const char* description, const char* driver,
                              display_list_t* list, int32_t monitor) {
  (void)description;
  (void)driver;
  if (!list) return 0;
  display_device* node = new (std::nothrow) display_device{};
  if (!node) return 1;
  if (identifier) memcpy(node->identifier, identifier, 16);
  // This points into the node itself, so a node copied by value would still point at the old one's
  // bytes. It stays null for an entry without an identifier.
  node->identifier_ptr = identifier ? node->identifier : nullptr;
  node->width = 640;
  node->height = 480;
  node->bits = 32;
  node->monitor = monitor;
  // The primary driver's entry stands only until the first real device.
  if (list->head && memcmp(list->head->identifier, list->zero_identifier, 16) == 0) {
    free_nodes(list->head);
    list->head = nullptr;
    list->count = 0;
  }
  display_device** tail = &list->head;
  while (*tail) {
    // Identifiers are unique in the list: a second entry with the same 16 bytes is dropped and
    // neither counter moves.
    if (memcmp((*tail)->identifier, node->identifier, 16) == 0) {
      delete node;
      return 1;
    }
    tail = &(*tail)->next;
  }
  *tail = node;
  list->count++;
  display_enum_count++;
  // The counter includes the placeholder entry. With three monitors, the placeholder makes it 1,
  // the first monitor 2 and the second 3, which stops the enumeration with two real displays
  // listed.
  return display_enum_count >= 3 ? 0 : 1;
}

// Without monitors this fails before touching the list, so the old nodes survive. Otherwise they
// are freed, and pointers from display_find taken earlier become invalid.
int32_t display_enumerate() {
  const int32_t monitors = platform_display_count();
  if (monitors <= 0) return DISPLAY_E_FAIL;
  // Each enumeration describes the displays as they are now.
  display_list_clear();
  display_enum_count = 0;
  if (!display_enum_callback(nullptr, "primary display driver", "display", &display_list, 0)) return 0;
  for (int32_t m = 0; m < monitors; m++) {
    uint8_t id[16] = {};
    // The monitor number goes into the first byte so that each monitor's identifier differs and
    // the duplicate test keeps them apart.
    id[0] = static_cast<uint8_t>(m + 1);
    id[1] = 0x56;  // never all zero: a real device
    if (!display_enum_callback(id, platform_display_name(m), "display", &display_list, m)) break;
  }
  return 0;
}

// Frees the nodes only. Their windows and handovers are left as they are, so display_release has
// to run first while the nodes still hold the handles.
void display_list_clear() {
  free_nodes(display_list.head);
  display_list.head = nullptr;
  display_list.count = 0;
}

// Null for a negative n or one past the end: with one display listed, place 1 walks off the tail
// and gives null.
display_device* display_find(int32_t n) {
  if (n < 0) return nullptr;
  display_device* d = display_list.head;
  while (d && n-- > 0) d = d->next;
  return d;
}

// Only records the mode. A window already open keeps its size until it is created again, while the
// next flip sizes its picture buffers by the new values.
void display_set_mode(int32_t n, int32_t width, int32_t height, int32_t bits) {
  if (display_device* d = display_find(n)) {
    d->width = width;
    d->height = height;
    d->bits = bits;
  }
}

void display_set_draw_callback(int32_t n, display_draw_fn fn) {
  if (display_device* d = display_find(n)) d->draw_callback = fn;
}

// The first display takes over the caller's window, and any further one creates its own.
// node->device is set only once full screen has succeeded, so after a failure on a released node
// it is still 0.
int32_t display_create(display_device* node, uint32_t window, int32_t first) {
  if (!node || window == 0 || !platform_window_exists(window)) return DISPLAY_E_FAIL;
  node->window = window;
  uint32_t device = window;
  if (!first) {
    // A further display gets a window of its own on its monitor.
    platform_window_desc desc{};
    desc.title = long_window_title;
    desc.x = -1;
    desc.y = -1;
    desc.width = node->width;
    desc.height = node->height;
    desc.kind = WINDOW_OUTPUT;
    desc.visible = 1;
    desc.borderless = 1;
    desc.monitor = node->monitor;
    device = platform_window_create(&desc);
    if (!device) return DISPLAY_E_FAIL;
  }
  // A mode larger than the monitor (the GUI's panels on a small screen) is
  // shown scaled down whole, the pointer mapped back; the output fills it.
  platform_window_fit(device, node->fit != 0);
  if (platform_window_fullscreen(device, node->monitor, node->width, node->height) != 0) {
    // Only a window made here is destroyed; the first display's belongs to the caller.
    if (!first) platform_window_destroy(device);
    return DISPLAY_E_FAIL;
  }
  platform_window_grab_keyboard(device, true);
  node->device = device;
  return 0;
}

// The surfaces are just flags that display_flip, display_fill and display_copy test before they
// draw. They can be set only after display_create has given the node a device.
int32_t display_create_surfaces(display_device* node) {
  if (!node || !node->device) return DISPLAY_E_FAIL;
  node->front_surface = 1;
  node->back_surface = 1;
  return 0;
}

int32_t display_flip(display_device* node) {
  if (!node || !node->device || !node->front_surface || !node->back_surface) return DISPLAY_E_FAIL;
  if (!platform_window_exists(node->device)) return DISPLAY_E_FAIL;  // lost
  // A display without a callback counts as flipped, so a node that was given no role does not
  // report a failure.
  if (!node->draw_callback) return 0;
  present_handover* h = handover_of(node);
  // Buffers are set up on the first flip and again whenever the node's mode no longer matches
  // their size.
  if (h && (!h->ready() || h->width() != node->width || h->height() != node->height) &&
      !h->setup(PRESENT_BUFFERS, node->width, node->height, platform_window_show_picture, platform_post)) {
    log_line("> display < no memory for the present buffers");
    h = nullptr;
  }
  if (!h) {
    // Without buffers of its own the display is drawn on the presenter's side.
    return platform_window_present(node->device, node->width, node->height, draw_trampoline,
                                   reinterpret_cast<void*>(node->draw_callback)) == 0
               ? 0
               : DISPLAY_E_FAIL;
  }
  uint8_t* pixels = reinterpret_cast<uint8_t*>(h->acquire());
  if (!pixels) return DISPLAY_E_FAIL;
  // The buffer's rows are packed without padding, so the pitch is the width times four bytes.
  output_copy_to(pixels, node->width, node->height, node->width * 4, node->draw_callback);
  displays_hand_over(*h, node->device);
  // A failed present shows in the frame after it: the display is re-created.
  return h->last_result() == 0 ? 0 : DISPLAY_E_FAIL;
}

void displays_hand_over(present_handover& handover, uint32_t window) {
  const engine_settings_record& es = engine_settings;
  const bool fixed_steps = record_mode != 0 || es.fps25;
  const bool paced = !es.fps25 && !es.fps_nolimit;
  // The condition comes down to fps25, or recording with fps_nolimit. Recording with neither set
  // is paced and submits without waiting for the earlier picture to be shown.
  if (fixed_steps && !paced) handover.wait_shown();
  handover.submit(window);
}

// Sums all three handovers, used or not. The totals are zeroed first and the same pointers then go
// to the GUI window's counterpart, so that call has to stay last.
void displays_present_waits(int32_t* frames, double* ms) {
  *frames = 0;
  *ms = 0;
  for (const present_handover& h : display_handovers) {
    *frames += h.waits();
    *ms += h.wait_ms();
  }
  gui_window_present_waits(frames, ms);
}

void displays_present_shows(int32_t* count, double* ms) {
  *count = 0;
  *ms = 0;
  for (const present_handover& h : display_handovers) {
    *count += h.shows();
    *ms += h.show_ms();
  }
  gui_window_present_shows(count, ms);
}

// Can be called again on a released node, since the window part runs only while device is set. The
// handover is shut down before the window goes, and the node must still be in the list for it to
// be found.
void display_release(display_device* node) {
  if (!node) return;
  // The display's pictures go with it: its re-made window starts clean,
  // never judged by a present that failed on the window before.
  if (present_handover* h = handover_of(node)) h->shutdown();
  platform_sleep_ms(0);
  node->back_surface = 0;
  node->front_surface = 0;
  if (node->device) {
    if (platform_window_exists(node->device)) {
      platform_window_grab_keyboard(node->device, false);
      platform_window_windowed(node->device);
      // A window of the display's own is destroyed. The shared one is only hidden, because
      // display_recreate passes it to display_create again.
      if (node->device != node->window) {
        platform_window_destroy(node->device);
      } else {
        platform_window_show(node->device, false);
      }
    }
    node->device = 0;
  }
}

void display_release_all() {
  for (display_device* d = display_list.head; d; d = d->next) display_release(d);
}

// Each of up to four tries starts with a release, so a half-made display from the try before
// leaves no window behind. The result is that of the last try.
int32_t display_recreate(int32_t n) {
  display_device* node = display_find(n);
  if (!node) return DISPLAY_E_FAIL;
  int32_t r = DISPLAY_E_FAIL;
  for (int tries = 0; tries < 4; tries++) {
    display_release(node);
    r = display_create(node, fullscreen_window, n == 0 ? 1 : 0);
    if (r == 0) r = display_create_surfaces(node);
    if (r == 0) break;
  }
  return r;
}

// Stops at the first failure, so displays later in the list are not flipped in that round.
int32_t display_flip_all() {
  for (display_device* d = display_list.head; d; d = d->next) {
    int32_t r = display_flip(d);
    if (r != 0) return r;
  }
  return 0;
}

// Windows are made for the whole list before surfaces are marked. A failure returns at once and
// leaves the displays created so far open for the caller to release.
int32_t display_create_all(uint32_t window) {
  for (display_device* d = display_list.head; d; d = d->next) {
    int32_t r = display_create(d, window, d == display_list.head ? 1 : 0);
    if (r != 0) return r;
  }
  for (display_device* d = display_list.head; d; d = d->next) {
    int32_t r = display_create_surfaces(d);
    if (r != 0) return r;
  }
  return 0;
}

namespace {

struct fill_args {
  uint32_t colour;
  int32_t width, height;
};

void fill_surface(uint8_t* pixels, int32_t pitch, void* user) {
  const auto* a = static_cast<const fill_args*>(user);
  for (int32_t y = 0; y < a->height; y++) {
    // The pitch is in bytes, so the row is found on the byte pointer before the cast to pixels.
    uint32_t* row = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * pitch);
    for (int32_t x = 0; x < a->width; x++) row[x] = a->colour;
  }
}

}  // namespace

int32_t display_fill(display_device* node, uint32_t colour) {
  if (!node || !node->device || !node->back_surface) return DISPLAY_E_FAIL;
  // The arguments live on this stack frame, so the fill has to be finished when
  // platform_window_present returns.
  fill_args a{colour, node->width, node->height};
  return platform_window_present(node->device, node->width, node->height, fill_surface, &a) == 0 ? 0
                                                                                                  : DISPLAY_E_FAIL;
}

// Copies without scaling, through a buffer in main memory. From 1440x900 to 640x480, 640 pixels of
// each of the first 480 rows are taken, while the pitch stays at the source's 5760 bytes.
int32_t display_copy(display_device* from, display_device* to) {
  if (!from || !to || !from->device || !to->device || !from->back_surface || !to->back_surface) return DISPLAY_E_FAIL;
  std::vector<uint8_t> pixels(static_cast<size_t>(from->width) * from->height * 4);
  if (platform_window_read(from->device, pixels.data(), from->width, from->height) != 0) return DISPLAY_E_FAIL;
  // The source's rows at its pitch; the destination takes what fits.
  const int32_t w = from->width < to->width ? from->width : to->width;
  const int32_t h = from->height < to->height ? from->height : to->height;
  return platform_window_update(to->device, pixels.data(), w, h, from->width * 4, nullptr, 0) == 0 ? 0
                                                                                                   : DISPLAY_E_FAIL;
}

int32_t display_add(const uint8_t* identifier, int32_t monitor) {
  const int32_t before = display_list.count;
  display_enum_callback(identifier, "display", "display", &display_list, monitor);
  // Judged by the list's length, because the callback answers 1 for a rejected duplicate as well.
  return display_list.count > before ? 0 : DISPLAY_E_FAIL;
}

namespace {

// Must run after every enumeration, since new nodes start at 640x480 without a callback.
void set_modes_and_callbacks() {
  engine_settings_record& es = engine_settings;
  for (int32_t n = 0; n < 2; n++) {
    const int32_t role = role_of(n);
    const char* place = n == 0 ? "primary" : "secondary";
    if (!display_find(n)) continue;
    if (role == 0) {
      display_set_mode(n, es.output_mode_width, es.output_mode_height, 32);
      display_set_draw_callback(n, output_draw);
      display_find(n)->fit = 0;
      log_line("> %s < output: %d %d", place, es.output_mode_width, es.output_mode_height);
    } else if (role == 1 && !es.gui_windowed) {
      // The engine's GUI display shows the frame; without a GUI screen size
      // it takes the render size.
      int32_t w = gui_state.width > 0 ? gui_state.width : frame_width;
      int32_t h = gui_state.height > 0 ? gui_state.height : frame_height;
      display_set_mode(n, w, h, 32);
      display_set_draw_callback(n, gui_display_draw);
      display_find(n)->fit = 1;
      gui_display_set_size(w, h);
      log_line("> %s < gui: %d %d", place, w, h);
    }
  }
}

// 0, or 1 when creating a display failed at creation, 2 at its surfaces.
int create_one(int32_t n) {
  display_device* node = display_find(n);
  if (display_create(node, fullscreen_window, n == 0 ? 1 : 0) != 0) return 1;
  if (display_create_surfaces(node) != 0) return 2;
  return 0;
}

}  // namespace

bool displays_any_shown() {
  for (int32_t n = 0; n < 2; n++) {
    const display_device* node = display_find(n);
    if (role_of(n) != -1 && node && node->device) return true;
  }
  return false;
}

// Tries up to three times, and the fallback modes it picks are written into engine_settings, where
// they remain. displays_ready is set even when roles had to be switched off; an enumeration
// failure returns before that.
void displays_setup() {
  engine_settings_record& es = engine_settings;
  log_line("> display(s) init <");
  if (display_enumerate() != 0) return;
  // A second display asked for on a machine with one: the primary display
  // takes its role when it has none of its own.
  if (display_list.count < 2 && es.display_secondary != -1 && es.display_primary == -1 && !es.gui_windowed) {
    log_line("DISPLAY_SECONDARY: no second display, using the primary display");
    es.display_primary = es.display_secondary;
    es.display_secondary = -1;
  }
  for (int attempt = 1; attempt <= 3; attempt++) {
    set_modes_and_callbacks();
    bool retry = false;
    for (int32_t n = 0; n < 2 && !retry; n++) {
      // A reference into engine_settings, so writing -1 below switches the role off for later
      // calls too.
      int32_t& role = role_of(n);
      if (role == -1) continue;
      if (n == 0 && es.gui_windowed) continue;
      if (n == 1 && display_list.count < 2) {
        log_line("DISPLAY_SECONDARY: no dual-head graphics card");
        role = -1;
        continue;
      }
      if (!display_find(n)) {
        // A role whose display is missing from the list is switched off.
        log_line("> %s < no display", n == 0 ? "primary" : "secondary");
        role = -1;
        continue;
      }
      int failed = create_one(n);
      if (!failed) continue;
      if (attempt < 3) {
        // In the first two attempts any failed display, GUI or output, abandons the whole round.
        // In the third only the failing role is given up and the loop goes on to the other
        // display.
        retry = true;
      } else {
        role = -1;
        log_line("> %s < can't init%s", n == 0 ? "primary" : "secondary", failed == 2 ? " createSurfaces" : "");
      }
    }
    if (!retry) break;
    // The release comes before the new enumeration, which frees the nodes holding the window
    // handles.
    display_release_all();
    if (display_enumerate() != 0) return;
    if (attempt == 1) {
      // The second attempt keeps the configured width and changes just the height; the third uses
      // 1440x900.
      es.output_mode_height = 800;
    } else {
      es.output_mode_width = 1440;
      es.output_mode_height = 900;
    }
  }
  displays_ready = 1;
}

// Goes from the secondary display to the primary. Only a failed output flip leads to a
// re-creation; the result of a GUI flip is ignored.
void displays_present() {
  engine_settings_record& es = engine_settings;
  bool output_failed = false;
  for (int32_t n = 1; n >= 0; n--) {
    const int32_t role = role_of(n);
    if (role == 1 && es.gui_windowed) {
      if (n == 0) gui_window_present_frame();
      continue;
    }
    display_device* node = display_find(n);
    if (!node) continue;  // a role without a display is skipped
    if (role == 0) {
      if (display_flip(node) != 0) output_failed = true;
    } else if (role == 1 && !es.in_tray) {
      display_flip(node);
    }
  }
  // Limits how often a lost output is rebuilt. With the last time at 1000, a failure at 1250 is
  // left alone and one at 1251 acts. While gui_ready is set nothing is rebuilt, yet the time still
  // moves on.
  if (output_failed && engine_now - last_output_recreate_time > 250) {
    if (!gui_ready) {
      log_line("recreate output");
      for (int32_t n = 0; n < 2; n++) {
        if (role_of(n) == 0) display_recreate(n);
      }
    }
    last_output_recreate_time = engine_now;
  }
}

void output_release() { display_release_all(); }

void output_recreate() {
  log_line("recreate output");
  for (int32_t n = 0; n < 2; n++) {
    if (role_of(n) == 0) display_recreate(n);
  }
}

// A GUI that is windowed or runs under gui_only is left alone here and in displays_release_role.
// Both displays may hold the same role, so the loop does not stop at the first match.
void displays_recreate_role(int32_t role) {
  if (role == 1 && (engine_settings.gui_windowed || engine_settings.gui_only)) return;
  for (int32_t n = 0; n < 2; n++) {
    if (role_of(n) == role) display_recreate(n);
  }
}

void displays_release_role(int32_t role) {
  if (role == 1 && (engine_settings.gui_windowed || engine_settings.gui_only)) return;
  for (int32_t n = 0; n < 2; n++) {
    // display_find may give null for a role whose display is not listed, which display_release
    // accepts.
    if (role_of(n) == role) display_release(display_find(n));
  }
}

void displays_recreate() {
  log_line("d recreate");
  displays_recreate_role(1);
  window_restore_sequence();
}
