/*
 * Runs child programs for tests. `run` starts a program, feeds it the whole input, collects both
 * output streams until they close and then reaps it. `Child` starts a program that goes on
 * running, with both its streams appended to a log, and ends it in the destructor. The pipes and
 * the log are opened close-on-exec, so of those the child keeps only the ends duplicated onto
 * descriptors 0, 1 and 2.
 */
#include "desktop/testing/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace drive::desktop::testing {
namespace {

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() {
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  }
  ~Pipe() { close_both(); }
  // The slot becomes -1, so closing an end a second time, or again from the destructor, does
  // nothing.
  void close_end(int i) {
    if (fds[i] >= 0) ::close(fds[i]);
    fds[i] = -1;
  }
  void close_both() { close_end(0); close_end(1); }
};

// The pointers lead into `items`, which must outlive the result and stay unchanged. The null at
// the end marks where the list stops for posix_spawnp.
std::vector<char*> c_strings(std::vector<std::string>& items) {
  std::vector<char*> out;
  for (auto& s : items) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

std::vector<std::string> environment_with(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  for (const auto& x : extra) {
    // The key keeps its "=", so "HOME=/x" replaces "HOME=/root" but leaves "HOMEPAGE=y" alone.
    // Entries must have the form NAME=value.
    const auto key = x.substr(0, x.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.rfind(key, 0) == 0; });
    env.push_back(x);
  }
  return env;
}

// Writes `input` whole, ignoring a reader that went away.
void feed(int fd, const std::string& input) {
  std::size_t done = 0;
  // A write to a pipe may take only part of the data, so each round goes on from `done`.
  while (done < input.size()) {
    const ssize_t n = ::write(fd, input.data() + done, input.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Gives the exit code, or -1 when a signal ended the child or it could not be waited for.
int wait_status(pid_t pid) {
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace

Finished run(const std::vector<std::string>& argv, const std::string& input,
             const std::vector<std::string>& extra_env) {
  // A reader that closes its input early must not kill the test.
  ::signal(SIGPIPE, SIG_IGN);
  Pipe in, out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fds[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fds[1], 2);
  std::vector<std::string> args = argv;
  auto arg_ptrs = c_strings(args);
  auto env = environment_with(extra_env);
  auto env_ptrs = c_strings(env);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, arg_ptrs[0], &actions, nullptr, arg_ptrs.data(), env_ptrs.data());
  posix_spawn_file_actions_destroy(&actions);
  Finished done;
  // A program that cannot be started yields an untouched Finished, not an exception.
  if (rc != 0) return done;
  // The parent must drop its copies of the child's ends: while it still held a write end of `out`
  // or `err`, the reads below would never see end of file.
  in.close_end(0);
  out.close_end(1);
  err.close_end(1);
  feed(in.fds[1], input);
  // Gives the child end of file on its input; a program that reads to the end would wait forever
  // without it.
  in.close_end(1);

  // Both streams are polled together, so a child that fills one pipe is not stuck while the parent
  // waits on the other.
  pollfd fds[2] = {{out.fds[0], POLLIN, 0}, {err.fds[0], POLLIN, 0}};
  std::string* sinks[2] = {&done.out, &done.err};
  int open = 2;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll skips negative descriptors, so a finished stream no longer wakes the loop. The Pipe
        // still owns the real descriptor and closes it.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  done.status = wait_status(pid);
  return done;
}

Child::Child(const std::vector<std::string>& argv, const std::string& input, const std::string& log) {
  ::signal(SIGPIPE, SIG_IGN);
  Pipe in;
  const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log_fd < 0) throw std::runtime_error("cannot open " + log);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fds[0], 0);
  posix_spawn_file_actions_adddup2(&actions, log_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, log_fd, 2);
  std::vector<std::string> args = argv;
  auto arg_ptrs = c_strings(args);
  const int rc = ::posix_spawnp(&pid_, arg_ptrs[0], &actions, nullptr, arg_ptrs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(log_fd);
  // The destructor does not run after a throw from here, so no signal goes to a child that never
  // started.
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  in.close_end(0);
  // `in` is destroyed on return, which closes the write end and gives the child end of file.
  feed(in.fds[1], input);
}

// Looks without waiting and remembers a reaped child: its pid may be reused by the system, so it
// must not be waited for or signalled again.
bool Child::ended() {
  if (reaped_) return true;
  int raw = 0;
  if (::waitpid(pid_, &raw, WNOHANG) == pid_) reaped_ = true;
  return reaped_;
}

Child::~Child() {
  if (reaped_) return;
  ::kill(pid_, SIGTERM);
  wait_status(pid_);
}

}  // namespace drive::desktop::testing
