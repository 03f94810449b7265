#include "desktop/opener/open.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "drive/testing/files.h"
#include "drive/testing/temp_dir.h"

namespace drive::opener {
namespace {

namespace fs = std::filesystem;
using drive::testing::TempDir;
using drive::testing::write_executable;
using namespace std::chrono_literals;

// Children of this process that have ended but were not reaped.
int zombies() {
  int n = 0;
  const std::string me = std::to_string(::getpid());
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::ifstream in(e.path() / "stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    // The command name stands in parentheses and may itself hold spaces or `)`, so the last one
    // marks its end. Two characters on come the state and the parent's id.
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
  // The script writes its arguments, one per line, to a file beside itself, so a path split at its
  // spaces would show as several lines.
  write_executable(dir / "bin" / "xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n");
  const std::string path = ::getenv("PATH") ? ::getenv("PATH") : "";
  ::setenv("PATH", ((dir / "bin").string() + ":" + path).c_str(), 1);
  // A shell would split or expand this name; it must arrive unchanged.
  const fs::path target = dir / "Ulo Drive" / "it's $HOME; `x`";
  ASSERT_TRUE(open_path(target).ok());
  EXPECT_TRUE(fs::is_directory(target));
  const fs::path args = dir / "bin" / "xdg-open.args";
  for (int i = 0; i < 6000 && !fs::exists(args); ++i) std::this_thread::sleep_for(10ms);
  std::string got;
  // The redirection creates the file before any text is in it, and the child ends later still. So
  // this waits for both the text and the reaping, for up to 6000 rounds of 10 ms, about a minute.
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

}  // namespace
}  // namespace drive::opener
