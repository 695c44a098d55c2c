// Build-time program: writes the pictures of the performer panels into the
// output folder given as the first argument, under vexaline/gui/: the icon
// bar's icons, the colour bars of the mixer, the presets and timeline
// pictures, the post-effect selector strips and the slot tabs. Labels use the
// GUI's own font 0; everything is drawn here from simple shapes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "draw/gui_fonts.h"
#include "mixer/colour_correct.h"
#include "picture/picture.h"
#include "picture/tga.h"

namespace {

// Packs a colour as 0x00RRGGBB. Nothing is clamped, so each channel must already be 0 to 255 or it
// spills into its neighbour.
uint32_t rgb(int r, int g, int b) { return static_cast<uint32_t>(r << 16 | g << 8 | b); }
// Divides each channel on its own, so no remainder bits leak into the channel below. dim(rgb(230,
// 200, 40), 2) gives (115, 100, 20). The divisor must not be zero.
uint32_t dim(uint32_t c, int d) {
  return ((c >> 16 & 0xFF) / d) << 16 | ((c >> 8 & 0xFF) / d) << 8 | (c & 0xFF) / d;
}

// Drawing surface stored row by row from the top left, in the colour format of rgb(). Later shapes
// overwrite earlier ones, so the order of calls decides what stays visible, and painting with 0
// cuts holes back to the default black.
struct canvas {
  int w, h;
  std::vector<uint32_t> px;
  canvas(int width, int height, uint32_t fill = 0) : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}
  // Shapes and labels all reach the pixels through here, so this bounds check is what lets them
  // overhang the canvas without touching memory outside px.
  void set(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y) * w + x] = c;
  }
  // Both corners are inclusive: fill(0, 0, 15, 15) covers 16 x 16 pixels. If an end lies before
  // its start, nothing is drawn.
  void fill(int x0, int y0, int x1, int y1, uint32_t c) {
    for (int y = y0; y <= y1; y++)
      for (int x = x0; x <= x1; x++) set(x, y, c);
  }
  void frame(int x0, int y0, int x1, int y1, uint32_t c) {
    fill(x0, y0, x1, y0, c);
    fill(x0, y1, x1, y1, c);
    fill(x0, y0, x0, y1, c);
    fill(x1, y0, x1, y1, c);
  }
  // Measures from pixel centres, hence the 0.5. A centre of 8 therefore sits between pixels 7 and
  // 8, the exact middle of a 16-pixel canvas, while 8.5 is the middle of a 17-pixel one.
  void disc(double cx, double cy, double r, uint32_t c) {
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= r * r) set(x, y, c);
  }
  // Both radii are inclusive and measured from pixel centres as in disc(). Pixels inside r0 keep
  // what was drawn before.
  void ring(double cx, double cy, double r0, double r1, uint32_t c) {
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const double d = std::sqrt((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy));
        if (d >= r0 && d <= r1) set(x, y, c);
      }
  }
  // Takes one step per pixel along the longer axis, so the line has no gaps. From (5, 3) to (15,
  // 7) n is 10, and step 5 lands on (10, 5). When both ends coincide n is 0, and the checks on n
  // avoid dividing by zero while still setting that one pixel.
  void line(int x0, int y0, int x1, int y1, uint32_t c) {
    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= n; i++)
      set(x0 + (n ? (x1 - x0) * i / n : 0), y0 + (n ? (y1 - y0) * i / n : 0), c);
  }
  // A label in font 0 with its top left at (x, y).
  void label(int x, int y, const char* text, uint32_t c) {
    // The text is rendered into a temporary 8-bit mask first, then every non-zero mask pixel is
    // painted in c. The background between the letters is left alone, so a label can go over any
    // picture.
    int tw = 0, th = 0;
    font_text_size(&tw, &th, 0, "%s", text);
    // Text without a size, or a failed allocation just below, leaves the canvas unchanged and
    // reports nothing to the caller.
    if (tw <= 0 || th <= 0) return;
    picture mask{};
    if (!picture_alloc8(&mask, tw + 2, th + 2)) return;
    font_printf(&mask, 255, 0, 0, 0, "%s", text);
    for (int yy = 0; yy < mask.height; yy++)
      for (int xx = 0; xx < mask.width; xx++)
        if (mask.pixels[yy * mask.width + xx]) set(x + xx, y + yy, c);
    picture_free(&mask);
  }
  void label_centred(int x0, int y0, int x1, int y1, const char* text, uint32_t c) {
    int tw = 0, th = 0;
    font_text_size(&tw, &th, 0, "%s", text);
    // The box corners are inclusive, so its width is x1 - x0 + 1. The further + 1 in the vertical
    // term rounds an odd leftover downwards on screen: text 5 high in an 8-row box starts at row
    // 2, not 1. Text larger than the box spills over it and is clipped only by the canvas.
    label(x0 + (x1 - x0 + 1 - tw) / 2, y0 + (y1 - y0 + 1 - th + 1) / 2, text, c);
  }
  bool write(const std::filesystem::path& file) const {
    std::vector<uint32_t> out(px.size());
    // Colours are kept with a zero top byte, so full alpha is added to a copy here. Black
    // background pixels are thus written as opaque black, and a reader that wants them transparent
    // has to go by colour, not alpha.
    for (size_t i = 0; i < px.size(); i++) out[i] = px[i] | 0xFF000000u;
    return tga_write(file.c_str(), out.data(), w, h, 2, 0) == 0;
  }
};

