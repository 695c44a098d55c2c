// The engine's GUI screen: set-up and the per-frame steps.
#include "gui/panels/gui_screen.h"

#include <cstdlib>
#include <cstring>

#include "core/engine_settings.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/device_hooks.h"
#include "core/window_state.h"
#include "control/recorder.h"
#include "faders/layer_buffers.h"
#include "gui/gui_frame_full.h"
#include "gui/gui_state.h"
#include "gui/panels/infoview.h"
#include "gui/panels/runtime_setup.h"
#include "gui/panels/mixer_windows.h"
#include "gui/panels/pfx_windows.h"
#include "gui/panels/presets_window.h"
#include "gui/panels/slot_select.h"
#include "gui/panels/slot_windows.h"
#include "gui/panels/upbar.h"
#include "gui/panels/structure_view.h"
#include "gui/panels/timeline_windows.h"
#include "gui/panels/view_selector.h"
#include "mixer/composer.h"
#include "picture/scaling.h"
#include "platform/platform.h"

uint8_t gui_visible = 0;
uint32_t* gui_screen_surface = nullptr;
int32_t gui_screen_width = 0, gui_screen_height = 0;

namespace {

// What the layouts of the windows need; the surface is never smaller.
constexpr int32_t LAYOUT_WIDTH = 1568, LAYOUT_HEIGHT = 896;

// The view the preview showed last; the surface starts black under view 0.
uint8_t preview_view_shown = 0;

// The preview's rows outside the box (its letterbox bands) made black again.
// The quarters of the all-layers view reach into them, where no other view
// draws: each change of view clears them, so no strip of the view before
// stays above or below the box.
void preview_bands_clear(uint32_t* surface, int32_t surface_w, int32_t left, int32_t top, int32_t height) {
  const int32_t bottom = gui_state.surface_height < 480 ? gui_state.surface_height : 480;
  for (int32_t r = 0; r < bottom; r++)
    if (r < top || r >= top + height) memset(surface + static_cast<size_t>(r) * surface_w + left, 0, 640 * 4);
}

int32_t gui_monitor() {
  const engine_settings_record& es = engine_settings;
  if (es.display_primary == 1) return 0;
  // A second display asked for on a machine with one takes the first.
  return platform_display_count() >= 2 ? 1 : 0;
}

// Per channel (a + b + c + d) / 4.
inline uint32_t average4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  const uint32_t lo = ((a & 0x00FF00FF) + (b & 0x00FF00FF) + (c & 0x00FF00FF) + (d & 0x00FF00FF)) >> 2;
  const uint32_t hi = (((a >> 8) & 0x00FF00FF) + ((b >> 8) & 0x00FF00FF) + ((c >> 8) & 0x00FF00FF) +
                       ((d >> 8) & 0x00FF00FF)) >> 2;
  return (lo & 0x00FF00FF) | ((hi & 0x00FF00FF) << 8);
}

// A render k times the box in both directions (1280x720, 1920x1080): each
// box pixel averages the 2 x 2 pixels at the top left of its k x k block,
// as the fixed-size frame scalers do.
void preview_reduce(uint32_t* box, int32_t box_pitch, const uint32_t* src, int32_t height, int32_t k) {
  const int32_t W = frame_width;
  for (int32_t r = 0; r < height; r++) {
    const uint32_t* a = src + static_cast<size_t>(r) * k * W;
    const uint32_t* b = a + W;
    uint32_t* d = box + static_cast<size_t>(r) * box_pitch;
    for (int32_t c = 0; c < 640; c++) d[c] = average4(a[c * k], a[c * k + 1], b[c * k], b[c * k + 1]);
  }
}

// The frame a view shows: 0 the output, 1 to 4 the layers of slots 0 to 3,
// 5 and 6 the copy of mix 1's or mix 2's result and 8 the tool's layer (both
// in the spare layer frame). Null when that frame is missing.
const uint32_t* preview_source(uint8_t view) {
  if (view >= 1 && view <= 4) return layer_buffers[view - 1];
  if (view == 5 || view == 6 || view == 8) return layer_buffers[8];
  return shown_frame();
}

// View 7: the four source layers at half size, where the pointer mapping
// places them: slot 1 top left, slot 2 top right, slot 0 bottom left, slot 3
// bottom right. origin is the preview's top-left pixel (surface row 0).
void preview_quarters(uint32_t* origin, int32_t surface_w, int32_t top, int32_t height) {
  for (int32_t r = top; r < top + height; r++) memset(origin + static_cast<size_t>(r) * surface_w, 0, 640 * 4);
  const int32_t qh = height / 2;
  if (qh <= 0) return;
  constexpr int32_t QX[4] = {0, 0, 320, 320}, QY[4] = {240, 0, 0, 240};
  for (int slot = 0; slot < 4; slot++) {
    const uint32_t* src = layer_buffers[slot];
    const int32_t y = top / 2 + QY[slot];
    if (!src || y + qh > 480 || y + qh > gui_state.surface_height) continue;
    scale_bilinear(origin + static_cast<size_t>(y) * surface_w + QX[slot], 320, qh, src, frame_width, frame_height,
                   frame_width, surface_w);
  }
}

}  // namespace

