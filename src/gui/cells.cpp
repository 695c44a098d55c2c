// The cell screen. Change detection compares the current planes with the
// previous ones, so any writer may change characters and colours directly;
// the renderer draws only cells with a pending count.
#include "gui/cells.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/clock_state.h"
#include "core/frames.h"
#include "core/gui_surface_state.h"
#include "core/log.h"
#include "core/memory.h"
#include "draw/glyphs.h"
#include "draw/gui_fonts.h"
#include "gui/gui_state.h"
#include "picture/picture.h"

// Keeps a text screen of 8x8 pixel cells and paints the changed ones into a pixel surface. Writers
// alter the character, colour and attribute planes. cells_render compares them with the remembered
// planes, gives changed cells a count of repaints, and draws cells while that count lasts.
// Character 255 is a transparent cell that is never drawn, and a colour byte holds paper in its
// high four bits and ink in its low four. cells_init must come first; without planes the drawing
// and writing calls do nothing.
cell_screen_t cell_screen = {};
cell_cursor_t cell_cursor = {};
picture glyph_masks[256] = {};

uint32_t ink_palette[16] = {
    0xFFFFFF, 0xFFA000, 0xA0E0FF, 0xA0FFCD, 0xCFE477, 0xD0D0D0, 0xFFECAB, 0x000000,
    0xD1FDFB, 0xFF0BC8, 0xF1C44B, 0xBAFF00, 0x729370, 0xFFFFFF, 0xFFE0E0, 0x808080,
};
uint32_t paper_palette[16] = {
    0x000000, 0xC08000, 0x808080, 0xFFA000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF,
    0xC00000, 0x008000, 0x0000C0, 0x00A0FF, 0xC600FF, 0x000000, 0xC0C0C0, 0xE8E8E8,
};

