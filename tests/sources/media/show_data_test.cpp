// The show's own data in the built pack: every shipped script and table reads,
// names only words, sources, files and keys that exist, and every video holds
// what its player needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "core/data_pack.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/source_host.h"
#include "core/mixer_state.h"
#include "render3d/model3d_loader.h"
#include "sources/media/geoplay/geoplay.h"
#include "sources/media/vectvid.h"
#include "support/temp_folder.h"

namespace {

// Words are in lower case because parse() lowers each line before check_script() looks its command
// up. "start" is left out and allowed separately there.
const std::set<std::string> executor_words = {
    "source", "key_down", "key_up", "mixer", "value", "fader", "fader2", "fader3", "fader_param", "fader_seq",
    "fader_param_seq", "fader2_param", "fader2_seq", "fader2_param_seq", "fader3_param", "fader3_seq",
    "fader3_param_seq", "blur", "blur_seq", "mouse_position", "mouse_buttons", "mouse_wheel", "mouse_wheel_button",
    "posteffect", "combo", "state", "insert", "insert+", "insert_rand", "goto", "music", "music_play",
    "music_replay", "music_stop", "module_position", "module_instrument", "log", "time", "date", "screen_snap",
    "state_snap", "timeline_delete_up", "velmor", "nop", "end", "cmd", "record", "screenshot", "eof",
    "fx_scene_fade", "fx_overlay", "$define", "preset", "set", "trigger", "trigger_remove"};
const std::vector<std::string> transitions = {"cross", "adds", "blow", "stripe_shift", "block_move", "motion"};
const std::set<std::string> overlays = {"fade", "rgb_split", "fft_osci", "fft_hex", "fft_lines", "flash", "pic"};
const std::set<std::string> mix_modes = {
    "cross", "strobo", "stripe", "fatstripe", "shift1", "shift2", "map", "lumakey", "lumashade",
    "1hstripe", "1vstripe", "mapalfa", "mapalfarot", "movebox", "hstripes", "vstripes", "flash", "lumacut",
    "lumacutinv", "add", "addsatur", "dif", "offset", "colorkey", "colorize", "alfa"};
const std::set<std::string> geoplay_keys = {"vid", "vid_file", "disp_type", "fill", "fill_freq", "fill_alfa",
                                           "restart", "y_pos"};
// Several words name the same slot, so a source set under "down" is found again by a state line
// that says "s1". The numbers index held[4] in check_script(), so they must stay within 0 to 3.
const std::map<std::string, int> slot_words = {{"down", 0}, {"s1", 0}, {"up", 1},     {"s2", 1},
                                               {"right", 2}, {"s3", 2}, {"master", 3}, {"mst", 3}};

// Strips spaces only. Tabs and carriage returns stay, which is why callers that read text files
// remove '\r' themselves. The cast to unsigned char matters because tolower() is undefined for
// negative values.
std::string lower_trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  size_t a = s.find_first_not_of(' ');
  s = a == std::string::npos ? "" : s.substr(a);
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// Empty fields are kept, so the result has at least one element and field positions stay fixed:
// "a,,b" gives "a", "", "b". A text that ends with the separator gives an empty last element.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    size_t next = s.find(sep, at);
    out.push_back(lower_trim(s.substr(at, next == std::string::npos ? std::string::npos : next - at)));
    if (next == std::string::npos) return out;
    at = next + 1;
  }
}

// The time is absolute, in milliseconds from the script's start. The value holds everything after
// the command's comma, with its own commas still inside.
struct script_record {
  int32_t time;
  std::string command, value;
};

