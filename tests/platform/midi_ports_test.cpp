// Real MIDI ports through the ALSA sequencer: virtual ports stand in for a
// controller and a launch pad; a controller message reaches the ring and the
// launch pad's set-up reaches its LEDs.
#include <RtMidi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "control/midi_map.h"
#include "core/config_store.h"
#include "core/log.h"
#include "engine/midi_input.h"
#include "engine/midi_output.h"
#include "platform/platform.h"

namespace {

// Finds a port by part of its name, because ALSA port names carry client names and numbers around
// the given one. Only the first 16 ports are searched, and -1 means none matched.
int port_named(bool output, const std::string& part) {
  const int n = output ? platform_midi_output_count() : platform_midi_port_count();
  for (int p = 0; p < n && p < 16; p++) {
    char name[128];
    const int got = output ? platform_midi_output_name(p, name, sizeof name) : platform_midi_port_name(p, name, sizeof name);
    if (got == 0 && std::string(name).find(part) != std::string::npos) return p;
  }
  return -1;
}

TEST(MidiPorts, VirtualControllerAndLaunchPadMeetTheEngine) {
  if (access("/dev/snd/seq", R_OK | W_OK) != 0) GTEST_SKIP() << "no ALSA sequencer (/dev/snd/seq) on this machine";
  log_set_stderr(false);
  RtMidiOut controller(RtMidi::LINUX_ALSA, "vxtest");
  RtMidiOut pad_keys(RtMidi::LINUX_ALSA, "vxtest");
  RtMidiIn pad_leds(RtMidi::LINUX_ALSA, "vxtest");
  controller.openVirtualPort("vxtest-controller");
  pad_keys.openVirtualPort("vxtest-pad-keys");
  pad_leds.openVirtualPort("vxtest-pad-leds");
  // Directions are reversed on the engine's side: what the test opens as an output is listed as an
  // input, and pad_leds, a test input, is listed as an output.
  const int ctl = port_named(false, "vxtest-controller");
  const int keys = port_named(false, "vxtest-pad-keys");
  const int leds = port_named(true, "vxtest-pad-leds");
  if (ctl < 0 || keys < 0 || leds < 0) GTEST_SKIP() << "the virtual ports are not among the first 16";
  ini_clear();
  ini_add_line("interactive");
  ini_add_line(("midi_control_device=" + std::to_string(ctl)).c_str());
  ini_add_line(("midi_launch_device=" + std::to_string(keys)).c_str());
  ini_add_line(("midi_launch_device_out=" + std::to_string(leds)).c_str());
  midi_in_enabled = 1;
  ASSERT_GE(midi_inputs_open_all(), 1);
  EXPECT_EQ(launchpad_input_device.load(), keys);
  midi_mapper_init();  // no list here: 64 + 8 + 8 LED messages

  std::vector<unsigned char> message;
  int led_messages = 0;
  // A pass either takes one message or sleeps 10 ms, so 80 messages leave at most 120 sleeps,
  // about 1.2 seconds of waiting.
  for (int i = 0; i < 200 && led_messages < 80; i++) {
    // getMessage does not block; it leaves the vector empty when nothing is queued.
    pad_leds.getMessage(&message);
    if (!message.empty()) {
      led_messages++;
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(led_messages, 80);

  // A control change on the first channel: controller 7, value 100.
  const std::vector<unsigned char> cc = {0xB0, 7, 100};
  controller.sendMessage(&cc);
  midi_event e{};
  bool got = false;
  // Delivery is asynchronous, so the ring is polled for up to 2 seconds.
  for (int i = 0; i < 200 && !got; i++) {
    got = midi_ring_pop(&e);
    if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(e.controller, 7);
  EXPECT_EQ(e.value, 100);
  EXPECT_EQ(e.device, ctl);

  // The ports, the launch pad's device number and the settings outlast the test, so they are reset
  // for later tests in the process.
  midi_inputs_close_all();
  midi_launch_output_close();
  launchpad_input_device = -1;
  ini_clear();
}

}  // namespace
