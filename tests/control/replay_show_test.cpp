// Frame for frame: a show replayed from script A while its records are saved
// as B, then B replayed, gives the same frames. Each run is a forked child
// running the whole engine thread; a test source draws from its parameter
// lines, keys and random draws, and the overcontrol source hashes the output
// and the layers every frame.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "../core/data_test_folder.h"
#include "../core/test_sources.h"
#include "control/timeline.h"
#include "control_test_support.h"
#include "engine/engine_thread.h"
#include "core/frame_pool.h"
#include "core/pack_writer.h"
#include "core/text_fields.h"
#include "engine/program_entry.h"
#include "faders/layer_buffers.h"

namespace {

// The values that one drawing slot keeps between commands. The dispatch function below casts the
// slot's buffer to this type, so the layout must match the block and size that it reports.
struct show_params {
  uint32_t colour;
  uint32_t key;
  int32_t x;
};
// Holds defaults only, and the three drawing sources share it. Loaded lines and input change the
// slot's own buffer instead.
show_params show_static;

// Draws a pattern from its colour line, the last key it got, the pointer and
// the slot's random draws.
void show_dispatch(uint8_t command, source_ctx* ctx) {
  auto* p = static_cast<show_params*>(ctx->slot_buffer);
  switch (command) {
    case cmd_defaults:
      show_static = {0x102030, 0, 0};
      break;
    case cmd_load: {
      char key[TEXT_FIELD_MAX], value[TEXT_FIELD_MAX];
      text_field_first(ctx->line, key, sizeof key);
      text_field2(ctx->line, value, sizeof value);
      if (p && !strcmp(key, "colour")) p->colour = static_cast<uint32_t>(text_atoi(value));
      break;
    }
    case cmd_input: {
      auto* e = static_cast<input_record*>(ctx->event);
      if (p && e && e->kind == INPUT_KEY_DOWN) p->key = e->key;
      if (p && e && e->kind == INPUT_POINTER) p->x = e->x;
      break;
    }
    // One random number is drawn per render, so an extra, missing or reordered render shifts the
    // draws of later frames and shows up in the hashes. With colour 9, key 0 and x 40, pixel i
    // becomes 9 + 520 + r + i, in unsigned arithmetic that wraps. Without a slot buffer only r + i
    // is left.
    case cmd_render: {
      uint32_t* f = *ctx->frame;
      uint32_t r = static_cast<uint32_t>(crand());
      size_t count = static_cast<size_t>(frame_width) * frame_height;
      for (size_t i = 0; i < count; ++i)
        f[i] = (p ? p->colour + p->key * 977u + static_cast<uint32_t>(p->x) * 13u : 0u) + r + static_cast<uint32_t>(i);
      break;
    }
    default:
      break;
  }
  // Reached after every command, unknown ones included, so the block and its size are reported
  // each time.
  ctx->param_block = &show_static;
  ctx->param_size = sizeof show_static;
}

FILE* hash_out = nullptr;
int ticks = 0;

// Takes the running hash as h, so calls can be chained over several buffers. The order of pixels
// and of buffers both change the result.
uint64_t fnv(const uint32_t* p, size_t n, uint64_t h) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// The overcontrol source's tick: seeds the engine thread's generator once,
// then hashes the output and the layers every frame.
void hasher_dispatch(uint8_t command, source_ctx* ctx) {
  if (command == cmd_tick) {
    // The count is still 0 in every forked child, because the parent never runs the engine itself.
    // Both runs therefore start their draws from the same seed, which the comparison depends on.
    if (ticks++ == 0) csrand(4242);
    size_t n = static_cast<size_t>(frame_width) * frame_height;
    uint64_t h = fnv(frame_out, n, 1469598103934665603ull);
    for (uint32_t* layer : layer_buffers)
      if (layer) h = fnv(layer, n, h);
    // The clock value is part of the line, so a frame with the right picture at the wrong time
    // also counts as a difference.
    fprintf(hash_out, "%d %016llx\n", engine_now, static_cast<unsigned long long>(h));
  }
  static int32_t block;
  ctx->param_block = &block;
  ctx->param_size = sizeof block;
}

// Mixes absolute times, offsets, random and ramp values, triggers, inserts and input. The ramp
// {for,0,400,100,400} gives 0, 100, 200, 300 and 400, one step every 100 ms. The goto at 1.4 s
// aims at 1.6 s, beyond the record at 1.5 s.
const char* const script_a =
    "$define,beat,200\r\n"
    "00:00:00.000,start\r\n"
    "source,s1,plasma\r\n"
    "source,s2,copper\r\n"
    "source,s3,curves\r\n"
    "state,all,colour,{rnd,1,500}\r\n"
    "+$beat,state,down,colour,{for,0,400,100,400}\r\n"
    "set,str,word,77\r\n"
    "state,up,colour,{str,word}\r\n"
    "trigger,time,00:00:01.000,state,right,colour,9\r\n"
    "trigger,module_position,1,2,cmd,state,down,colour,5;+80,state,up,colour,6\r\n"
    "module_position,1,2\r\n"
    "insert,p1.vxs\r\n"
    "+100,insert+,p2.vxs\r\n"
    "+100,key_down,up,x\r\n"
    "+40,mouse_position,120,40\r\n"
    "+40,midi,midi_mixer_xfade,64\r\n"
    "cmd,state,right,colour,{rnd,1,9};+120,key_down,down,q\r\n"
    "00:00:01.400,goto,00:00:01.600\r\n"
    "00:00:01.500,state,all,colour,1\r\n"
    "00:00:02.000,end\r\n"
    "EOF\r\n";

class ReplayShow : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    std::vector<pack_source_entry> entries;
    auto add = [&](const char* name, const std::string& text) {
      entries.push_back({name, std::vector<uint8_t>(text.begin(), text.end()), false});
    };
    add("a.vxs", script_a);
    add("p1.vxs", "state,down,colour,{rnd,10,20}\r\n+200,state,up,colour,3\r\n");
    add("p2.vxs", "00:00:00.120,state,right,colour,{rnd,1,300}\r\n");
    add("timeline.ctd", "p1.vxs 0 1 400 motion 1\r\np2.vxs 600 0 0 cross 1\r\n");
    std::vector<uint8_t> pack;
    std::string error;
    ASSERT_TRUE(pack_build(entries, &pack, &error)) << error;
    write_file("vexaline.dat", std::string(pack.begin(), pack.end()));
  }
  void TearDown() override {
    datapack_close();
    DataFolderTest::TearDown();
  }

  // One whole engine run in a child process; returns its frame hashes.
  std::vector<std::string> run(const std::string& replay, const std::string& record, int mode) {
    // Named by script and mode, as in hashes-a.vxs0.txt, so the two runs of a test write separate
    // files.
    std::string hashes = "hashes-" + replay + std::to_string(mode) + ".txt";
    // Text still waiting in stdio buffers would be copied by the fork and could be written twice.
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
      log_set_capture(nullptr, nullptr);
      log_set_stderr(false);
      // The child inherits the parent's globals, so engine state is reset before the pack is
      // opened and the settings are added.
      control_state_reset();
      engine_test_reset(320, 180);
      frames_free();
      datapack_open("");
      hash_out = fopen(hashes.c_str(), "w");
      std::string mode_line = "render_mth=" + std::to_string(mode);
      std::string replay_line = "replay=" + replay;
      std::string record_line = "record=" + record;
      ini_lines({"noloader", "nosound", "fps25", "fps_nolimit", mode_line.c_str(), replay_line.c_str(),
                 "source_genetron", "source_genetron_overcontrol", "source_plasma", "source_copper", "source_curves"});
      if (!record.empty()) ini_add_line(record_line.c_str());
      // The dispatch functions are swapped before the thread starts, so the engine never runs the
      // built-in ones and the table is not changed under it.
      sources_table[source_row_find("genetron")].dispatch = hasher_dispatch;
      for (const char* name : {"plasma", "copper", "curves"}) sources_table[source_row_find(name)].dispatch = show_dispatch;
      quit_state = 0;
      pump_running = 1;
      std::thread engine(engine_thread, nullptr);
      engine.join();
      // Closed only after the join, since the engine thread writes through this handle. The close
      // is also what flushes the hashes, because _exit skips stdio buffers.
      fclose(hash_out);
      // Leaves without exit handlers or the fixture's teardown, which belong to the parent.
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run of " << replay;
    std::vector<std::string> lines;
    std::string text = read_whole(hashes);
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
};

