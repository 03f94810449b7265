// ChildProcess: this test program started again as a child process, limited
// to one test by --gtest_filter, with extra environment variables and its
// output appended to a log file. The child is started with posix_spawn, so
// nothing runs between fork and exec in a parent that has threads, and it
// inherits no descriptor but its standard ones. The
// owner may kill it at any moment; the destructor kills and reaps a child
// that is still running, so none outlives its test. Tests only; one owner
// thread.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace drive::runner_testing {

class ChildProcess {
 public:
  // Runs `/proc/self/exe --gtest_filter={test}` with the parent's environment
  // plus `env` (which wins over variables of the same name). Throws when the
  // spawn fails.
  static ChildProcess start(const std::string& test, const std::map<std::string, std::string>& env,
                            const std::filesystem::path& log) {
    std::vector<std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      const auto eq = entry.find('=');
      const std::string name = entry.substr(0, eq);
      // The child runs its one test whatever sharding the parent runs under.
      if (eq == std::string::npos || env.count(name) != 0 || name.rfind("GTEST_SHARD", 0) == 0 ||
          name == "GTEST_TOTAL_SHARDS")
        continue;
      vars.push_back(entry);
    }
    for (const auto& [name, value] : env) vars.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);

    std::string exe = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + test;
    std::vector<char*> argv{exe.data(), filter.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // The parent's sockets stay with the parent: a copy held by the child
    // would keep connections open that the parent's server has closed.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(rc));
    return ChildProcess(pid);
  }

  ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_), status_(other.status_) { other.pid_ = -1; }
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { (void)kill_and_wait(); }

  pid_t pid() const { return pid_; }

  // The wait status once the child has ended by itself; nothing while it runs.
  std::optional<int> exited() {
    if (pid_ < 0) return status_;
    int status = 0;
    const pid_t got = ::waitpid(pid_, &status, WNOHANG);
    if (got == pid_) {
      pid_ = -1;
      status_ = status;
    }
    return status_;
  }

  // SIGKILL (when still running) and reap; the wait status.
  int kill_and_wait() {
    if (pid_ < 0) return status_.value_or(0);
    (void)::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    status_ = status;
    return status;
  }

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}

  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace drive::runner_testing
