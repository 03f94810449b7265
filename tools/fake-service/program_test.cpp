// The fake-service program as a demo run uses it: address on the first
// line, the seeded tokens after it, a clean exit on SIGTERM.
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

#include <gtest/gtest.h>
#include <httplib.h>

namespace {

// Reads the program's output until `lines` lines arrived or 10 s passed.
std::string read_lines(int fd, int lines) {
  std::string out;
  char buf[512];
  for (int rounds = 0; rounds < 100 && std::count(out.begin(), out.end(), '\n') < lines; ++rounds) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = read(fd, buf, sizeof buf);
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
  if (child == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[0]);
    execl(FAKE_SERVICE_PROGRAM, FAKE_SERVICE_PROGRAM, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_fds[1]);
  std::istringstream text(read_lines(pipe_fds[0], 7));
  close(pipe_fds[0]);

  std::string address;
  std::getline(text, address);
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(text, line);) {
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
  for (int i = 0; i < 1000 && ended == 0; ++i) {
    ended = waitpid(child, &status, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_EQ(ended, child) << "the program did not stop on SIGTERM";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