// px must hold at least w * h bytes, one per pixel; the size is not checked here.
bool write_grey(const std::filesystem::path& file, const std::vector<uint8_t>& px, int w, int h) {
  return tga_write(file.c_str(), px.data(), w, h, 1, 0) == 0;
}

// ------------------------------------------------------------ icon bar

void fps25_icon(canvas& c, bool on) {
  const uint32_t ink = on ? rgb(0, 230, 80) : rgb(120, 120, 120);
  c.frame(0, 0, 15, 15, ink);
  c.label_centred(1, 1, 14, 14, "25", on ? rgb(255, 255, 255) : rgb(150, 150, 150));
}

void rec_icon(canvas& c, bool ready) {
  // Ready to record: a red dot; recording: a square stop mark.
  c.frame(0, 0, 15, 15, rgb(90, 90, 90));
  if (ready)
    c.disc(8, 8, 5.2, rgb(220, 20, 20));
  else
    c.fill(4, 4, 11, 11, rgb(240, 240, 240));
}

void camera_icon(canvas& c, uint32_t ink) {
  c.fill(1, 4, 15, 14, ink);
  c.fill(5, 2, 10, 3, ink);
  // Drawn last and in black, the ring cuts a lens outline into the body and leaves a spot of ink
  // in its middle.
  c.ring(8, 9, 2.0, 3.6, 0);
}

void preset_icon(canvas& c) {
  const uint32_t ink = rgb(230, 200, 40);
  c.fill(2, 1, 12, 14, ink);
  c.fill(4, 3, 10, 3, 0);
  c.fill(4, 6, 10, 6, 0);
  c.fill(4, 9, 8, 9, 0);
  c.fill(13, 4, 15, 14, dim(ink, 2));
}

void setup_icon(canvas& c) {
  const uint32_t ink = rgb(200, 200, 210);
  c.ring(8.5, 8, 3.0, 6.0, ink);
  // Eight teeth, 45 degrees apart. Each disc reaches inwards to radius 5.3, which overlaps the
  // ring ending at 6.0, and outwards to 7.9, which just fits the 17 x 16 canvas.
  for (int i = 0; i < 8; i++) {
    const double a = i * M_PI / 4;
    c.disc(8.5 + 6.6 * std::cos(a), 8 + 6.6 * std::sin(a), 1.3, ink);
  }
}

void structure_icon(canvas& c) {
  const uint32_t ink = rgb(80, 200, 255);
  c.fill(0, 1, 5, 4, ink);
  c.fill(0, 11, 5, 14, ink);
  c.fill(15, 6, 20, 9, ink);
  c.line(5, 3, 15, 7, ink);
  c.line(5, 12, 15, 8, ink);
}

void logo_icon(canvas& c) {
  c.ring(8.5, 8.5, 6.0, 8.4, rgb(255, 255, 255));
  c.line(4, 4, 8, 13, rgb(255, 140, 0));
  c.line(13, 4, 8, 13, rgb(255, 140, 0));
}

void quit_icon(canvas& c) {
  const uint32_t ink = rgb(255, 255, 255);
  c.ring(12, 9, 5.0, 6.6, ink);
  // The order matters: black first opens a five-pixel gap in the top of the ring, then the
  // three-pixel stem goes into it, leaving one dark column on either side.
  c.fill(10, 1, 14, 8, 0);
  c.fill(11, 1, 13, 8, ink);
}

