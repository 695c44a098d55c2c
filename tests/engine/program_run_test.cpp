// The built program itself on a virtual X server: the setup window and its
// size, a second copy leaving at once, Escape and stop signals ending a
// running or starting show (a recording among it), a message box going with
// its program, and a show without its media libraries.
// Each copy runs in the test's own folder with its own single-instance lock.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>

#include <cctype>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/show_window.h"
#include "../platform/wait_until.h"
#include "../tools/ffprobe_reader.h"
#include "core/crand.h"
#include "core/le_io.h"
#include "core/pack_writer.h"
#include "engine/program_entry.h"
#include "../platform/xvfb_server.h"
#include "support/command_output.h"

namespace {

// A sanitizer reserves far more address space than a memory limit leaves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool UNDER_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool UNDER_SANITIZER = true;
#else
constexpr bool UNDER_SANITIZER = false;
#endif
#else
constexpr bool UNDER_SANITIZER = false;
#endif

const std::string PROGRAM = std::string(VEXALINE_BINARY_DIR) + "/vexaline";
const std::string PACK = std::string(VEXALINE_BINARY_DIR) + "/vexaline.dat";
const char* const TITLE = "Orvex Talimus - Velmor";

std::string signal_name(int sig) { return std::string("SIG") + sigabbrev_np(sig); }

// The frames a recording's index counts: the index after the movie list,
// checked against the frames the list holds, the header's count and the
// file's own size. -1 when the file has no index or does not hold together,
// as a recording the program never closed.
int indexed_frames(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(path, ec);
  auto u32 = [&](uint64_t at) {
    uint8_t b[4] = {};
    in.seekg(static_cast<std::streamoff>(at));
    in.read(reinterpret_cast<char*>(b), 4);
    return in ? rd_u32le(b) : 0xffffffffu;
  };
  auto tag = [&](uint64_t at) {
    char b[4] = {};
    in.seekg(static_cast<std::streamoff>(at));
    in.read(b, 4);
    return in ? std::string(b, 4) : std::string();
  };
  if (ec || size < 2048 || tag(0) != "RIFF" || u32(4) + 8ull != size || tag(2044) != "movi") return -1;
  if ((u32(44) & 0x10) == 0) return -1;
  const uint64_t movi_end = 2044ull + u32(2040);
  if (movi_end + 8 > size) return -1;
  uint64_t frames = 0;
  for (uint64_t at = 2048; at < movi_end; frames++) {
    if (tag(at) != "00db") return -1;
    at += 8ull + u32(at + 4);
    if (at > movi_end) return -1;
  }
  if (tag(movi_end) != "idx1" || u32(movi_end + 4) != 16 * frames || movi_end + 8 + 16 * frames != size ||
      u32(48) != frames)
    return -1;
  return static_cast<int>(frames);
}

class ProgramRun : public testing::Test {
 protected:
  void SetUp() override {
    if (access("/usr/bin/xwininfo", X_OK) != 0) GTEST_SKIP() << "xwininfo missing";
    if (!server_.start("2048x1200x24")) GTEST_SKIP() << "Xvfb or import missing, or the virtual X server did not start";
    ASSERT_EQ(access(PROGRAM.c_str(), X_OK), 0) << PROGRAM;
    // Each copy runs in the server's folder and takes the show's data from there.
    if (access(PACK.c_str(), R_OK) != 0) GTEST_SKIP() << "no data pack built";
    ASSERT_EQ(symlink(PACK.c_str(), (server_.dir() + "/vexaline.dat").c_str()), 0);
    // With the pack the loader's splash would come first under the same title.
    write_config("noloader\n");
  }
  void TearDown() override {
    for (pid_t pid : children_) xvfb_wait_child(pid, 0);
  }

