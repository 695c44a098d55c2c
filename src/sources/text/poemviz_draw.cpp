// Drawing a poem: the word cloud turned, swung and offset, projected about a
// moving centre, faded and scaled by depth, tinted and added to the frame,
// with lines along sentences and circles at the words.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/clock_state.h"
#include "core/frames.h"
#include "draw/blitters.h"
#include "draw/circles.h"
#include "draw/lines.h"
#include "draw/pixels.h"
#include "picture/resample.h"
#include "sources/text/poemviz.h"

namespace {

// Renders one poem in two passes over its word list. The first pass turns, offsets and projects
// each word into a per-call place record and gathers the X, Y and in-range Z extents. The second
// pass needs those extents complete, because fade, size and gradient are measured against them; it
// then draws each in-range word's line, circle and glyphs in that order. Angles, offsets and
// extents are written back into the parameter block, while the word list is read without being
// changed. Waves take their phase from the engine clock, many also from the word's index, so
// motion travels through the poem.
constexpr double two_pi = 6.283185306;

// A coordinate as a pixel, truncated and held far inside 32 bits.
int32_t px(double v) {
  // The test is negated so that a NaN, which fails every comparison, also lands on the lower
  // limit. The limit is 2^24, up to which a float holds whole numbers exactly, so sx and sy lose
  // nothing.
  if (!(v > -16777216.0)) return -16777216;
  if (v > 16777216.0) return 16777216;
  return int32_t(v);
}

double wave_sin(int64_t u, int64_t period) { return std::sin(poem_wave(u, period)); }

// Where one word lands, per render call.
struct word_place {
  float X, Y, Z;
  float sx, sy;
};

// A full turn is 1024 units of fixed, while amp swings the angle by amp / 1024 radians. A nonzero
// add is the clock time of one whole turn and its sign gives the direction: t 2500 with add 10000
// adds a quarter turn, with add -10000 it takes one off. Zero skips the spin and so the modulo by
// zero.
float rotation(int32_t fixed, int32_t period, int32_t amp, int32_t add, int32_t t) {
  double spin = 0.0;
  if (add != 0) spin = 2 * 3.141592653 * double(int64_t(t) % add) / double(add);
  return float(spin + (two_pi * fixed + wave_sin(t, period) * amp) / 1024.0);
}

// Position 0 gives the first colour and 256 would give the second, so 128 between 200 and 100
// gives 150. Floor rounds falling channels downward, where a cast would round toward the first
// colour.
void gradient_colour(const poemviz_params* p, int32_t pos, uint8_t* out) {
  const uint8_t* c1 = p->grad_swap ? p->col2 : p->col1;
  const uint8_t* c2 = p->grad_swap ? p->col1 : p->col2;
  for (int k = 0; k < 3; ++k)
    out[k] = uint8_t(c1[k] + int32_t(std::floor(double((int32_t(c2[k]) - c1[k]) * int64_t(pos)) / 256.0)));
}

}  // namespace

// With g 256 a word at zr 0 is drawn at three times its picture's size, at d / 2 twice, and at d
// once. The lower bound of 0.25 holds even when g is 0.
float poem_size_factor(float zr, float d, int32_t g) {
  return std::max(0.25f, (3.0f - zr / (d / 2.0f)) * float(g) / 256.0f);
}

// The remainder is taken in integers before the division, so a large clock value costs no
// precision. A period of 1 leaves remainder 0 for any u, which makes the wave stand still. A
// negative u gives a negative angle, which the sine accepts.
double poem_wave(int64_t u, int64_t period) {
  if (period < 1) period = 1;
  return two_pi * double(u % period) / double(period);
}