void performer_panels_open() {
  sources_build_panels();
  source_windows_open();
  slot_select_open();
  upbar_open();
  mixer_windows_open();
  presets_window_open();
  timeline_window_open();
  pfx_windows_open();
}

void gui_screen_size(int32_t monitor_w, int32_t monitor_h, int32_t* w, int32_t* h) {
  // Without a monitor (a headless run) the screen takes the layouts' size.
  if (monitor_w <= 0 || monitor_h <= 0) monitor_w = monitor_h = 0;
  *w = monitor_w > LAYOUT_WIDTH ? monitor_w : LAYOUT_WIDTH;
  *h = monitor_h > LAYOUT_HEIGHT ? monitor_h : LAYOUT_HEIGHT;
}

bool gui_screen_wanted() {
  const engine_settings_record& es = engine_settings;
  return !es.gui_windowed && (es.display_primary == 1 || es.display_secondary == 1);
}

int gui_screen_setup() {
  if (!gui_screen_wanted()) return 1;
  int32_t x = 0, y = 0, mw = 0, mh = 0, w = 0, h = 0;
  if (platform_display_count() <= 0 || platform_display_bounds(gui_monitor(), &x, &y, &mw, &mh) != 0) mw = mh = 0;
  gui_screen_size(mw, mh, &w, &h);
  uint32_t* pixels = nullptr;
  if (!alloc_zeroed(&pixels, w * h * 4)) return 0;
  gui_screen_close();
  gui_screen_surface = pixels;
  preview_view_shown = 0;
  gui_screen_width = w;
  gui_screen_height = h;
  gui_state.width = w;
  gui_state.height = h;
  gui_state.surface_width = w;
  gui_state.surface_height = h;
  gui_setup(1);
  gui_state.windowed = 0;
  gui_state.surface = pixels;
  gui_state.pitch = w * 4;
  gui_frame_full_reset();
  // The performer panels first: the info view stands over the corner of the
  // mixer panel kept free for it, so it is registered (and updated) later.
  performer_panels_open();
  infoview_open();
  runtime_setup_open();
  structure_open();
  view_selector_open();
  gui_shown = 1;
  gui_visible = 1;
  if (device_hooks.gui_display_set_surface) device_hooks.gui_display_set_surface(pixels, w, h);
  log_line("> gui screen < %d %d", w, h);
  return 1;
}

void gui_screen_preview_draw(uint32_t* surface, int32_t pitch) {
  if (!surface || !frame_out || frame_width <= 0 || frame_height <= 0) return;
  int32_t top = 0, height = 0;
  preview_box_geometry(&top, &height);
  const int32_t left = 160 * gui_state.preview_column;
  // The box stays inside the surface: a smaller surface shows part of it.
  const int32_t surface_w = pitch / 4;
  if (left < 0 || top < 0 || height <= 0 || left + 640 > surface_w || top + height > gui_state.surface_height) return;
  uint32_t* box = surface + static_cast<size_t>(top) * surface_w + left;
  const uint8_t view = monitor_view;
  if (view != preview_view_shown) {
    preview_bands_clear(surface, surface_w, left, top, height);
    preview_view_shown = view;
  }
  if (view == 7) {
    preview_quarters(surface + left, surface_w, top, height);
    return;
  }
  const uint32_t* src = preview_source(view);
  if (!src) {
    for (int32_t r = 0; r < height; r++) memset(box + static_cast<size_t>(r) * surface_w, 0, 640 * 4);
    return;
  }
  if (frame_width == 640 && height == frame_height) {
    for (int32_t r = 0; r < height; r++)
      memcpy(box + static_cast<size_t>(r) * surface_w, src + static_cast<size_t>(r) * 640, 640 * 4);
    return;
  }
  const int32_t k = frame_width / 640;
  if (k >= 2 && frame_width == 640 * k && frame_height == height * k) {
    preview_reduce(box, surface_w, src, height, k);
    return;
  }
  scale_bilinear(box, 640, height, src, frame_width, frame_height, frame_width, surface_w);
}

void gui_screen_frame() {
  if (!gui_screen_surface) return;
  const int32_t pitch = gui_screen_width * 4;
  gui_screen_preview_draw(gui_screen_surface, pitch);
  gui_frame_full(gui_screen_surface, 0, pitch);
}

void gui_screen_close() {
  if (!gui_screen_surface) return;
  if (device_hooks.gui_display_set_surface) device_hooks.gui_display_set_surface(nullptr, 0, 0);
  gui_visible = 0;
  free(gui_screen_surface);
  gui_screen_surface = nullptr;
  gui_screen_width = gui_screen_height = 0;
}
