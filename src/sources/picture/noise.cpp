/*
 * Mixes a scrolling window of a picture into a frame kept per slot, so each render builds on the
 * result of the one before. load_list fills the picture list at startup, tick moves attr_pos with
 * elapsed time, and render turns that position into a pixel offset that it carries from row to row
 * with a sideways shear. Each finished row is copied from the kept frame to the output frame.
 * Loaded parameters are mostly stored without range checks, so render bounds them where it uses
 * them.
 */
#include "sources/picture/noise.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config_store.h"
#include "core/crand.h"
#include "core/data_files.h"
#include "core/clock_state.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/text_fields.h"
#include "gui/gui_windows.h"
#include "picture/colour_tables.h"
#include "core/simd_lanes.h"
#include "picture/image_cache.h"
#include "picture/scaling.h"
#include "gui/panel_parts.h"
#include "sources/picture/param_lines.h"
#include "sources/picture/picture_source.h"

noise_param_block noise_params;
picture_list noise_picture_list;

namespace {

using N = noise_param_block;
constexpr int32_t NOISE_LIST_MAX = 1024;

// Kept apart from attr_rows because save writes the seq and attr_pos lines between the two tables.
const param_row flag_rows[] = {
    PARAM_ROW(N, pic_rand, PARAM_BYTE_RAW, 0, 0),
    PARAM_ROW(N, pic_seq, PARAM_BYTE_RAW, 0, 0),
};
const param_row attr_rows[] = {
    PARAM_ROW(N, attr_add, PARAM_INT_RAW, 0, 0),        PARAM_ROW(N, attr_addw, PARAM_INT_RAW, 0, 0),
    PARAM_ROW(N, attr_hadd, PARAM_INT_RAW, 0, 0),       PARAM_ROW(N, attr_hadd_freq, PARAM_INT_RAW, 0, 0),
    PARAM_ROW(N, attr_hadd_amp, PARAM_INT_RAW, 0, 0),   PARAM_ROW(N, attr_hadd_rand, PARAM_INT_RAW, 0, 0),
    PARAM_ROW(N, attr_hadd_rand_line, PARAM_INT_RAW, 0, 0), PARAM_ROW(N, attr_hadd_line, PARAM_INT_RAW, 0, 0),
    PARAM_ROW(N, attr_blur, PARAM_INT_RAW, 0, 0),       PARAM_ROW(N, attr_blur_rand, PARAM_INT_RAW, 0, 0),
    PARAM_ROW(N, attr_blur_type, PARAM_BYTE_RAW, 0, 0), PARAM_ROW(N, attr_static, PARAM_BYTE_RAW, 0, 0),
    PARAM_ROW(N, attr_solid, PARAM_BYTE_RAW, 0, 0),
};
constexpr size_t ATTR_ROWS = sizeof attr_rows / sizeof attr_rows[0];

// Width matters because render reads a full frame width per row. Height does not, since render
// brings the offset back when it passes the last row.
bool admit(const picture* pic) { return pic->type == 2 && pic->width >= frame_width; }

// ------------------------------------------------------------ list

void free_pixels(picture* p) {
  free(p->pixels);
  free(p->palette_planes);
  free(p->palette_rgb);
  *p = {};
}

// The picture of one list line at the frame's width: as read when it covers
// the frame, else a 32-bit copy scaled to the frame width when that is tall
// enough. Null (after the log line) when it cannot be used.
picture* admit_loaded(picture* read, const char* path) {
  // Whatever the outcome, the caller no longer owns the buffers in read: they move to the result
  // or are freed here. On a 1920 by 1080 frame, a 640 by 480 picture scales to 1440 rows and is
  // taken, while 1280 by 500 scales to 750 rows and is refused. Only the unscaled path lets a type
  // other than 2 through, which is how grey pictures reach render.
  const int32_t FW = frame_width, FH = frame_height;
  picture* own = nullptr;
  if (read->width >= FW && read->height >= FH) {
    if (!alloc_zeroed(&own, static_cast<int32_t>(sizeof(picture)))) return free_pixels(read), nullptr;
    *own = *read;
    // This is a shallow copy, so the pixel and palette buffers now belong to own and read must not
    // be freed.
    return own;
  }
  const int64_t h2 = read->width > 0 ? static_cast<int64_t>(FW) * read->height / read->width : 0;
  if (h2 >= FH && h2 <= FRAME_SIDE_MAX * 4 && read->type == 2) {
    if (!alloc_zeroed(&own, static_cast<int32_t>(sizeof(picture)))) return free_pixels(read), nullptr;
    if (!picture_alloc32(own, FW, static_cast<int32_t>(h2)) || !own->pixels) {
      free(own);
      free_pixels(read);
      return nullptr;
    }
    scale_bilinear(reinterpret_cast<uint32_t*>(own->pixels), FW, static_cast<int32_t>(h2),
                   reinterpret_cast<const uint32_t*>(read->pixels), read->width, read->height, read->width, 0);
    free_pixels(read);
    return own;
  }
  log_printf("can't load %s to noise source", path);
  free_pixels(read);
  return nullptr;
}

void load_list() {
  char list[600];
  ini_list_path(list, sizeof list, "noise_list", "noise");
  uint8_t* text = nullptr;
  int32_t size = picture_list_read_text(list, &text);
  if (size < 0) {
    log_printf("noise error access %s", list);
    return;
  }
  int32_t cursor = 0;
  char line[512];
  // The count is tested before a line is read, so a full list ends the loop. An entry that fails
  // to load is logged and skipped, and the rest still load.
  while (picture_list_count(&noise_picture_list) < NOISE_LIST_MAX &&
         read_line_mem(text, &size, &cursor, line, 511, 1)) {
    if (!line[0] || line[0] == '#' || line[0] == ';') continue;
    char path[600];
    snprintf(path, sizeof path, "noise\\%s", line);
    picture read{};
    if (data_read_picture(path, &read, -1, -1) != 0 || !read.pixels) {
      free_pixels(&read);
      log_printf("noise error load %s", path);
      continue;
    }
    picture* own = admit_loaded(&read, path);
    if (!own) continue;
    img_cache_add(own, path, "noise");
    picture_list_append(&noise_picture_list, own);
  }
  free(text);
}

// ------------------------------------------------------------ parameters

double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

// The whole pixels of a scroll position, held inside 64 bits.
int64_t whole_pixels(double v) {
  // Converting a double beyond the int64_t range is undefined, so the value is cut at 9.0e18, just
  // under the limit of about 9.22e18.
  v = finite_or_zero(v);
  if (v >= 9.0e18) return INT64_C(9000000000000000000);
  if (v <= -9.0e18) return -INT64_C(9000000000000000000);
  return static_cast<int64_t>(v);
}

// Blur 63 gives rows 63 and 64 in render, a nearly even mix of old and new. On a 1920 by 1080
// frame the scroll step becomes 1070 times 1920 pixels for every 19 units of elapsed time.
void defaults(N* p) {
  memset(p, 0, sizeof *p);
  p->attr_add = frame_height - 10;
  p->attr_addw = frame_width;
  p->attr_hadd_freq = 1;
  p->attr_blur = 63;
  p->attr_solid = 1;
}

void save(const N* p, void (*writer)(const char*)) {
  char line[320];
  picture_code_write(&noise_picture_list, "pic", p->pic, writer);
  param_rows_save(flag_rows, 2, p, writer);
  // These lines carry three fields, the entry's index and then its picture code. seq_pos is not
  // saved.
  for (int i = 0; i < 8; ++i) {
    snprintf(line, sizeof line, "seq,%d,%d", i, p->seq[i]);
    writer(line);
  }
  snprintf(line, sizeof line, "attr_pos,%f", p->attr_pos);
  writer(line);
  param_rows_save(attr_rows, ATTR_ROWS, p, writer);
}


void load(N* p, const char* text) {
  param_line f;
  param_line_split(text, &f);
  if (!strcmp(f.key, "pic")) {
    picture_code_load(&noise_picture_list, f.value, &p->pic, "Noise: image %s not found");
  } else if (!strcmp(f.key, "pic_rand")) {
    p->pic_rand = static_cast<uint8_t>(trunc_i32(finite_or_zero(strtod(f.value, nullptr))));
  } else if (!strcmp(f.key, "seq")) {
    char third[256];
    text_field3(text, third, sizeof third);
    // The index is clamped, so a bad one overwrites the first or last entry instead of memory
    // outside the array. The code itself is stored as read, and render clamps it when it picks an
    // entry.
    p->seq[text_to_int_clamped(f.value, 0, 7)] = text_atoi(third);
  } else if (!strcmp(f.key, "attr_pos")) {
    p->attr_pos = finite_or_zero(strtod(f.value, nullptr));
  } else if (!param_rows_load(flag_rows, 2, p, f.key, f.value)) {
    param_rows_load(attr_rows, ATTR_ROWS, p, f.key, f.value);
  }
}

void input(N* p, uint8_t key) {
  const int32_t n = picture_list_count(&noise_picture_list);
  if (key >= '0' && key <= '9') {
    const int32_t index = key == '0' ? 9 : key - '1';
    if (index >= n) return;
    p->pic = index;
    // seq is a ring of the last eight digit choices, from which render draws at random while
    // pic_seq is on. The mask keeps the index inside the array, and after entry 7 the position
    // returns to 0.
    p->seq[p->seq_pos & 7] = index;
    p->seq_pos = static_cast<uint8_t>((p->seq_pos + 1) % 8);
    return;
  }
  switch (key) {
    case 'A': p->attr_add += 2; break;
    case 'S':
      // Stepping down stops once the value is 2 or less: 4 goes to 2, 3 goes to 1, and both then
      // stay.
      if (p->attr_add > 2) p->attr_add -= 2;
      break;
    case 'D': p->attr_add = 2; break;
    case 'F': p->attr_add = frame_height > 0 ? crand() % frame_height : 0; break;
    case 'N': p->attr_addw += 1; break;
    case 'B': p->attr_addw -= 1; break;
    case 'M': p->attr_addw = frame_width; break;
    case 'X': p->attr_hadd += 1; break;
    case 'Z': p->attr_hadd -= 1; break;
    case 'C': p->attr_hadd = 0; break;
    // Flipping one bit switches between 0 and 64 only from those values; a loaded 10 becomes 74
    // and then 10 again.
    case 'V': p->attr_hadd_rand ^= 64; break;
    case 'J': p->attr_blur = 63; break;
    case 'K':
      if (p->attr_blur > 0) p->attr_blur -= 1;
      break;
    case 'L':
      if (p->attr_blur < 127) p->attr_blur += 1;
      break;
    case 'H': p->attr_blur_rand ^= 64; break;
    case 'G': p->attr_blur_type ^= 1; break;
    case 'O': p->pic_seq ^= 1; break;
    case 'P': p->pic_rand ^= 1; break;
    case 'W':
      // W and Q wrap within the list and never step down into the negative slot codes: Q from 0
      // goes to n - 1, and so does Q from any negative code.
      if (n > 0) p->pic = p->pic + 1 >= n ? 0 : p->pic + 1;
      break;
    case 'Q':
      if (n > 0) p->pic = p->pic - 1 < 0 ? n - 1 : p->pic - 1;
      break;
    default: break;
  }
}

// ------------------------------------------------------------ motion and drawing

void tick(N* p, uint8_t e) {
  const int32_t n = picture_list_count(&noise_picture_list);
  if (n == 0) return;
  const picture* listed = p->pic >= 0 ? picture_list_at(&noise_picture_list, p->pic) : nullptr;
  // A slot code has no list entry, so the frame height stands in for the picture's height.
  const int64_t H = listed ? listed->height : frame_height;
  // A picture of 8 rows or fewer has no span to scroll through.
  const double span = static_cast<double>((H - 8) * frame_width);
  if (span <= 0) return;
  const int64_t step = static_cast<int64_t>(p->attr_add) * p->attr_addw;
  double pos = finite_or_zero(p->attr_pos) + static_cast<double>(e) * static_cast<double>(step) / 19.0;
  // fmod keeps the sign of its first operand, so a backward scroll can leave a negative remainder;
  // adding span once brings it back into range. With span 1000, a position of -1300 becomes -300
  // and then 700.
  pos = std::fmod(pos, span);
  if (pos < 0) pos += span;
  p->attr_pos = pos;
}

// ------------------------------------------------------------ computed weight rows

// Row r of the computed table on widened bytes: v * r / 127 below row 128,
// v + (255 - v) * (r - 128) / 127 from there.
struct weight_row {
  __m128i m;
  bool lift;
  explicit weight_row(int32_t r) : m(_mm_set1_epi16(int16_t(r < 128 ? r : r - 128))), lift(r >= 128) {}
  __m128i operator()(__m128i v) const {
    // The largest product is 255 * 127 = 32385, which still fits a signed 16-bit lane. Row 127
    // returns v unchanged and row 255 lifts every v to 255.
    if (!lift) return simd::div127_lanes(_mm_mullo_epi16(v, m));
    return _mm_add_epi16(v, simd::div127_lanes(_mm_mullo_epi16(_mm_sub_epi16(_mm_set1_epi16(255), v), m)));
  }
};

// Four pixels: each colour byte old(d) + new(v) modulo 256, d's fourth byte kept.
inline __m128i blend4(__m128i d, __m128i v, const weight_row& old_w, const weight_row& new_w) {
  const __m128i z = _mm_setzero_si128(), low = _mm_set1_epi16(255), top = _mm_set1_epi32(int32_t(0xFF000000u));
  // The sums are masked before packing because _mm_packus_epi16 saturates: 200 + 100 must come out
  // as 44, as in the table version, and not as 255.
  auto half = [&](__m128i dv, __m128i vv) { return _mm_and_si128(_mm_add_epi16(old_w(dv), new_w(vv)), low); };
  const __m128i px = _mm_packus_epi16(half(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(v, z)),
                                      half(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(v, z)));
  return _mm_or_si128(_mm_andnot_si128(top, px), _mm_and_si128(d, top));
}

// floor(v / 2) of an integer.
inline int64_t floor_half(int64_t v) { return v >> 1; }

// A random number below |m| with the C remainder's sign rule; 0 for m == 0.
inline int64_t rand_rem(int64_t m) { return m == 0 ? 0 : crand() % m; }

void render(const N* p, source_ctx* ctx) {
  const int s = ctx->slot;
  const int32_t n = picture_list_count(&noise_picture_list);
  int32_t code;
  if (n == 0) {
    code = -1;
  } else if (p->pic_seq) {
    code = clamp_i32(p->seq[crand() % 8], PICTURE_CODE_MIN, n - 1);
  } else {
    code = p->pic;
    // On average three renders in four show a random list entry, and the fourth shows the chosen
    // picture.
    if (p->pic_rand && crand() % 4 != 3) code = crand() % n;
  }
  picture view{};
  uint32_t* target = slot_keep_frame(s);
  if (!target || !picture_list_resolve(&noise_picture_list, s, code, &view)) return;
  const int32_t FW = frame_width, FH = frame_height;
  // Every row reads frame_width pixels from inside the view.
  if (view.width < FW || view.height < 1) return;
  const bool grey = view.type == 1;
  // Blend levels: coltab rows, held to the table's rows.
  int64_t a = p->attr_blur;
  int32_t old_row, new_row;
  if (p->attr_blur_type == 0) {
    // The two rows add up to 127, so a brighter share of the old frame means a weaker new picture:
    // blur 100 takes old row 100 and new row 27. With blur 63 and a random range of 64, the old
    // row varies from 63 to 126.
    if (p->attr_blur_rand != 0) a = std::min<int64_t>(a + rand_rem(p->attr_blur_rand), 127);
    old_row = clamp_i32(a, 0, 127);
    new_row = 127 - old_row;
  } else {
    // Burn uses one row for both sides, so the weights need not add up to a whole and bright sums
    // wrap. At row 127 both are added at full strength.
    if (p->attr_blur_rand != 0) a = std::min<int64_t>(a + rand_rem(2 * static_cast<int64_t>(p->attr_blur_rand)), 255);
    old_row = new_row = clamp_i32(a, 0, 255);
  }
  const uint8_t* old_tab = coltab + old_row * 256;
  const uint8_t* new_tab = coltab + new_row * 256;
  const bool computed = !grey && coltab_row_computed(old_row) && coltab_row_computed(new_row);
  const weight_row old_w(old_row), new_w(new_row);
  // Adding half the range downwards centres the jitter: a range of 64 gives -32 to 31. It is drawn
  // once per render, whereas attr_hadd_rand_line draws for each row.
  const int64_t jitter =
      p->attr_hadd_rand != 0 ? rand_rem(p->attr_hadd_rand) + floor_half(-static_cast<int64_t>(p->attr_hadd_rand)) : 0;
  const int64_t base = static_cast<int64_t>(p->attr_hadd) + jitter;
  const int32_t freq = p->attr_hadd_freq < 1 ? 1 : p->attr_hadd_freq;
  const float m = static_cast<float>(engine_now % freq);
  // With a period of 1 the remainder is always 0, so the default frequency gives no wave whatever
  // the amplitude.
  const double wave = p->attr_hadd_amp * std::sin(6.283185306 * static_cast<double>(m) / freq);
  const int64_t PW = view.width;
  // The highest offset from which a full row can be read. Since the picture is at least FW wide, L
  // + FW never exceeds its pixel count.
  const int64_t L = static_cast<int64_t>(view.height - 1) * FW;
  int64_t o = p->attr_static ? 0 : whole_pixels(p->attr_pos);
  int64_t frac = 0, acc = 0;
  uint32_t* out = target;
  uint32_t* const shown = *ctx->frame;
  for (int32_t row = 0; row < FH; ++row, out += FW) {
    if (o < 0) o = 0;
    // Solid carries the overshoot over, otherwise the row restarts at the top: with L 1000, offset
    // 1300 becomes 300 or 0. A one-row picture has L 0 and always starts at 0.
    if (o > L) o = p->attr_solid && L > 0 ? (o - L) % L : 0;
    int64_t t = static_cast<int64_t>(wave + static_cast<double>(base));
    if (p->attr_hadd_rand_line != 0)
      t += rand_rem(p->attr_hadd_rand_line) + floor_half(-static_cast<int64_t>(p->attr_hadd_rand_line));
    // Each colour byte: old row of the target byte plus new row of the
    // source byte, modulo 256; the fourth byte stays.
    if (grey) {
      // Grey pictures hold one byte per pixel, so its weighted value is looked up once and added
      // to all three colour bytes.
      const uint8_t* src = view.pixels + o;
      for (int32_t x = 0; x < FW; ++x) {
        const uint32_t d = out[x], v = new_tab[src[x]];
        out[x] = (d & 0xFF000000u) | ((old_tab[(d >> 16) & 255] + v) & 255) << 16 |
                 ((old_tab[(d >> 8) & 255] + v) & 255) << 8 | ((old_tab[d & 255] + v) & 255);
      }
    } else {
      const uint32_t* src = reinterpret_cast<const uint32_t*>(view.pixels) + o;
      int32_t x = 0;
      if (computed)
        for (; x + 4 <= FW; x += 4) {
          const __m128i px = blend4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)), old_w, new_w);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), px);
        }
      // Finishes the up to three pixels left by the groups of four, or does the whole row when
      // either blend row is not a computed one.
      for (; x < FW; ++x) {
        const uint32_t d = out[x], v = src[x];
        out[x] = (d & 0xFF000000u) | ((old_tab[(d >> 16) & 255] + new_tab[(v >> 16) & 255]) & 255) << 16 |
                 ((old_tab[(d >> 8) & 255] + new_tab[(v >> 8) & 255]) & 255) << 8 |
                 ((old_tab[d & 255] + new_tab[v & 255]) & 255);
      }
    }
    // The finished row goes out while it is still in the cache.
    frame_copy_pixels(shown ? shown + static_cast<int64_t>(row) * FW : nullptr, out, FW);
    // Shifts are in 1/256 pixel. With t 128 and no line term, the offset gains one extra pixel on
    // every second row, as frac keeps the part below a pixel. acc is never reduced, so
    // attr_hadd_line makes the shear steeper row by row: at 1, it adds a full pixel per row from
    // row 256 on, bending the picture into a curve.
    frac += t;
    acc += p->attr_hadd_line;
    o = o + PW + ((frac + acc) >> 8);
    frac &= 255;
  }
}

