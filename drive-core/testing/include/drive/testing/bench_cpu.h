// CPU time of this process and of each of its threads, for the sync
// benchmark: getrusage for the whole process (and for waited-for children),
// /proc/self/task/<tid> for one thread (its name, and its run time in
// nanoseconds from schedstat, or in clock ticks from stat where schedstat is
// missing, and its context switches). Threads that end between two readings lose their share; the
// process figure keeps it. Any thread may call these.
#pragma once

#include <poll.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace drive::bench {

inline std::uint64_t timeval_ns(const timeval& t) {
  return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(t.tv_usec) * 1000ULL;
}

// User plus system time of RUSAGE_SELF, RUSAGE_THREAD or RUSAGE_CHILDREN, in
// nanoseconds.
inline std::uint64_t rusage_ns(int who) {
  rusage u{};
  ::getrusage(who, &u);
  return timeval_ns(u.ru_utime) + timeval_ns(u.ru_stime);
}

// The user time alone.
inline std::uint64_t rusage_user_ns(int who) {
  rusage u{};
  ::getrusage(who, &u);
  return timeval_ns(u.ru_utime);
}

inline bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

struct ThreadCpu {
  std::string name;
  std::uint64_t ns = 0;
  std::uint64_t switches = 0;  // voluntary and involuntary: its wake-ups
};

// tid -> its name and run time so far.
using ThreadTimes = std::map<pid_t, ThreadCpu>;

// Utime plus stime from `dir`/stat (fields 14 and 15, after the name in
// parentheses): of one thread for a task folder, of every thread of the
// process for /proc/<pid>.
inline std::uint64_t stat_ns(const std::filesystem::path& dir) {
  std::ifstream stat(dir / "stat");
  std::string text;
  std::getline(stat, text);
  const auto close = text.rfind(')');
  if (close == std::string::npos || close + 2 > text.size()) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  std::uint64_t ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i >= 14) ticks += std::strtoull(field.c_str(), nullptr, 10);
  }
  const long hz = ::sysconf(_SC_CLK_TCK);
  return ticks * (1'000'000'000ULL / static_cast<std::uint64_t>(hz > 0 ? hz : 100));
}

// One thread's run time: schedstat's nanoseconds, or stat's ticks.
inline std::uint64_t thread_ns(const std::filesystem::path& task) {
  std::ifstream sched(task / "schedstat");
  std::uint64_t run = 0;
  if (sched >> run) return run;
  return stat_ns(task);
}

// voluntary_ctxt_switches plus nonvoluntary_ctxt_switches from `task`/status.
inline std::uint64_t context_switches(const std::filesystem::path& task) {
  std::ifstream status(task / "status");
  std::string line;
  std::uint64_t n = 0;
  while (std::getline(status, line)) {
    if (starts_with(line, "voluntary_ctxt_switches:") || starts_with(line, "nonvoluntary_ctxt_switches:")) {
      n += std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
    }
  }
  return n;
}

inline ThreadTimes thread_times() {
  ThreadTimes out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    const pid_t tid = static_cast<pid_t>(std::atol(entry.path().filename().c_str()));
    std::ifstream comm(entry.path() / "comm");
    ThreadCpu t;
    if (!std::getline(comm, t.name)) continue;  // ended meanwhile
    t.ns = thread_ns(entry.path());
    t.switches = context_switches(entry.path());
    out[tid] = std::move(t);
  }
  return out;
}

// The threads a runner names: "sync-poll-*" for its poll thread, "sync-*" for
// the runner thread and what it starts.
inline bool is_poll_thread(const std::string& name) { return starts_with(name, "sync-poll-"); }
inline bool is_sync_thread(const std::string& name) { return starts_with(name, "sync-"); }

inline std::set<pid_t> sync_threads(const ThreadTimes& times) {
  std::set<pid_t> out;
  for (const auto& [tid, t] : times) {
    if (is_sync_thread(t.name)) out.insert(tid);
  }
  return out;
}

// Run time and wake-ups of `tid` between the two readings (0 when gone at
// the end).
inline ThreadCpu delta(const ThreadTimes& before, const ThreadTimes& after, pid_t tid) {
  ThreadCpu d;
  const auto a = after.find(tid);
  if (a == after.end()) return d;
  d.name = a->second.name;
  const auto b = before.find(tid);
  const ThreadCpu start = b == before.end() ? ThreadCpu{} : b->second;
  d.ns = a->second.ns > start.ns ? a->second.ns - start.ns : 0;
  d.switches = a->second.switches > start.switches ? a->second.switches - start.switches : 0;
  return d;
}

// The run time one bare 100 ms timer wake-up costs the calling thread (the
// mean of five): what a sleeping thread pays per wake-up on this machine,
// which grows with the process's resident size on some virtual machines.
inline std::uint64_t wakeup_cost_ns() {
  const auto self = std::filesystem::path("/proc/thread-self");
  const std::uint64_t before = thread_ns(self);
  for (int i = 0; i < 5; ++i) ::poll(nullptr, 0, 100);
  return (thread_ns(self) - before) / 5;
}

}  // namespace drive::bench
