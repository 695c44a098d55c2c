// The capture intake and render: a stand-in device reports a random format
// code, size and bit count; frames of random bytes and lengths go through the
// intake, random parameter lines and keys through the slot's block, then the
// slot renders at 64x48.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/source_host.h"
#include "picture/colour_tables.h"
#include "platform/video_capture.h"
#include "sources/media/capture/capture.h"

namespace {

constexpr int W = 64, H = 48;
platform_capture_format_info reported{};
// The callback handed to start(), or null once close_device() has run; frames can be delivered
// only while it is set.
platform_capture_frame_fn deliver = nullptr;

int connect(int32_t) { return 1; }
int format(platform_capture_format_info* out) {
  *out = reported;
  return 1;
}
int32_t start(platform_capture_frame_fn fn, void*) {
  deliver = fn;
  return CAPTURE_START_OK;
}
void close_device() { deliver = nullptr; }
const platform_capture_device stand_in = {connect, format, start, close_device};

// Each buffer holds one row more than the 48-row picture, and the frame has 16 further pixels: 64
// * 49 + 16 = 3152.
std::vector<uint32_t> frame(static_cast<size_t>(W) * (H + 1) + 16);
std::vector<uint32_t> spare(static_cast<size_t>(W) * (H + 1)), spare2(static_cast<size_t>(W) * (H + 1));

void render(capture_params* block) {
  source_ctx ctx{};
  ctx.slot = 0;
  ctx.slot_buffer = block;
  uint32_t* target = frame.data();
  ctx.frame = &target;
  capture_dispatch(cmd_render, &ctx);
  // If the render leaves another buffer in target, that buffer goes into the spare slot, so the
  // slot does not keep pointing at the frame, which the next call passes as its target again.
  if (target != frame.data()) std::swap(target, slot_spare_frame[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    log_set_stderr(false);
    gfxlib_init();
    platform_capture_override(&stand_in);
    return true;
  }();
  (void)once;
  frame_width = W;
  frame_height = H;
  // Set again for each input, because renders can exchange these global pointers.
  slot_spare_frame[0] = spare.data();
  slot_spare_frame2[0] = spare2.data();
  FuzzedDataProvider in(data, size);
  const int32_t bit_choices[] = {0, 8, 12, 16, 24, 32};
  reported.code = in.ConsumeIntegralInRange<int32_t>(-2, 4);
  // Half of the choices take a listed depth, the others any signed byte, so negative and odd bit
  // counts occur too.
  reported.bits = in.ConsumeBool() ? bit_choices[in.ConsumeIntegralInRange<int>(0, 5)] : in.ConsumeIntegral<int8_t>();
  reported.width = in.ConsumeIntegralInRange<int32_t>(-2, 90);
  reported.height = in.ConsumeIntegralInRange<int32_t>(-2, 70);
  reported.fourcc = in.ConsumeIntegral<uint32_t>();
  // Options are global; clearing them keeps one input's lines from reaching the next.
  ini_clear();
  if (in.ConsumeBool()) ini_add_line(("capture_buffer_size=" + std::to_string(in.ConsumeIntegral<int16_t>())).c_str());
  if (in.ConsumeBool()) ini_add_line("capture_flip_vert");
  if (in.ConsumeBool()) ini_add_line("capture_16:9");
  if (in.ConsumeBool()) ini_add_line("capture_wide_full");
  source_ctx ctx{};
  capture_dispatch(cmd_startup, &ctx);
  if (ctx.failed) return 0;
  capture_dispatch(cmd_defaults, &ctx);
  // The slot works on its own copy, taken after the defaults command has run.
  capture_params block = capture_static;
  const int64_t need = capture_frame_bytes(reported.code, reported.bits, reported.width, reported.height);
  // Each pass uses up at least one byte for its choice, so the loop ends.
  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
      case 0: {
        const int64_t length = in.ConsumeIntegralInRange<int64_t>(0, need + 8);
        std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(static_cast<size_t>(length));
        // ConsumeBytes returns no more than what is left. With length 100 and 30 bytes left, 70
        // zeros are added, so the buffer really holds the length passed on.
        bytes.resize(static_cast<size_t>(length));
        if (deliver) deliver(bytes.data(), static_cast<int32_t>(length), nullptr);
        break;
      }
      case 1: {
        const std::string line = in.ConsumeRandomLengthString(48);
        source_ctx c{};
        c.slot_buffer = &block;
        c.line = line.c_str();
        capture_dispatch(cmd_load, &c);
        break;
      }
      case 2: {
        input_record e{};
        e.kind = in.ConsumeIntegralInRange<int32_t>(1, 4);
        e.key = in.ConsumeIntegral<uint8_t>();
        e.modifiers = in.ConsumeIntegral<uint8_t>() & 0x07;
        e.left_ctrl = in.ConsumeBool();
        e.wheel = in.ConsumeIntegral<int32_t>();
        source_ctx c{};
        c.slot_buffer = &block;
        c.input = &e;
        capture_dispatch(cmd_input, &c);
        break;
      }
      default:
        render(&block);
        break;
    }
  }
  // An input that gets past startup renders at least once, even if the loop never chose to.
  render(&block);
  // This flag lies outside the block and would otherwise carry over to the next input.
  capture::freeze = 0;
  capture_dispatch(cmd_release, &ctx);
  capture_dispatch(cmd_shutdown, &ctx);
  return 0;
}