// ------------------------------------------------------------ panel

gui_window noise_window;

void build_panel(source_ctx* ctx) {
  panel_window_begin(&noise_window, "NOISE");
  N& p = noise_params;
  const int32_t FH = frame_height;
  static widget_custom header;
  static widget_slider sliders[10];
  static widget_toggle toggles[3];
  static widget_number number;
  static widget_text_menu zero;
  header = source_panel_header();
  // These limits bind only the panel; keys and loaded lines can set values outside them. The frame
  // height is read once, when the panel is built.
  sliders[0] = panel_slider("add ", 4, 8, 1, 4 * FH, &p.attr_add);
  sliders[1] = panel_slider("addw", 4, 8, -4 * FH, 4 * FH, &p.attr_addw);
  sliders[2] = panel_slider("hadd", 4, 8, -1024, 1024, &p.attr_hadd);
  sliders[3] = panel_slider("hfrq", 4, 8, 1, 10000, &p.attr_hadd_freq);
  sliders[4] = panel_slider("hamp", 4, 8, 0, 1024, &p.attr_hadd_amp);
  sliders[5] = panel_slider("hrnd", 4, 8, 0, 16384, &p.attr_hadd_rand);
  sliders[6] = panel_slider("lrnd", 4, 8, 0, 16384, &p.attr_hadd_rand_line);
  sliders[7] = panel_slider("ladd", 4, 8, 0, 255, &p.attr_hadd_line);
  sliders[8] = panel_slider("blur", 4, 8, 0, 127, &p.attr_blur);
  sliders[9] = panel_slider("brnd", 4, 8, 0, 127, &p.attr_blur_rand);
  toggles[0] = PANEL_TOGGLE(&p.attr_static, "static");
  toggles[1] = PANEL_TOGGLE(&p.attr_solid, "solid");
  toggles[2] = PANEL_TOGGLE(&p.attr_blur_type, "burn");
  number = {"-PIC", -4, picture_list_count(&noise_picture_list) - 1, &p.pic, -1, "^HELP^", 0};
  // The order of the two entries must match noise_panel_zero, which clears attr_addw for the first
  // and attr_hadd for the second.
  zero = panel_text_menu(noise_panel_zero, {{0, 0, ">r<", ""}, {5, 0, ">r<", ""}});
  const layout_row items[] = {
      {0, 0, &header, item_custom},       {1, 0, &sliders[0], item_slider},   {6, 0, &sliders[1], item_slider},
      {11, 0, &sliders[2], item_slider},  {16, 0, &sliders[3], item_slider},  {21, 0, &sliders[4], item_slider},
      {26, 0, &sliders[5], item_slider},  {31, 0, &sliders[6], item_slider},  {36, 0, &sliders[7], item_slider},
      {31, 10, &sliders[8], item_slider}, {36, 10, &sliders[9], item_slider}, {1, 10, &toggles[0], item_toggle},
      {2, 11, &toggles[1], item_toggle},  {20, 17, &toggles[2], item_toggle}, {20, 10, &number, item_number},
      {6, 9, &zero, item_text_menu},      {0, 0, nullptr, -1},
  };
  window_add_layout(&noise_window, items);
  ctx->panel = &noise_window;
  window_create_items(&noise_window);
}

}  // namespace

