// Fixture of the slide-show and picture-browser tests: the picture-source
// fixture with helpers that lay out picture files and lists under dat/, the
// MIDI touch pad aimed at a slot, and a listing of a folder tree's files.
#pragma once
#include <gtest/gtest.h>

#include <jpeglib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "control/midi_map.h"
#include "control/touchpad.h"
#include "core/input_record.h"
#include "picture/gif_codec.h"
#include "picture/tga.h"
#include "sources/picture/picture_source_fixture.h"

class SlideFixture : public PictureSourceTest {
 protected:
  void TearDown() override {
    memset(input_event.midi_received, 0, sizeof input_event.midi_received);
    touchpad_state = {};
    gfxlib_gui_shown = 0;
    PictureSourceTest::TearDown();
  }

  // A 24-bit TGA under dat/ (data name with `\`), every pixel fn(x, y).
  static void tga_file(const std::string& name, int w, int h, const std::function<uint32_t(int, int)>& fn) {
    picture p = make_picture32(w, h, fn);
    std::string path = "dat/" + name;
    for (char& c : path)
      if (c == '\\') c = '/';
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_EQ(tga_write(name.c_str(), p.pixels, w, h, 2, 1), 0) << name;
    release(p);
  }
  static void flat_tga(const std::string& name, int w, int h, uint32_t colour) {
    tga_file(name, w, h, [colour](int, int) { return colour; });
  }
  // A colour JPEG under dat/ (path with `/`), every pixel fn(x, y).
  static void jpeg_file(const std::string& path, int w, int h, const std::function<uint32_t(int, int)>& fn) {
    const std::string full = "dat/" + path;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    FILE* f = fopen(full.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    while (c.next_scanline < c.image_height) {
      const int y = static_cast<int>(c.next_scanline);
      for (int x = 0; x < w; x++) {
        const uint32_t p = fn(x, y);
        row[x * 3] = static_cast<uint8_t>(p >> 16);
        row[x * 3 + 1] = static_cast<uint8_t>(p >> 8);
        row[x * 3 + 2] = static_cast<uint8_t>(p);
      }
      JSAMPROW r = row.data();
      jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    fclose(f);
  }
  // An animated GIF under dat/ (path with `/`) of `frames` w x h frames, frame
  // k filled by fn(x, y, k).
  static void gif_anim(const std::string& path, int w, int h, int frames,
                       const std::function<uint32_t(int, int, int)>& fn) {
    const std::string full = "dat/" + path;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    ASSERT_NE(gif_encode_begin(w, h, 0), 0);
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int k = 0; k < frames; ++k) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = fn(x, y, k);
      gif_encode_frame(px.data(), 4);
    }
    ASSERT_EQ(gif_encode_end(full.c_str()), 1);
    gif_encode_begin(1, 1, 0);  // drop the recording's frames
  }
  // A text file under dat/ (path with `/`).
  static void dat_text(const std::string& path, const std::string& text) { write_file("dat/" + path, text); }

  // The touch pad aimed at the slot, its two axes on controllers 40 and 41.
  static void touchpad_on(int slot) {
    touchpad_state.on = 1;
    touchpad_state.direct_row = slot;
    for (int i = 0; midi_control_table[i].name; ++i) {
      if (!strcmp(midi_control_table[i].name, "midi_touchpad_x")) midi_control_table[i] = {"midi_touchpad_x", 40, 1};
      if (!strcmp(midi_control_table[i].name, "midi_touchpad_y")) midi_control_table[i] = {"midi_touchpad_y", 41, 1};
    }
  }
  // A MIDI event on the slot: one controller received with the value.
  void midi_value(int slot, int controller, int value) {
    memset(input_event.midi_received, 0, sizeof input_event.midi_received);
    input_event.midi_received[controller] = 1;
    input_event.midi_values[controller] = static_cast<uint8_t>(value);
    input[slot] = {};
    input[slot].kind = INPUT_MIDI;
    send_input(slot);
  }
  // A MIDI event on the slot: one relative knob turned by delta.
  void knob(int slot, int number, int delta, bool left_ctrl = false) {
    memset(input_event.midi_received, 0, sizeof input_event.midi_received);
    input[slot] = {};
    input[slot].kind = INPUT_MIDI;
    input[slot].left_ctrl = left_ctrl ? 1 : 0;
    input[slot].midi_knob_changed[slot * 8 + number] = 1;
    input[slot].midi_knob_delta[slot * 8 + number] = static_cast<int8_t>(delta);
    send_input(slot);
  }
  void key_mod(int slot, char k, uint8_t lctrl, uint8_t lalt, uint8_t rctrl = 0, uint8_t ralt = 0) {
    input[slot] = {};
    input[slot].kind = INPUT_KEY_DOWN;
    input[slot].key = static_cast<uint8_t>(k);
    input[slot].left_ctrl = lctrl;
    input[slot].right_ctrl = rctrl;
    input[slot].ctrl = lctrl || rctrl;
    input[slot].left_alt = lalt;
    input[slot].right_alt = ralt;
    input[slot].alt = lalt || ralt;
    send_input(slot);
  }

  // Every regular file under a folder with its bytes.
  static std::map<std::string, std::string> tree(const std::string& folder) {
    std::map<std::string, std::string> out;
    if (!std::filesystem::exists(folder)) return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
      if (e.is_regular_file()) out[e.path().string()] = read_whole(e.path().string());
    return out;
  }
};
