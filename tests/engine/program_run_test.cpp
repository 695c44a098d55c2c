// The built program itself on a virtual X server: the setup window and its
// size, a second copy leaving at once, Escape and stop signals ending a
// running or starting show, and a message box going with its program.
// Each copy runs in the test's own folder with its own single-instance lock.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>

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

#include "../platform/wait_until.h"
#include "core/crand.h"
#include "core/pack_writer.h"
#include "../platform/xvfb_server.h"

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
    if (!screen_) env.push_back(headless ? "SDL_VIDEODRIVER=offscreen" : "DISPLAY=" + server_.display());
    else if (!screen_->empty()) env.push_back(*screen_);
    std::vector<std::string> argv;
    std::string name = PROGRAM, shell = "/bin/sh", dash = "-c";
    std::string script = (limit_kb > 0 ? "ulimit -v " + std::to_string(limit_kb) + " && " : std::string()) +
                         (sigint_ignored ? "trap '' INT && " : "") + "exec \"$0\" \"$@\"";
    const bool via_shell = limit_kb > 0 || sigint_ignored;
    if (via_shell) {
      argv.push_back(shell.data());
      argv.push_back(dash.data());
      argv.push_back(script.data());
    }
    argv.push_back(name);
    for (auto& w : words) argv.push_back(w);
    xvfb_exec e;
    e.program = via_shell ? shell : PROGRAM;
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
  // Waits until the first copy's standard error holds the text.
  bool wait_log(const std::string& text) {
    return wait_until(
        [&] {
          std::ifstream in(log_path(0));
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
  // True once the program (not a shell before it) catches SIGINT and
  // SIGTERM: the first thing it does.
  static bool stop_handlers_in_place(pid_t pid) { return stop_signals(pid).caught; }
  // Whether the program (not a shell before it) holds SIGINT and SIGTERM
  // back (blocks them) and whether it catches them.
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
    const unsigned long long both = (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1));
    return {named && (blocked & both) == both, named && (caught & both) == both};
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
  EXPECT_NE(log.find("WARNING (config) >> fps_max=sixty: not a number; using 60"), std::string::npos) << log;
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

// SIGINT and SIGTERM at moments of the start-up, counted from when the
// program catches them (the first thing it does), and SIGINT again with the
// launcher leaving it ignored: each ends the program in order, with code 0,
// once the step under way is done. On an idle machine that is within a
// second; the bound leaves room for a machine busy with other builds, where
// one step (the graphics driver's first context) alone takes seconds, and is
// still far below a whole start-up there.
TEST_F(ProgramRun, AStopSignalDuringTheStartUpEndsTheProgramInOrder) {
  struct {
    int sig;
    bool ignored;
  } kinds[] = {{SIGINT, false}, {SIGTERM, false}, {SIGINT, true}};
  const int64_t stop_limit = 5000LL * WAIT_SCALE;
  for (int after_ms : {0, 10, 50, 100, 300}) {
    for (const auto& k : kinds) {
      SCOPED_TRACE(std::string(k.sig == SIGINT ? "SIGINT" : "SIGTERM") + (k.ignored ? " (ignored by the launcher)" : "") +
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
  } kinds[] = {{SIGINT, true}, {SIGINT, false}, {SIGTERM, false}};
  constexpr int HITS = 3, STARTS_MAX = 15;
  for (const auto& k : kinds) {
    SCOPED_TRACE(std::string(k.sig == SIGINT ? "SIGINT" : "SIGTERM") + (k.ignored ? " (ignored by the launcher)" : ""));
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

// Killed while its message box shows (here the pack is missing), the program
// takes the box with it: the box's window goes, and the next start gets past
// the single-instance lock instead of leaving at once. A stop signal ends the
// program with the failure's code, as the box's OK would.
TEST_F(ProgramRun, KillingTheProgramWhileItsMessageShowsTakesTheMessageAndTheLockWithIt) {
  ASSERT_EQ(unlink((server_.dir() + "/vexaline.dat").c_str()), 0);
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

// A second signal while the stop of the first is under way ends the program
// at once, with a code that says it did not end in order.
TEST_F(ProgramRun, ASecondSignalDuringTheStopEndsTheProgramAtOnce) {
  pid_t run = start({"win"});
  ASSERT_NE(run, 0);
  ASSERT_TRUE(wait_log("> VEXALINE < inner loop start"));
  ASSERT_EQ(waitpid(run, nullptr, WNOHANG), 0) << "the show ended by itself";
  kill(run, SIGINT);
  kill(run, SIGTERM);
  int code = xvfb_wait_child(run, 5000 * WAIT_SCALE);
  forget(run);
  EXPECT_NE(code, 0);
  EXPECT_NE(code, -1) << "the program did not end by itself";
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

// A render size the machine cannot carry (7680x4320 takes about 13 GB; here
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
    // Every file the show reads is there: a "not found" would be a false line.
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
      EXPECT_EQ(line.find("not found"), std::string::npos) << line;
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

// Memory runs out while the frames are made: the program says so (on stderr
// without a screen) and ends with a non-zero code, releasing the lock so the
// next start runs rather than leaving silently.
TEST_F(ProgramRun, AFailedAllocationAtStartUpEndsTheProgram) {
  if (UNDER_SANITIZER) GTEST_SKIP() << "a sanitizer needs more address space than the limit leaves";
  write_config("res_x=8192\nres_y=8192\nnoloader\nnosound\n");
  for (int round = 0; round < 2; round++) {
    pid_t run = start({"win"}, 2L << 20, true);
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
// start-up: before the windows, in a driver's context, in a thread's stack.
// Each ends with the out-of-memory message and code 1, never a crash.
TEST_F(ProgramRun, TheDefaultShowUnderAMemoryLimitSaysSo) {
  if (UNDER_SANITIZER) GTEST_SKIP() << "a sanitizer needs more address space than the limit leaves";
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool missing";
  for (long mb : {1000L, 1200L, 1500L, 1750L, 2000L, 2250L, 2500L}) {
    SCOPED_TRACE(std::to_string(mb) + " MB");
    int n = started_;
    pid_t run = start({"win"}, mb << 10);
    ASSERT_NE(run, 0);
    int status = 0;
    const bool ended = wait_pressing_ok(run, 15000 * WAIT_SCALE, &status);
    const int code = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::string log = log_text(n);
    // Enough room after all: the show runs and is stopped.
    if (code == -1 && log.find("> VEXALINE < inner loop start") != std::string::npos) continue;
    EXPECT_EQ(code, 1) << log.substr(log.size() > 800 ? log.size() - 800 : 0);
    EXPECT_NE(log.find("FATAL: Not enough memory to start the show"), std::string::npos);
    EXPECT_EQ(log.find("terminate called"), std::string::npos);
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