namespace {

inline int index_of(int x, int y) { return y * cell_screen.cols + x; }

// Cuts a rectangle to the grid; false when nothing is left.
bool clip_rect(int& x, int& y, int& w, int& h) {
  if (!cell_screen.chars) return false;
  if (x < 0) {
    w += x;
    x = 0;
  }
  if (y < 0) {
    h += y;
    y = 0;
  }
  if (x + w > cell_screen.cols) w = cell_screen.cols - x;
  if (y + h > cell_screen.rows) h = cell_screen.rows - y;
  return w > 0 && h > 0;
}

void report(int x, int y, int w, int h) {
  if (gui_state.windowed) dirty_rect_add(x * 8, y * 8, w * 8, h * 8);
}

// Bit 0x80 (ink only, no paper) survives, while the low seven bits become the number of renders
// that will repaint the cell.
inline uint8_t with_count(uint8_t attr) { return static_cast<uint8_t>((attr & 0x80) | (gui_state.redraw_frames & 0x7F)); }

// Accepts any position, since the cursor may be set outside the grid.
void mark_cell(int x, int y) {
  if (!cell_screen.chars || x < 0 || y < 0 || x >= cell_screen.cols || y >= cell_screen.rows) return;
  uint8_t& a = cell_screen.attrs[index_of(x, y)];
  a = with_count(a);
}

bool read_font_file() {
  const char* name = "vexaline\\gui\\guidev6.fnt";
  uint8_t* bytes = nullptr;
  int32_t size = -1;
  char path[512];
  struct stat st;
  // A regular file on disk wins over the copy in the data pack.
  if (data_disk_path(path, sizeof path, "vexaline/gui/guidev6.fnt", 1) && stat(path, &st) == 0 && S_ISREG(st.st_mode))
    size = data_read_file(path, &bytes, 1);
  else if (datapack_find("vexaline\\gui\\guidev6.fnt") != 0)
    size = data_read_file(name, &bytes, 0);
  const bool ok = bytes && cells_font_set(bytes, size);
  free(bytes);
  return ok;
}

// Each mask is 10x10: the 8x8 glyph as 255, with a one-pixel margin so its outline of 1s has room.
void build_masks() {
  for (int g = 0; g < 256; g++) {
    picture& p = glyph_masks[g];
    if (!p.pixels && !picture_alloc8(&p, 10, 10)) continue;
    if (!p.pixels) continue;
    memset(p.pixels, 0, 100);
    for (int r = 0; r < 8; r++)
      for (int c = 0; c < 8; c++)
        if (cell_screen.font[g * 8 + r] & (0x80 >> c)) p.pixels[(r + 1) * 10 + c + 1] = 255;
    static const int nx[6] = {-1, 1, 0, 0, -1, 1}, ny[6] = {0, 0, -1, 1, -1, 1};
    for (int y = 0; y < 10; y++)
      for (int x = 0; x < 10; x++) {
        // Only glyph pixels spread, so the outline stays one pixel wide. It grows in six
        // directions: the four sides, up-left and down-right.
        if (p.pixels[y * 10 + x] != 255) continue;
        for (int k = 0; k < 6; k++) {
          const int ax = x + nx[k], ay = y + ny[k];
          if (ax >= 0 && ay >= 0 && ax < 10 && ay < 10 && p.pixels[ay * 10 + ax] == 0) p.pixels[ay * 10 + ax] = 1;
        }
      }
  }
}

inline bool hex_digit(char c, int* v) {
  if (c >= '0' && c <= '9') *v = c - '0';
  else if (c >= 'a' && c <= 'f') *v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') *v = c - 'A' + 10;
  else return false;
  return true;
}

// A '~' or '#' code starting at text[i]: returns the index after it and sets
// *close to the closing sign's index, or -1 when it was not found within the
// eight characters after the opening.
int code_end(const char* text, int i, char sign, int* close) {
  // Stopping at the terminator keeps the reads inside the text. For "~12~" at 0 the close is 3 and
  // the next index 4.
  for (int k = 1; k <= 8; k++) {
    const char c = text[i + k];
    if (!c) {
      *close = -1;
      return i + k;
    }
    if (c == sign) {
      *close = i + k;
      return i + k + 1;
    }
  }
  *close = -1;
  return text[i + 9] ? i + 10 : i + 9;
}

int glyph_number(const char* text, int from, int to) {
  char digits[12];
  int n = 0;
  for (int k = from; k < to && n < 11; k++) digits[n++] = text[k];
  digits[n] = 0;
  return static_cast<int>(strtol(digits, nullptr, 10));
}

}  // namespace

// Copies the first 2048 bytes, 256 glyphs of 8 rows, so the caller keeps its buffer. glyph_masks
// are not rebuilt here; cells_init does that.
bool cells_font_set(const uint8_t* bytes, int32_t size) {
  if (!bytes || size < 2048) return false;
  memcpy(cell_screen.font, bytes, 2048);
  return true;
}

void cells_init(int32_t width, int32_t height) {
  if (!read_font_file()) {
    log_line("no GUI cell font: built-in 8x8 font");
    memcpy(cell_screen.font, gui_cell_font, sizeof cell_screen.font);
  }
  uint8_t** planes[5] = {&cell_screen.chars, &cell_screen.colours, &cell_screen.prev_chars, &cell_screen.prev_colours,
                         &cell_screen.attrs};
  // Freeing the old planes first lets the set-up run again with another size.
  for (uint8_t** p : planes) {
    free(*p);
    *p = nullptr;
  }
  cell_screen.cols = width > 0 ? width / 8 : 0;
  cell_screen.rows = height > 0 ? height / 8 : 0;
  const int32_t n = cell_screen.cols * cell_screen.rows;
  bool ok = n > 0;
  for (uint8_t** p : planes) ok = ok && alloc_zeroed(p, n);
  // It is all planes or none: after a failure the pointers are null and the grid is 0 x 0, which
  // the other functions test for.
  if (!ok) {
    for (uint8_t** p : planes) {
      free(*p);
      *p = nullptr;
    }
    cell_screen.cols = cell_screen.rows = 0;
  } else {
    // Current and remembered characters both start transparent, so the first render finds nothing
    // to draw.
    memset(cell_screen.chars, 255, n);
    memset(cell_screen.prev_chars, 255, n);
  }
  cell_cursor = {};
  build_masks();
}