class ShowData : public testing::Test {
 protected:
  // Works in a temporary folder that holds only a link to the pack. The skip comes before root_ is
  // set, and TearDown() takes an empty root_ as the sign that there is nothing to undo.
  void SetUp() override {
    std::string pack = std::string(VEXALINE_BINARY_DIR) + "/vexaline.dat";
    if (access(pack.c_str(), R_OK) != 0) GTEST_SKIP() << "no built pack";
    const std::string tmpl = temp_folder_make("vexaline-show-");
    ASSERT_FALSE(tmpl.empty());
    root_ = tmpl;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(root_);
    std::filesystem::create_symlink(pack, "vexaline.dat");
    log_set_stderr(false);
    ASSERT_EQ(datapack_open(""), 0);
    ASSERT_GT(datapack_dir.count, 0);
    // Clearing first keeps settings left by an earlier test from answering the lookups of
    // "replay", "timeline_music" and the "source_" keys.
    ini_clear();
    ini_show_choice choice{};
    ini_builtin_demo("vexaline.ini", choice);
  }
  void TearDown() override {
    if (root_.empty()) return;
    datapack_close();
    geoplay_reset();
    vectvid_reset();
    // The process leaves the folder before it is deleted, so that later tests do not start in a
    // directory that no longer exists.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(root_);
  }
  // A file that can't be read gives the same empty string as an empty file, so check_script()
  // asserts that the text is not empty before it goes on. The buffer is freed on both paths;
  // free() accepts null.
  static std::string read(const std::string& name) {
    uint8_t* bytes = nullptr;
    int32_t n = data_read_file(name.c_str(), &bytes, 0);
    std::string out = n >= 0 ? std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(n)) : "";
    free(bytes);
    return out;
  }
  // The lowered name has to fit 256 bytes with its terminator; a name that data_name_lower()
  // refuses counts as absent.
  static bool in_pack(const std::string& name) {
    char lowered[256];
    return data_name_lower(lowered, sizeof lowered, name.c_str()) && datapack_find(lowered) != 0;
  }
  // The script's lines by the line rules of the script files.
  static std::vector<script_record> parse(const std::string& text, bool* ended) {
    std::vector<script_record> out;
    int32_t running = 0;
    *ended = false;
    // split() has trimmed the line already, but a '\r' at its end shields the spaces before it.
    // Hence the second trim once the '\r' is gone.
    for (std::string line : split(text, '\n')) {
      line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
      line = lower_trim(line);
      if (line.empty() || line[0] == '#' || line[0] == ';') continue;
      // Lines after this one are ignored. The marker makes no record, so the last record is the
      // last real command.
      if (line == "eof") {
        *ended = true;
        break;
      }
      std::string rest = line;
      // A stamp is exactly 13 characters with its comma, and sets the running time:
      // "00:01:02.500,log,x" gives 62500. A following "+250,log,y" adds to that and gives 62750. A
      // line with neither form keeps the running time.
      if (line.size() >= 13 && line[2] == ':' && line[5] == ':' && line[8] == '.' && line[12] == ',') {
        running = std::stoi(line.substr(0, 2)) * 3600000 + std::stoi(line.substr(3, 2)) * 60000 +
                  std::stoi(line.substr(6, 2)) * 1000 + std::stoi(line.substr(9, 3));
        rest = line.substr(13);
      } else if (line[0] == '+') {
        size_t comma = line.find(',');
        EXPECT_NE(comma, std::string::npos) << line;
        running += std::atoi(line.c_str() + 1);
        rest = line.substr(comma + 1);
      }
      // Only the first comma splits: "source,down,geoplay" becomes the command "source" and the
      // value "down,geoplay". A command without a comma gets an empty value.
      size_t comma = rest.find(',');
      out.push_back({running, rest.substr(0, comma), comma == std::string::npos ? "" : rest.substr(comma + 1)});
    }
    return out;
  }
  std::vector<std::string> listed_videos() {
    std::vector<std::string> names;
    for (const std::string& l : split(read("geoplay\\list.txt"), '\n')) {
      std::string line = lower_trim(l.substr(0, l.find('\r')));
      if (!line.empty() && line[0] != '#' && line[0] != ';') names.push_back(line);
    }
    return names;
  }
  // Every command of a script, checked against the words, sources, keys and
  // files of this system.
  void check_script(const std::string& name, std::vector<script_record>* records = nullptr) {
    SCOPED_TRACE(name);
    std::string text = read(name);
    ASSERT_FALSE(text.empty());
    bool ended = false;
    std::vector<script_record> rs = parse(text, &ended);
    EXPECT_TRUE(ended) << "no EOF line";
    std::vector<std::string> videos = listed_videos();
    // The source last put into each slot. All four start empty, so a state line that comes before
    // its slot's source line fails the check below.
    std::string held[4];
    for (const script_record& r : rs) {
      SCOPED_TRACE(r.command + "," + r.value);
      EXPECT_TRUE(executor_words.count(r.command) || r.command == "start");
      std::vector<std::string> f = split(r.value, ',');
      if (r.command == "source" || r.command == "state" || r.command == "posteffect") {
        // A failed ASSERT returns from check_script() alone and leaves *records untouched. Callers
        // therefore assert that their list is not empty before they index it. These two also guard
        // f[1] and the at() lookups further down, which would throw on an unknown slot.
        ASSERT_GE(f.size(), 2u);
        ASSERT_TRUE(slot_words.count(f[0]));
      }
      if (r.command == "source") {
        EXPECT_TRUE(f[1] == "<none>" || ini_has(("source_" + f[1]).c_str()));
        held[slot_words.at(f[0])] = f[1];
      } else if (r.command == "state") {
        // State lines are accepted only for a slot that holds geoplay. One aimed at another source
        // fails here, before its key is compared with geoplay's.
        EXPECT_EQ(held[slot_words.at(f[0])], "geoplay");
        EXPECT_TRUE(geoplay_keys.count(f[1]));
        if (f[1] == "vid_file") {
          ASSERT_GE(f.size(), 3u);
          // Both names have been through lower_trim(), so the comparison does not depend on case.
          EXPECT_NE(std::find(videos.begin(), videos.end(), f[2]), videos.end());
        }
      } else if (r.command == "fader" || r.command == "fader2" || r.command == "fader3") {
        EXPECT_TRUE(mix_modes.count(f[0]));
      } else if (r.command == "fx_overlay") {
        ASSERT_GE(f.size(), 3u);
        EXPECT_TRUE(overlays.count(f[2]));
      } else if (r.command == "mixer" && mixer_var_table[2].name) {
        bool known = false;
        // The table ends at the entry whose name is null.
        for (const mixer_var* v = mixer_var_table; v->name; ++v) known = known || f[0] == v->name;
        EXPECT_TRUE(known);
      }
    }
    if (records) *records = rs;
  }

  std::string root_;
  std::filesystem::path old_;
};

