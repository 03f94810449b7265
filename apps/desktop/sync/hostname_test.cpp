#include "sync/helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "drive/runner/wake_channel.h"
#include "drive/testing/temp_dir.h"
#include "sync/sync_rig.h"

namespace drive::sync {
namespace {

namespace fs = std::filesystem;
using drive::testing::TempDir;
using namespace std::chrono_literals;

TEST(WatchCallback, TemporaryNames) {
  struct Case {
    std::vector<std::string> names;
    bool wakes;
  };
  const std::vector<Case> cases = {
      {{".ulodrive-0190.tmp"}, false},
      {{".ulodrive-"}, false},                       // the prefix alone: 10 bytes
      {{".ulodrive"}, true},                         // 9 bytes
      {{".ulodrive-a", "notes.txt"}, true},          // mixed
      {{".ulodrive-a", ".ulodrive-b"}, false},
      {{std::string(".ulodrive-\xff")}, true},       // not UTF-8
      {{}, true},                                    // no path
  };
  for (const auto& c : cases) {
    auto [tx, rx] = wake_channel();
    watch(tx)(watch::Event{c.names});
    EXPECT_EQ(rx.try_recv().got(), c.wakes) << (c.names.empty() ? "(none)" : c.names[0]);
  }
}

void executable(const fs::path& p, const std::string& script) {
  std::ofstream(p) << script;
  ::chmod(p.c_str(), 0755);
}

TEST(Hostname, FileThenProgramThenDesktop) {
  TempDir dir;
  executable(dir / "good", "#!/bin/sh\nprintf '  box-7 \\n'\n");
  executable(dir / "bad", "#!/bin/sh\necho nope\nexit 3\n");
  executable(dir / "blank", "#!/bin/sh\necho '   '\n");
  std::ofstream(dir / "name") << "\n  studio  \n";
  std::ofstream(dir / "white") << " \t\n";
  struct Case {
    const char* file;
    const char* program;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"name", "bad", "studio"},   {"white", "good", "box-7"}, {"missing", "good", "box-7"},
      {"white", "bad", "Desktop"}, {"missing", "absent-program", "Desktop"}, {"white", "blank", "Desktop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.program);
    const std::string program = std::string(c.program).find('-') == std::string::npos ? (dir / c.program).string()
                                                                                     : std::string(c.program);
    EXPECT_EQ(hostname_from(dir / c.file, program), c.want);
  }
}

// Children of this process that have ended but were not reaped.
int zombies() {
  int n = 0;
  const std::string me = std::to_string(::getpid());
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::ifstream in(e.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == me && state == "Z") ++n;
  }
  return n;
}

TEST(OpenPath, MakesTheFolderAndStartsTheOpenerWithoutAShell) {
  TempDir dir;
  fs::create_directories(dir / "bin");
  executable(dir / "bin" / "xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n");
  const std::string path = ::getenv("PATH") ? ::getenv("PATH") : "";
  ::setenv("PATH", ((dir / "bin").string() + ":" + path).c_str(), 1);
  const fs::path target = dir / "Ulo Drive" / "it's $HOME; `x`";
  ASSERT_TRUE(open_path(target).ok());
  EXPECT_TRUE(fs::is_directory(target));
  const fs::path args = dir / "bin" / "xdg-open.args";
  for (int i = 0; i < 6000 && !fs::exists(args); ++i) std::this_thread::sleep_for(10ms);
  std::string got;
  for (int i = 0; i < 6000; ++i) {
    std::ifstream in(args);
    std::ostringstream bytes;
    if (in) bytes << in.rdbuf();
    got = bytes.str();
    if (!got.empty() && zombies() == 0) break;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(got, target.string() + "\n");  // one argument, exactly the path
  EXPECT_EQ(zombies(), 0);
  ::setenv("PATH", path.c_str(), 1);
}

TEST(SyncManagerDeathTest, FailedStartOfTheAttachLoopIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        testing::Signal signal;
        testing::ThreadRecorder threads(signal);
        threads.refuse("sync-manager");
        Starters s;
        s.thread = threads.starter();
        TempDir dir;
        auto session = std::make_shared<testing::TestSession>("http://127.0.0.1:9", AccountId().to_string(),
                                                             DeviceId().to_string(), "t");
        auto m = SyncManager::create(std::make_shared<testing::RecordingApp>(signal), dir / "data", dir / "home",
                                     session, s);
        m->start();
      },
      "sync manager thread");
}

}  // namespace
}  // namespace drive::sync