void cells_fill(int x, int y, int w, int h, uint8_t character, uint8_t colour) {
  if (!clip_rect(x, y, w, h)) return;
  for (int r = y; r < y + h; r++)
    for (int c = x; c < x + w; c++) {
      const int i = index_of(c, r);
      cell_screen.chars[i] = character;
      cell_screen.colours[i] = colour;
      cell_screen.attrs[i] = 0;
      // The remembered values are made to differ from the new ones, so the next render repaints
      // these cells even if they already looked the same. Colour 0x1F is remembered as 0xE0.
      cell_screen.prev_chars[i] = character ? 0 : 255;
      cell_screen.prev_colours[i] = static_cast<uint8_t>(~colour);
    }
  report(x, y, w, h);
}

// Clears the remembered planes too, so the renderer sees no change and paints nothing: pixels
// already on the surface stay until something else covers them.
void cells_clear(int x, int y, int w, int h) {
  if (!clip_rect(x, y, w, h)) return;
  for (int r = y; r < y + h; r++) {
    const int i = index_of(x, r);
    memset(cell_screen.chars + i, 255, w);
    memset(cell_screen.prev_chars + i, 255, w);
    memset(cell_screen.colours + i, 0, w);
    memset(cell_screen.prev_colours + i, 0, w);
  }
  report(x, y, w, h);
}

void cells_blank(int x, int y, int w) {
  // clip_rect needs a height it can change.
  int h = 1;
  if (!clip_rect(x, y, w, h)) return;
  // A transparent cell would keep the glyph's pixels: a space in the cell's
  // own colours paints them over.
  for (int c = x; c < x + w; c++) {
    const int i = index_of(c, y);
    if (cell_screen.chars[i] != 255) cell_screen.chars[i] = 32;
  }
  report(x, y, w, 1);
}

void cells_invalidate(int x, int y, int w, int h) {
  if (!clip_rect(x, y, w, h)) return;
  // Only the remembered colour is spoiled. A cell whose colour is not 255 then counts as changed
  // and gets a fresh repaint count, with its contents untouched.
  for (int r = y; r < y + h; r++) memset(cell_screen.prev_colours + index_of(x, r), 255, w);
  report(x, y, w, h);
}

// Sets bits 0x80 and 0x40 together. As 0x40 sits inside the counted bits, the mark wears off: 0xC2
// draws see-through at 0xC1 and 0xC0, then falls to 0xBF, ink only. Repeat the call to keep cells
// see-through.
void cells_see_through(int x, int y, int w, int h) {
  if (!clip_rect(x, y, w, h)) return;
  const uint8_t on = static_cast<uint8_t>(0xC0 + (gui_state.redraw_frames & 0x3F));
  for (int r = y; r < y + h; r++)
    for (int c = x; c < x + w; c++) {
      const int i = index_of(c, r);
      cell_screen.attrs[i] = cell_screen.chars[i] == 255 ? 0 : on;
    }
}

void cells_vprintf(int x, int y, const char* fmt, va_list ap) {
  char text[1024];
  // The text is cut at 1023 characters before markup is read, so codes count towards the limit.
  // Strings passed as arguments are read as markup too, unless markup_escape has doubled their
  // signs.
  vsnprintf(text, sizeof text, fmt, ap);
  cells_print(x, y, text);
}

void cells_printf(int x, int y, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  cells_vprintf(x, y, fmt, ap);
  va_end(ap);
}