TEST_F(ShowData, TheReplayScriptStartsAtZeroAndEndsAfterTheMusic) {
  std::vector<script_record> rs;
  check_script(ini_get("replay"), &rs);
  ASSERT_FALSE(rs.empty());
  EXPECT_EQ(rs.front().command, "start");
  EXPECT_EQ(rs.front().time, 0);
  EXPECT_EQ(rs.back().command, "end");
  // 182000 ms is 3 minutes and 2 seconds.
  EXPECT_EQ(rs.back().time, 182000);
  // Equal neighbours pass, since several commands may share one time. A later stamp that jumps
  // backwards does not.
  for (size_t i = 1; i < rs.size(); ++i) EXPECT_LE(rs[i - 1].time, rs[i].time) << i;
  EXPECT_TRUE(in_pack(ini_get("timeline_music")));
}

TEST_F(ShowData, TheTimelineInsertsTwelvePresetsOneEveryEightBars) {
  std::string text = read("timeline.ctd");
  std::vector<std::string> rows;
  for (std::string l : split(text, '\n')) {
    l.erase(std::remove(l.begin(), l.end(), '\r'), l.end());
    if (!l.empty()) rows.push_back(l);
  }
  ASSERT_EQ(rows.size(), 12u);
  std::set<std::string> used;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i]);
    EXPECT_EQ(text.find('#'), std::string::npos);
    // Two spaces in a row would give an empty field, so the count of six also demands single
    // spacing.
    std::vector<std::string> f = split(rows[i], ' ');
    ASSERT_EQ(f.size(), 6u);
    EXPECT_TRUE(in_pack(f[0]));
    // Row 0 starts at 0, row 1 at 15000 and row 11 at 165000. Eight bars in 15000 ms make 1875 ms
    // a bar, the number expected in the fourth field.
    EXPECT_EQ(std::stoi(f[1]), static_cast<int>(i) * 15000);
    EXPECT_EQ(f[2], "1");
    EXPECT_EQ(f[3], "1875");
    EXPECT_NE(std::find(transitions.begin(), transitions.end(), f[4]), transitions.end());
    used.insert(f[4]);
    EXPECT_EQ(f[5], "1");
    std::vector<script_record> rs;
    check_script(f[0], &rs);
    ASSERT_FALSE(rs.empty());
    // A preset has to bring its own source: check_script() starts with empty slots for every
    // script and carries nothing over from the row before.
    EXPECT_EQ(rs[0].command + "," + rs[0].value, "source,down,geoplay");
  }
  // Every name put into the set was first checked against the list, so equal sizes mean that each
  // transition is used at least once.
  EXPECT_EQ(used.size(), transitions.size());
}