void monoscope_icon(canvas& c) {
  const uint32_t bars[8] = {rgb(255, 255, 255), rgb(255, 255, 0), rgb(0, 255, 255), rgb(0, 255, 0),
                            rgb(255, 0, 255),   rgb(255, 0, 0),   rgb(0, 0, 255),   rgb(0, 0, 0)};
  // Eight bars of four pixels fill the 32-pixel width exactly.
  for (int i = 0; i < 8; i++) c.fill(i * 4, 0, i * 4 + 3, 23, bars[i]);
  c.ring(16, 12, 8, 9.5, rgb(40, 40, 40));
}

void lock_icon(canvas& c) {
  const uint32_t ink = rgb(220, 220, 220);
  c.ring(8, 6, 3, 4.6, ink);
  // The body covers the lower part of the ring, so only the top remains as the shackle. The
  // keyhole is cut out afterwards.
  c.fill(2, 7, 13, 15, ink);
  c.fill(7, 10, 8, 13, 0);
}

bool write_icons(const std::filesystem::path& dir) {
  bool ok = true;
  {
    canvas off(16, 16), on(16, 16);
    fps25_icon(off, false);
    fps25_icon(on, true);
    ok = ok && off.write(dir / "ico_fps25_off.tga") && on.write(dir / "ico_fps25_on.tga");
  }
  {
    canvas ready(16, 16), running(16, 16);
    rec_icon(ready, true);
    rec_icon(running, false);
    // The ready look goes into the "on" file and the stop mark into the "off" file. Because of the
    // && chain, the first failed write skips all later ones.
    ok = ok && ready.write(dir / "ico_rec_on.tga") && running.write(dir / "ico_rec_off.tga");
  }
  canvas lock(16, 16), snap(17, 16), preset(17, 16), setup(17, 16), off(24, 17), mono(32, 24), structure(21, 16),
      logo(17, 17);
  lock_icon(lock);
  camera_icon(snap, rgb(200, 200, 200));
  preset_icon(preset);
  setup_icon(setup);
  quit_icon(off);
  monoscope_icon(mono);
  structure_icon(structure);
  logo_icon(logo);
  return ok && lock.write(dir / "ico_lock.tga") && snap.write(dir / "ico_snap.tga") &&
         preset.write(dir / "ico_preset.tga") && setup.write(dir / "ico_setup.tga") && off.write(dir / "ico_off.tga") &&
         mono.write(dir / "ico_monoscope.tga") && structure.write(dir / "ico_structure.tga") &&
         logo.write(dir / "ico_velmor.tga");
}

// ------------------------------------------------------------ mixer colour bars

// Row 31 - v / 8 shows hue colour v, bottom to top.
bool write_colour_bars(const std::filesystem::path& dir) {
  canvas ccol(40, 32), keycl(16, 32);
  for (int row = 0; row < 32; row++) {
    // The top row gets v = 248 and the bottom row v = 0, so every eighth palette entry is shown.
    const int v = (31 - row) * 8;
    const uint8_t* h = hue_palette[v];
    ccol.fill(0, row, 39, row, rgb(h[0], h[1], h[2]));
    keycl.fill(0, row, 15, row, rgb(h[0], h[1], h[2]));
  }
  return ccol.write(dir / "wmix_ccol.tga") && keycl.write(dir / "wmix_keycl.tga");
}

// ------------------------------------------------------------ presets

bool write_presets(const std::filesystem::path& dir) {
  canvas title(376, 8);
  title.fill(0, 0, 375, 7, rgb(192, 0, 255));
  title.label(4, 0, "PRESETS", rgb(16, 16, 16));
  canvas sel(40, 40, rgb(128, 128, 128));
  sel.frame(0, 0, 39, 39, rgb(255, 220, 0));
  sel.frame(1, 1, 38, 38, rgb(255, 220, 0));
  // The corner block ends at column 37 and starts at row 2, directly against the two-pixel frame,
  // so they read as one shape.
  sel.fill(30, 2, 37, 9, rgb(255, 220, 0));
  canvas noicon(40, 40, rgb(24, 24, 32));
  noicon.frame(0, 0, 39, 39, rgb(90, 90, 110));
  noicon.line(0, 0, 39, 39, rgb(60, 60, 80));
  noicon.line(39, 0, 0, 39, rgb(60, 60, 80));
  // The label comes after the diagonals so that the mark stays readable where they cross.
  noicon.label_centred(0, 0, 39, 39, "?", rgb(180, 180, 200));
  return title.write(dir / "pst.tga") && sel.write(dir / "pst_sel.tga") && noicon.write(dir / "pst_noicon.tga");
}

// ------------------------------------------------------------ timeline

