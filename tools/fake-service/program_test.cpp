// The fake-service program as a demo run uses it: address on the first
// line, the seeded tokens after it, a clean exit on SIGTERM, and a state
// file that a later run resumes from.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <sstream>
#include <string>

#include <fstream>

#include <gtest/gtest.h>
#include <httplib.h>

#include "drive/testing/temp_dir.h"

namespace {

// Reads the program's output until `lines` lines arrived or 10 s passed.
std::string read_lines(int fd, int lines) {
  std::string out;
  char buf[512];
  // The limit counts rounds, not time: a round waits up to 100 ms or reads up to 512 bytes. A
  // hundred silent rounds make 10 s.
  for (int rounds = 0; rounds < 100 && std::count(out.begin(), out.end(), '\n') < lines; ++rounds) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = read(fd, buf, sizeof buf);
    // Zero means the program closed its output and a negative value a failed read. Either way the
    // caller gets the lines so far, perhaps fewer than it asked for.
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

TEST(Program, PrintsItsAddressAndTokensAndStopsOnSigterm) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // If the exec fails, the child must leave through _exit, which runs none of the exit handlers
  // copied from the test process. 127 then shows up as its exit status.
  if (child == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    execl(FAKE_SERVICE_PROGRAM, FAKE_SERVICE_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent's copy of the write end has to go, or a read would never report the end of output
  // after the child has ended.
  close(pipe_fds[1]);
  // Seven lines are the address and six named values.
  std::istringstream text(read_lines(pipe_fds[0], 7));
  close(pipe_fds[0]);

  std::string address;
  std::getline(text, address);
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(text, line);) {
    // Names contain spaces, so the split is at the last one: "team drive X" gives the key "team
    // drive" and the value "X".
    auto space = line.rfind(' ');
    if (space != std::string::npos) values[line.substr(0, space)] = line.substr(space + 1);
  }
  ASSERT_EQ(address.rfind("http://127.0.0.1:", 0), 0u) << address;
  EXPECT_FALSE(values["refresh token"].empty());
  EXPECT_FALSE(values["personal drive"].empty());
  EXPECT_FALSE(values["team drive"].empty());

  httplib::Client client(address);
  auto me = client.Get("/v1/me", {{"Authorization", "Bearer " + values["access token"]}});
  ASSERT_TRUE(me);
  EXPECT_EQ(me->status, 200);

  ASSERT_EQ(kill(child, SIGTERM), 0);
  int status = 0;
  pid_t ended = 0;
  // WNOHANG makes waitpid answer 0 while the child still runs, so this polls every 10 ms for about
  // 10 s instead of hanging the test.
  for (int i = 0; i < 1000 && ended == 0; ++i) {
    ended = waitpid(child, &status, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A child that ignores SIGTERM is killed and reaped here. `ended` stays 0 on purpose, so the
  // assertion below still reports the failure.
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_EQ(ended, child) << "the program did not stop on SIGTERM";
  // A process that SIGTERM itself killed would not count as exited. The program has to catch the
  // signal and return 0.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// One run of the program with `args`: its address and printed values;
// `stop` ends it with SIGTERM and answers its exit status.
struct ProgramRun {
  pid_t pid = -1;
  std::string address;
  std::map<std::string, std::string> values;

  // Returns once the "refresh token" line is read or the output ends. Lines after that one are not
  // collected, so the values a test needs must be printed before it.
  explicit ProgramRun(std::vector<std::string> args) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      std::vector<char*> argv{const_cast<char*>(FAKE_SERVICE_PROGRAM)};
      // execv takes an array of pointers that ends in a null one. The pointers lead into `args`,
      // which lives until the exec replaces the process.
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(FAKE_SERVICE_PROGRAM, argv.data());
      _exit(127);
    }
    close(fds[1]);
    // Blocking reads: the lines come, or the program ended and so does the read.
    FILE* out = fdopen(fds[0], "r");
    char line[1024];
    while (values.count("refresh token") == 0 && fgets(line, sizeof line, out) != nullptr) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      if (address.empty()) {
        address = text;
        continue;
      }
      auto space = text.rfind(' ');
      if (space != std::string::npos) values[text.substr(0, space)] = text.substr(space + 1);
    }
    fclose(out);
  }

  int stop() {
    kill(pid, SIGTERM);
    return wait();
  }
  // Blocks without a time limit and reaps the process, so a run is ended by one call of either
  // stop() or wait(). Death by a signal gives -1, which no exit status can equal.
  int wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// Without a response `status` keeps its old value, so callers start it at 0 or at a value their
// next check would reject.
std::string get(const ProgramRun& run, const std::string& path, const std::string& token, int* status = nullptr) {
  httplib::Client client(run.address);
  auto answer = client.Get(path, {{"Authorization", "Bearer " + token}});
  if (!answer) return "no answer";
  if (status != nullptr) *status = answer->status;
  return answer->body;
}

TEST(Program, AStateFileBringsBackTheSameAccountAndDrives) {
  drive::testing::TempDir dir;
  const std::string file = (dir / "state.json").string();
  std::string feed;
  std::map<std::string, std::string> first;
  {
    ProgramRun run({"--seed-files", "--state", file});
    ASSERT_FALSE(run.values["refresh token"].empty());
    first = run.values;
    int status = 0;
    feed = get(run, "/v1/namespaces/" + first["personal drive"] + "/changes?cursor=0", first["access token"], &status);
    ASSERT_EQ(status, 200) << feed;
    ASSERT_NE(feed.find("Welcome.txt"), std::string::npos) << feed;
    // The first program must be gone before the second one starts on the same state file.
    ASSERT_EQ(run.stop(), 0);
  }
  // A second run seeds nothing: the same ids and feed, a new sign-in.
  ProgramRun again({"--seed-files", "--state", file});
  for (const char* key : {"account", "device", "personal drive", "team drive"}) EXPECT_EQ(again.values[key], first[key]);
  EXPECT_NE(again.values["refresh token"], first["refresh token"]);
  int status = 0;
  // The feed is compared as raw text from cursor 0, so a second seeding, or a change of order,
  // would show up as a difference.
  EXPECT_EQ(get(again, "/v1/namespaces/" + first["personal drive"] + "/changes?cursor=0", again.values["access token"],
                &status),
            feed);
  EXPECT_EQ(status, 200);
  get(again, "/v1/me", first["access token"], &status);
  EXPECT_EQ(status, 401) << "a token of the earlier run still works";
  EXPECT_EQ(again.stop(), 0);
}

TEST(Program, AStateFileItCannotReadIsLeftAsItIs) {
  drive::testing::TempDir dir;
  const std::string file = (dir / "state.json").string();
  // The unnamed stream is closed at the end of this statement, so the cut-off JSON is on disk
  // before the program starts.
  std::ofstream(file) << "{\"format\": 1, \"cut";
  ProgramRun run({"--state", file});
  // No address means the output ended before a first line, which is also what let the constructor
  // return.
  EXPECT_TRUE(run.address.empty());
  // wait() and not stop(): the program has to give up by itself with status 1. 127 would mean it
  // never started.
  EXPECT_EQ(run.wait(), 1);
  std::ifstream in(file);
  std::ostringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(kept.str(), "{\"format\": 1, \"cut");
}

}  // namespace
