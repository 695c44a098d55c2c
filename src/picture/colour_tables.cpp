/*
 * Builds the lookup tables that blending, thumbnails and dot drawing read. The colour table comes
 * from the data file or, failing that, from default_weight, which is also the reference the two
 * coltab checks compare against. Dot sprites take their colour from a picture strip or a hue
 * wheel, and their fourth byte from a mask made once per size. gfxlib_init frees and refills these
 * globals without a lock, so it has to finish before other code reads them.
 */
#include "picture/colour_tables.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/parallel_load.h"
#include "picture/resample.h"

// A second gfxlib_init frees this block, so no pointer into it may be kept across one.
uint8_t* coltab = nullptr;
int32_t* thumb_sample_grid = nullptr;
uint8_t bilinear_weight_table[256][4];
double factorial_table[33];
picture dot_sprites[32][40];
uint8_t gfxlib_gui_shown = 0;

namespace {

constexpr int COLTAB_FILE_BYTES = 256 * 256;
constexpr int COLTAB_BYTES = 384 * 256;

// The strip's loaded picture stays allocated for the whole run.
picture dot_strip;

const double factorials[33] = {
    1.0,
    1.0,
    2.0,
    6.0,
    24.0,
    120.0,
    720.0,
    5040.0,
    40320.0,
    362880.0,
    3628800.0,
    39916800.0,
    479001600.0,
    6227020800.0,
    87178291200.0,
    1307674368000.0,
    20922789888000.0,
    355687428096000.0,
    6402373705728000.0,
    121645100408832000.0,
    2432902008176640000.0,
    51090942171709440000.0,
    1124000727777607680000.0,
    25852016738884976640000.0,
    620448401733239439360000.0,
    15511210043330985984000000.0,
    403291461126605635584000000.0,
    10888869450418352160768000000.0,
    304888344611713860501504000000.0,
    8841761993739701954543616000000.0,
    265252859812191058636308480000000.0,
    8222838654177922817725562880000000.0,
    263130836933693530167218012160000000.0,
};

// Colours used for dots the strip does not supply: a hue wheel.
uint32_t fallback_dot_colour(int c) {
  // One channel ramps in each of six sectors: c = 8 gives h = 1.5, sector 1, f = 0.5, so r = 127,
  // g = 255 and the colour is 0x7FFF00.
  double h = c / 32.0 * 6.0;
  int sector = static_cast<int>(h);
  double f = h - sector;
  uint8_t up = static_cast<uint8_t>(255 * f), down = static_cast<uint8_t>(255 * (1 - f));
  uint8_t r = 0, g = 0, b = 0;
  switch (sector % 6) {
    case 0: r = 255, g = up; break;
    case 1: r = down, g = 255; break;
    case 2: g = 255, b = up; break;
    case 3: g = down, b = 255; break;
    case 4: r = up, b = 255; break;
    default: r = 255, b = down; break;
  }
  return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
}

// The 32 dot colours (0x00RRGGBB) from the strip's first 32 pixels.
void dot_colours(uint32_t* colours) {
  int64_t have = 0;
  if (dot_strip.pixels) have = static_cast<int64_t>(dot_strip.width) * dot_strip.height;
  if (have < 32) log_line("WARNING (gfxlib) >> dotcol.tga holds %lld of 32 colours", static_cast<long long>(have));
  for (int c = 0; c < 32; c++) {
    if (c >= have) {
      colours[c] = fallback_dot_colour(c);
    } else if (dot_strip.type == 2) {
      // The top byte is cleared because build_dot ORs the mask's alpha into it.
      colours[c] = reinterpret_cast<const uint32_t*>(dot_strip.pixels)[c] & 0xFFFFFF;
    } else {
      colours[c] = dot_strip.pixels[c] * 0x010101u;
    }
  }
}

// The fourth bytes of a dot of size s (3s + 8 pixels square): the same for
// every colour, so each size is worked out once.
std::vector<uint32_t> dot_alpha(int s) {
  // Alpha is 128 inside core, falls across fade and is 0 beyond radius. For s = 39, n is 125,
  // radius 62, fade 39 and core 23. For s = 0, core is 4 - 10 = -6, so even the centre lies in the
  // fade and gets 128 - 768 / 10 = 52.
  const int n = 3 * s + 8, radius = n / 2, fade = n / 4 + 8, core = radius - fade;
  std::vector<uint32_t> mask(static_cast<size_t>(n) * n);
  for (int r = 0; r < n; r++) {
    for (int p = 0; p < n; p++) {
      int dx = radius - (n - 1) + p, dy = radius - (n - 1) + r;
      // Adding 1 on alternate pixels, like a checkerboard, dithers the rings of the fade.
      int d = static_cast<int>(std::sqrt(static_cast<double>(dx * dx + dy * dy))) + ((r + p) % 2);
      int alpha;
      if (d > radius) {
        alpha = 0;
      } else if (d < core) {
        alpha = 128;
      } else {
        alpha = 128 - (128 * d - 128 * core) / fade;
        if (alpha < 0) alpha = 0;
      }
      mask[static_cast<size_t>(r) * n + p] = static_cast<uint32_t>(alpha) << 24;
    }
  }
  return mask;
}

void build_dot(picture* dot, uint32_t colour, const std::vector<uint32_t>& alpha, int s) {
  // The mask must have been made for the same s, since the loop below writes alpha.size() pixels.
  const int n = 3 * s + 8;
  if (!picture_alloc32(dot, n, n) || !dot->pixels) return;
  uint32_t* px = reinterpret_cast<uint32_t*>(dot->pixels);
  for (size_t i = 0; i < alpha.size(); i++) px[i] = alpha[i] | colour;
}

}  // namespace