bool write_timeline(const std::filesystem::path& dir) {
  canvas title(376, 8);
  title.fill(0, 0, 375, 7, rgb(0, 200, 160));
  title.label(4, 0, "TIMELINE", rgb(16, 16, 16));
  // Cursor head (0-8), loop start flag (9-14), loop end flag (15-20); black is transparent.
  canvas cur(21, 8);
  // Each row loses one pixel on both sides: row 0 spans 0-8 and row 4 only column 4, where the
  // stem below continues.
  for (int y = 0; y < 5; y++) cur.fill(y, y, 8 - y, y, rgb(255, 255, 255));
  cur.fill(4, 5, 4, 7, rgb(255, 255, 255));
  cur.fill(9, 0, 9, 7, rgb(0, 255, 0));
  cur.fill(10, 0, 14, 3, rgb(0, 255, 0));
  cur.fill(20, 0, 20, 7, rgb(255, 64, 64));
  cur.fill(15, 0, 19, 3, rgb(255, 64, 64));
  // Four buttons of 11 x 11 across, in four looks down: normal, lit, hover, hover-lit.
  canvas buttons(44, 44);
  // Each look is a pair: background first, then the ink of the symbol. The border is the ink at
  // half brightness.
  const uint32_t looks[4][2] = {{rgb(60, 60, 70), rgb(200, 200, 200)},
                                {rgb(0, 120, 60), rgb(255, 255, 255)},
                                {rgb(90, 90, 110), rgb(255, 255, 160)},
                                {rgb(0, 170, 90), rgb(255, 255, 160)}};
  for (int look = 0; look < 4; look++)
    for (int b = 0; b < 4; b++) {
      const int x = b * 11, y = look * 11;
      buttons.fill(x, y, x + 10, y + 10, looks[look][0]);
      buttons.frame(x, y, x + 10, y + 10, dim(looks[look][1], 2));
      const uint32_t ink = looks[look][1];
      if (b == 0) {
        // A triangle pointing right, seven rows high: its width grows from 1 to 4 pixels at r = 3
        // and shrinks back to 1 at r = 6.
        for (int r = 0; r < 7; r++) buttons.fill(x + 3, y + 2 + r, x + 3 + (r < 4 ? r : 6 - r), y + 2 + r, ink);
      } else if (b == 1) {
        buttons.fill(x + 3, y + 3, x + 7, y + 7, ink);
      } else if (b == 2) {
        // The pole with its flag to the right, as in the cursor picture's loop start; the last
        // button mirrors it for the loop end.
        buttons.fill(x + 3, y + 2, x + 3, y + 8, ink);
        buttons.fill(x + 4, y + 2, x + 7, y + 5, ink);
      } else {
        buttons.fill(x + 7, y + 2, x + 7, y + 8, ink);
        buttons.fill(x + 3, y + 2, x + 6, y + 5, ink);
      }
    }
  return title.write(dir / "tml.tga") && cur.write(dir / "tml_cur.tga") && buttons.write(dir / "tml_buttons.tga");
}

// ------------------------------------------------------------ post-effect strips

