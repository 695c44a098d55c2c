// One frame's MIDI handling: 1,000 queued controller messages recorded and
// handed to four recording sources and their post-effect chains while the
// mixer's controls are queried, beside only popping the same 1,000 ring
// entries. The handling is meant to stay within 2 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "control/midi_control.h"
#include "core/records.h"
#include "core/config_store.h"
#include "engine/engine_clock.h"
#include "engine/engine_setup.h"
#include "core/frame_pool.h"
#include "core/log.h"
#include "engine/midi_input.h"
#include "core/source_host.h"
#include "engine/module_startup.h"

namespace {

const char* const rows[] = {"plasma", "copper", "curves", "noise"};
// What a mixer pass and a source ask of the map for every message.
const char* const asked[] = {"midi_mixer_xfade",  "midi_mixer_xfade2", "midi_mixer_xfade3",     "midi_mixer_contrast",
                             "midi_mixer_blur",   "midi_snap_screen",  "midi_mixer_fader_seq",  "midi_touchpad_x",
                             "midi_touchpad_y",   "midi_timeline_play", "midi_mixer_master_volume",
                             "midi_posteffects_outline"};
int32_t sink_value = 0;

void querying_dispatch(uint8_t command, source_ctx*) {
  if (command != cmd_input) return;
  for (const char* name : asked) sink_value += midi_control_value(name);
}

void start() {
  log_set_stderr(false);
  ini_clear();
  source_host_reset();
  records_clear();
  engine_clock_reset();
  frames_free();
  frame_width = 640;
  frame_height = 480;
  for (const char* l : {"interactive", "midi_mixer_xfade=1", "midi_mixer_xfade2=2", "midi_mixer_blur=3",
                        "midi_relative_source1=64", "midi_touchpad_on", "midi_touchpad_x=5", "midi_touchpad_y=6"})
    ini_add_line(l);
  for (const char* name : rows) {
    sources_table[source_row_find(name)].dispatch = querying_dispatch;
    ini_add_line((std::string("source_") + name).c_str());
  }
  engine_init();
  sources_init();
  posteffects_init();
  for (int s = 0; s < 4; ++s) slot_set_source(s, source_row_find(rows[s]));
  midi_in_enabled = 1;
}

void stop() {
  sources_shutdown();
  for (auto& row : sources_table) row.dispatch = nullptr;
  source_host_reset();
  records_clear();
}

// 1,000 messages that never coalesce: consecutive controllers differ.
void queue_thousand() {
  for (int i = 0; i < 1000; i++) {
    const uintptr_t c = static_cast<uintptr_t>(i % 100), v = static_cast<uintptr_t>(i % 128);
    midi_in_callback(0, MIM_DATA, 0, 0xB0 | (c << 8) | (v << 16), 0);
  }
}

void BM_MidiFrameOfThousandMessages(benchmark::State& state) {
  start();
  for (auto _ : state) {
    state.PauseTiming();
    records_clear();
    queue_thousand();
    state.ResumeTiming();
    midi_input_process();
  }
  benchmark::DoNotOptimize(sink_value);
  stop();
}
BENCHMARK(BM_MidiFrameOfThousandMessages)->Unit(benchmark::kMillisecond);

void BM_RingPopThousand(benchmark::State& state) {
  start();
  for (auto _ : state) {
    state.PauseTiming();
    queue_thousand();
    state.ResumeTiming();
    midi_event e;
    int n = 0;
    while (midi_ring_pop(&e)) n++;
    benchmark::DoNotOptimize(n);
  }
  stop();
}
BENCHMARK(BM_RingPopThousand)->Unit(benchmark::kMillisecond);

}  // namespace
