// Frames from a device through the intake to the layer: every format upright
// on both fast classes and through the offset map, freeze, the intake's
// guards (no slot, short buffers), slot copies, two slots rendering on two
// threads while frames stream, a real device when one exists, and the whole
// program with the source on a slot.
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "capture_fixture.h"
#include "core/records.h"
#include "core/data_pack.h"
#include "engine/engine_clock.h"
#include "core/frames.h"
#include "core/log.h"
#include "engine/program_entry.h"
#include "core/source_host.h"
#include "picture/image_cache.h"
#include "support/temp_folder.h"

namespace {

using namespace capture;

// The bits are needed beside the code because the three RGB depths share one code. For I420, 12 is
// the average per pixel: a full plane of Y and two quarter-size planes.
struct format_case {
  const char* name;
  int32_t code, bits;
};
const format_case formats[] = {
    {"YUY2", CAPTURE_CODE_YUY2, 16}, {"UYVY", CAPTURE_CODE_UYVY, 16}, {"I420", CAPTURE_CODE_I420, 12},
    {"RGB16", CAPTURE_CODE_RGB, 16}, {"RGB24", CAPTURE_CODE_RGB, 24}, {"RGB32", CAPTURE_CODE_RGB, 32},
};

// Red-dominant and blue-dominant pixels (the 5-5-5 path keeps 248).
bool reddish(uint32_t px) { return ((px >> 16) & 255) >= 240 && (px & 0xFFFF) == 0; }
// The floor of 240 lets through both the full 255 and the 248 left by five bits, while the other
// two channels must be exactly zero.
bool bluish(uint32_t px) { return (px & 255) >= 240 && (px & 0xFFFF00) == 0; }

TEST_F(CaptureTest, EveryFormatShowsUpright) {
  struct size {
    int32_t w, h;
  };
  // Two layer sizes, two capture sizes and six formats give 24 runs: equal sizes, a doubling and a
  // halving, each with every format.
  for (const size layer : {size{640, 480}, size{320, 240}})
    for (const size cap : {size{320, 240}, size{640, 480}})
      for (const format_case& f : formats) {
        const std::string what = std::string(f.name) + " " + std::to_string(cap.w) + "x" + std::to_string(cap.h) +
                                 " on " + std::to_string(layer.w) + "x" + std::to_string(layer.h);
        frame_size(layer.w, layer.h);
        fake_capture::reset();
        ASSERT_TRUE(start_device(cap.w, cap.h, f.bits, f.code)) << what;
        // The slot has to exist before the push, because the intake drops frames while no slot
        // uses the source.
        defaults(0);
        const std::vector<uint8_t> frame = two_band_frame(f.code, f.bits, cap.w, cap.h, YUV_RED, YUV_BLUE);
        // The frame maker and the source must agree on the length, as a shorter buffer is dropped.
        // I420 at 320x240 is 76800 + 2 * 19200 = 115200 bytes.
        ASSERT_EQ(static_cast<int64_t>(frame.size()), capture_frame_bytes(f.code, f.bits, cap.w, cap.h)) << what;
        const int32_t before = write_index.load();
        fake_capture::push(frame);
        EXPECT_EQ(write_index.load(), (before + 1) % capture_buffer_count) << what;
        render(0);
        // The samples lie in the first row, at a quarter and three quarters of the height, and in
        // the last row. On 480 rows these are 0, 120, 360 and 479, well away from the band edge at
        // 240 where scaling may blend the colours. An upside-down picture would put blue at the
        // top.
        EXPECT_TRUE(reddish(at(layer.w / 2, 0))) << what << std::hex << " top " << at(layer.w / 2, 0);
        EXPECT_TRUE(reddish(at(0, layer.h / 4))) << what;
        EXPECT_TRUE(bluish(at(layer.w - 1, layer.h - 1))) << what << std::hex << " bottom " << at(layer.w - 1, layer.h - 1);
        EXPECT_TRUE(bluish(at(layer.w / 2, 3 * layer.h / 4))) << what;
        EXPECT_TRUE(guard_intact()) << what;
        // The slot is released and the source shut down before the next run changes the layer size
        // and starts another format.
        command(0, cmd_release);
        command(0, cmd_shutdown);
      }
}

TEST_F(CaptureTest, IntakeGuards) {
  ASSERT_TRUE(start_device(320, 240, 16, CAPTURE_CODE_YUY2));
  const std::vector<uint8_t> red = two_band_frame(CAPTURE_CODE_YUY2, 16, 320, 240, YUV_RED, YUV_RED);
  const std::vector<uint8_t> blue = two_band_frame(CAPTURE_CODE_YUY2, 16, 320, 240, YUV_BLUE, YUV_BLUE);
  fake_capture::push(red);
  EXPECT_EQ(write_index.load(), 0) << "no slot shows the source: nothing converted";
  // The index moves on with each frame and the newest frame lies under it, so a converted first
  // frame would have landed in entry 1.
  EXPECT_EQ(ring(1)[0], 0u);
  defaults(0);
  // Twenty frames pass the end of the 16 entries once and leave the index at 4.
  for (int i = 1; i <= 20; ++i) {
    fake_capture::push(red);
    EXPECT_EQ(write_index.load(), i % 16);
  }
  // A short buffer is dropped whole.
  const int32_t k = write_index.load();
  // One byte too few is enough for the frame to be dropped. The next push passes a true length of
  // 0, since only a negative length stands for the whole buffer.
  fake_capture::push(blue, static_cast<int64_t>(blue.size()) - 1);
  fake_capture::push(blue, 0);
  EXPECT_EQ(write_index.load(), k);
  render(0);
  EXPECT_TRUE(reddish(at(10, 10)));
  // Freeze holds the ring.
  input[0] = {};
  input[0].kind = INPUT_KEY_DOWN;
  input[0].key = 'C';
  send_input(0);
  fake_capture::push(blue);
  EXPECT_EQ(write_index.load(), k);
  render(0);
  EXPECT_TRUE(reddish(at(10, 10)));
  // The record still holds the C press, so sending it again lifts the freeze.
  send_input(0);
  fake_capture::push(blue);
  render(0);
  EXPECT_TRUE(bluish(at(10, 10)));
}

// The count of users goes 1, 2, 1 as the copy is made and slot 0 emptied, so the first frame is
// converted. Releasing slot 1 brings it to 0 and the second frame is dropped.
TEST_F(CaptureTest, SlotCopyKeepsTheIntakeRunning) {
  ASSERT_TRUE(start_device(320, 240, 16, CAPTURE_CODE_YUY2));
  const std::vector<uint8_t> frame = two_band_frame(CAPTURE_CODE_YUY2, 16, 320, 240, YUV_GREEN, YUV_GREEN);
  defaults(0);
  command(1, cmd_attach);   // slot 1 a copy of slot 0
  command(0, cmd_release);  // slot 0 emptied
  fake_capture::push(frame);
  EXPECT_EQ(write_index.load(), 1);
  command(1, cmd_release);
  fake_capture::push(frame);
  EXPECT_EQ(write_index.load(), 1);
}

// Two slots render on two threads while a third streams frames.
TEST_F(CaptureTest, TwoSlotsOnTwoThreadsWhileFramesStream) {
  frame_size(640, 480);
  ASSERT_TRUE(start_device(352, 288, 12, CAPTURE_CODE_I420));
  defaults(0);
  defaults(1);
  // The slots choose differently: slot 1 picks entries at random and slot 0 stays three frames
  // behind the newest.
  block<capture_params>(1).random_frame = 1;
  block<capture_params>(0).frame_delay = 3;
  wide_16_9 = 1;
  std::atomic<bool> stop{false};
  // Both frames are built once, so the loop does nothing but push, with no pause between frames.
  std::thread device([&] {
    const std::vector<uint8_t> a = two_band_frame(CAPTURE_CODE_I420, 12, 352, 288, YUV_RED, YUV_BLUE);
    const std::vector<uint8_t> b = two_band_frame(CAPTURE_CODE_I420, 12, 352, 288, YUV_GREEN, YUV_RED);
    for (int i = 0; !stop.load(); ++i) fake_capture::push(i & 1 ? a : b);
  });
  auto worker = [&](int slot) {
    std::vector<uint32_t> frame(static_cast<size_t>(640) * 481);
    // Each worker has its own context and frame; the module's state is what the threads share.
    source_ctx ctx = for_slot(slot);
    for (int i = 0; i < 60; ++i) {
      // Set afresh for each render, which may replace it through the context. The swap below
      // returns the slot's own spare, so no slot keeps a pointer into this vector once the worker
      // has ended.
      uint32_t* target = frame.data();
      ctx.frame = &target;
      capture_dispatch(cmd_render, &ctx);
      // The render may hand its layer back in the slot's spare frame.
      if (target != frame.data()) std::swap(target, slot_spare_frame[slot]);
    }
  };
  std::thread w0(worker, 0), w1(worker, 1);
  w0.join();
  w1.join();
  // Set only after both workers have finished, so frames stream through all 120 renders. The
  // device thread reads this local flag and must be joined before the test returns.
  stop = true;
  device.join();
  const uint32_t* live = reinterpret_cast<const uint32_t*>(live_picture.pixels);
  // None of the pushed colours is black, so an opaque black first pixel can only be the bar.
  EXPECT_EQ(live[0], 0xFF000000u) << "the letterbox bar";
}

// A capture node of this machine, when one offers capture.
TEST(CaptureRealDevice, StreamsFramesWhenADeviceExists) {
  std::vector<int32_t> nodes;
  if (DIR* d = opendir("/dev")) {
    // The digits after the fifth character give the number, so "video10" becomes 10. Entries come
    // in no fixed order, so the device used is the first that connects, not the lowest.
    while (dirent* e = readdir(d))
      if (!strncmp(e->d_name, "video", 5) && e->d_name[5] >= '0' && e->d_name[5] <= '9') nodes.push_back(atoi(e->d_name + 5));
    closedir(d);
  }
  if (nodes.empty()) GTEST_SKIP() << "no /dev/video* node on this machine";
  int32_t found = -1;
  for (int32_t n : nodes)
    if (platform_capture_connect(n)) {
      found = n;
      break;
    }
  if (found < 0) GTEST_SKIP() << "no /dev/video* node offers streaming video capture";
  platform_capture_format_info f{};
  // The device is open from here on, so each skip below closes it first.
  if (!platform_capture_format(&f)) {
    platform_capture_close();
    GTEST_SKIP() << "/dev/video" << found << " offers no format the source converts";
  }
  if (f.code == CAPTURE_CODE_UNKNOWN) {
    platform_capture_close();
    GTEST_SKIP() << "/dev/video" << found << " delivers format " << std::hex << f.fourcc << " only";
  }
  EXPECT_GT(f.width, 0);
  EXPECT_GT(f.height, 0);
  // Static, because a lambda that captures nothing is needed for the plain function pointer, and
  // atomic, because the callback may run on another thread. The length is stored before the count
  // rises, so a counted frame always has its length.
  static std::atomic<int> frames{0};
  static std::atomic<int64_t> length{0};
  ASSERT_EQ(platform_capture_start([](const uint8_t*, int32_t n, void*) { length = n, frames++; }, nullptr),
            CAPTURE_START_OK);
  // Waits for three frames, at most 600 * 100 ms, or about a minute.
  for (int i = 0; i < 600 && frames.load() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  platform_capture_close();
  EXPECT_GE(frames.load(), 3);
  EXPECT_EQ(length.load(), capture_frame_bytes(f.code, f.bits, f.width, f.height));
}

// ---- the whole program ----

const std::string BUILD = VEXALINE_BINARY_DIR;

// A temporary folder with the configuration and replay file for one run of the program. The
// constructor moves the process into it and the destructor moves back and deletes it. Results are
// static because the observer and the log callback are plain functions without access to the
// object.
struct program_run {
  std::string dir;
  std::filesystem::path old;
  static inline std::vector<std::string> log_text;
  static inline int frames = 0;
  static inline std::vector<uint32_t> out;
  static inline bool live_ok = false;

  program_run() {
    const std::string tmpl = temp_folder_make("vexaline-capture-");
    // An empty folder name marks the failure: the destructor then does nothing, and the tests
    // assert on it.
    if (tmpl.empty()) return;
    dir = tmpl;
    old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::filesystem::create_directory("dat");
    // A link suffices for the pack, and deleting the folder removes only the link.
    std::filesystem::create_symlink(BUILD + "/vexaline.dat", "vexaline.dat");
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete before the program reads them. The replay puts capture on a slot at 40 ms, one
    // frame at 25 frames a second.
    std::ofstream("vexaline.ini") << "fps25\nfps_nolimit\nnosound\nres_x=640\nres_y=480\nsource_capture\n"
                                     "source_genetron\nsource_genetron_overcontrol\nreplay=capture.ctl\n";
    // The mixer shows the first layer alone at full level.
    std::ofstream("dat/capture.ctl") << "00:00:00.000,start\n"
                                        "00:00:00.000,mixer,brightness,64\n"
                                        "00:00:00.000,mixer,contrast,0\n"
                                        "00:00:00.000,mixer,cross_fade,0\n"
                                        "00:00:00.000,mixer,cross_fade2,0\n"
                                        "00:00:00.000,mixer,cross_fade3,0\n"
                                        "00:00:00.000,mixer,master_levels,255\n"
                                        "00:00:00.040,source,down,capture\n";
    // Offscreen video and dummy audio let SDL run without a display or sound card. They must be
    // set before the program starts SDL.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  ~program_run() {
    if (dir.empty()) return;
    // The process leaves the folder before it is deleted. The error code form of remove_all
    // reports failure without throwing, as a destructor must not throw.
    std::filesystem::current_path(old);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // Rides on the genetron row as the overcontrol source: sees every frame's tick.
  // Once capture stands on slot 0 and a device frame has reached the ring, it
  // lets ten more frames pass (after the show's fade-in), keeps the output and ends the run; without a
  // capture row it ends after 60 frames.
  static inline int shown_frames = 0;
  static void observer(uint8_t command, source_ctx* ctx) {
    if (command == cmd_tick) {
      ++frames;
      const int row = source_row_find("capture");
      // The row is checked first because -1 would index outside the table.
      const bool on_slot = row >= 0 && sources_table[row].load_state == SOURCE_LOADED && source_slots[0].source == row;
      // The show fades in from white over its first two seconds.
      if (on_slot && capture::write_index.load() != 0 && engine_now >= 3000) ++shown_frames;
      // The output is copied at the tenth counted frame. The live picture passes only if each of
      // its pixels is opaque and exactly the 0xFE0000 that YUV_RED converts to.
      if (shown_frames == 10 && frame_out) {
        out.assign(frame_out, frame_out + static_cast<size_t>(frame_width) * frame_height);
        picture* live = img_cache_find("<live-capture>");
        live_ok = live && live->pixels;
        if (live_ok) {
          const uint32_t* px = reinterpret_cast<const uint32_t*>(live->pixels);
          for (int i = 0; i < live->width * live->height; ++i) live_ok = live_ok && px[i] == 0xFFFE0000u;
        }
      }
      const bool loaded = row >= 0 && sources_table[row].load_state == SOURCE_LOADED;
      // The run ends after ten counted frames, after 60 ticks if capture is not loaded, or once
      // the engine clock passes 60000, which keeps a stalled run from going on for good.
      if (shown_frames >= 10 || (!loaded && frames >= 60) || engine_now > 60000) quit_state = 2;
    }
    // Static, since the context keeps its address after this call returns. It is handed over for
    // every command, not just ticks.
    static int32_t block;
    ctx->param_block = &block;
    ctx->param_size = sizeof block;
  }
  int run() {
    // The row's dispatch is replaced before the program starts, so the engine calls the observer
    // wherever it would call genetron.
    sources_table[source_row_find("genetron")].dispatch = observer;
    log_set_capture([](const char* text, void*) { log_text.push_back(text); }, nullptr);
    const char* argv[] = {"vexaline", "win", nullptr};
    int code = program_main(2, const_cast<char**>(argv));
    log_set_capture(nullptr, nullptr);
    return code;
  }
  static bool logged(const std::string& line) {
    for (const std::string& l : log_text)
      if (l == line) return true;
    return false;
  }
};

bool program_built() { return access((BUILD + "/vexaline.dat").c_str(), R_OK) == 0; }

TEST(CaptureProgram, ShowsTheDevicesColours) {
  if (!program_built()) GTEST_SKIP() << "no built pack";
  program_run run;
  ASSERT_FALSE(run.dir.empty());
  fake_capture::reset();
  fake_capture::format = {320, 240, 16, CAPTURE_CODE_YUY2, 0x32595559};
  platform_capture_override(&fake_capture::device);
  std::atomic<bool> stop{false};
  std::thread device([&] {
    const std::vector<uint8_t> red = two_band_frame(CAPTURE_CODE_YUY2, 16, 320, 240, YUV_RED, YUV_RED);
    while (!stop.load()) {
      fake_capture::push(red);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  EXPECT_EQ(run.run(), 0);
  stop = true;
  device.join();
  platform_capture_override(nullptr);
  EXPECT_TRUE(program_run::logged("capture format YUY2 (16 bits)"));
  // Stops here on failure, because without ten counted frames no output was kept to examine.
  ASSERT_GE(program_run::shown_frames, 10) << "capture did not reach slot 0 with a frame";
  EXPECT_TRUE(program_run::live_ok) << "\"<live-capture>\" holds the device's red with alpha 255";
  size_t red = 0;
  // A pixel counts as red when its red is over 100 and more than twice both green and blue, which
  // allows for a change of level in the mixer. White fails, as 255 is not more than 510.
  for (uint32_t px : program_run::out) red += ((px >> 16) & 255) > 100 && ((px >> 16) & 255) > 2 * ((px >> 8) & 255) &&
                                             ((px >> 16) & 255) > 2 * (px & 255);
  EXPECT_GT(red, program_run::out.size() / 2) << "the output shows the device's red";
}

TEST(CaptureProgram, RunsOnWithoutADevice) {
  if (!program_built()) GTEST_SKIP() << "no built pack";
  program_run run;
  ASSERT_FALSE(run.dir.empty());
  fake_capture::reset();
  fake_capture::accept = -2;
  platform_capture_override(&fake_capture::device);
  EXPECT_EQ(run.run(), 0);
  platform_capture_override(nullptr);
  EXPECT_TRUE(program_run::logged("error driver connect"));
  EXPECT_TRUE(program_run::logged("source > capture < skipping due to error"));
  EXPECT_GE(program_run::frames, 60) << "the show kept running";
  // One first try and eight more, after which the program goes on without the source.
  EXPECT_EQ(fake_capture::tried.size(), 9u);
}

}  // namespace