namespace {

// Walks a markup text as the printer places it; with write off nothing is
// written and the grid's right edge does not stop the count. Returns the
// columns the text takes.
int print_walk(int x, int y, const char* text, bool write) {
  // Every text starts from colour 0 with all switches off; nothing carries over from the previous
  // print.
  uint8_t colour = 0;
  bool ink_only = false, forced = false, upper = false, digits = false;
  int col = 0;
  int i = 0;
  auto put = [&](uint8_t ch) {
    const int cx = x + col;
    col++;
    if (!write || cx < 0) return;  // cells left of the grid are consumed, not written
    const int k = index_of(cx, y);
    cell_screen.chars[k] = ch;
    cell_screen.colours[k] = colour;
    // The repaint count already pending is kept, while the ink-only bit follows this text alone.
    uint8_t a = static_cast<uint8_t>(cell_screen.attrs[k] & 0x7F);
    if (ink_only) a |= 0x80;
    // The forced switch makes a cell repaint even when its character and colour have not changed.
    if (forced) a |= static_cast<uint8_t>(gui_state.redraw_frames & 0x7F);
    cell_screen.attrs[k] = a;
  };
  while (text[i]) {
    // Stops at the right edge only when writing, so a count gives the full width of a text too
    // long for the grid.
    if (write && x + col >= cell_screen.cols) break;
    const char c = text[i];
    if (c == '^') {
      const char n = text[i + 1];
      if (!n) break;
      i += 2;
      switch (n) {
        case '+': forced = true; break;
        case '-': forced = false; break;
        case '0': ink_only = true; break;
        case '1': ink_only = false; break;
        case 'A': upper = true; break;
        case 'a': upper = false; break;
        case 'O': digits = true; break;
        case 'o': digits = false; break;
        case '^': put('^'); break;
        default: break;
      }
      continue;
    }
    if (c == '~' || c == '#') {
      if (text[i + 1] == c) {
        put(static_cast<uint8_t>(c));
        i += 2;
        continue;
      }
      int close;
      const int next = code_end(text, i, c, &close);
      if (c == '~') {
        // An unclosed code prints glyph 1. A number above 255 wraps when cut to a byte: 300 prints
        // glyph 44.
        put(close < 0 ? 1 : static_cast<uint8_t>(glyph_number(text, i + 1, close)));
      } else {
        const int inside = (close < 0 ? next : close) - (i + 1);
        if (inside >= 2 && text[i + 1] && text[i + 2]) {
          int h = 0, l = 0;
          // The first digit is paper, the second ink. "#25#" sets paper 2 and ink 5, while "#.5#"
          // keeps the current paper because '.' is no hex digit.
          const int paper = hex_digit(text[i + 1], &h) ? h << 4 : (colour << 4) & 0xF0;
          if (!hex_digit(text[i + 2], &l)) l = 0;
          colour = static_cast<uint8_t>(paper | l);
        }
      }
      i = next;
      continue;
    }
    uint8_t ch = static_cast<uint8_t>(c);
    // Here '0' becomes glyph 0, unlike in markup_digit_glyphs, where a zero byte would end the
    // string.
    if (digits && ch >= '0' && ch <= '9') ch = static_cast<uint8_t>(ch - '0');
    else if (upper && ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 32);
    put(ch);
    i++;
  }
  return col;
}

}  // namespace

void cells_print(int x, int y, const char* text) {
  if (!cell_screen.chars || !text || !text[0] || y < 0 || y >= cell_screen.rows) return;
  print_walk(x, y, text, true);
}

// Touches no plane, so it also works before cells_init.
int markup_columns(const char* text) { return text && text[0] ? print_walk(0, 0, text, false) : 0; }

// Takes no account of '^' codes: "^Aab" counts as 4 here but as 2 in markup_columns.
int markup_visible_length(const char* text) {
  if (!text) return 0;
  int n = 0, i = 0;
  while (text[i]) {
    const char c = text[i];
    if (c == '~' || c == '#') {
      if (text[i + 1] == c) {
        n++;
        i += 2;
        continue;
      }
      int close;
      i = code_end(text, i, c, &close);
      if (c == '~') n++;
      continue;
    }
    n++;
    i++;
  }
  return n;
}

void markup_digit_glyphs(char* text) {
  if (!text) return;
  for (char* p = text; *p; p++)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
  // Digits outside glyph and colour codes become the digit glyphs 1..10.
  int i = 0;
  while (text[i]) {
    const char c = text[i];
    if (c == '~' || c == '#') {
      if (text[i + 1] == c) {
        i += 2;
        continue;
      }
      int close;
      // Codes are stepped over so that their digits stay readable to the printer. The capitals
      // made above do no harm to colours, as hex digits are read in either case.
      i = code_end(text, i, c, &close);
      continue;
    }
    if (c >= '1' && c <= '9') text[i] = static_cast<char>(c - '0');
    else if (c == '0') text[i] = 10;
    i++;
  }
}