namespace {
// Row r's weight of byte v in the computed table.
uint8_t default_weight(int r, int v) {
  // Rows 127 and 128 both return v unchanged; row 0 gives 0 and row 255 gives 255. Division rounds
  // down: r = 64, v = 200 gives 12800 / 127 = 100.
  return static_cast<uint8_t>(r < 128 ? v * r / 127 : v + (255 - v) * (r - 128) / 127);
}
}  // namespace

void coltab_default_rows(uint8_t* rows) {
  for (int r = 0; r < 256; r++)
    for (int v = 0; v < 256; v++) rows[r * 256 + v] = default_weight(r, v);
}

bool coltab_row_computed(int r) {
  if (!coltab) return false;
  const uint8_t* row = coltab + r * 256;
  for (int v = 0; v < 256; ++v)
    if (row[v] != default_weight(r, v)) return false;
  return true;
}

bool coltab_weights_computed() {
  // Built at the first call and kept. Just the 128 weight rows are held, so a table that differs
  // only in rows 128..255 still passes.
  static const std::vector<uint8_t> computed = [] {
    std::vector<uint8_t> rows(256 * 256);
    coltab_default_rows(rows.data());
    rows.resize(128 * 256);
    return rows;
  }();
  return coltab && memcmp(coltab, computed.data(), computed.size()) == 0;
}

void coltab_mirror_rows(uint8_t* block) {
  // Rows 0..127 must be filled first. Row 256 copies row 127 (full weight) and row 383 copies row
  // 0, so the weight falls as the row number rises.
  for (int k = 0; k < 128; k++) memcpy(block + (256 + k) * 256, block + (127 - k) * 256, 256);
}

void gfxlib_init() {
  log_line("> gfxlib < init");

  // The colour table. A missing or short file would leave rows undefined that
  // every blend reads: the computed rows stand in for it.
  free(coltab);
  // Cleared so that the early return below leaves null, which both coltab checks answer with
  // false, and not a freed pointer.
  coltab = nullptr;
  uint8_t* block = static_cast<uint8_t*>(calloc(1, COLTAB_BYTES));
  if (!block) {
    log_line("ERROR (gfxlib) >> no memory for the colour table");
    return;
  }
  uint8_t* file = nullptr;
  int32_t size = data_read_pack_or_disk("vexaline\\coltab.dat", &file);
  if (size >= COLTAB_FILE_BYTES && file) {
    memcpy(block, file, COLTAB_FILE_BYTES);
  } else {
    log_line("WARNING (gfxlib) >> vexaline\\coltab.dat missing or short (%d bytes): computed colour table used", size);
    coltab_default_rows(block);
  }
  free(file);
  coltab_mirror_rows(block);
  coltab = block;

  free(thumb_sample_grid);
  thumb_sample_grid = nullptr;
  if (gfxlib_gui_shown) {
    // Spreads the samples corner to corner over an index range 80 wide and 60 high: x = 35, y = 26
    // gives 59 * 80 + 79 = 4799.
    int32_t* grid = nullptr;
    if (alloc_zeroed(&grid, 972 * 4)) {
      for (int y = 0; y < 27; y++)
        for (int x = 0; x < 36; x++) grid[y * 36 + x] = ((y * 59) / 26) * 80 + (x * 79) / 35;
      thumb_sample_grid = grid;
    }
  }

  // i and j are sixteenths of a step along the two axes. Rounding down keeps the four weights' sum
  // at 255 or less: i = j = 8 gives 63 four times, 252.
  for (int j = 0; j < 16; j++) {
    for (int i = 0; i < 16; i++) {
      uint8_t* w = bilinear_weight_table[j * 16 + i];
      w[0] = static_cast<uint8_t>(255 * (16 - i) * (16 - j) / 256);
      w[1] = static_cast<uint8_t>(255 * i * (16 - j) / 256);
      w[2] = static_cast<uint8_t>(255 * j * (16 - i) / 256);
      w[3] = static_cast<uint8_t>(255 * i * j / 256);
    }
  }

  memcpy(factorial_table, factorials, sizeof factorial_table);

  picture_free(&dot_strip);
  data_read_picture("vexaline\\dotcol.tga", &dot_strip, -1, -1);
  uint32_t colours[32];
  dot_colours(colours);
  // The sizes are built on a few threads, each size's 32 colours together.
  parallel_load(40, parallel_load_workers(40), [&colours](int s) {
    // Each call writes the sprites of its own s alone, so the threads share no output. They do
    // share colours, a local captured by reference, which must outlive the last call.
    const std::vector<uint32_t> alpha = dot_alpha(s);
    for (int c = 0; c < 32; c++) build_dot(&dot_sprites[c][s], colours[c], alpha, s);
  });

  bilinear_weights_init();
}