  // Starts the program with the words; the pid, 0 on failure. With a limit
  // (kB of address space), a shell sets it first. Headless, without the
  // virtual X server, messages go to standard error. A folder of its own
  // (for its configuration and its single-instance lock) lets copies run side
  // by side.
  // With `sigint_ignored` the program starts with SIGINT ignored, as a
  // background job of a non-interactive shell does.
  pid_t start(std::vector<std::string> words, long limit_kb = 0, bool headless = false, std::string dir = "",
              bool sigint_ignored = false) {
    if (dir.empty()) dir = server_.dir();
    std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir, "SDL_AUDIODRIVER=dummy", "HOME=" + dir,
                                    "PATH=/usr/bin:/bin"};
    env.insert(env.end(), extra_env_.begin(), extra_env_.end());
    if (!screen_) env.push_back(headless ? "SDL_VIDEODRIVER=offscreen" : "DISPLAY=" + server_.display());
    else if (!screen_->empty()) env.push_back(*screen_);
    std::vector<std::string> argv;
    std::string shell = "/bin/sh", dash = "-c";
    std::string script = (limit_kb > 0 ? "ulimit -v " + std::to_string(limit_kb) + " && " : std::string()) +
                         (sigint_ignored ? "trap '' INT && " : "") + (sighup_ignored_ ? "trap '' HUP && " : "") +
                         "exec \"$0\" \"$@\"";
    const bool via_shell = limit_kb > 0 || sigint_ignored || sighup_ignored_;
    if (via_shell) {
      argv.push_back(shell.data());
      argv.push_back(dash.data());
      argv.push_back(script.data());
    }
    for (auto& w : launcher_) argv.push_back(w);
    argv.push_back(PROGRAM);
    for (auto& w : words) argv.push_back(w);
    xvfb_exec e;
    e.program = via_shell ? shell : launcher_.empty() ? PROGRAM : launcher_[0];
    e.argv = argv;
    e.env = env;
    e.dir = dir;
    e.err = log_path(started_++);
    const pid_t pid = server_.spawn(e);
    if (pid <= 0) return 0;
    children_.push_back(pid);
    return pid;
  }
  // The program's viewable window as "WIDTHxHEIGHT", empty while there is none.
  std::string window_size(const char* title = TITLE) {
    std::string info = server_.run(std::string("xwininfo -name '") + title + "'");
    std::smatch w, h;
    if (info.find("IsViewable") == std::string::npos) return "";
    if (!std::regex_search(info, w, std::regex("Width: (\\d+)")) ||
        !std::regex_search(info, h, std::regex("Height: (\\d+)")))
      return "";
    return w[1].str() + "x" + h[1].str();
  }
  std::string wait_window(pid_t pid, const char* title = TITLE) {
    std::string size;
    wait_until(
        [&] {
          if (waitpid(pid, nullptr, WNOHANG) != 0) size = "(program ended)";
          else size = window_size(title);
          return !size.empty();
        },
        WAIT_LIMIT_MS, 50);
    return size;
  }
  // Standard error of the n-th copy started.
  std::string log_text(int n) {
    std::ifstream in(log_path(n), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string log_path(int n) { return server_.dir() + "/stderr" + std::to_string(n) + ".txt"; }
  // Waits until the n-th copy's standard error holds the text.
  bool wait_log(const std::string& text, int n = 0) {
    return wait_until(
        [&] {
          std::ifstream in(log_path(n));
          std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
          return all.find(text) != std::string::npos;
        },
        WAIT_LIMIT_MS, 50);
  }
  void forget(pid_t pid) { std::erase(children_, pid); }
  void write_config(const std::string& text) {
    std::ofstream(server_.dir() + "/vexaline.ini", std::ios::binary) << text;
  }
  // Standard error of every copy started, in order.
  std::string stderr_text() {
    std::string all;
    for (int n = 0; n < started_; n++) {
      std::ifstream f(log_path(n), std::ios::binary);
      all.append(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    return all;
  }
  // True once the program (not a shell before it) catches SIGINT, SIGTERM
  // and SIGHUP: the first thing it does.
  static bool stop_handlers_in_place(pid_t pid) { return stop_signals(pid).caught; }
  // Whether the program (not a shell before it) holds SIGINT, SIGTERM and
  // SIGHUP back (blocks them) and whether it catches them.
  struct stop_state {
    bool held = false, caught = false;
  };
  static stop_state stop_signals(pid_t pid) {
    std::istringstream in(proc_file_text("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    bool named = false;
    unsigned long long caught = 0, blocked = 0;
    while (std::getline(in, line)) {
      if (line.rfind("Name:", 0) == 0) named = line.find("vexaline") != std::string::npos;
      if (line.rfind("SigBlk:", 0) == 0) blocked = std::stoull(line.substr(7), nullptr, 16);
      if (line.rfind("SigCgt:", 0) == 0) caught = std::stoull(line.substr(7), nullptr, 16);
    }
    const unsigned long long all = (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1)) | (1ULL << (SIGHUP - 1));
    return {named && (blocked & all) == all, named && (caught & all) == all};
  }
  // The identifier of a message box of ours on the server, empty while none shows.
  std::string box_window() {
    std::smatch box;
    std::string tree = server_.run("xwininfo -root -tree");
    return std::regex_search(tree, box, std::regex("(0x[0-9a-f]+) \"[^\"]*Vexaline[^\"]*\"")) ? box[1].str() : "";
  }
  // Waits up to limit_ms for the program's end, giving the performer's OK to
  // every message box of ours that shows meanwhile; true with its wait status
  // once it ended, false (and the program killed) when it still ran.
  bool wait_pressing_ok(pid_t run, int limit_ms, int* status) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    bool ended = false;
    while (!(ended = waitpid(run, status, WNOHANG) == run) && std::chrono::steady_clock::now() < end) {
      const std::string box = box_window();
      if (!box.empty()) server_.run("xdotool key --window " + box + " Return");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!ended) xvfb_wait_child(run, 0);
    forget(run);
    return ended;
  }
  // Starts a show that records (saveavi) in the test's folder and waits until
  // some frames are in its file; the file's path, empty on failure (a failed
  // assertion says why), and the started pid in `run`.
  std::string start_recording(pid_t* run) {
    // At 640 x 480 a frame is under a megabyte: the file stays small.
    write_config("noloader\nnosound\nsaveavi\nres_x=640\nres_y=480\n");
    const int n = started_;
    *run = start({"win"});
    if (*run == 0) {
      ADD_FAILURE() << "the program did not start";
      return "";
    }
    if (!wait_log("> RECORD < ", n)) {
      ADD_FAILURE() << "no recording began\n" << log_text(n);
      return "";
    }
    std::smatch name;
    const std::string log = log_text(n);
    if (!std::regex_search(log, name, std::regex("> RECORD < (\\S+\\.avi)"))) {
      ADD_FAILURE() << log;
      return "";
    }
    std::string path = server_.dir() + "/" + name[1].str();
    std::replace(path.begin(), path.end(), '\\', '/');
    // Some frames in, mid-recording.
    const bool framed = wait_until(
        [&] {
          std::error_code ec;
          return std::filesystem::file_size(path, ec) > 2048 + 10 * (640 * 480 * 3 + 8) && !ec;
        },
        WAIT_LIMIT_MS, 20);
    if (!framed || waitpid(*run, nullptr, WNOHANG) != 0) {
      ADD_FAILURE() << path << (framed ? ": the show ended by itself" : ": no frames came");
      return "";
    }
    return path;
  }
  // The recording is closed with an index that counts at least 10 frames, as
  // many as an outside reader decodes.
  static void expect_indexed(const std::string& path) {
    const int frames = indexed_frames(path);
    EXPECT_GE(frames, 10) << path << " has no index that counts its frames";
    if (ffprobe_available()) {
      EXPECT_EQ(ffprobe_frame_count(path), frames);
    }
  }
  // Ends a running show with SIGTERM; its exit code.
  int terminate(pid_t pid) {
    kill(pid, SIGTERM);
    int code = xvfb_wait_child(pid, WAIT_LIMIT_MS);
    forget(pid);
    return code;
  }

  XvfbServer server_;
  // Set: the copies started get this variable (none when empty) instead of
  // the server's display or a named video driver.
  std::optional<std::string> screen_;
  // More variables for the copies started; and SIGHUP left ignored by their
  // launcher (as nohup does).
  std::vector<std::string> extra_env_;
  bool sighup_ignored_ = false;
  // A program that starts the copies (its path and its words before ours),
  // none when empty.
  std::vector<std::string> launcher_;
  std::vector<pid_t> children_;
  int started_ = 0;
};

TEST_F(ProgramRun, NoDisplayWordOpensTheSetupWindowAndASecondCopyLeavesAtOnce) {
  pid_t first = start({});
  ASSERT_NE(first, 0);
  EXPECT_EQ(wait_window(first), "640x176");

  pid_t second = start({"win"});
  ASSERT_NE(second, 0);
  // At once, give or take the start-up of a process (a sanitizer build's,
  // on a loaded machine), saying why.
  EXPECT_EQ(xvfb_wait_child(second, WAIT_LIMIT_MS), 0);
  forget(second);
  EXPECT_EQ(log_text(1), "vexaline is already running\n");
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first copy keeps running";
}

TEST_F(ProgramRun, EscapeDuringTheFramesEndsTheRunWithCodeZero) {
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool missing";
  write_config("noloader\nfastquit\n");
  pid_t run = start({"win"});
  ASSERT_NE(run, 0);
  EXPECT_EQ(wait_window(run), "1920x1080");
  // Keys that arrive before the frame loop starts are dropped with the
  // set-up's events, and nothing outside shows the moment the loop takes its
  // first events: wait for the loop's log line, then press Escape, again
  // while the show still runs a while later (a sanitizer build on a busy
  // machine can take seconds from that line to its first frame).
  ASSERT_TRUE(wait_log("> VEXALINE < inner loop start"));
  ASSERT_EQ(waitpid(run, nullptr, WNOHANG), 0) << "the show ended by itself";
  int status = 0;
  bool ended = wait_until(
      [&] {
        server_.run(std::string("xdotool search --onlyvisible --name '") + TITLE + "' windowfocus key Escape");
        // Escape's orderly shutdown takes its time in a sanitizer build.
        return wait_until([&] { return waitpid(run, &status, WNOHANG) == run; }, 5000 * WAIT_SCALE);
      },
      WAIT_LIMIT_MS, 0);
  ASSERT_TRUE(ended) << "the show still runs after Escape";
  forget(run);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A file of the performer's own that names neither the replay nor fastquit:
// the built-in show's replay stays out (nothing ends the show by itself),
// Escape asks, N keeps the show, Y ends it with code 0. Its typos are named.
TEST_F(ProgramRun, AnOwnFileRunsUntilEscapeAndItsQuestion) {
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool missing";
  write_config("noloader\nfps_max=sixty\nresolutoin=800x600\n");
  pid_t run = start({"win"});
  ASSERT_NE(run, 0);
  EXPECT_EQ(wait_window(run), "1920x1080");
  ASSERT_TRUE(wait_log("> VEXALINE < inner loop start"));
  const std::string key = std::string("xdotool search --onlyvisible --name '") + TITLE + "' windowfocus key ";
  auto running_after = [&](const char* k) {
    server_.run(key + k);
    // Ended or not, two seconds tell: the orderly end takes far less.
    return !wait_until([&] { return waitpid(run, nullptr, WNOHANG) != 0; }, 2000 * WAIT_SCALE);
  };
  // Keys before the loop's first frame are dropped: several presses, seconds
  // apart, reach it.
  for (const char* k : {"Escape", "Escape", "n", "Escape"}) ASSERT_TRUE(running_after(k)) << k << " ended the show";
  // The question is up: Y alone ends the show.
  int status = 0;
  server_.run(key + "y");
  const bool ended = wait_until([&] { return waitpid(run, &status, WNOHANG) == run; }, WAIT_LIMIT_MS);
  ASSERT_TRUE(ended) << "Y after Escape did not end the show";
  forget(run);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string log = log_text(0);
  EXPECT_EQ(log.find("> REPLAY <"), std::string::npos) << "the built-in replay ran";
  EXPECT_NE(log.find("WARNING (config) >> fps_max=sixty: not a number; using 1"), std::string::npos) << log;
  EXPECT_NE(log.find("WARNING (config) >> resolutoin: unknown key; did you mean resolution?"), std::string::npos);
}

// SIGTERM ends a running show in order, as Escape does: code 0.
TEST_F(ProgramRun, TerminationDuringTheFramesEndsTheRunWithCodeZero) {
  pid_t run = start({"win"});
  ASSERT_NE(run, 0);
  EXPECT_EQ(wait_window(run), "1920x1080");
  ASSERT_TRUE(wait_log("> VEXALINE < inner loop start"));
  ASSERT_EQ(waitpid(run, nullptr, WNOHANG), 0) << "the show ended by itself";
  EXPECT_EQ(terminate(run), 0);
  EXPECT_NE(stderr_text().find("> core < average fps"), std::string::npos) << "the shutdown ran";
}

// SIGINT and SIGTERM at random moments of a running show, 50 of each, four
// copies at a time, each in a folder of its own: every one ends the show in
// order (code 0) within 5 s of its signal.
TEST_F(ProgramRun, AStopSignalAtAnyMomentOfTheShowEndsItInOrder) {
  const uint32_t seed = static_cast<uint32_t>(time(nullptr));
  csrand(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  constexpr int RUNS = 100, AT_ONCE = 4, LATEST_MS = 1500;
  const int64_t stop_limit = 5000LL * WAIT_SCALE;
  auto now = [] {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  };
  struct run_state {
    pid_t pid = 0;
    int log = 0, sig = 0;
    int64_t signal_at = 0, sent_at = 0;
  };
  run_state runs[AT_ONCE];
  int begun = 0, ended = 0;
  const int64_t give_up = now() + 600000LL * WAIT_SCALE;
  auto finish = [&](run_state& r, const std::string& fault) {
    if (!fault.empty()) {
      std::string log = log_text(r.log);
      ADD_FAILURE() << (r.sig == SIGINT ? "SIGINT: " : "SIGTERM: ") << fault << "\n"
                    << log.substr(log.size() > 600 ? log.size() - 600 : 0);
      xvfb_wait_child(r.pid, 0);
    }
    forget(r.pid);
    r.pid = 0;
    ended++;
  };
  while (ended < RUNS && now() < give_up) {
    for (int i = 0; i < AT_ONCE; i++) {
      run_state& r = runs[i];
      int status = 0;
      if (r.pid == 0) {
        if (begun == RUNS) continue;
        // Each copy's folder holds the show's pack and the fixture's configuration.
        std::string dir = server_.dir() + "/copy" + std::to_string(i);
        if (mkdir(dir.c_str(), 0700) == 0) {
          ASSERT_EQ(symlink(PACK.c_str(), (dir + "/vexaline.dat").c_str()), 0);
          ASSERT_EQ(symlink((server_.dir() + "/vexaline.ini").c_str(), (dir + "/vexaline.ini").c_str()), 0);
        }
        r = run_state{};
        r.sig = begun % 2 ? SIGTERM : SIGINT;
        r.log = started_;
        r.pid = start({"win"}, 0, false, dir);
        ASSERT_NE(r.pid, 0);
        begun++;
      } else if (r.sent_at == 0 && waitpid(r.pid, &status, WNOHANG) == r.pid) {
        finish(r, "the show ended before its signal");
      } else if (r.signal_at == 0) {
        if (log_text(r.log).find("> VEXALINE < inner loop start") != std::string::npos)
          r.signal_at = now() + crand() % LATEST_MS;
      } else if (r.sent_at == 0) {
        if (now() < r.signal_at) continue;
        kill(r.pid, r.sig);
        r.sent_at = now();
      } else if (waitpid(r.pid, &status, WNOHANG) == r.pid) {
        int64_t took = now() - r.sent_at;
        bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        finish(r, !clean ? "ended with status " + std::to_string(status)
                  : took > stop_limit ? "took " + std::to_string(took) + " ms" : "");
      } else if (now() - r.sent_at > stop_limit) {
        finish(r, "still runs " + std::to_string(stop_limit) + " ms after its signal");
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(ended, RUNS) << "the runs took too long";
}

// SIGINT, SIGTERM and SIGHUP at moments of the start-up, counted from when
// the program catches them (the first thing it does), and SIGINT again with
// the launcher leaving it ignored: each ends the program in order, with code 0,
// once the step under way is done. On an idle machine that is within a
// second; the bound leaves room for a machine busy with other builds, where
// one step (the graphics driver's first context) alone takes seconds, and is
// still far below a whole start-up there.
TEST_F(ProgramRun, AStopSignalDuringTheStartUpEndsTheProgramInOrder) {
  struct {
    int sig;
    bool ignored;
  } kinds[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGINT, true}};
  const int64_t stop_limit = 5000LL * WAIT_SCALE;
  for (int after_ms : {0, 10, 50, 100, 300}) {
    for (const auto& k : kinds) {
      SCOPED_TRACE(signal_name(k.sig) + (k.ignored ? " (ignored by the launcher)" : "") +
                   " " + std::to_string(after_ms) + " ms into the start-up");
      const int n = started_;
      pid_t run = start({"win"}, 0, false, "", k.ignored);
      ASSERT_NE(run, 0);
      ASSERT_TRUE(wait_until([&] { return stop_handlers_in_place(run); }, WAIT_LIMIT_MS, 1)) << log_text(n);
      std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
      kill(run, k.sig);
      const auto sent = std::chrono::steady_clock::now();
      int status = 0;
      const bool ended = wait_until([&] { return waitpid(run, &status, WNOHANG) == run; }, static_cast<int>(stop_limit), 5);
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
      if (!ended) xvfb_wait_child(run, 0);
      forget(run);
      ASSERT_TRUE(ended) << "still runs " << took.count() << " ms after the signal\n" << log_text(n);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << log_text(n);
    }
  }
}

// A stop signal that comes in the program's first instant, while its
// libraries' and its own constructors run and before its handler is in
// place, is held back for the handler: it ends the program in order (code 0)
// rather than being lost to a SIGINT the launcher left ignored (the show
// would play on) or ending the program by default. Each signal goes as soon
// as the program is seen holding it; a start whose handler was already in
// place by then tries the moment again.
TEST_F(ProgramRun, AStopSignalBeforeTheHandlerIsInPlaceWaitsForIt) {
  struct {
    int sig;
    bool ignored;
  } kinds[] = {{SIGINT, true}, {SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}};
  constexpr int HITS = 3, STARTS_MAX = 15;
  for (const auto& k : kinds) {
    SCOPED_TRACE(signal_name(k.sig) + (k.ignored ? " (ignored by the launcher)" : ""));
    int hits = 0;
    for (int starts = 0; hits < HITS && starts < STARTS_MAX; starts++) {
      const int n = started_;
      pid_t run = start({"win"}, 0, false, "", k.ignored);
      ASSERT_NE(run, 0);
      stop_state seen;
      ASSERT_TRUE(wait_until([&] { return (seen = stop_signals(run)).held || seen.caught; }, WAIT_LIMIT_MS, 0))
          << log_text(n);
      if (seen.caught) {
        terminate(run);
        continue;
      }
      kill(run, k.sig);
      hits++;
      int status = 0;
      const bool ended = wait_until([&] { return waitpid(run, &status, WNOHANG) == run; }, 5000 * WAIT_SCALE, 5);
      if (!ended) xvfb_wait_child(run, 0);
      forget(run);
      ASSERT_TRUE(ended) << "the signal was lost: the show plays on\n" << log_text(n);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "status " << status << (WIFSIGNALED(status) ? " (ended by the signal's default)" : "") << "\n"
          << log_text(n);
    }
    EXPECT_EQ(hits, HITS) << "the program was never seen holding the signal before its handler was in place";
  }
}

// Stop signals sent 0 to 60 ms after the exec: SIGTERM, and SIGINT that the
// launcher left ignored (as a background job has it), first at the
// machine's own load, then with busy processes of the test's own. Before the
// program's first code runs (the system loads its libraries) a signal ends
// it by its default or, ignored, is lost; once the program is seen holding
// or catching it, a signal always ends the start-up in order (code 0). How
// late the first kind still came is printed: the window the README gives.
TEST_F(ProgramRun, AStopSignalSoonAfterTheExecEndsTheProgramInOrderOnceItIsHeld) {
  using namespace std::chrono;
  enum ending { IN_ORDER, BY_DEFAULT, LOST, OTHER };
  struct attempt {
    double sent_ms = 0;
    bool held = false;
    ending how = OTHER;
  };
  // One start: the signal `at_ms` after the exec, which ends a pipe that
  // only the starting child holds open (it is closed on exec).
  auto one = [&](int sig, bool ignored, int at_ms) {
    attempt a;
    int gate[2];
    if (pipe2(gate, O_CLOEXEC) != 0) return a;
    struct sigaction ignore{}, kept{};
    ignore.sa_handler = SIG_IGN;
    if (ignored) sigaction(SIGINT, &ignore, &kept);
    const int n = started_;
    const pid_t run = start({"win"});
    if (ignored) sigaction(SIGINT, &kept, nullptr);
    close(gate[1]);
    char c;
    while (read(gate[0], &c, 1) > 0) {
    }
    const auto exec_at = steady_clock::now();
    close(gate[0]);
    if (run == 0) return a;
    std::this_thread::sleep_until(exec_at + milliseconds(at_ms));
    const stop_state seen = stop_signals(run);
    a.held = seen.held || seen.caught;
    a.sent_ms = duration<double, std::milli>(steady_clock::now() - exec_at).count();
    kill(run, sig);
    // Held, then caught: the program only ever moves on. Still neither just
    // after the signal, it was neither when the signal came, and an ignored
    // SIGINT was dropped then.
    const stop_state after = stop_signals(run);
    if (ignored && !after.held && !after.caught) {
      xvfb_wait_child(run, 0);
      forget(run);
      a.how = LOST;
      return a;
    }
    // Otherwise a lost SIGINT lets the start-up reach the frames, and every
    // other signal ends it before.
    int status = 0;
    bool ended = false;
    wait_until(
        [&] {
          ended = waitpid(run, &status, WNOHANG) == run;
          return ended || log_text(n).find("> VEXALINE < inner loop start") != std::string::npos;
        },
        WAIT_LIMIT_MS, 5);
    if (!ended) {
      a.how = terminate(run) == 0 ? LOST : OTHER;
      return a;
    }
    forget(run);
    if (WIFSIGNALED(status) && WTERMSIG(status) == sig) a.how = BY_DEFAULT;
    else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) a.how = IN_ORDER;
    return a;
  };
  auto series = [&](const std::string& load) {
    struct {
      int sig;
      bool ignored;
      const char* name;
      const char* early;
    } kinds[] = {{SIGTERM, false, "SIGTERM", "ended by the default"}, {SIGINT, true, "ignored SIGINT", "lost"}};
    std::string summary = load + ":";
    for (const auto& k : kinds) {
      int early = 0, count = 0;
      double latest_early = -1, first_held = -1;
      for (int at_ms = 0; at_ms <= 60; at_ms += 3) {
        SCOPED_TRACE(std::string(k.name) + " " + std::to_string(at_ms) + " ms after the exec, " + load);
        const attempt a = one(k.sig, k.ignored, at_ms);
        count++;
        ASSERT_NE(a.how, OTHER) << "neither in order nor by the signal's default";
        if (a.held) {
          EXPECT_EQ(a.how, IN_ORDER) << "sent " << a.sent_ms << " ms after the exec, with the signal held";
        }
        if (!k.ignored) {
          EXPECT_NE(a.how, LOST);
        }
        if (a.how != IN_ORDER) {
          early++;
          latest_early = std::max(latest_early, a.sent_ms);
        }
        if (a.held && (first_held < 0 || a.sent_ms < first_held)) first_held = a.sent_ms;
      }
      char line[200];
      snprintf(line, sizeof line, " %s: %d of %d %s, the latest sent %.1f ms after the exec;", k.name, early, count,
               k.early, latest_early);
      summary += line;
      if (first_held >= 0) {
        snprintf(line, sizeof line, " seen held from %.1f ms;", first_held);
        summary += line;
      }
    }
    std::string loadavg = proc_file_text("/proc/loadavg");
    printf("[ window   ] %s load %s", summary.c_str(), loadavg.c_str());
  };
  series("at the machine's load");
  // Busy processes of the test's own, ended with the round.
  std::vector<pid_t> busy;
  for (int i = 0; i < 4; i++) {
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      for (std::atomic<unsigned long> spin{0};; spin.fetch_add(1, std::memory_order_relaxed)) {
      }
    }
    if (pid > 0) busy.push_back(pid);
  }
  series("with 4 busy processes");
  for (pid_t pid : busy) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

// Killed while its message box shows (here the pack and the show's script
// are missing), the program takes the box with it: the box's window goes, and
// the next start gets past the single-instance lock instead of leaving at
// once. A stop signal ends the program with the failure's code, as the box's
// OK would.
TEST_F(ProgramRun, KillingTheProgramWhileItsMessageShowsTakesTheMessageAndTheLockWithIt) {
  ASSERT_EQ(unlink((server_.dir() + "/vexaline.dat").c_str()), 0);
  write_config("noloader\nreplay=no-such-show.ctl\n");
  for (int sig : {SIGTERM, SIGINT, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    const int n = started_;
    pid_t run = start({"win"});
    ASSERT_NE(run, 0);
    ASSERT_TRUE(wait_until([&] { return !box_window().empty(); }, WAIT_LIMIT_MS, 50)) << log_text(n);
    kill(run, sig);
    int status = 0;
    const bool ended = wait_until([&] { return waitpid(run, &status, WNOHANG) == run; }, 5000 * WAIT_SCALE, 10);
    if (!ended) xvfb_wait_child(run, 0);
    forget(run);
    ASSERT_TRUE(ended) << "the program waits behind its box";
    if (sig == SIGKILL)
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    else
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_TRUE(wait_until([&] { return box_window().empty(); }, 5000 * WAIT_SCALE, 50)) << "the box stays";
    const int next_log = started_;
    pid_t next = start({"win"}, 0, true);
    ASSERT_NE(next, 0);
    EXPECT_EQ(xvfb_wait_child(next, WAIT_LIMIT_MS), 1);
    forget(next);
    const std::string next_err = log_text(next_log);
    EXPECT_NE(next_err.find("vexaline.dat not found"), std::string::npos) << next_err;
  }
}

// A stop that hangs (here the window system answers no more: the virtual X
// server is stopped) still ends on a later signal, once the stop has made no
// step for the wait the README gives, at once and with a code that says it
// did not end in order; a repeat before then leaves it waiting.
TEST_F(ProgramRun, ASignalAfterTheStopHasHungItsWaitEndsTheProgramAtOnce) {
  pid_t run = start({"win"});
  ASSERT_NE(run, 0);
  ASSERT_TRUE(wait_log("> VEXALINE < first frame out")) << log_text(0);
  ASSERT_EQ(waitpid(run, nullptr, WNOHANG), 0) << "the show ended by itself";
  ASSERT_EQ(kill(server_.pid(), SIGSTOP), 0);
  const auto asked = std::chrono::steady_clock::now();
  kill(run, SIGINT);
  kill(run, SIGTERM);
  int status = 0;
  const auto ended = [&] { return waitpid(run, &status, WNOHANG) == run; };
  const bool ended_early = wait_until(ended, STOP_HANG_MS - 1000, 50);
  // Well past the wait since the last step the stop could have made.
  std::this_thread::sleep_until(asked + std::chrono::milliseconds(STOP_HANG_MS + 2000));
  const bool ended_before_the_repeat = ended_early || ended();
  if (!ended_before_the_repeat) kill(run, SIGTERM);
  const bool ended_on_the_repeat = !ended_before_the_repeat && wait_until(ended, 3000 * WAIT_SCALE, 10);
  kill(server_.pid(), SIGCONT);
  if (ended_early || ended_before_the_repeat || ended_on_the_repeat) forget(run);
  ASSERT_FALSE(ended_early) << "a repeat within the wait ended the stop (status " << status << ")";
  ASSERT_FALSE(ended_before_the_repeat) << "the stop did not hang (status " << status << ")";
  ASSERT_TRUE(ended_on_the_repeat) << "the repeat after the wait left the program running";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

// A closed terminal (SIGHUP) during a recording ends the show in order, as
// SIGTERM does: code 0, and the file is closed with its index, which counts
// every frame the file holds (an outside reader counts as many).
TEST_F(ProgramRun, AHangUpDuringARecordingEndsTheShowInOrderAndTheIndexCountsTheFrames) {
  pid_t run = 0;
  const std::string path = start_recording(&run);
  ASSERT_FALSE(path.empty());
  kill(run, SIGHUP);
  EXPECT_EQ(xvfb_wait_child(run, WAIT_LIMIT_MS), 0) << log_text(0);
  forget(run);
  expect_indexed(path);
}

// One stop, however often its signal comes: `timeout` passes its signal to
// the program and to the program's group (two within a millisecond), a
// closed terminal may send SIGHUP twice, a performer presses Ctrl+C again.
// The repeat leaves the stop under way to finish: code 0 and an index that
// counts every frame.
TEST_F(ProgramRun, AStopSignalDeliveredTwiceDuringARecordingEndsTheShowInOrder) {
  struct {
    const char* name;
    int first, second, gap_ms;
    bool under_timeout;
  } cases[] = {
      // Two of one kind sent at once may merge into one delivery; two kinds
      // never do.
      {"SIGHUP and SIGTERM at once", SIGHUP, SIGTERM, 0, false},
      {"SIGHUP twice 1 ms apart", SIGHUP, SIGHUP, 1, false},
      {"SIGTERM then SIGINT 50 ms apart", SIGTERM, SIGINT, 50, false},
      // timeout sends one kind twice: whether the two merge is a race of a
      // few microseconds, so each of its cases runs twice.
      {"SIGHUP to timeout", SIGHUP, 0, 0, true},
      {"SIGTERM to timeout", SIGTERM, 0, 0, true},
      {"SIGHUP to timeout, again", SIGHUP, 0, 0, true},
      {"SIGTERM to timeout, again", SIGTERM, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.under_timeout) launcher_ = {"/usr/bin/timeout", "40"};
    const int n = started_;
    pid_t run = 0;
    const std::string path = start_recording(&run);
    launcher_.clear();
    ASSERT_FALSE(path.empty());
    kill(run, c.first);
    if (c.gap_ms) std::this_thread::sleep_for(std::chrono::milliseconds(c.gap_ms));
    if (c.second) kill(run, c.second);
    EXPECT_EQ(xvfb_wait_child(run, WAIT_LIMIT_MS), 0) << log_text(n);
    forget(run);
    EXPECT_NE(log_text(n).find("> RECORD < " + std::to_string(indexed_frames(path)) + " frames"), std::string::npos)
        << log_text(n);
    expect_indexed(path);
  }
}

// Started under nohup (SIGHUP ignored), the show keeps it ignored: a closed
// terminal leaves it playing, and SIGTERM still ends it in order.
TEST_F(ProgramRun, AHangUpTheLauncherLeftIgnoredLeavesTheShowPlaying) {
  sighup_ignored_ = true;
  pid_t run = start({"win"});
  ASSERT_NE(run, 0);
  ASSERT_TRUE(wait_log("> VEXALINE < first frame out")) << log_text(0);
  kill(run, SIGHUP);
  int status = 0;
  const bool ended = wait_until([&] { return waitpid(run, &status, WNOHANG) == run; }, 1500, 20);
  if (ended) forget(run);
  ASSERT_FALSE(ended) << "SIGHUP ended the show (status " << status << ")\n" << log_text(0);
  EXPECT_EQ(log_text(0).find("> core < average fps"), std::string::npos) << "the show began to stop";
  EXPECT_EQ(terminate(run), 0);
}

// Media libraries that cannot be loaded (here an empty file under the first
// one's name, found first) give one warning, at start-up, and the show
// plays; each clip then says it cannot be read, not that its file is
// damaged or of an unknown codec, and the empty thumbnails are not cached.
TEST_F(ProgramRun, WithoutItsMediaLibrariesTheShowWarnsOnceAndAClipSaysItCannotBeRead) {
  std::smatch soname;
  const std::string listing = command_output("/sbin/ldconfig -p 2>/dev/null");
  if (!std::regex_search(listing, soname, std::regex("libavutil\\.so\\.[0-9]+"))) GTEST_SKIP() << "no libavutil";
  const std::string clips = show_window::BUILD + "/dat/aviplay/";
  for (const char* name : {"clip320.avi", "clip960.avi", "clip1280.avi", "fields720.avi", "raw160.avi"})
    if (access((clips + name).c_str(), R_OK) != 0) GTEST_SKIP() << "the demo clips are not made";
  const std::string dir = server_.dir(), libs = dir + "/libs";
  std::filesystem::create_directories(libs);
  std::ofstream(libs + "/" + soname[0].str());
  extra_env_ = {"LD_LIBRARY_PATH=" + libs};
  std::filesystem::create_directories(dir + "/dat/aviplay");
  std::filesystem::copy(clips, dir + "/dat/aviplay", std::filesystem::copy_options::recursive);
  // Clip Q of bank 0 (the packed list's mjpeg320) on the first slot.
  std::ofstream(dir + "/dat/clip.ctl") << show_window::script("aviplay", {"bank,0", "file,mjpeg320"});
  std::ofstream(dir + "/dat/timeline.ctd") << "";
  write_config("noloader\nnosound\nsource_aviplay\nreplay=clip.ctl\nres_x=640\nres_y=360\n");
  pid_t run = start({"win"});
  ASSERT_NE(run, 0);
  EXPECT_TRUE(wait_log("cannot be read: no media libraries")) << log_text(0);
  ASSERT_TRUE(wait_log("> VEXALINE < first frame out")) << log_text(0);
  ASSERT_EQ(waitpid(run, nullptr, WNOHANG), 0) << "the show ended\n" << log_text(0);
  EXPECT_EQ(terminate(run), 0);
  const std::string log = log_text(0);
  size_t warnings = 0;
  for (size_t at = log.find("WARNING (media)"); at != std::string::npos; at = log.find("WARNING (media)", at + 1))
    warnings++;
  EXPECT_EQ(warnings, 1u) << log;
  // Loaded with the start-up, before any source starts, not by the first
  // clip read.
  EXPECT_LT(log.find("WARNING (media)"), log.find("SOURCE > aviplay < loading")) << log;
  EXPECT_NE(log.find("AVI dat\\aviplay\\clip320.avi cannot be read: no media libraries"), std::string::npos) << log;
  for (const char* misleading : {"CORRUPTED", "UNKNOWN CODEC", "error AVIFileOpen"})
    EXPECT_EQ(log.find(misleading), std::string::npos) << misleading << "\n" << log;
  // Thumbnails that could not be made are not kept for the next start.
  EXPECT_FALSE(std::filesystem::exists(dir + "/dat/aviplay/list.txt.thumbcache"));
}

// Hostile configuration values: a render size whose frames would overflow
// falls back to 640x480, and the show runs.
TEST_F(ProgramRun, AnOverflowingRenderSizeFallsBackTo640x480) {
  write_config("res_x=2147483647\nres_y=2147483647\nnoloader\n");
  pid_t run = start({"win"});
  ASSERT_NE(run, 0);
  EXPECT_EQ(wait_window(run), "640x480");
  EXPECT_EQ(terminate(run), 0);
  EXPECT_NE(stderr_text().find("render size 2147483647x2147483647 refused, using 640x480"), std::string::npos);
}

// A render size the machine cannot carry (7680x4320 takes about 15 GB; here
// the address space is held to 4 GB): the program says so, runs the show at
// a size that fits and ends in order. Headless, so the message box is only
// logged and nothing waits for its button.
TEST_F(ProgramRun, ARenderSizeTheMachineCannotCarryFallsBackAndTheShowRuns) {
  if (UNDER_SANITIZER) GTEST_SKIP() << "a sanitizer needs more address space than the limit leaves";
  write_config("res_x=7680\nres_y=4320\nnoloader\nnosound\n");
  pid_t run = start({"win"}, 4L << 20, true);
  ASSERT_NE(run, 0);
  ASSERT_TRUE(wait_log("> VEXALINE < inner loop start")) << log_text(0);
  EXPECT_EQ(waitpid(run, nullptr, WNOHANG), 0) << "the show ended by itself";
  EXPECT_EQ(terminate(run), 0);
  const std::string err = stderr_text();
  EXPECT_NE(err.find("Render size 7680x4320 needs about"), std::string::npos) << err;
  std::smatch used;
  ASSERT_TRUE(std::regex_search(err, used, std::regex("> engine < init (\\d+)x(\\d+)"))) << err;
  EXPECT_NE(err.find("; using " + used[1].str() + "x" + used[2].str() + "."), std::string::npos) << err;
  EXPECT_LT(std::stoi(used[1].str()), 7680);
  EXPECT_EQ(err.find("ALLOC_MEM ERROR"), std::string::npos) << err;
}

// Fills dir/dat with the build's staged data, each file a link to its staged
// copy (the whole is some 200 MB); false when the build staged none.
bool stage_dat(const std::string& dir) {
  namespace fs = std::filesystem;
  const fs::path stage = std::string(VEXALINE_BINARY_DIR) + "/data-stage";
  std::error_code ec;
  if (!fs::is_directory(stage, ec)) return false;
  for (const auto& e : fs::recursive_directory_iterator(stage, ec)) {
    const fs::path to = fs::path(dir) / "dat" / fs::relative(e.path(), stage);
    if (e.is_directory()) fs::create_directories(to, ec);
    else if (!fs::is_symlink(to)) fs::create_symlink(e.path(), to, ec);
    if (ec) return false;
  }
  return true;
}

// Without a pack (or with a valid one of no entries) the show's files come
// from dat/: a folder holding the build's staged data there plays the
// built-in show, its script, fades and music read from that folder.
TEST_F(ProgramRun, WithoutAPackTheShowIsReadFromDat) {
  const std::string pack = server_.dir() + "/vexaline.dat";
  ASSERT_EQ(unlink(pack.c_str()), 0);
  ASSERT_EQ(unlink((server_.dir() + "/vexaline.ini").c_str()), 0);
  if (!stage_dat(server_.dir())) GTEST_SKIP() << "no staged data in the build";
  for (bool empty_pack : {false, true}) {
    SCOPED_TRACE(empty_pack ? "a pack of no entries" : "no pack");
    if (empty_pack) {
      std::vector<uint8_t> bytes;
      std::string error;
      ASSERT_TRUE(pack_build({}, &bytes, &error)) << error;
      std::ofstream(pack, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    const int n = started_;
    pid_t run = start({"win"});
    ASSERT_NE(run, 0);
    ASSERT_TRUE(wait_until(
        [&] { return log_text(n).find("> VEXALINE < inner loop start") != std::string::npos; }, WAIT_LIMIT_MS, 50))
        << log_text(n);
    // The show fades in from white; then its pictures have many colours.
    size_t colours = 0;
    EXPECT_TRUE(wait_until(
        [&] {
          const xvfb_shot shot = server_.screenshot("show");
          std::set<uint32_t> seen;
          for (size_t i = 0; i + 2 < shot.rgb.size() && seen.size() <= 50; i += 3 * 7)
            seen.insert(uint32_t(uint8_t(shot.rgb[i])) << 16 | uint32_t(uint8_t(shot.rgb[i + 1])) << 8 |
                        uint8_t(shot.rgb[i + 2]));
          colours = seen.size();
          return colours > 50 || waitpid(run, nullptr, WNOHANG) != 0;
        },
        WAIT_LIMIT_MS, 500))
        << colours << " colours on the screen";
    EXPECT_EQ(terminate(run), 0);
    const std::string err = log_text(n);
    EXPECT_EQ(err.find("FATAL"), std::string::npos) << err;
    EXPECT_NE(err.find("> REPLAY < envelope.ctl"), std::string::npos) << err;
    for (const char* lost : {"faders: load error", "error init sound file"})
      EXPECT_EQ(err.find(lost), std::string::npos) << lost << "\n" << err;
    // Every picture and model the show reads is one the pack lacks: each is
    // said so, and each is then read from dat/, where it is. Any other "not
    // found", or a picture or model that fails to load, is a lost file.
    size_t said_missing = 0;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
      for (const char* lost : {"FILEREAD ERROR", "3DS model fileread error", "error loading 3ds"})
        EXPECT_EQ(line.find(lost), std::string::npos) << line;
      if (line.find("not found") == std::string::npos) continue;
      std::smatch m;
      if (std::regex_match(line, m, std::regex("Datapack (picture|3ds) not found: (.+)"))) {
        std::string file = m[2].str();
        for (char& c : file) c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(std::filesystem::is_regular_file(server_.dir() + "/dat/" + file)) << line;
        said_missing++;
      } else {
        ADD_FAILURE() << line;
      }
    }
    EXPECT_GT(said_missing, 0u) << err;
  }
}

// Without the data pack, or with a damaged one, the program says so and ends
// with a non-zero code instead of running a show without its data; without a
// pack it names the script dat/ lacks. Only the show's script is a file the
// program cannot start without: the fader maps' list has a fallback of its
// own and may be another than list.txt, and the setup screen reads neither.
TEST_F(ProgramRun, WithoutAUsablePackTheProgramSaysSoAndEndsWithANonZeroCode) {
  namespace fs = std::filesystem;
  const std::string pack = server_.dir() + "/vexaline.dat";
  const std::string maps = server_.dir() + "/dat/vexaline/fadermaps/";
  struct {
    const char* pack_text;  // nullptr: no pack in the folder
    std::vector<std::string> words;
    const char* message;  // nullptr: the setup screen or the show starts
    bool staged = false;  // dat/ holds the build's staged data
    const char* config = "noloader\n";  // nullptr: no vexaline.ini, the built-in show
    bool other_list = false;               // the fader maps' list is other.txt alone
  } cases[] = {
      {nullptr, {"win"}, "vexaline.dat not found in /", false, nullptr},
      {nullptr, {"win"}, ", and dat/envelope.ctl is missing", false, nullptr},
      // The setup screen opens in an empty folder: it is where a show is set up.
      {nullptr, {}, nullptr, false, nullptr},
      // A show of the performer's own that names no script plays live.
      {nullptr, {"win"}, nullptr},
      {nullptr, {"win"}, ", and dat/my show.ctl is missing", true, "noloader\nreplay=My Show.ctl\n"},
      // The setup screen, where a missing script is mended, still opens.
      {nullptr, {}, nullptr, true, "noloader\nreplay=My Show.ctl\n"},
      {nullptr, {"win"}, nullptr, true, "noloader\nnosound\nfader_list=other.txt\n", true},
      {"not a pack at all", {"win"}, "FATAL: DONT MESS WITH VELMOR DATAPACK - LEET THE RITES"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message ? c.message : c.words.empty() ? "the setup screen opens" : "the show starts");
    unlink(pack.c_str());
    if (c.pack_text) std::ofstream(pack, std::ios::binary) << c.pack_text;
    if (c.staged && !stage_dat(server_.dir())) GTEST_SKIP() << "no staged data in the build";
    if (c.other_list) {
      std::error_code ec;
      fs::remove(maps + "other.txt", ec);
      ASSERT_TRUE(fs::copy_file(maps + "list.txt", maps + "other.txt", ec)) << ec.message();
      ASSERT_TRUE(fs::remove(maps + "list.txt", ec)) << ec.message();
    }
    if (c.config)
      write_config(c.config);
    else
      unlink((server_.dir() + "/vexaline.ini").c_str());
    const int n = started_;
    pid_t run = start(c.words, 0, true);
    ASSERT_NE(run, 0);
    if (!c.message) {
      const char* started = c.words.empty() ? "> gui windowed <" : "> VEXALINE < inner loop start";
      EXPECT_TRUE(wait_until([&] { return log_text(n).find(started) != std::string::npos; }, WAIT_LIMIT_MS, 50))
          << log_text(n);
      EXPECT_EQ(terminate(run), 0) << log_text(n);
      const std::string err = log_text(n);
      EXPECT_EQ(err.find("FATAL"), std::string::npos) << err;
      if (c.other_list) {
        EXPECT_EQ(err.find("faders: load error"), std::string::npos) << err;
      }
      continue;
    }
    EXPECT_EQ(xvfb_wait_child(run, WAIT_LIMIT_MS), 1);
    forget(run);
    std::ifstream in(log_path(n));
    std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

// Started where there is no screen (no display variable, or one no server
// answers, and no video driver named), the setup screen and the show alike say
// so on standard error and end soon with a non-zero code instead of running
// unseen.
TEST_F(ProgramRun, WithoutADisplayTheProgramSaysSoAndEnds) {
  int unused = 900;
  while (access(("/tmp/.X11-unix/X" + std::to_string(unused)).c_str(), F_OK) == 0) unused++;
  const struct {
    std::string screen;
    std::vector<std::string> words;
  } cases[] = {{"", {}}, {"", {"win"}}, {"DISPLAY=:" + std::to_string(unused), {"win"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE((c.screen.empty() ? "no display" : c.screen) + (c.words.empty() ? "" : " " + c.words[0]));
    screen_ = c.screen;
    const std::vector<std::string>& words = c.words;
    const int n = started_;
    pid_t run = start(words);
    ASSERT_NE(run, 0);
    EXPECT_EQ(xvfb_wait_child(run, 2000 * WAIT_SCALE), 1) << log_text(n);
    forget(run);
    const std::string err = log_text(n);
    std::istringstream lines(err);
    bool said = false;
    for (std::string line; std::getline(lines, line);) said = said || line == "no display: set DISPLAY or WAYLAND_DISPLAY";
    EXPECT_TRUE(said) << err;
    EXPECT_EQ(err.find("> engine < init"), std::string::npos) << err;
  }
}

// A named pipe or an endless device as vexaline.ini is not read: the setup
// screen opens as without one.
TEST_F(ProgramRun, APipeOrADeviceAsTheConfigurationIsSkipped) {
  std::string ini = server_.dir() + "/vexaline.ini";
  for (bool pipe : {true, false}) {
    SCOPED_TRACE(pipe ? "named pipe" : "/dev/zero");
    unlink(ini.c_str());
    ASSERT_EQ(pipe ? mkfifo(ini.c_str(), 0600) : symlink("/dev/zero", ini.c_str()), 0);
    pid_t run = start({});
    ASSERT_NE(run, 0);
    EXPECT_EQ(wait_window(run), "640x176");
    EXPECT_EQ(terminate(run), 0);
  }
}

// The word 2 asks for a second display; with one, the show goes on the first.
TEST_F(ProgramRun, TheSecondDisplayWordWithOneDisplayUsesTheFirst) {
  pid_t run = start({"2"});
  ASSERT_NE(run, 0);
  // Full screen on the one display: at the output's mode where the window
  // system takes it, else covering the whole screen (2048x1200 here) with
  // the picture scaled whole; the window system decides, not the program.
  const std::string size = wait_window(run, "ORV TLS");
  EXPECT_TRUE(size == "1920x1080" || size == "2048x1200") << "the full-screen display: " << size;
  // The window stands before the displays are set up; a slow start (a
  // sanitizer's) is let reach them first.
  EXPECT_TRUE(wait_log("DISPLAY_SECONDARY: no second display, using the primary display")) << stderr_text();
  EXPECT_EQ(waitpid(run, nullptr, WNOHANG), 0);
  EXPECT_EQ(terminate(run), 0) << stderr_text();
}

// Memory too short for the show at any size (1 GB of address space, where
// 8192x8192 would take some 30 GB and the smallest size about 1.1 GB): the
// program says so (on stderr without a screen) and ends with a non-zero
// code, releasing the lock so the next start runs rather than leaving
// silently.
TEST_F(ProgramRun, AFailedAllocationAtStartUpEndsTheProgram) {
  if (UNDER_SANITIZER) GTEST_SKIP() << "a sanitizer needs more address space than the limit leaves";
  write_config("res_x=8192\nres_y=8192\nnoloader\nnosound\n");
  for (int round = 0; round < 2; round++) {
    pid_t run = start({"win"}, 1L << 20, true);
    ASSERT_NE(run, 0);
    EXPECT_EQ(xvfb_wait_child(run, WAIT_LIMIT_MS), 1) << "round " << round;
    forget(run);
  }
  std::string err = stderr_text();
  EXPECT_NE(err.find("ALLOC_MEM ERROR"), std::string::npos);
  // Where memory runs out depends on what start-up allocates first: before the
  // engine set-up the program names the memory, later the window it could not
  // make. Either way each start says why it ends.
  size_t first = err.find("FATAL: ");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(err.find("FATAL: ", first + 1), std::string::npos) << "the second start ran";
}

// The default show (several sources, windows with the graphics driver's
// contexts) under address-space limits that run out at different steps of its
// start-up. Each start either runs the show, or offers a smaller size in one
// box and runs at it, or says in one box that memory is short and ends with
// code 1; never a size offered and then refused, never a crash. From 2000 MB
// the show (measured at about 1750 MB) runs at its own size.
TEST_F(ProgramRun, TheDefaultShowUnderAMemoryLimitRunsOrSaysSoOnce) {
  if (UNDER_SANITIZER) GTEST_SKIP() << "a sanitizer needs more address space than the limit leaves";
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool missing";
  for (long mb : {1000L, 1200L, 1500L, 1750L, 2000L, 2250L, 2400L, 2500L}) {
    SCOPED_TRACE(std::to_string(mb) + " MB");
    const int n = started_;
    pid_t run = start({"win"}, mb << 10);
    ASSERT_NE(run, 0);
    // Running or not is known once the frames start or the program ends;
    // each box meanwhile gets the performer's OK.
    int status = 0;
    bool ended = false;
    ASSERT_TRUE(wait_until(
        [&] {
          if (const std::string box = box_window(); !box.empty()) server_.run("xdotool key --window " + box + " Return");
          ended = waitpid(run, &status, WNOHANG) == run;
          return ended || log_text(n).find("> VEXALINE < inner loop start") != std::string::npos;
        },
        WAIT_LIMIT_MS, 100))
        << log_text(n);
    const bool runs = !ended;
    int code = -1;
    if (runs) code = terminate(run);
    else forget(run);
    if (ended && WIFEXITED(status)) code = WEXITSTATUS(status);
    const std::string log = log_text(n);
    const std::string tail = log.substr(log.size() > 1200 ? log.size() - 1200 : 0);
    std::smatch size;
    ASSERT_TRUE(std::regex_search(log, size, std::regex("> engine < init (\\d+x\\d+)")) || !runs) << tail;
    // Every message box logs its caption and text.
    size_t boxes = 0;
    for (size_t at = 0; (at = log.find("Velmor Vexaline 0.78.9.7 beta: ", at)) != std::string::npos; at++) boxes++;
    const bool offered = log.find("Render size 1920x1080 ") != std::string::npos;
    const bool short_of_memory = log.find("FATAL: Not enough memory to start the show") != std::string::npos;
    if (runs) {
      EXPECT_EQ(code, 0) << tail;
      EXPECT_FALSE(short_of_memory) << tail;
      EXPECT_EQ(boxes, offered ? 1u : 0u) << tail;
      if (offered) {
        EXPECT_NE(log.find("; using " + size[1].str() + "."), std::string::npos) << tail;
      } else {
        EXPECT_EQ(size[1].str(), "1920x1080") << tail;
      }
    } else {
      EXPECT_EQ(code, 1) << "status " << status << "\n" << tail;
      EXPECT_TRUE(short_of_memory) << tail;
      EXPECT_FALSE(offered) << "a size was offered, then refused\n" << tail;
      EXPECT_EQ(boxes, 1u) << tail;
    }
    EXPECT_EQ(log.find("terminate called"), std::string::npos) << tail;
    if (mb >= 2000) {
      EXPECT_TRUE(runs && !offered) << "refused a limit the show runs under\n" << tail;
    }
  }
}

// Address-space limits too tight for the show at any size (400, 600 and
// 800 MB) or for the setup screen's window (400 and 550 MB), three starts
// each: the program says so and ends with code 1 within 10 s. Past such a
// limit the graphics driver's start fails an allocation and crashes, aborts
// in the window system's error handler or stops for good, so the program
// must not get that far.
TEST_F(ProgramRun, UnderATightMemoryLimitTheProgramSaysSoWithinTenSeconds) {
  if (UNDER_SANITIZER) GTEST_SKIP() << "a sanitizer needs more address space than the limit leaves";
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool missing";
  struct {
    std::vector<std::string> words;
    long mb;
  } cases[] = {{{"win"}, 400}, {{"win"}, 600}, {{"win"}, 800}, {{}, 400}, {{}, 550}};
  for (const auto& c : cases) {
    for (int round = 0; round < 3; round++) {
      SCOPED_TRACE((c.words.empty() ? std::string("setup screen, ") : "show, ") + std::to_string(c.mb) + " MB, start " +
                   std::to_string(round + 1));
      const int n = started_;
      pid_t run = start(c.words, c.mb << 10);
      ASSERT_NE(run, 0);
      int status = 0;
      const auto began = std::chrono::steady_clock::now();
      const bool ended = wait_pressing_ok(run, 10000 * WAIT_SCALE, &status);
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
      const std::string log = log_text(n);
      const std::string tail = log.substr(log.size() > 800 ? log.size() - 800 : 0);
      ASSERT_TRUE(ended) << "still runs after " << took.count() << " ms\n" << tail;
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n" << tail;
      EXPECT_EQ(WEXITSTATUS(status), 1) << tail;
      EXPECT_NE(log.find("FATAL: Not enough memory to start the show"), std::string::npos) << tail;
    }
  }
}

}  // namespace
