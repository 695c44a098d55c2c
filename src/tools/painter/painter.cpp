/*
 * Paints brush dabs into a slot's frame and copies pictures between that frame and a fader map.
 * Commands enter through painter_dispatch and the module table: input records the pointer position
 * and key changes in a parameter block, and render later acts on them. A render first clears the
 * frame or restores the kept canvas, then serves the map requests, then adds a dab if the pointer
 * moved, and last stores the frame as the new canvas. Scratch and canvases are held per slot
 * number, while the brush plane, the panel and the choice of map are shared by the whole module.
 * Start-up has to run before a dab can be drawn, because it makes the brush pictures.
 */
#include "tools/painter/painter.h"


#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/source_host.h"
#include "draw/blitters.h"
#include "draw/frame_convert.h"
#include "faders/fader_maps.h"
#include "gui/gui_state.h"
#include "gui/gui_windows.h"
#include "gui/items_common.h"
#include "gui/panels/mixer_windows.h"
#include "picture/alpha_blits.h"
#include "picture/tga.h"
#include "gui/panel_parts.h"
#include "tools/painter/brush_disc.h"
#include "tools/tool_parts.h"

painter_params painter_block;
picture brush_plane;

namespace {

constexpr char BRUSH_NAME[] = "vexaline\\tools\\paintblob.tga";
constexpr char MAP_FOLDER[] = "vexaline\\fadermaps\\";
constexpr int BRUSH_PIXELS = BRUSH_SIDE * BRUSH_SIDE;

// Dab scratch per slot number: two painter slots rendering at once on two
// workers never share a ramp or a brush picture.
struct dab_scratch {
  uint32_t ramp[256];
  picture brush;  // 32-bit BRUSH_SIDE x BRUSH_SIDE
};
// Each ramp has one entry for each possible value of an 8-bit brush plane pixel. The brush
// pictures are made in start_up and released in shut_down.
dab_scratch scratch[SLOT_COUNT];

// The painting kept per slot number, made zeroed on its first use.
uint32_t* canvases[SLOT_COUNT];
// Pixel count each canvas was allocated for; canvas_of compares it with the current frame to
// notice a size change.
int64_t canvas_pixels[SLOT_COUNT];

// Serialises the fader-map operations of painters rendering at once.
std::mutex map_lock;

painter_params* slot_block(source_ctx* ctx) {
  // Without a buffer of its own a slot works directly on the module's block, the same one the
  // panel edits.
  return ctx->slot_buffer ? static_cast<painter_params*>(ctx->slot_buffer) : &painter_block;
}

// One factor is widened first so that the product is computed in 64 bits.
int64_t frame_pixels() { return static_cast<int64_t>(frame_width) * frame_height; }

void brush_load() {
  if (brush_plane.pixels) return;
  picture read = {};
  if (data_read_picture(BRUSH_NAME, &read, 0, 0) == 0 && read.pixels && read.type == 1 &&
      read.width == BRUSH_SIDE && read.height == BRUSH_SIDE) {
    // The struct copy hands the pixels over to brush_plane, so the local picture must not be freed
    // on this path.
    brush_plane = read;
    return;
  }
  // A picture of the wrong type or size may still own pixels, so it is released before the
  // fallback is made.
  picture_free(&read);
  log_line("painter: %s missing or not 8-bit %dx%d, using a computed soft disc", BRUSH_NAME, BRUSH_SIDE,
           BRUSH_SIDE);
  if (picture_alloc8(&brush_plane, BRUSH_SIDE, BRUSH_SIDE)) brush_soft_disc(brush_plane.pixels);
}

// Start-up runs once per loaded row (twice for the two painter rows): what
// the first run made is kept.
void start_up() {
  brush_load();
  for (dab_scratch& s : scratch)
    if (!s.brush.pixels) picture_alloc32(&s.brush, BRUSH_SIDE, BRUSH_SIDE);
}

// Pointers and counts are reset along with the memory, so a later start-up begins with fresh
// canvases and a repeated call frees only null canvas pointers.
void shut_down() {
  picture_free(&brush_plane);
  for (dab_scratch& s : scratch) picture_free(&s.brush);
  for (int s = 0; s < SLOT_COUNT; ++s) {
    free(canvases[s]);
    canvases[s] = nullptr;
    canvas_pixels[s] = 0;
  }
}

// Returns the slot's canvas, replacing it with a zeroed one when the frame's pixel count has
// changed, which drops the old painting. Null means no canvas could be made; render then skips the
// copy and carries on.
uint32_t* canvas_of(int slot) {
  const int64_t n = frame_pixels();
  if (canvases[slot] && canvas_pixels[slot] == n) return canvases[slot];
  free(canvases[slot]);
  canvases[slot] = nullptr;
  canvas_pixels[slot] = 0;
  uint8_t* made = nullptr;
  // The allocator takes a signed 32-bit byte count, so at 4 bytes a pixel the limit is 536870911
  // pixels.
  if (n <= 0 || n * 4 > INT32_MAX || !alloc_zeroed(&made, static_cast<int32_t>(n * 4))) {
    log_line("painter: no memory for the canvas of slot %d", slot);
    return nullptr;
  }
  canvases[slot] = reinterpret_cast<uint32_t*>(made);
  canvas_pixels[slot] = n;
  return canvases[slot];
}

void set_defaults() {
  // Zeroing also makes the current and last positions equal, so no dab is drawn until the pointer
  // moves with the button held.
  painter_block = {};
  painter_block.colour_b = painter_block.colour_g = painter_block.colour_r = 255;
  painter_block.size = 32;
  painter_block.alfa = 128;
  painter_block.keep = 1;
  painter_block.alpha_brush = 1;
}

// ------------------------------------------------------------ input

constexpr int32_t digit_alfa[10] = {255, 2, 4, 8, 16, 32, 64, 96, 128, 192};

void key_input(painter_params* p, uint8_t key) {
  if (key_is_plus(key)) {
    p->size += 5;
    if (p->size > 255) p->size = 255;
  } else if (key_is_minus(key)) {
    p->size -= 5;
    // A size of 3 drops to -2 and becomes 1, while a size of 5 drops to 0 and stays there;
    // ramp_build copes with 0 by writing nothing but fill.
    if (p->size < 0) p->size = 1;
  } else if (key >= '0' && key <= '9') {
    // The digits are strength steps rather than a plain scale: '1' gives 2, '5' gives 32, '9'
    // gives 192 and '0' gives the full 255.
    p->alfa = digit_alfa[key - '0'];
  } else if (key == 'A') {
    p->alpha_brush = 1;
  } else if (key == 'S') {
    p->alpha_brush = 0;
  } else if (key == 'B') {
    p->colour_r = p->colour_g = p->colour_b = 0;
  } else if (key == 'W') {
    p->colour_r = p->colour_g = p->colour_b = 255;
  } else if (key == 'C') {
    // Input only raises the flag; the frame is cleared by the next render that uses this block.
    p->clear_request = 1;
  } else if (key == 'K') {
    p->keep = !p->keep;
  }
}

void input(painter_params* p, const input_record* in) {
  if (!in) return;
  if (in->kind == INPUT_KEY_DOWN && in->modifiers == 0) key_input(p, in->key);
  // Movement without the left button is ignored, so the current position stays at the last painted
  // point and render sees no new dab to make.
  if (in->kind == INPUT_POINTER && in->left) {
    p->cur_x = in->x;
    p->cur_y = in->y;
  }
}

// ------------------------------------------------------------ dab

uint8_t byte_of(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// One channel of the erase ramp. Strong erases of bright colours go below 0
// in the dab's middle: held at 0 so a channel never spills into the next.
int32_t erase_channel(int32_t i, int32_t c, int32_t s, int32_t alfa) {
  // The channel falls as i rises. With c 255, s 32 and alfa 128, i = 0 gives k 0 and v 127, which
  // stays 127. At i = 31, k is 247 and v is 4, then 4 - 62 = -58, held at 0.
  const int32_t k = i * c / s;
  int32_t v = (255 - k) / 2;
  v = v + (alfa * (v - 128)) / 255;
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Fills the table that turns a brush plane value into a 32-bit pixel. Only the top s entries rise
// and the rest hold the fill, so size decides how far out from the brush's bright middle a dab
// reaches. With size 32, entries 0 to 223 are fill and 224 to 255 are the slope.
void ramp_build(uint32_t* ramp, const painter_params* p) {
  // A size above 256 would make the first slope index negative and write before the ramp.
  const int32_t s = p->size > 256 ? 256 : p->size;
  // Both fills have a zero top byte, so with the alpha brush the area outside the slope carries
  // alpha 0.
  const uint32_t fill = p->mode == PAINTER_ERASE ? 0x808080u : 0u;
  // For a size of 0 or less all 256 entries are fill and the slope loop never runs, which also
  // avoids dividing by zero.
  const int first = s > 0 ? 256 - s : 256;
  for (int i = 0; i < first; ++i) ramp[i] = fill;
  const int32_t r = byte_of(p->colour_r), g = byte_of(p->colour_g), b = byte_of(p->colour_b);
  for (int32_t i = 0; i < s; ++i) {
    uint32_t v;
    if (p->alpha_brush) {
      // Alpha climbs from 0 and stops just short of full: size 32 ends at 31 * 255 / 32 = 247 and
      // size 256 at 254.
      v = static_cast<uint32_t>(i * 255 / s) << 24;
    } else if (p->mode == PAINTER_PAINT) {
      v = static_cast<uint32_t>(i * r / s) << 16 | static_cast<uint32_t>(i * g / s) << 8 |
          static_cast<uint32_t>(i * b / s);
    } else {
      v = static_cast<uint32_t>(erase_channel(i, r, s, p->alfa)) << 16 |
          static_cast<uint32_t>(erase_channel(i, g, s, p->alfa)) << 8 |
          static_cast<uint32_t>(erase_channel(i, b, s, p->alfa));
    }
    ramp[first + i] = v;
  }
}

// Builds the brush picture from the plane and the ramp, then blits it centred on the pointer. The
// picture is rebuilt for every dab, so changes of size, colour or mode take effect at once.
void dab(painter_params* p, uint32_t* frame, int slot) {
  dab_scratch& s = scratch[slot];
  if (!brush_plane.pixels || !s.brush.pixels) return;
  ramp_build(s.ramp, p);
  uint32_t colour = 0;
  // The paint-mode alpha ramp has empty colour bits, so the colour can be OR-ed in without
  // touching the alpha. When erasing it stays 0, which makes the slope black with rising alpha.
  if (p->alpha_brush && p->mode == PAINTER_PAINT)
    colour = static_cast<uint32_t>(byte_of(p->colour_r)) << 16 | static_cast<uint32_t>(byte_of(p->colour_g)) << 8 |
             byte_of(p->colour_b);
  const uint8_t* plane = brush_plane.pixels;
  uint32_t* brush = reinterpret_cast<uint32_t*>(s.brush.pixels);
  for (int i = 0; i < BRUSH_PIXELS; ++i) brush[i] = s.ramp[plane[i]] | colour;
  // A pointer at (100, 50) puts the brush's top left corner at (-156, -206), so the blitters are
  // regularly given negative positions.
  const int32_t x = p->cur_x - BRUSH_SIDE / 2, y = p->cur_y - BRUSH_SIDE / 2;
  if (p->alpha_brush)
    blit_alpha_lut(frame, x, y, -1, -1, &s.brush, 0, 0, 1, 0, byte_of(p->alfa));
  else if (p->mode == PAINTER_ERASE)
    blit_coltab(frame, x, y, -1, -1, &s.brush, 0, 0);
  else
    blit_add_level(frame, x, y, -1, -1, &s.brush, 0, 0, p->alfa);
  // Marks the position as painted. The early return above skips this, so a dab that had no brush
  // stays pending for the next render.
  p->last_x = p->cur_x;
  p->last_y = p->cur_y;
}

// ------------------------------------------------------------ fader map

// The map worked on, when it is loaded at the render size.
fader_map_entry* map_row() {
  // The number is read from the module's block and not from the slot's, so all painter slots work
  // on the same map. Callers hold map_lock.
  const int32_t m = painter_block.map;
  if (m < 0 || m >= fader_map_count) return nullptr;
  fader_map_entry* row = &fader_maps[m];
  // The width must match exactly so that rows line up with the frame; a taller map is accepted and
  // its first frame_height rows are used.
  if (!row->map.pixels || row->map.type != 1 || row->map.width != frame_width || row->map.height < frame_height)
    return nullptr;
  return row;
}

// The map's file under dat/, lowercased; false (with a log line) for a name
// whose file part would leave the fader-map folder.
bool map_file_name(const fader_map_entry* row, char* out, size_t cap) {
  const char* name = row->name ? row->name : "";
  const size_t folder = strlen(MAP_FOLDER);
  // The folder prefix is taken off just for the checks; the output keeps the full name. After the
  // prefix a separator, "..", an absolute name or nothing at all is refused, so "sub\a.tga" is not
  // saved.
  const char* file = strncmp(name, MAP_FOLDER, folder) == 0 ? name + folder : name;
  if (!*file || strchr(file, '\\') || strchr(file, '/') || strstr(file, "..") || data_name_is_absolute(file)) {
    log_line("painter: map %s not saved", name);
    return false;
  }
  return data_name_lower(out, cap, name);
}

void map_save(const fader_map_entry* row) {
  char name[512];
  if (!map_file_name(row, name, sizeof name)) return;
  char path[512];
  // The folders have to exist before the file is written. If no disk path can be formed, the write
  // is still attempted.
  if (data_disk_path(path, sizeof path, name, 1)) tool_folders_make(path);
  tga_write(name, row->map.pixels, frame_width, frame_height, 1, 1);
}

void map_get(const painter_params* p, uint32_t* frame) {
  std::lock_guard<std::mutex> hold(map_lock);
  fader_map_entry* row = map_row();
  if (!row) return;
  const uint8_t rgb[3] = {byte_of(p->colour_r), byte_of(p->colour_g), byte_of(p->colour_b)};
  // A shallow copy that shares the map's pixels, so the height can be cut to the frame's without
  // changing the map itself.
  picture plane = row->map;
  plane.height = frame_height;
  blit8_colourize(frame, 0, 0, frame_width, frame_height, &plane, 0, 0, rgb);
}

// Turns the frame into the map's 8-bit plane. The grey conversion runs on the slot's spare frame,
// so the visible frame keeps its colours unless the two are the same buffer.
void map_put(const painter_params* p, const uint32_t* frame, int slot) {
  std::lock_guard<std::mutex> hold(map_lock);
  fader_map_entry* row = map_row();
  uint32_t* grey = slot_spare_frame[slot];
  if (!row || !grey) return;
  if (grey != frame) memcpy(grey, frame, static_cast<size_t>(frame_pixels()) * 4);
  mmx_greyscale(grey);
  frame_channel_to8(row->map.pixels, grey, 0);
  // The thumbnail is derived from the map's pixels, so it is remade after they change and before
  // the lock is released.
  fader_map_thumbnail(row);
  fader_thumbs_invalidate();
  // Saving under the same lock keeps another painter from changing the map between the conversion
  // and the write.
  if (p->save_request) map_save(row);
}

void render(painter_params* p, source_ctx* ctx) {
  uint32_t* frame = ctx->frame ? *ctx->frame : nullptr;
  // Slot numbers past the end share the last entry of the per-slot arrays.
  const int slot = ctx->slot < SLOT_COUNT ? ctx->slot : SLOT_COUNT - 1;
  if (!frame) return;
  const size_t bytes = static_cast<size_t>(frame_pixels()) * 4;
  if (p->clear_request) {
    memset(frame, 0, bytes);
    // Tests the keep state of the previous render. When keep has just been switched on, the canvas
    // may be old or empty, so this render stores the frame first and the next one restores it.
    p->clear_request = 0;
  } else if (p->kept) {
    if (uint32_t* c = canvas_of(slot)) memcpy(frame, c, bytes);
  }
  if (p->get_request) {
    map_get(p, frame);
    p->get_request = 0;
  }
  // A save also puts the frame into the map first, so the file holds the current painting. This
  // runs before the dab, so a new dab reaches the map at a later put, provided keep carried it
  // over.
  if (p->put_request || p->save_request || p->live) {
    map_put(p, frame, slot);
    // Requests are dropped even when no usable map was found, so they do not fire later when
    // another map is chosen.
    p->put_request = 0;
    p->save_request = 0;
  }
  if (p->cur_x != p->last_x || p->cur_y != p->last_y) dab(p, frame, slot);
  // Stored after the dab and after any clear, so both carry into the next frame.
  if (p->keep)
    if (uint32_t* c = canvas_of(slot)) memcpy(c, frame, bytes);
  p->kept = p->keep;
}

// ------------------------------------------------------------ panel

gui_window window;
widget_custom header;
widget_colour_picker picker;
widget_spinner mode_spinner;
widget_slider size_slider, alfa_slider;
widget_link clear_link;
widget_toggle keep_toggle, live_toggle;
widget_picture thumb;
widget_number map_number;
widget_text_menu map_menu;
// Number of the map whose thumbnail was last shown; -1 matches no valid map and so forces a
// redraw.
int32_t thumb_shown = -1;

// The items point straight into painter_block and at the file-level widgets, so those must outlive
// the window.
void panel_build(source_ctx* ctx) {
  painter_params& p = painter_block;
  panel_window_begin(&window, "ZT-COLORS", &header);
  picker = panel_colour_picker(&p.colour_r, &p.colour_g, &p.colour_b);
  window_add_item(&window, 1, 0, &picker, item_colour_picker);
  mode_spinner = {};
  mode_spinner.count = 2;
  mode_spinner.index = &p.mode;
  mode_spinner.last = -1;
  mode_spinner.entries[0] = {"PAINT", ""};
  mode_spinner.entries[1] = {"ERASE", ""};
  window_add_item(&window, 1, 5, &mode_spinner, item_spinner);
  size_slider = panel_slider("#02#size", 4, 6, 1, 256, &p.size);
  window_add_item(&window, 1, 7, &size_slider, item_slider);
  alfa_slider = panel_slider("#02#alfa", 4, 6, 0, 255, &p.alfa);
  window_add_item(&window, 6, 7, &alfa_slider, item_slider);
  clear_link = {">clear<", painter_clear_click, ""};
  window_add_item(&window, 20, 7, &clear_link, item_link);
  keep_toggle = PANEL_TOGGLE(&p.keep, "#02#keep");
  window_add_item(&window, 20, 9, &keep_toggle, item_toggle);
  thumb = {};
  thumb.help = "^HELP^";
  thumb.mouse = painter_map_wheel;
  thumb.update = painter_map_thumb_update;
  thumb_shown = -1;
  window_add_item(&window, 30, 7, &thumb, item_picture);
  map_number = {"#02#~169~map", 0, 0, &p.map, -1, "^HELP^", 0};
  window_add_item(&window, 30, 11, &map_number, item_number);
  map_menu = panel_text_menu(
      painter_map_menu,
      {{0, 0, ">get<", "^desc^"}, {0, 1, ">put<", "^desc^"}, {0, 2, ">add<", "^desc^"}, {0, 3, ">save<", "^desc^"}});
  window_add_item(&window, 35, 7, &map_menu, item_text_menu);
  live_toggle = PANEL_TOGGLE(&p.live, "#0e#live");
  window_add_item(&window, 35, 12, &live_toggle, item_toggle);
  window_create_items(&window);
  ctx->panel = &window;
  // The highest selectable map follows the number of fader maps present when the panel is built.
  map_number.max = fader_map_count - 1;
}

}  // namespace

void painter_clear_click() { painter_block.clear_request = 1; }

void painter_map_menu(int32_t index) {
  // The order must match the entry numbers of the menu made in panel_build: get, put, add, save.
  uint8_t* requests[4] = {&painter_block.get_request, &painter_block.put_request, &painter_block.add_request,
                          &painter_block.save_request};
  if (index >= 0 && index < 4) *requests[index] = 1;
}

void painter_map_thumb_update(widget_picture* item) {
  const int32_t m = painter_block.map;
  // The picture is chosen on every call, since a thumbnail can appear or go while the number stays
  // the same; a redraw is requested only when the number changes.
  item->pic = m >= 0 && m < fader_map_count && fader_maps[m].thumbnail.pixels ? &fader_maps[m].thumbnail : nullptr;
  if (m == thumb_shown) return;
  thumb_shown = m;
  item->redraw = redraw_count();
}

void painter_map_wheel(widget_picture*) {
  const int32_t n = gui_state.wheel;
  if (n == 0 || fader_map_count < 1 || !gui_mouse_in(0, 0, 31, 23)) return;
  const int32_t count = fader_map_count;
  // The remainder of a negative number is negative in C++, so the count is added and the remainder
  // taken again. With 10 maps, going from 0 by -1 gives -1, then 9.
  painter_block.map = ((painter_block.map + n) % count + count) % count;
}

namespace {

// Input and render take the slot's block, while start-up, defaults and shutdown act on the
// module's shared state whichever slot calls.
const source_module painter_module = {
    .block = &painter_block, .block_size = static_cast<int32_t>(sizeof painter_block),
    .startup = [](source_ctx*) { start_up(); },
    .defaults = [](source_ctx*) { set_defaults(); },
    .input = [](source_ctx* ctx) { input(slot_block(ctx), ctx->input); },
    .render = [](source_ctx* ctx) { render(slot_block(ctx), ctx); },
    .shutdown = [](source_ctx*) { shut_down(); },
    .panel = panel_build,
};

}  // namespace

void painter_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(painter_module, command, ctx); }
