/*
 * Drives the MIDI input path from the driver callback to the reader's end of the ring. Messages go
 * in through the callback or as raw port bytes; the tests pop them as events and compare the
 * monitor's counts, rows and texts. The engine clock is a plain global that the tests set by hand,
 * since it decides which messages fall into one 20 ms step. Two tests write from a second thread
 * while the test thread reads, as the driver and the engine do.
 */
#include "engine/midi_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "core/config_store.h"
#include "engine/engine_clock.h"
#include "engine/engine_setup.h"
#include "platform/platform.h"

namespace {

// Packs a short message with the status in the low byte: cc(7, 10) gives 0x0A07B0.
uintptr_t cc(uint8_t controller, uint8_t value, uint8_t status = 0xB0) {
  return uintptr_t(status) | (uintptr_t(controller) << 8) | (uintptr_t(value) << 16);
}

class MidiInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ini_clear();
    // Without this key the first controller message switches MIDI input off, and the later ones
    // would never reach the ring.
    ini_add_line("interactive");
    memset(&engine_settings, 0, sizeof engine_settings);
    midi_in_enabled = 1;
    launchpad_input_device = -1;
    // The ring outlives a test, so entries left unread by the last one are dropped here.
    midi_ring_drop_pending();
    memset(&midi_monitor, 0, sizeof midi_monitor);
    engine_now = 1000;
  }
  static std::vector<midi_event> drain() {
    std::vector<midi_event> got;
    midi_event e;
    while (midi_ring_pop(&e)) got.push_back(e);
    return got;
  }
};

TEST_F(MidiInput, RingCoalescesWithinA20msStep) {
  midi_in_callback(0, MIM_DATA, 2, cc(7, 10), 0);
  // 1000 and 1019 both divide by 20 to 50, so they share a step, and the second value replaces the
  // first in the unread entry.
  engine_now = 1019;
  midi_in_callback(0, MIM_DATA, 2, cc(7, 20), 0);
  std::vector<midi_event> got = drain();
  ASSERT_EQ(got.size(), 1u) << "two messages of one controller in one step make one entry";
  EXPECT_EQ(got[0].value, 20);
  EXPECT_EQ(got[0].device, 2);

  engine_now = 2000;
  midi_in_callback(0, MIM_DATA, 2, cc(7, 64), 0);
  engine_now = 2100;
  midi_in_callback(0, MIM_DATA, 2, cc(7, 64), 0);
  midi_in_callback(0, MIM_DATA, 2, cc(8, 64), 0);
  got = drain();
  ASSERT_EQ(got.size(), 2u) << "the same value again in a later step is dropped";
  EXPECT_EQ(got[0].controller, 7);
  EXPECT_EQ(got[1].controller, 8);
  // Five messages were sent. The coalesced one still counts, and only the repeated 64 does not.
  EXPECT_EQ(midi_monitor.message_count, 4) << "the dropped message is not counted";
}

TEST_F(MidiInput, NotificationsAreNotControllerMessages) {
  for (uint32_t type : {uint32_t(MIM_OPEN), uint32_t(MIM_CLOSE), uint32_t(MIM_LONGDATA), uint32_t(MIM_ERROR)}) {
    midi_in_callback(0, type, 0, cc(1, 1), 0);
  }
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(midi_monitor.message_count, 0);
  ini_clear();
  midi_in_callback(0, MIM_OPEN, 0, 0, 0);
  EXPECT_EQ(midi_in_enabled, 1) << "an open notice does not switch MIDI off";
  midi_in_callback(0, MIM_DATA, 0, cc(1, 1), 0);
  EXPECT_EQ(midi_in_enabled, 0) << "without interactive the first message switches it off";
  ini_add_line("interactive");
  // Putting the key back does not help, because the flag cleared by the earlier message stays
  // cleared.
  midi_in_callback(0, MIM_DATA, 0, cc(1, 1), 0);
  EXPECT_TRUE(drain().empty()) << "for good";
}

TEST_F(MidiInput, MonitorKeeps73RowsAndSixTexts) {
  // Steps of 40 ms keep the messages apart. 74 messages into 73 rows push out controller 0, so row
  // 0 holds controller 1 and row 72 holds 73.
  for (int i = 0; i < 74; i++) {
    engine_now = 1000 + 40 * i;
    midi_in_callback(0, MIM_DATA, 0, cc(uint8_t(i), uint8_t(i)), 0);
  }
  EXPECT_EQ(midi_monitor.row_count, 73);
  EXPECT_EQ(midi_monitor.rows[0].controller, 1) << "the first row is gone";
  EXPECT_EQ(midi_monitor.rows[72].controller, 73);
  // The texts are hexadecimal: 73 is 49 and 68 is 44, so the six entries run from 68 up to the
  // newest.
  EXPECT_STREQ(midi_monitor.history[5], "49 - 49");
  EXPECT_STREQ(midi_monitor.history[0], "44 - 44");
}