bool write_posteffect_strips(const std::filesystem::path& dir) {
  // The five sub-window tabs (x 0-39, 44-83, 88-127, 132-191, 196-239) in the
  // chain's colour: chain n's chosen looks in rows 16n, the others in 16n + 8.
  canvas sub(240, 64);
  const uint32_t colours[4] = {rgb(192, 0, 0), rgb(0, 128, 0), rgb(0, 0, 192), rgb(192, 192, 192)};
  const struct {
    int x0, x1;
    const char* text;
  } tabs[5] = {{0, 39, "SET1"}, {44, 83, "SET2"}, {88, 127, "SET3"}, {132, 191, "PIPELN"}, {196, 239, "COMBO"}};
  for (int n = 0; n < 4; n++)
    for (const auto& t : tabs) {
      sub.fill(t.x0, 16 * n, t.x1, 16 * n + 7, colours[n]);
      // The fourth chain's light grey needs dark text; the other three carry white.
      sub.label_centred(t.x0, 16 * n, t.x1, 16 * n + 7, t.text, n == 3 ? rgb(16, 16, 16) : rgb(255, 255, 255));
      sub.fill(t.x0, 16 * n + 8, t.x1, 16 * n + 15, dim(colours[n], 3));
      sub.label_centred(t.x0, 16 * n + 8, t.x1, 16 * n + 15, t.text, rgb(140, 140, 140));
    }
  bool ok = sub.write(dir / "wpesel_sub.tga");
  // Pipeline markers: 8-bit grey, 0 transparent.
  const struct {
    const char* name;
    const char* text;
  } marks[3] = {{"wpe_pipe_in.tga", "IN"}, {"wpe_pipe_out.tga", "OUT"}, {"wpe_pipe_order.tga", "ORD"}};
  for (const auto& m : marks) {
    canvas c(32, 8);
    c.fill(0, 0, 31, 7, rgb(96, 96, 96));
    c.label_centred(0, 0, 31, 7, m.text, rgb(255, 255, 255));
    std::vector<uint8_t> grey(32 * 8);
    // One channel is enough because only greys are drawn here: the background gives 96 and the
    // letters 255. No pixel is 0, so the whole marker is opaque.
    for (int i = 0; i < 32 * 8; i++) grey[i] = static_cast<uint8_t>(c.px[i] & 0xFF);
    ok = ok && write_grey(dir / m.name, grey, 32, 8);
  }
  canvas combo_sel(64, 24, rgb(128, 128, 128));
  combo_sel.frame(0, 0, 63, 23, rgb(255, 200, 0));
  combo_sel.frame(1, 1, 62, 22, rgb(255, 200, 0));
  // A pair of square brackets, each a full-height column with two-pixel arms at top and bottom.
  // Columns 3 to 5 stay black between them.
  canvas brackets(9, 7);
  brackets.fill(0, 0, 0, 6, rgb(255, 200, 0));
  brackets.fill(0, 0, 2, 0, rgb(255, 200, 0));
  brackets.fill(0, 6, 2, 6, rgb(255, 200, 0));
  brackets.fill(8, 0, 8, 6, rgb(255, 200, 0));
  brackets.fill(6, 0, 8, 0, rgb(255, 200, 0));
  brackets.fill(6, 6, 8, 6, rgb(255, 200, 0));
  // A combo whose icon file is missing shows this in its grid cell.
  canvas combo_noicon(64, 24, rgb(24, 24, 32));
  combo_noicon.frame(0, 0, 63, 23, rgb(90, 90, 110));
  combo_noicon.line(0, 0, 63, 23, rgb(60, 60, 80));
  combo_noicon.line(63, 0, 0, 23, rgb(60, 60, 80));
  combo_noicon.label_centred(0, 0, 63, 23, "?", rgb(180, 180, 200));
  return ok && combo_sel.write(dir / "wpe_combo_sel.tga") && brackets.write(dir / "wpe_combo_seln.tga") &&
         combo_noicon.write(dir / "wpe_combo_noicon.tga");
}

// ------------------------------------------------------------ slot tabs

bool write_slot_tabs(const std::filesystem::path& dir) {
  // The chosen look in rows 0-7, the other look in rows 8-15.
  canvas c(284, 16);
  // Both x values are inclusive, and the last tab ends at 283, the canvas's final column. The gaps
  // between tabs are never painted and stay black.
  const struct {
    int x0, x1;
    const char* text;
    uint32_t colour;
  } tabs[5] = {{0, 60, "SOURCE 1", rgb(192, 0, 0)},
               {65, 125, "SOURCE 2", rgb(0, 128, 0)},
               {130, 190, "SOURCE 3", rgb(0, 0, 192)},
               {195, 244, "MASTER", rgb(255, 255, 255)},
               {255, 283, "TOOL", rgb(255, 168, 0)}};
  for (const auto& t : tabs) {
    c.fill(t.x0, 0, t.x1, 7, t.colour);
    // Dark text is chosen by comparing with pure white, so another pale tab colour would still get
    // white text.
    c.label_centred(t.x0, 0, t.x1, 7, t.text, t.colour == rgb(255, 255, 255) ? rgb(16, 16, 16) : rgb(255, 255, 255));
    c.fill(t.x0, 8, t.x1, 15, dim(t.colour, 3));
    c.label_centred(t.x0, 8, t.x1, 15, t.text, rgb(150, 150, 150));
  }
  return c.write(dir / "slot_tabs.tga");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "vexaline" / "gui";
  std::error_code ec;
  // With an error code passed in, a failure to create the folders is not thrown; it shows up as a
  // failed write below.
  std::filesystem::create_directories(dir, ec);
  // Stops at the first group that fails, and files already written stay in place. The exit code is
  // 1 for a failed write and 2 for wrong arguments.
  if (!write_icons(dir) || !write_colour_bars(dir) || !write_presets(dir) || !write_timeline(dir) ||
      !write_posteffect_strips(dir) || !write_slot_tabs(dir)) {
    fprintf(stderr, "gen_gui_pictures: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
