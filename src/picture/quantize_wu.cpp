/*
 * Chooses a palette of at most 256 colours for a block of pixels and gives each pixel its palette
 * index. Pixels are gathered into a 32x32x32 colour histogram, which cumulate turns into running
 * sums so that the totals of a box take eight lookups. Starting from the whole cube, the box with
 * the largest variance is cut again and again, and each final box gives one palette entry, its
 * mean colour. The moment tables are shared between calls, so calls must not overlap.
 */
#include "picture/quantize_wu.h"

#include <cstdlib>
#include <cstring>

#include "core/log.h"

namespace {

// The 32 colour levels use indices 1 to 32; index 0 on each axis is a border that stays zero, so
// sums at a lower bound of 0 need no special case.
constexpr int side = 33;
constexpr int plane = side * side;  // 1089
constexpr int cells = side * plane;  // 35937
constexpr int max_boxes = 256;

// Cumulative moments per cell. The colour sums are 64-bit: at 4096x2160 a
// 32-bit channel sum overflows.
int64_t m_weight[cells];
int64_t m_red[cells];
int64_t m_green[cells];
int64_t m_blue[cells];
float m_second[cells];
int square_table[256];

// Lower bounds are exclusive and upper bounds inclusive: r0 = 0, r1 = 12 covers red cells 1 to 12.
// Two halves of a cut therefore share one bound without sharing cells.
struct box {
  int r0, r1, g0, g1, b0, b1;
  int volume;
};

enum axis { axis_red, axis_green, axis_blue };

inline int at(int r, int g, int b) { return r * plane + g * side + b; }

// Adds and subtracts the running sums at the eight corners; it holds only once cumulate has run on
// t.
template <typename T>
T box_sum(const box& x, const T* t) {
  return t[at(x.r1, x.g1, x.b1)] - t[at(x.r1, x.g1, x.b0)] - t[at(x.r1, x.g0, x.b1)] + t[at(x.r1, x.g0, x.b0)] -
         t[at(x.r0, x.g1, x.b1)] + t[at(x.r0, x.g1, x.b0)] + t[at(x.r0, x.g0, x.b1)] - t[at(x.r0, x.g0, x.b0)];
}

struct sums {
  int64_t r, g, b, w;
};

sums box_sums(const box& x) {
  return {box_sum(x, m_red), box_sum(x, m_green), box_sum(x, m_blue), box_sum(x, m_weight)};
}

float variance(const box& x) {
  sums s = box_sums(x);
  if (s.w == 0) return 0.0f;
  float dr = static_cast<float>(s.r), dg = static_cast<float>(s.g), db = static_cast<float>(s.b);
  float xx = box_sum(x, m_second);
  // This is the total squared distance from the mean, not divided by the pixel count: two pixels
  // with reds 0 and 8 and no green or blue give 64 - 64 / 2 = 32.
  return xx - (dr * dr + dg * dg + db * db) / static_cast<float>(s.w);
}

// Best cut of box x along one axis: the score, and its position in *cut
// (-1 when no position leaves pixels on both sides).
float maximize(const box& x, axis a, const sums& whole, int* cut) {
  int lo = a == axis_red ? x.r0 : a == axis_green ? x.g0 : x.b0;
  int hi = a == axis_red ? x.r1 : a == axis_green ? x.g1 : x.b1;
  float best = 0.0f;
  *cut = -1;
  for (int c = lo + 1; c < hi; c++) {
    box lower = x;
    if (a == axis_red) lower.r1 = c;
    else if (a == axis_green) lower.g1 = c;
    else lower.b1 = c;
    sums l = box_sums(lower);
    if (l.w == 0 || whole.w - l.w == 0) continue;
    float ur = static_cast<float>(whole.r - l.r), ug = static_cast<float>(whole.g - l.g),
          ub = static_cast<float>(whole.b - l.b);
    float lr = static_cast<float>(l.r), lg = static_cast<float>(l.g), lb = static_cast<float>(l.b);
    // The sum of squares is the same for each cut of the box, so the highest score leaves the
    // least variance in the two halves.
    float score = (ur * ur + ug * ug + ub * ub) / static_cast<float>(whole.w - l.w) +
                  (lr * lr + lg * lg + lb * lb) / static_cast<float>(l.w);
    if (score > best) {
      best = score;
      *cut = c;
    }
  }
  return best;
}

int volume_of(const box& x) { return (x.r1 - x.r0) * (x.g1 - x.g0) * (x.b1 - x.b0); }

// Splits box n into n and i; false when no axis has a valid cut.
bool split(box& n, box& i) {
  sums whole = box_sums(n);
  int cr, cg, cb;
  float sr = maximize(n, axis_red, whole, &cr);
  float sg = maximize(n, axis_green, whole, &cg);
  float sb = maximize(n, axis_blue, whole, &cb);
  axis a;
  if (sr >= sg && sr >= sb) {
    a = axis_red;
    // Without a cut on any axis all scores are 0 and the tie falls to red, so this one test is
    // enough. Green and blue win only with a score above 0, which means their cut is set.
    if (cr < 0) return false;
  } else if (sg >= sr && sg >= sb) {
    a = axis_green;
  } else {
    a = axis_blue;
  }
  i.r1 = n.r1;
  i.g1 = n.g1;
  i.b1 = n.b1;
  switch (a) {
    case axis_red:
      i.r0 = n.r1 = cr;
      i.g0 = n.g0;
      i.b0 = n.b0;
      break;
    case axis_green:
      i.g0 = n.g1 = cg;
      i.r0 = n.r0;
      i.b0 = n.b0;
      break;
    case axis_blue:
      i.b0 = n.b1 = cb;
      i.r0 = n.r0;
      i.g0 = n.g0;
      break;
  }
  n.volume = volume_of(n);
  i.volume = volume_of(i);
  return true;
}

template <typename T>
void cumulate(T* t) {
  T area[side];
  for (int r = 1; r < side; r++) {
    for (int b = 0; b < side; b++) area[b] = 0;
    for (int g = 1; g < side; g++) {
      T line = 0;
      for (int b = 1; b < side; b++) {
        int c = at(r, g, b);
        line += t[c];
        area[b] += line;
        // Works in place: the plane at r - 1 is already cumulative when it is added, so r must
        // rise.
        t[c] = t[c - plane] + area[b];
      }
    }
  }
}

}  // namespace

