// MIDI inputs through the ALSA sequencer.
#include <unistd.h>

#include <RtMidi.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "core/log.h"
#include "platform/platform.h"

namespace {

// An open input port and where its messages go; the driver's callback gets
// the record, which stays put while the port is open.
struct midi_input {
  int port;
  platform_midi_in_fn deliver;
  // Declared last and so destroyed first: RtMidi is shut down while the port and receiver its
  // callback reads still exist.
  std::unique_ptr<RtMidiIn> in;
};

// Held by every platform_midi function below; the message callback runs on the driver's thread
// without it.
std::mutex midi_mutex;
// Held by pointer because the driver keeps each record's address, which must not change when the
// vector grows.
std::vector<std::unique_ptr<midi_input>> inputs;
std::unique_ptr<RtMidiOut> output;
// Shared by the missing-sequencer line and RtMidi's errors: whichever comes first is logged, and
// later ones stay quiet.
bool reported = false;

bool sequencer_exists() {
  // Both rights are asked for, so a user without permission on the device counts as having no
  // sequencer.
  if (access("/dev/snd/seq", R_OK | W_OK) == 0) return true;
  if (!reported) {
    log_line("> midi < no sequencer, MIDI input off");
    reported = true;
  }
  return false;
}

void silent_error(RtMidiError::Type, const std::string& text, void*) {
  if (!reported) {
    log_line("> midi < %s", text.c_str());
    reported = true;
  }
}

// Empty messages are dropped, so a receiver can read the first byte unchecked. The bytes belong to
// RtMidi and must be copied to outlive the call.
void deliver(double /*stamp*/, std::vector<unsigned char>* message, void* user) {
  if (!message || message->empty()) return;
  const auto* input = static_cast<const midi_input*>(user);
  input->deliver(input->port, message->data(), message->size());
}

std::unique_ptr<RtMidiIn> make_input() {
  try {
    // The 1024 limits RtMidi's own queue, which messages bypass once a callback is set. The
    // constructor runs before the error callback exists, so its failure arrives as an exception.
    auto in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, "vexaline", 1024);
    in->setErrorCallback(silent_error, nullptr);
    return in;
  } catch (const RtMidiError& e) {
    silent_error(e.getType(), e.getMessage(), nullptr);
    return nullptr;
  }
}

std::unique_ptr<RtMidiOut> make_output() {
  try {
    auto out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "vexaline");
    out->setErrorCallback(silent_error, nullptr);
    return out;
  } catch (const RtMidiError& e) {
    silent_error(e.getType(), e.getMessage(), nullptr);
    return nullptr;
  }
}

}  // namespace

int platform_midi_port_count() {
  std::lock_guard<std::mutex> g(midi_mutex);
  if (!sequencer_exists()) return -1;
  // A client made only to ask, gone again at return. Zero ports is a valid answer, distinct from
  // -1.
  auto in = make_input();
  if (!in) return -1;
  return static_cast<int>(in->getPortCount());
}

int platform_midi_port_name(int port, char* out, size_t cap) {
  std::lock_guard<std::mutex> g(midi_mutex);
  if (cap == 0 || !sequencer_exists()) return -1;
  auto in = make_input();
  // With two ports only 0 and 1 pass. Numbers follow the current port list, so they can shift when
  // a device comes or goes.
  if (!in || port < 0 || static_cast<unsigned>(port) >= in->getPortCount()) return -1;
  // A long name is cut to cap - 1 characters and still terminated, which is why a cap of zero was
  // refused above.
  snprintf(out, cap, "%s", in->getPortName(static_cast<unsigned>(port)).c_str());
  return 0;
}

int platform_midi_open_input(int port, platform_midi_in_fn deliver_to) {
  std::lock_guard<std::mutex> g(midi_mutex);
  if (!deliver_to || !sequencer_exists()) return -1;
  auto in = make_input();
  if (!in || port < 0 || static_cast<unsigned>(port) >= in->getPortCount()) return -1;
  auto input = std::make_unique<midi_input>(midi_input{port, deliver_to, std::move(in)});
  try {
    // RtMidi drops system-exclusive, timing and active-sensing messages, so they do not reach the
    // receiver.
    input->in->ignoreTypes(true, true, true);
    // Set before the port opens, so the first message already finds its receiver.
    input->in->setCallback(deliver, input.get());
    input->in->openPort(static_cast<unsigned>(port), "vexaline in");
  } catch (const RtMidiError& e) {
    silent_error(e.getType(), e.getMessage(), nullptr);
    return -1;
  }
  // Moves the pointer, not the record the driver knows. Opening the same port again adds a second
  // record.
  inputs.push_back(std::move(input));
  return 0;
}

void platform_midi_close_inputs() {
  std::lock_guard<std::mutex> g(midi_mutex);
  // Exceptions are swallowed per port, so one that fails to close does not keep the others open.
  for (auto& input : inputs) {
    try {
      input->in->cancelCallback();
      input->in->closePort();
    } catch (const RtMidiError&) {
    }
  }
  inputs.clear();
}

int platform_midi_input_count() {
  std::lock_guard<std::mutex> g(midi_mutex);
  return static_cast<int>(inputs.size());
}

int platform_midi_output_count() {
  std::lock_guard<std::mutex> g(midi_mutex);
  if (!sequencer_exists()) return -1;
  auto out = make_output();
  if (!out) return -1;
  return static_cast<int>(out->getPortCount());
}

int platform_midi_output_name(int port, char* out_name, size_t cap) {
  std::lock_guard<std::mutex> g(midi_mutex);
  if (cap == 0 || !sequencer_exists()) return -1;
  auto out = make_output();
  if (!out || port < 0 || static_cast<unsigned>(port) >= out->getPortCount()) return -1;
  snprintf(out_name, cap, "%s", out->getPortName(static_cast<unsigned>(port)).c_str());
  return 0;
}

int platform_midi_open_output(int port) {
  std::lock_guard<std::mutex> g(midi_mutex);
  if (!sequencer_exists()) return -1;
  auto out = make_output();
  if (!out || port < 0 || static_cast<unsigned>(port) >= out->getPortCount()) return -1;
  try {
    out->openPort(static_cast<unsigned>(port), "vexaline out");
  } catch (const RtMidiError& e) {
    silent_error(e.getType(), e.getMessage(), nullptr);
    return -1;
  }
  // The earlier output is replaced only here, so a port number out of range leaves it in use.
  output = std::move(out);
  return 0;
}

void platform_midi_send_short(uint32_t status, uint32_t data1, uint32_t data2) {
  std::lock_guard<std::mutex> g(midi_mutex);
  if (!output) return;
  // Only the low 8 bits of each value are sent: 0x190 goes out as 0x90.
  const unsigned char bytes[3] = {static_cast<unsigned char>(status), static_cast<unsigned char>(data1),
                                  static_cast<unsigned char>(data2)};
  try {
    output->sendMessage(bytes, sizeof bytes);
  } catch (const RtMidiError& e) {
    silent_error(e.getType(), e.getMessage(), nullptr);
  }
}

void platform_midi_close_output() {
  std::lock_guard<std::mutex> g(midi_mutex);
  if (!output) return;
  try {
    output->closePort();
  } catch (const RtMidiError&) {
  }
  // Later sends find no output and return at once.
  output.reset();
}
