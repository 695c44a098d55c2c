// Geoplay tests: line videos written with the format's encoders into a
// temporary dat/ folder, the source started on them, and one parameter block
// per slot as the host keeps them.
#pragma once
#include <string>
#include <vector>

#include "core/data_test_folder.h"
#include "engine/engine_clock.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/source_host.h"
#include "picture/colour_tables.h"
#include "sources/media/geoplay/geoplay.h"

// A line video built record by record at the current render size.
struct vec_builder {
  // The whole file so far; put() appends by length, so zero bytes are kept.
  std::string bytes;
  void put(const uint8_t* b, size_t n) { bytes.append(reinterpret_cast<const char*>(b), n); }
  // Starts a new polyline. Coordinates shrink to one byte against the frame size at the time of
  // the call, so they come back in steps of about 2.5 pixels at width 640.
  vec_builder& segment(int x1, int y1, int x2, int y2, const uint8_t* rgb, int alpha = 255) {
    uint8_t b[VEC_SEGMENT_SIZE];
    put(b, vec_put_segment(b, x1, y1, x2, y2, rgb, alpha, frame_width, frame_height));
    return *this;
  }
  // Carries the polyline on from the current point, with no colour of its own.
  vec_builder& point(int x, int y) {
    uint8_t b[VEC_POINT_SIZE];
    put(b, vec_put_point(b, x, y, frame_width, frame_height));
    return *this;
  }
  // Appends the bytes unchecked, for cut or odd records that the encoders would not write.
  vec_builder& raw(std::initializer_list<uint8_t> b) {
    for (uint8_t c : b) bytes.push_back(static_cast<char>(c));
    return *this;
  }
  // The grid follows the end marker directly, so both go out as one piece.
  vec_builder& frame_end(const uint32_t* grid = nullptr) {
    uint8_t b[VEC_FRAME_END_SIZE + VEC_GRID_SIZE];
    size_t n = vec_put_frame_end(b);
    n += vec_put_grid(b + n, grid);
    put(b, n);
    return *this;
  }
  vec_builder& empty_frames(int n) {
    for (int i = 0; i < n; ++i) frame_end();
    return *this;
  }
};

class GeoplayTest : public DataFolderTest {
 protected:
  // The frame size is set here, before a test body can build a video with it. The shared colour
  // table pointer is turned to a table owned by the fixture, and the old pointer is kept for
  // TearDown().
  void SetUp() override {
    DataFolderTest::SetUp();
    frame_width = 640;
    frame_height = 480;
    table_.resize(384 * 256);
    coltab_default_rows(table_.data());
    coltab_mirror_rows(table_.data());
    saved_coltab_ = coltab;
    coltab = table_.data();
    engine_now = 0;
  }
  // Runs before table_ is destroyed, so the shared pointer is never left on freed memory. The base
  // class goes last, after the source has been reset.
  void TearDown() override {
    coltab = saved_coltab_;
    geoplay_reset();
    DataFolderTest::TearDown();
  }
  // Writes dat/geoplay/list.txt with the given lines, and each named file.
  void files(const std::string& list, const std::vector<std::pair<std::string, std::string>>& vecs) {
    write_file("dat/geoplay/list.txt", list);
    for (const auto& v : vecs) write_file("dat/geoplay/" + v.first, v.second);
  }
  // The defaults command leaves its values in geoplay_static, so they are copied out slot by slot
  // before the next call replaces them. This happens even when the start-up failed; the result
  // tells only about the start-up.
  bool start() {
    source_ctx ctx{};
    geoplay_dispatch(cmd_startup, &ctx);
    for (int s = 0; s < GEOPLAY_SLOTS; ++s) {
      source_ctx d{};
      d.slot = static_cast<uint8_t>(s);
      geoplay_dispatch(cmd_defaults, &d);
      block[s] = geoplay_static;
    }
    return !ctx.failed;
  }
  // The context points into the fixture, so changes made by the source stay in block[slot] between
  // calls.
  source_ctx ctx_for(int slot) {
    source_ctx ctx{};
    ctx.slot = static_cast<uint8_t>(slot);
    ctx.slot_buffer = &block[slot];
    ctx.input = &key_event;
    return ctx;
  }
  // An elapsed value of 25 is one video frame; 185 moves on by 7.4.
  void tick(int slot, uint8_t elapsed) {
    source_ctx ctx = ctx_for(slot);
    ctx.elapsed = elapsed;
    geoplay_dispatch(cmd_tick, &ctx);
  }
  void key(int slot, char k, uint8_t modifiers = 0) {
    // Clearing the record first keeps a modifier of the last key from reaching this one.
    key_event = {};
    key_event.kind = 2;
    key_event.key = static_cast<uint8_t>(k);
    key_event.modifiers = modifiers;
    source_ctx ctx = ctx_for(slot);
    geoplay_dispatch(cmd_input, &ctx);
  }
  void line(int slot, const char* text) {
    source_ctx ctx = ctx_for(slot);
    ctx.line = text;
    geoplay_dispatch(cmd_load, &ctx);
  }
  std::vector<std::string> saved(int slot) {
    // The writer lambda captures nothing, so it finds the vector through this static pointer, set
    // anew on each call before the dispatch.
    static std::vector<std::string>* out;
    std::vector<std::string> lines;
    out = &lines;
    source_ctx ctx = ctx_for(slot);
    ctx.line_writer = [](const char* l) { out->push_back(l); };
    geoplay_dispatch(cmd_save, &ctx);
    return lines;
  }
  // Renders slot 0's block into a fresh frame.
  std::vector<uint32_t> render(int slot = 0) {
    // The filler is not black, so a pixel that rendering leaves out differs from one it cleared.
    // The buffer has one row more than the picture.
    std::vector<uint32_t> pixels(static_cast<size_t>(frame_width) * (frame_height + 1), 0x00ABCDEFu);
    uint32_t* target = pixels.data();
    source_ctx ctx = ctx_for(slot);
    ctx.frame = &target;
    geoplay_dispatch(cmd_render, &ctx);
    return pixels;
  }
  // Drops the top byte, so tests compare colour alone. x and y must lie inside the frame, as the
  // index is not checked.
  static uint32_t at(const std::vector<uint32_t>& f, int x, int y) {
    return f[static_cast<size_t>(y) * frame_width + x] & 0xFFFFFFu;
  }

  // Stands in for the host's storage: the source works on the block that the context points to.
  geoplay_params block[GEOPLAY_SLOTS] = {};
  input_record key_event = {};
  std::vector<uint8_t> table_;
  uint8_t* saved_coltab_ = nullptr;
};