void poemviz_render(poemviz_params* p, uint32_t* frame, int slot) {
  gfx_clear_frame(frame);
  if (p->banner < 0 || p->banner >= poem_count) return;
  const poem_entry& entry = poem_list[p->banner];
  const int32_t t = engine_now;
  p->offset_x = float(float(p->pos_x) / 10.0f + wave_sin(t, p->pos_xs) * p->pos_xa);
  p->offset_y = float(float(p->pos_y) / 10.0f + wave_sin(t, p->pos_ys) * p->pos_ya);
  p->offset_z = float(float(p->pos_z) / 10.0f + wave_sin(t, p->pos_zs) * p->pos_za);
  p->rot_angle_x = rotation(p->rot_x, p->rot_xs, p->rot_xa, p->rot_xadd, t);
  p->rot_angle_y = rotation(p->rot_y, p->rot_ys, p->rot_ya, p->rot_yadd, t);
  p->rot_angle_z = rotation(p->rot_z, p->rot_zs, p->rot_za, p->rot_zadd, t);
  const double sx_ = std::sin(double(p->rot_angle_x)), cx_ = std::cos(double(p->rot_angle_x));
  const double sy_ = std::sin(double(p->rot_angle_y)), cy_ = std::cos(double(p->rot_angle_y));
  const double sz_ = std::sin(double(p->rot_angle_z)), cz_ = std::cos(double(p->rot_angle_z));

  int32_t count = 0;
  for (const poem_word* w = entry.words; w; w = w->next) ++count;
  // Per-word values of this call; the word records are shared by all slots.
  thread_local std::vector<word_place> places;
  // The vector keeps its capacity between calls on the same thread, so steady rendering does not
  // allocate each frame.
  places.resize(size_t(count));

  // The depth range starts inside out, near limit at the far horizon and the reverse, so the first
  // word in range pulls both ends to itself.
  p->z_min = float(p->hor_e);
  p->z_max = float(p->hor_s);
  p->x_min = p->y_min = 999999.0f;
  p->x_max = p->y_max = -999999.0f;
  int32_t i = 0;
  for (const poem_word* w = entry.words; w; w = w->next, ++i) {
    int32_t mx = p->mid_x, my = p->mid_y;
    // The word's index times the multiplier shifts the phase, so neighbouring words see different
    // centres; a frequency of 0 leaves the centre fixed.
    if (p->mid_x_freq != 0) mx = px(p->mid_x + p->mid_x_amp * wave_sin(int64_t(i) * p->mid_x_fmul + t, p->mid_x_freq));
    if (p->mid_y_freq != 0) my = px(p->mid_y + p->mid_y_amp * wave_sin(int64_t(i) * p->mid_y_fmul + t, p->mid_y_freq));
    p->scale_now = p->scale_time != 0
                       ? float(p->scale + p->scale_amp * wave_sin(int64_t(i) * p->scale_fmul + t, p->scale_time))
                       : float(p->scale);
    // The turns are about the Y axis, then X, then Z. Changing their order changes the picture,
    // since rotations do not commute.
    const float x1 = float(w->x * cy_ - w->z * sy_);
    const float z1 = float(w->x * sy_ + w->z * cy_);
    const float y2 = float(w->y * cx_ + z1 * sx_);
    const float z2 = float(z1 * cx_ - w->y * sx_);
    const float x3 = float(x1 * cz_ + y2 * sz_);
    const float y3 = float(y2 * cz_ - x1 * sz_);
    word_place& q = places[size_t(i)];
    q.X = x3 + p->offset_x;
    q.Y = y3 + p->offset_y;
    q.Z = z2 + p->offset_z;
    // Z is the divisor of the projection below, so an exact zero is nudged away.
    if (q.Z == 0.0f) q.Z = 0.001f;
    // Perspective divide: with scale 512, X 100 and Z 256 the word lands 200 pixels right of the
    // centre. Y is subtracted instead, so a positive Y goes toward smaller row numbers.
    q.sx = float(px(mx + double(p->scale_now) * q.X / q.Z));
    q.sy = float(px(my - double(p->scale_now) * q.Y / q.Z));
    if (q.Z >= float(p->hor_s) && q.Z <= float(p->hor_e)) {
      p->z_min = std::min(p->z_min, q.Z);
      p->z_max = std::max(p->z_max, q.Z);
    }
    p->x_min = std::min(p->x_min, q.X);
    p->x_max = std::max(p->x_max, q.X);
    p->y_min = std::min(p->y_min, q.Y);
    p->y_max = std::max(p->y_max, q.Y);
  }
  // The depth range is either the whole horizon or the spread of the words in range. It comes out
  // negative when no word is in range of a wide horizon, or when hor_s lies well above hor_e, and
  // then falls back to 1.
  float depth = p->global_z ? float(p->hor_e - p->hor_s + 1) : p->z_max + 1.0f - p->z_min;
  if (!(depth > 0.0f)) depth = 1.0f;
  const int32_t di = std::max(1, px(depth));
  if (count == 0) return;

  picture& scratch = poem_scratch[slot];
  const uint8_t grad_type = p->grad_type > 2 ? 0 : p->grad_type;
  bool has_prev = false;
  int32_t prev_x = 0, prev_y = 0, m = 0;
  i = 0;
  for (const poem_word* w = entry.words; w; w = w->next, ++i) {
    const word_place& q = places[size_t(i)];
    // A word outside the horizon also breaks the line, so the next visible word is not joined
    // across the gap.
    if (q.Z < float(p->hor_s) || q.Z > float(p->hor_e)) {
      has_prev = false;
      continue;
    }
    const float zr = p->global_z ? q.Z - float(p->hor_s) : q.Z - p->z_min;
    int32_t g = p->font_scale;
    if (p->font_scale_freq != 0)
      g = px(p->font_scale +
             p->font_scale_amp * wave_sin(int64_t(i) * p->font_scale_fmul + t, p->font_scale_freq));
    g = std::clamp(g, 0, 512);
    const float f = poem_size_factor(zr, depth, g);
    int32_t ww = px(double(w->pic.width) * f), wh = px(double(w->pic.height) * f);
    // The scaled glyphs must fit the slot's scratch picture; width and height are held separately,
    // so an oversized word can change its proportions.
    if (ww > scratch.width) ww = scratch.width - 1;
    if (wh > scratch.height) wh = scratch.height - 1;
    // Glyphs are scaled only when they will be drawn and reach the frame.
    const int32_t gx = px(q.sx - float(ww >> 1)), gy = px(q.sy - float(wh >> 1));
    const bool glyphs = ww > 0 && wh > 0 && w->pic.pixels && scratch.pixels && p->alfa_max != 0 &&
                        gx < frame_width && gy < frame_height && int64_t(gx) + ww > 0 && int64_t(gy) + wh > 0;
    if (glyphs) image_scale_box8(scratch.pixels, ww, wh, w->pic.pixels, w->pic.width, w->pic.height, w->pic.width);
    const int32_t a = int32_t(int64_t(px(zr)) * 255 / di);
    // For zr 128 in a range of 512, a is 63; with alfa_max 255 that gives near 192 and far 63, so
    // closer words are brighter unless alfa_inv swaps them.
    int32_t near = int32_t((255 - int64_t(a)) * p->alfa_max / 255), far = int32_t(int64_t(a) * p->alfa_max / 255);
    int32_t level;
    if (!p->alfa_mid) {
      if (p->alfa_inv) std::swap(near, far);
      if (p->alfa_freq != 0)
        m = px(p->alfa_amp / 2 + (p->alfa_amp / 2) * wave_sin(t - int64_t(i) * p->alfa_fmul, p->alfa_freq));
      // The wave m runs from 0 to alfa_amp and mixes the two levels: near 192, far 63 and m 128
      // give 127. Without a wave m stays 0 and the level is near.
      level = near + int32_t((int64_t(far - near) * m) >> 8);
    } else {
      if (p->alfa_freq != 0) m = px(p->alfa_amp * wave_sin(int64_t(i) * p->alfa_fmul + t, p->alfa_freq));
      // Here the brightness peaks in the middle of the range and falls to 0 at its front and back.
      // The wave is added on top and can leave 0..255, hence the clamp.
      level = int32_t(int64_t(px(255.0 * std::sin(zr * 3.141592653 / depth) + m)) * p->alfa_max / 255);
      level = std::clamp(level, 0, 255);
    }
    uint8_t colour[3] = {p->col1[0], p->col1[1], p->col1[2]};
    if (p->col_grad) {
      int32_t pos = level;
      // The 1 added to the extent keeps the divisor above zero when all words share one X.
      if (grad_type == 1) pos = px((q.X - p->x_min) / (p->x_max + 1.0f - p->x_min) * 255.0f);
      if (grad_type == 2) pos = px((q.Y - p->y_min) / (p->y_max + 1.0f - p->y_min) * 255.0f);
      gradient_colour(p, pos, colour);
    }
    const int32_t qx = int32_t(q.sx), qy = int32_t(q.sy);
    if (p->line && has_prev) {
      // A positive scale trims both ends: from 100 to 200 with s 64 the line runs 125 to 175, and
      // at 128 the ends meet. At 0 it joins the words fully. Below 0 both ends shift the same way,
      // so s -64 gives 150 to 250.
      const int64_t s = p->line_scale;
      int64_t x1, y1, x2, y2;
      if (s > 0) {
        const int64_t dx = ((int64_t(qx) - prev_x) * s) >> 8, dy = ((int64_t(qy) - prev_y) * s) >> 8;
        x1 = prev_x + dx, y1 = prev_y + dy, x2 = qx - dx, y2 = qy - dy;
      } else {
        const int64_t dx = ((int64_t(qx) - prev_x) * s) >> 7, dy = ((int64_t(qy) - prev_y) * s) >> 7;
        x1 = prev_x - dx, y1 = prev_y - dy, x2 = qx - dx, y2 = qy - dy;
      }
      const int32_t strength = p->line_alfa_glob ? int32_t(int64_t(p->line_alfa) * level / 255) : p->line_alfa;
      if (p->line_n == 0)
        gfx_line_aa(frame, px(double(x1)), px(double(y1)), px(double(x2)), px(double(y2)), p->col3, strength, 0);
      else
        gfx_line_aa_alpha(frame, px(double(x1)), px(double(y1)), px(double(x2)), px(double(y2)), p->line_n, p->col3,
                          strength, 0);
    }
    has_prev = !w->sentence_end;
    prev_x = qx;
    prev_y = qy;
    // At circ_scale 0 the radius is half the drawn width and at -256 it is 0; a width of 80 with
    // circ_scale 128 gives 60. A negative radius draws nothing.
    if (p->circ) {
      // A radius from a wild line is held to a size the ring can still walk.
      const int32_t r = int32_t(std::clamp<int64_t>(((int64_t(p->circ_scale) + 256) * (ww >> 1)) >> 8, -1, 65536));
      const int32_t strength = p->circ_alfa_glob ? int32_t(int64_t(p->circ_alfa) * level / 255) : p->circ_alfa;
      const int32_t cy = px(q.sy - f * 8.0f);
      if (r >= 0 && p->circ_full) gfx_circle(frame, qx, cy, r, p->col4, strength);
      if (r >= 0 && !p->circ_full) gfx_circle_aa(frame, qx, cy, r, p->col4, strength);
    }
    if (glyphs) {
      // This header borrows the scratch pixels and must not be freed; it gives the blitter the
      // scaled size instead of the scratch picture's own.
      picture part{};
      part.type = 1;
      part.width = ww;
      part.height = wh;
      part.pixels = scratch.pixels;
      blit8_add_tinted(frame, gx, gy, -1, -1, &part, 0, 0, level, colour);
    }
  }
}