// A port's bytes reach the ring as the driver's delivery: packed status,
// controller and value, the port as the device; a longer message is no
// controller message.
TEST_F(MidiInput, PortBytesArriveAsTheDriversDelivery) {
  const uint8_t control[3] = {0xB0, 7, 99};
  const uint8_t sysex[6] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
  midi_port_message(5, sysex, sizeof sysex);
  // A length of 0 must add nothing either, even though the bytes behind it form a valid message.
  midi_port_message(5, control, 0);
  EXPECT_TRUE(drain().empty());
  midi_port_message(5, control, sizeof control);
  const std::vector<midi_event> got = drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].controller, 7);
  EXPECT_EQ(got[0].value, 99);
  EXPECT_EQ(got[0].device, 5);
}

TEST_F(MidiInput, LaunchPadMessagesBypassTheRing) {
  launchpad_input_device = 3;
  midi_in_callback(0, MIM_DATA, 3, cc(0x24, 0x7F, 0x90), 0);
  EXPECT_TRUE(drain().empty());
  // The same bytes from device 4 do enter the ring, so it is the device number that diverts them,
  // not the note status.
  midi_in_callback(0, MIM_DATA, 4, cc(0x24, 0x7F, 0x90), 0);
  EXPECT_EQ(drain().size(), 1u);
}

TEST_F(MidiInput, ReaderSeesEveryEntryWhileTheDriverThreadWrites) {
  std::vector<midi_event> got;
  std::thread driver([] {
    for (int i = 0; i < 600; i++) {
      // Alternating controllers never coalesce.
      midi_in_callback(0, MIM_DATA, 1, cc(uint8_t(i % 2), uint8_t(i % 128)), 0);
      if (i % 64 == 0) std::this_thread::yield();
    }
  });
  // The loop ends only when all 600 have arrived. That many fit in the ring's 1023 entries even if
  // the reader gets no turn, so none may be dropped.
  while (got.size() < 600) {
    midi_event e;
    if (midi_ring_pop(&e)) got.push_back(e);
  }
  driver.join();
  for (int i = 0; i < 600; i++) {
    ASSERT_EQ(got[i].controller, i % 2);
    ASSERT_EQ(got[i].value, i % 128);
  }
}

TEST_F(MidiInput, AFullRingKeepsItsEntriesAndCountsTheDropped) {
  // Consecutive controllers differ (also across a dropped message), so every
  // message wants an entry of its own.
  for (int i = 0; i < 1100; i++) midi_in_callback(0, MIM_DATA, 0, cc(uint8_t(i % 128), uint8_t(i % 128)), 0);
  // The ring holds 1023 unread entries, so 77 of the 1100 are dropped, and they are the newest
  // ones.
  EXPECT_EQ(midi_ring_dropped_take(), 1100 - 1023);
  EXPECT_EQ(midi_ring_dropped_take(), 0) << "taken once";
  std::vector<midi_event> got = drain();
  ASSERT_EQ(got.size(), 1023u) << "a full ring never reads as empty";
  EXPECT_EQ(got.front().value, 0) << "the oldest unread message survives";
  EXPECT_EQ(got.back().value, 1022 % 128);
  midi_in_callback(0, MIM_DATA, 0, cc(5, 5), 0);
  EXPECT_EQ(drain().size(), 1u) << "room again once read";
}

TEST_F(MidiInput, FloodWhileTheEngineDrainsTearsNoEntry) {
  constexpr int SENT = 20000;
  // Each message's value follows from its controller, so a torn entry (the
  // controller of one message, the value of another) shows.
  auto value_of = [](int c) { return uint8_t((c * 37 + 11) & 0x7F); };
  std::atomic<bool> done{false};
  std::thread driver([&] {
    for (int i = 0; i < SENT; i++) {
      const uint8_t c = uint8_t(i % 128);
      midi_in_callback(0, MIM_DATA, 1, cc(c, value_of(c)), 0);
    }
    done = true;
  });
  int received = 0, dropped = 0;
  for (;;) {
    const bool finished = done;  // read before the pop: nothing arrives after
    midi_event e;
    if (midi_ring_pop(&e)) {
      // 37 is odd, so the 128 controllers map to 128 different values (1 gives 48, 2 gives 85),
      // and a mix of two controllers' messages cannot match by chance.
      ASSERT_EQ(e.value, value_of(e.controller));
      received++;
      continue;
    }
    // Taking the count also resets it, so each take has to be added to the sum.
    dropped += midi_ring_dropped_take();
    if (finished) break;
    std::this_thread::yield();
  }
  driver.join();
  dropped += midi_ring_dropped_take();
  // A message meeting an unread entry of its controller in the same step
  // only updates it, so the two counts may fall short of what was sent.
  EXPECT_GT(received, 0);
  EXPECT_LE(received + dropped, SENT);
}

TEST(MidiDevices, SequencerOpensForRealWhenPresent) {
  if (access("/dev/snd/seq", R_OK | W_OK) != 0) {
    // A count of -1 means no sequencer, which differs from 0, a sequencer without ports.
    EXPECT_EQ(platform_midi_port_count(), -1);
    EXPECT_EQ(midi_inputs_open_all(), 0) << "no sequencer: reported once, the engine carries on";
    GTEST_SKIP() << "no ALSA sequencer here";
  }
  int ports = platform_midi_port_count();
  EXPECT_GE(ports, 0);
  midi_inputs_open_all();
  midi_inputs_close_all();
  EXPECT_EQ(platform_midi_input_count(), 0);
}

}  // namespace