int wu_quantize(const uint32_t* pixels, int64_t count, uint8_t* indices, gif_colour_table* map) {
  if (!map || !map->entries || map->count < 1 || map->count > max_boxes || count < 0) {
    log_line("Gif quantizer: bad colour map");
    return 0;
  }
  int k_colours = map->count;
  memset(m_weight, 0, sizeof(m_weight));
  memset(m_red, 0, sizeof(m_red));
  memset(m_green, 0, sizeof(m_green));
  memset(m_blue, 0, sizeof(m_blue));
  memset(m_second, 0, sizeof(m_second));
  for (int v = 0; v < 256; v++) square_table[v] = v * v;

  auto* cell_of = static_cast<uint16_t*>(malloc(static_cast<size_t>(count > 0 ? count : 1) * sizeof(uint16_t)));
  if (!cell_of) {
    log_line("Gif quantizer: out of memory");
    return 0;
  }
  for (int64_t p = 0; p < count; p++) {
    uint32_t px = pixels[p];
    int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
    // Each channel keeps its top 5 bits, moved past the border: 200 goes to 25 + 1 = 26 and 255 to
    // 32.
    int c = at((r >> 3) + 1, (g >> 3) + 1, (b >> 3) + 1);
    cell_of[p] = static_cast<uint16_t>(c);
    m_weight[c]++;
    m_red[c] += r;
    m_green[c] += g;
    m_blue[c] += b;
    m_second[c] += static_cast<float>(square_table[r] + square_table[g] + square_table[b]);
  }
  log_line("Histogram done");

  cumulate(m_weight);
  cumulate(m_red);
  cumulate(m_green);
  cumulate(m_blue);
  cumulate(m_second);
  log_line("Moments done");

  box boxes[max_boxes] = {};
  float vv[max_boxes] = {};
  boxes[0] = {0, side - 1, 0, side - 1, 0, side - 1, 0};
  boxes[0].volume = volume_of(boxes[0]);
  if (k_colours >= 2) {
    int next = 0;
    for (int i = 1; i < k_colours; i++) {
      if (split(boxes[next], boxes[i])) {
        // A box of a single cell cannot be cut, so a variance of 0 keeps it from being chosen.
        vv[next] = boxes[next].volume > 1 ? variance(boxes[next]) : 0.0f;
        vv[i] = boxes[i].volume > 1 ? variance(boxes[i]) : 0.0f;
      } else {
        vv[next] = 0.0f;
        // A box that cannot be cut is retired with variance 0 and the same slot is tried again. If
        // this happens at i = 5 and no other box has variance left, i is 4 and the palette ends
        // with 5 boxes.
        i--;
      }
      next = 0;
      float temp = vv[0];
      for (int k = 1; k <= i; k++) {
        if (vv[k] > temp) {
          temp = vv[k];
          next = k;
        }
      }
      if (temp <= 0.0f) {
        k_colours = i + 1;
        log_line("Only got %d boxes", k_colours);
        break;
      }
    }
  }
  log_line("Partition done");

  auto* tag = static_cast<uint8_t*>(malloc(cells));
  if (!tag) {
    log_line("Not enough space");
    free(cell_of);
    return 0;
  }
  memset(map->entries, 0, static_cast<size_t>(map->count) * 4);
  for (int k = 0; k < k_colours; k++) {
    const box& x = boxes[k];
    // The boxes fill cells 1 to 32 of each axis without overlap, so each cell a pixel can fall in
    // gets a tag.
    for (int r = x.r0 + 1; r <= x.r1; r++)
      for (int g = x.g0 + 1; g <= x.g1; g++)
        for (int b = x.b0 + 1; b <= x.b1; b++) tag[at(r, g, b)] = static_cast<uint8_t>(k);
    sums s = box_sums(x);
    uint8_t* e = map->entries + static_cast<size_t>(k) * 4;
    // An entry is 0xFF, R, G, B. The division drops the fraction: reds 10 and 13 give 11.
    e[0] = 0xFF;
    if (s.w != 0) {
      e[1] = static_cast<uint8_t>(s.r / s.w);
      e[2] = static_cast<uint8_t>(s.g / s.w);
      e[3] = static_cast<uint8_t>(s.b / s.w);
    } else {
      log_line("bogus box %d", k);
    }
  }
  for (int64_t p = 0; p < count; p++) indices[p] = tag[cell_of[p]];
  free(tag);
  free(cell_of);
  return 1;
}