class ReplayShowModes : public ReplayShow, public testing::WithParamInterface<int> {};

// The order matters: the first run saves the script that the second one replays, under a name of
// its own per mode, such as b0.vxs. The second run passes an empty record name, so it saves
// nothing.
TEST_P(ReplayShowModes, ARecordingReplaysFrameForFrame) {
  std::string b = "b" + std::to_string(GetParam()) + ".vxs";
  auto first = run("a.vxs", b, GetParam());
  auto second = run(b, "", GetParam());
  // Two runs that drew nothing would compare as equal, so a minimum number of frames is required
  // first.
  ASSERT_GT(first.size(), 30u);
  EXPECT_EQ(first.size(), second.size());
  EXPECT_EQ(first, second);
  std::string saved = read_whole("dat/" + b);
  EXPECT_EQ(saved.substr(saved.size() - 3), "EOF");
  EXPECT_NE(saved.find("#00:"), std::string::npos) << "derived records are comments";
  // The random group is saved unexpanded, so the replay has to draw its number again and matches
  // only if every earlier draw matched too.
  EXPECT_NE(saved.find(",state,all,colour,{rnd,1,500}\r\n"), std::string::npos) << "values are saved as filed";
}

// Each value goes into the render_mth line of both runs, so a mode is compared only with itself.
INSTANTIATE_TEST_SUITE_P(RenderModes, ReplayShowModes, testing::Values(0, 2, 4));

}  // namespace
