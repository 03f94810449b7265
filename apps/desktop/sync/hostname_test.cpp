/*
 * Checks the order of the fallbacks in hostname_from with files and small shell scripts in a
 * temporary directory, so the result does not depend on the computer's own name. Each case pairs a
 * file with a program and names the winner.
 */
#include "desktop/sync/hostname.h"

#include <gtest/gtest.h>

#include <fstream>

#include "drive/testing/files.h"
#include "drive/testing/temp_dir.h"

namespace drive::sync {
namespace {

using drive::testing::TempDir;
using drive::testing::write_executable;

TEST(Hostname, FileThenProgramThenDesktop) {
  TempDir dir;
  write_executable(dir / "good", "#!/bin/sh\nprintf '  box-7 \\n'\n");
  write_executable(dir / "bad", "#!/bin/sh\necho nope\nexit 3\n");
  write_executable(dir / "blank", "#!/bin/sh\necho '   '\n");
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
    // A dash marks a name passed on as it stands, to be looked up on PATH: "absent-program" cannot
    // be started, while "good" becomes a full path.
    const std::string program = std::string(c.program).find('-') == std::string::npos ? (dir / c.program).string()
                                                                                     : std::string(c.program);
    EXPECT_EQ(hostname_from(dir / c.file, program), c.want);
  }
}

}  // namespace
}  // namespace drive::sync