TEST_F(ShowData, EveryListedLineVideoIndexesWithGridsAndNoTriangles) {
  // The startup command fills geoplay_files, and the checks below read that index instead of
  // parsing the videos again.
  source_ctx ctx{};
  geoplay_dispatch(cmd_startup, &ctx);
  ASSERT_FALSE(ctx.failed);
  ASSERT_EQ(geoplay_file_count, 6);
  for (int i = 0; i < geoplay_file_count; ++i) {
    const geoplay_file& f = geoplay_files[i];
    SCOPED_TRACE(f.name);
    EXPECT_LE(f.size, 2 * 1024 * 1024);
    EXPECT_GE(f.frame_count, 120);
    EXPECT_LE(f.frame_count, 480);
    for (int n = 0; n < f.frame_count; ++n) {
      const geoplay_frame_entry& e = f.frames[n];
      ASSERT_GE(e.grid, 0) << n;
      // Relies on the two assertions before it: the frame has record bytes, so e.records points at
      // data of this frame.
      ASSERT_GT(e.record_bytes, 0) << n;
      // Every frame opens with a segment: a triangle record would read as points.
      ASSERT_EQ(f.data[e.records], 0xFF) << n;
      ASSERT_EQ(f.data[e.records + 1], 0xFF) << n;
    }
  }
}

TEST_F(ShowData, VectvidsVideosIndexAndItsModelLoads) {
  source_ctx ctx{};
  vectvid_dispatch(cmd_startup, &ctx);
  for (const vectvid_video& v : vectvid_videos) {
    EXPECT_GE(v.frame_count, 100);
    // Counts how often each shade occurs. Byte 6 of a triangle record is its shade, after three x,
    // y pairs. Shade 0 must not occur, while both the darkest and the brightest remaining shades
    // must.
    int shades[256] = {};
    for (int n = 0; n < v.frame_count; ++n)
      for (int k = 0; k < v.index[n].count; ++k) shades[v.index[n].first[k * VEC_TRIANGLE_SIZE + 6]]++;
    EXPECT_EQ(shades[0], 0);
    EXPECT_GT(shades[1] + shades[2], 0);
    EXPECT_GT(shades[254] + shades[255], 0);
  }
  ASSERT_GT(vectvid_models[0].object_count, 0);
  EXPECT_GE(vectvid_models[0].objects[0].face_num, 64);
}

}  // namespace