void markup_escape(char* out, size_t cap, const char* text) {
  if (!out || cap == 0) return;
  size_t n = 0;
  for (const char* p = text ? text : ""; *p; p++) {
    const bool special = *p == '#' || *p == '~' || *p == '^';
    // A doubled sign goes in whole or not at all, with room left for the terminator: "a#b" with
    // cap 4 gives "a##".
    if (n + (special ? 2 : 1) >= cap) break;
    out[n++] = *p;
    if (special) out[n++] = *p;
  }
  out[n] = 0;
}

// The order matters: changes must be counted before the drawing pass uses the counts, and the
// cursor line goes on last so that its cell is not painted over it. The pitch is in bytes.
void cells_render(uint32_t* pixels, int pitch) {
  if (!cell_screen.chars || !pixels) return;
  const int cols = cell_screen.cols, rows = cell_screen.rows, n = cols * rows;
  const int row_px = pitch / 4;
  uint8_t* ch = cell_screen.chars;
  uint8_t* co = cell_screen.colours;
  uint8_t* pch = cell_screen.prev_chars;
  uint8_t* pco = cell_screen.prev_colours;
  uint8_t* at = cell_screen.attrs;
  const uint8_t count = static_cast<uint8_t>(gui_state.redraw_frames & 0x7F);

  // 1. Change detection, eight cells at a time where nothing changed.
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t a, b, c, d;
    memcpy(&a, ch + i, 8);
    memcpy(&b, pch + i, 8);
    memcpy(&c, co + i, 8);
    memcpy(&d, pco + i, 8);
    if (a == b && c == d) continue;
    for (int k = i; k < i + 8; k++)
      if (ch[k] != pch[k] || co[k] != pco[k]) {
        at[k] = static_cast<uint8_t>((at[k] & 0x80) | count);
        // Remembering the new values at once means a change is counted once; from here the count
        // alone keeps the cell repainting.
        pch[k] = ch[k];
        pco[k] = co[k];
      }
  }
  for (; i < n; i++)
    if (ch[i] != pch[i] || co[i] != pco[i]) {
      at[i] = static_cast<uint8_t>((at[i] & 0x80) | count);
      pch[i] = ch[i];
      pco[i] = co[i];
    }

  // 2. Cursor erase marking.
  if (cell_cursor.state == 2) mark_cell(cell_cursor.prev_x, cell_cursor.prev_y);
  else if (cell_cursor.enabled && (cell_cursor.x != cell_cursor.prev_x || cell_cursor.y != cell_cursor.prev_y))
    mark_cell(cell_cursor.prev_x, cell_cursor.prev_y);

  // 3. Drawing.
  const bool frame_ok = frame_out != nullptr;
  for (int r = 0; r < rows; r++) {
    for (int c0 = 0; c0 < cols; c0 += 8) {
      const int k0 = r * cols + c0;
      // A shorter group at the end of a row is not read as eight bytes, since that would run into
      // the next row or past the plane.
      if (c0 + 8 <= cols) {
        uint64_t a;
        memcpy(&a, at + k0, 8);
        // The mask drops each cell's ink-only bit, so a group with no counts left is skipped in
        // one test.
        if (!(a & 0x7F7F7F7F7F7F7F7Full)) continue;
      }
      for (int c = c0; c < c0 + 8 && c < cols; c++) {
        const int k = r * cols + c;
        if (!(at[k] & 0x7F)) continue;
        if (gui_state.windowed) dirty_rect_add_merge(c * 8, r * 8, 8, 8);
        // The count is at least 1 here, so the subtraction cannot borrow from bit 0x80. It comes
        // before the skip below, so transparent cells use up their count as well.
        at[k]--;
        if (ch[k] == 255 || 8 * c + 8 > row_px) continue;
        const uint8_t attr = at[k];
        const uint32_t ink = ink_palette[co[k] & 15], paper = paper_palette[co[k] >> 4];
        const int32_t glyph = ch[k] * 8, cell_pitch = row_px * 4;
        const int32_t at_byte = static_cast<int32_t>((static_cast<int64_t>(r) * 8 * row_px + c * 8) * 4);
        if (!(attr & 0x80)) {
          glyph8_draw_opaque(cell_screen.font, glyph, pixels, cell_pitch, at_byte, ink, paper);
        } else if (!(attr & 0x40)) {
          glyph8_draw_transparent(cell_screen.font, glyph, pixels, cell_pitch, at_byte, ink);
        } else if (frame_ok && c * 8 + 8 <= frame_width && r * 8 + 8 <= frame_height) {
          // See-through: the output picture darkened to a quarter under three
          // quarters of the paper (no channel can carry into the next).
          const uint32_t shade = (((paper >> 16) & 255) * 192 / 256) << 16 | (((paper >> 8) & 255) * 192 / 256) << 8 |
                                 (paper & 255) * 192 / 256;
          // The output picture has its own row width, so the same cell needs a second byte offset
          // there.
          const int32_t from = static_cast<int32_t>((static_cast<int64_t>(r) * 8 * frame_width + c * 8) * 4);
          glyph8_draw_shaded(cell_screen.font, glyph, pixels, cell_pitch, at_byte, from, ink, shade);
        } else {
          // A see-through cell with no output picture under all of it is
          // painted opaque.
          glyph8_draw_opaque(cell_screen.font, glyph, pixels, cell_pitch, at_byte, ink, paper);
        }
      }
    }
  }

  // 4. Blink.
  if (cell_cursor.enabled && cell_cursor.x >= 0 && cell_cursor.y >= 0 && cell_cursor.x < cols &&
      cell_cursor.y < rows) {
    const int p = engine_now % 1000;
    // The cursor shows in the first half of each second. Hiding it only marks the cell, as drawing
    // is already done, so the line disappears on the next render.
    if (p > 500 && cell_cursor.state != 0) {
      mark_cell(cell_cursor.x, cell_cursor.y);
      cell_cursor.state = 0;
    } else if (p < 500 && cell_cursor.state == 0 && 8 * cell_cursor.x + 8 <= row_px) {
      uint32_t* d = pixels + static_cast<int64_t>(cell_cursor.y * 8 + 7) * row_px + cell_cursor.x * 8;
      // Inverting the six middle pixels of the cell's bottom row needs no colour of its own.
      for (int x = 1; x <= 6; x++) d[x] ^= 0x00FFFFFFu;
      if (gui_state.windowed) dirty_rect_add(cell_cursor.x * 8, cell_cursor.y * 8 + 7, 8, 1);
      cell_cursor.state = 1;
    }
  }
  // 5.
  cell_cursor.prev_x = cell_cursor.x;
  cell_cursor.prev_y = cell_cursor.y;
}

// Cells already drawn keep their old colour until they are repainted, because change detection
// compares colour indexes, not palette entries.
void cells_ink_set(int index, uint32_t colour) {
  if (index >= 0 && index < 16) ink_palette[index] = colour & 0x00FFFFFF;
}

void cells_paper_set(int index, uint32_t colour) {
  if (index >= 0 && index < 16) paper_palette[index] = colour & 0x00FFFFFF;
}

// Takes any position; outside the grid the cursor is simply not drawn.
void cells_cursor_set(int column, int row) {
  cell_cursor.x = column;
  cell_cursor.y = row;
}

void cells_cursor_on() {
  cell_cursor.enabled = 1;
  // State 0 means not drawn, so the next render in the visible half of the second draws it.
  cell_cursor.state = 0;
}

void cells_cursor_off() {
  cell_cursor.enabled = 0;
  // State 2 asks the renderer to repaint the cursor's cell. A cursor not drawn at the moment has
  // nothing to erase and stays at 0.
  if (cell_cursor.state != 0) cell_cursor.state = 2;
}