void noise_panel_zero(int32_t entry) {
  // A zero here makes the step in tick zero, which stops the scroll whatever attr_add holds.
  if (entry == 0) noise_params.attr_addw = 0;
  if (entry == 1) noise_params.attr_hadd = 0;
}

namespace {

// Pictures offered by piclist or picadd must pass admit, while those from the list file are judged
// by admit_loaded, which can scale them to fit.
const source_module noise_module = {
    .block = &noise_params, .block_size = sizeof noise_params, .needs = PICTURE_SOURCE_NEEDS,
    .startup = [](source_ctx*) { load_list(); },
    .defaults = [](source_ctx*) { defaults(&noise_params); },
    .tick = [](source_ctx* ctx) { tick(slot_params_of<N>(ctx), ctx->elapsed); },
    .input = [](source_ctx* ctx) { if (const uint8_t key = source_key_of(ctx)) input(slot_params_of<N>(ctx), key); },
    .render = [](source_ctx* ctx) { render(slot_params_of<N>(ctx), ctx); },
    .save = [](source_ctx* ctx) { save(slot_params_of<N>(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) { load(slot_params_of<N>(ctx), ctx->line); },
    .release = source_release_inputs,
    .panel = build_panel,
    .piclist = [](source_ctx*) { picture_list_add_foreign(&noise_picture_list, "noise", admit); },
    .picadd = [](source_ctx* ctx) {
      picture_list_add_announced(&noise_picture_list, ctx->picture_flag, ctx->picture_record, admit);
    },
};

}  // namespace

void noise_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(noise_module, command, ctx); }
