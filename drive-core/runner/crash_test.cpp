// Crash safety: a runner in a child process is killed with SIGKILL at random
// points of its uploads, downloads and commits, and started again over the
// same folder and store, a few times; then one more restart settles the
// drive. Nothing written on either side may be lost, no partial file may
// ever stand under a real name, and the folder, the store's trees and the
// service must agree with an empty queue.
//
// The service runs in the test process. The child is this program again,
// running only CrashChild.RunsARunnerUntilKilled, which finds its drive in
// environment variables and skips itself when they are absent.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

#include "drive/testing/child_process.h"
#include "runner_rig.h"

namespace drive {
namespace {

namespace fs = std::filesystem;
using runner_testing::ChildProcess;
using runner_testing::Listing;
using runner_testing::read_file;
using runner_testing::RunnerRig;
using runner_testing::write_file;
using Steady = std::chrono::steady_clock;

constexpr const char* kChildTest = "CrashChild.RunsARunnerUntilKilled";
constexpr const char* kEnvService = "DRIVE_CRASH_SERVICE";
constexpr const char* kEnvToken = "DRIVE_CRASH_TOKEN";
constexpr const char* kEnvServer = "DRIVE_CRASH_SERVER";
constexpr const char* kEnvAccount = "DRIVE_CRASH_ACCOUNT";
constexpr const char* kEnvNamespace = "DRIVE_CRASH_NAMESPACE";
constexpr const char* kEnvFolder = "DRIVE_CRASH_FOLDER";
constexpr const char* kEnvStore = "DRIVE_CRASH_STORE";
constexpr const char* kEnvParent = "DRIVE_CRASH_PARENT";

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The child: a spawned runner on the real clock over the drive the parent
// names, until the parent kills it.
TEST(CrashChild, RunsARunnerUntilKilled) {
  const std::string service = env(kEnvService);
  if (service.empty()) GTEST_SKIP() << "runs only as the child of the crash tests";
  // A child whose parent is gone ends too.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  const pid_t parent = static_cast<pid_t>(std::stol(env(kEnvParent)));
  if (::getppid() != parent) return;

  RunnerConfig config;
  config.identity = StoreIdentity{env(kEnvServer), AccountId::from_str(env(kEnvAccount)).value(),
                                  NamespaceId::from_str(env(kEnvNamespace)).value()};
  config.store_path = env(kEnvStore);
  config.folder = env(kEnvFolder);
  config.label = "laptop";
  config.kind = "personal";
  auto store = Store::open(config.store_path, config.identity);
  ASSERT_TRUE(store.ok()) << "the store does not reopen: " << store.error();
  auto transport = HttpTransport::make();
  ASSERT_TRUE(transport.ok()) << transport.error();
  const HttpRemote remote =
      HttpRemote::with_transport(service, std::make_shared<HttpTransport>(std::move(*transport)),
                                std::make_shared<drive::testing::StaticCredentials>(env(kEnvToken)));
  auto handle = runner::spawn(
      config, std::move(*store), remote,
      [](const NamespaceStatus& s) {
        std::cout << "status " << s.state << " pending " << s.pending << " " << s.message.value_or("") << std::endl;
        for (const auto& e : s.errors) std::cout << "  error " << e.path << ": " << e.message << std::endl;
      },
      false);
  ASSERT_TRUE(handle.ok()) << handle.error();
  const auto give_up = Steady::now() + std::chrono::minutes(5);
  while (!handle->is_finished() && ::getppid() == parent && Steady::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ADD_FAILURE() << "the runner ended, or nobody killed it";
  (void)std::move(*handle).stop();
}

fs::path child_log(const RunnerRig& rig) { return rig.dir / "child.log"; }

// A child runner over the rig's drive (whose own runner must be gone).
ChildProcess start_child_over(const RunnerRig& rig) {
  const std::map<std::string, std::string> vars{
      {kEnvService, rig.service->address()}, {kEnvToken, rig.seeded.tokens.access_token},
      {kEnvServer, rig.identity.server},     {kEnvAccount, rig.identity.account.to_string()},
      {kEnvNamespace, rig.ns.to_string()},   {kEnvFolder, rig.folder.string()},
      {kEnvStore, rig.store_path.string()},  {kEnvParent, std::to_string(::getpid())},
  };
  return ChildProcess::start(kChildTest, vars, child_log(rig));
}

struct Scenario {
  const char* name;
  int local_files;   // new in the folder before the first start
  int remote_files;  // new on the service before the first start
  int edits;         // each later round, on either side, some on one name from both
};

const Scenario kScenarios[] = {
    {"Uploads", 6, 0, 0},
    {"Downloads", 0, 6, 0},
    {"Mixed", 3, 3, 3},
};
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

constexpr int kKills = 6;
// The child is killed once it has been idle this long: nothing left to do.
constexpr auto kQuiet = std::chrono::milliseconds(600);
// A round that runs this long is ended; one with no request at all fails.
constexpr auto kGiveUp = std::chrono::seconds(60);

// What the child does, as the service and the folder show it.
struct Progress {
  std::uint64_t requests = 0;  // every call but the long poll
  std::int64_t cursor = 0;     // changes the service applied
  std::string folder;          // every name and size, temporaries too
  std::string placed;          // the same without temporaries

  bool operator==(const Progress&) const = default;
};

// Which of the child's steps count towards the kill: its requests; the
// changes it made on either side, a change the service applied or a file put
// in place (the kill then often falls between the change and its record in
// the store); or any step, writes of temporaries included.
enum class Trigger { Requests, Applied, AnyStep };

bool is_temp_name(const fs::path& p) { return p.filename().string().rfind(disk::kTempPrefix, 0) == 0; }

// Every name and size in the folder into `all`, those that are no
// temporaries also into `placed`. Tolerates items that vanish meanwhile.
void folder_signature(const fs::path& folder, std::string& all, std::string& placed) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code size_ec;
    const std::uintmax_t size = it->is_regular_file(size_ec) ? it->file_size(size_ec) : 0;
    const std::string line = it->path().native() + ":" + std::to_string(size_ec ? 0 : size) + "\n";
    all += line;
    if (!is_temp_name(it->path())) placed += line;
  }
}

// `copy` is a conflicted copy of `path`: same folder, the name's stem and the
// copy marker.
bool is_copy_of(const std::string& copy, const std::string& path) {
  const fs::path c(copy), p(path);
  if (c.parent_path() != p.parent_path()) return false;
  return c.filename().string().rfind(p.stem().string() + " (conflicted copy", 0) == 0;
}

class CrashTest : public ::testing::TestWithParam<std::tuple<Scenario, unsigned>> {
 protected:
  void SetUp() override {
    rig.runner.reset();  // the children run the drive until the final restart
    rng.seed(std::get<1>(GetParam()));
    inbox = rig.service->remote_create_folder(rig.ns, rig.seeded.other_device, root_of(rig.ns), "inbox").value().id;
    // Slowed transfers and commits, so that kills land inside them. A
    // request held here when its child is killed is still carried out.
    for (auto e : {fake::Endpoint::PutBlock, fake::Endpoint::GetBlock, fake::Endpoint::Commit,
                   fake::Endpoint::MissingBlocks, fake::Endpoint::Manifest, fake::Endpoint::CreateFolder}) {
      for (int i = 0; i < 400; ++i)
        rig.service->inject(e, fake::Fault::delayed(std::chrono::milliseconds(pick(2, 40))));
    }
  }

  const Scenario& scenario() const { return std::get<0>(GetParam()); }
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

  // Random bytes, mostly large enough for several blocks.
  std::string content() {
    const std::size_t size =
        pick(0, 3) == 0 ? static_cast<std::size_t>(pick(1, 8000)) : static_cast<std::size_t>(pick(256 << 10, 3 << 20));
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; i += 4) {
      const std::uint32_t word = static_cast<std::uint32_t>(rng());
      std::memcpy(out.data() + i, &word, std::min<std::size_t>(4, size - i));
    }
    return out;
  }

  void record(const std::string& path, const std::string& bytes) {
    const std::string hash = ContentHash::of(bytes).to_hex();
    written.insert(hash);
    last[path] = hash;
  }

  void write_local(const std::string& path, const std::string& bytes) {
    write_file(rig.at(path), bytes);
    // Old enough for the child's first scan to take it at once.
    fs::last_write_time(rig.at(path), fs::file_time_type::clock::now() - std::chrono::seconds(30));
    record(path, bytes);
  }

  // `path` is "name" or "inbox/name".
  void write_remote(const std::string& path, const std::string& bytes) {
    const bool in_inbox = path.rfind("inbox/", 0) == 0;
    const std::string name = in_inbox ? path.substr(6) : path;
    ASSERT_TRUE(
        rig.service->remote_write_file(rig.ns, rig.seeded.other_device, in_inbox ? inbox : root_of(rig.ns), name, bytes)
            .ok());
    record(path, bytes);
  }

  std::string new_local_name() {
    static const char* const kFolders[] = {"", "outbox/", "outbox/deep/"};
    return kFolders[pick(0, 2)] + std::string("up-") + std::to_string(next_name++) + ".bin";
  }
  std::string new_remote_name() {
    return (pick(0, 1) == 0 ? "" : "inbox/") + std::string("down-") + std::to_string(next_name++) + ".bin";
  }
  // A name the service can be told to write: in the root or in "inbox".
  std::optional<std::string> remote_writable_name() {
    std::vector<std::string> names;
    for (const auto& [path, hash] : last) {
      if (path.find('/') == std::string::npos || path.rfind("inbox/", 0) == 0) names.push_back(path);
    }
    if (names.empty()) return std::nullopt;
    return names[static_cast<std::size_t>(pick(0, static_cast<int>(names.size()) - 1))];
  }

  void local_edits() {
    for (int i = 0; i < scenario().edits; ++i) {
      if (pick(0, 2) == 0 || last.empty()) {
        write_local(new_local_name(), content());
      } else {
        auto it = std::next(last.begin(), pick(0, static_cast<int>(last.size()) - 1));
        const std::string path = it->first;
        write_local(path, content());
        // Sometimes the other side edits the same file in the same round.
        if (pick(0, 2) == 0 && (path.find('/') == std::string::npos || path.rfind("inbox/", 0) == 0))
          conflicting.push_back(path);
      }
    }
  }

  void remote_edits() {
    for (const auto& path : conflicting) write_remote(path, content());
    conflicting.clear();
    for (int i = 0; i < scenario().edits; ++i) {
      auto existing = remote_writable_name();
      write_remote(pick(0, 2) == 0 || !existing ? new_remote_name() : *existing, content());
    }
  }

  ChildProcess start_child() { return start_child_over(rig); }

  fs::path log_path() const { return child_log(rig); }

  Progress progress() const {
    Progress p;
    const auto counters = rig.service->counters();
    for (std::size_t e = 0; e < fake::kEndpointCount; ++e) {
      if (e != static_cast<std::size_t>(fake::Endpoint::Wait)) p.requests += counters.requests[e];
    }
    p.cursor = rig.service->cursor(rig.ns);
    folder_signature(rig.folder, p.folder, p.placed);
    return p;
  }

  // Lets the child run until its k-th step of a random kind (or until it is
  // idle), then kills it; what the kill interrupted, for the messages. Fails
  // when the child ends by itself or sends no request at all.
  std::string kill_at_random_point(ChildProcess& child) {
    static const char* const kTriggers[] = {"requests", "changes", "steps"};
    const auto trigger = static_cast<Trigger>(pick(0, 2));
    const int k = trigger == Trigger::Requests ? pick(1, 12) : trigger == Trigger::Applied ? pick(1, 3) : pick(1, 16);
    const auto start = Steady::now();
    Progress seen = progress();
    const std::uint64_t first_requests = seen.requests;
    auto last_change = start;
    std::int64_t steps = 0;
    bool started = false;
    bool active = false;  // anything moved since the child was started
    bool gave_up = false;
    for (;;) {
      if (auto status = child.exited()) {
        ADD_FAILURE() << "the child ended by itself (wait status " << *status << "):\n" << read_file(log_path());
        return {};
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      const Progress now = progress();
      const auto t = Steady::now();
      if (trigger == Trigger::Requests) steps += static_cast<std::int64_t>(now.requests - seen.requests);
      if (trigger == Trigger::Applied) steps += now.cursor - seen.cursor + (now.placed != seen.placed ? 1 : 0);
      if (trigger == Trigger::AnyStep) {
        steps += static_cast<std::int64_t>(now.requests - seen.requests) + (now.folder != seen.folder ? 1 : 0);
      }
      if (!(now == seen)) {
        last_change = t;
        active = true;
      }
      seen = now;
      started = seen.requests > first_requests;
      if (steps >= k || (started && t - last_change >= kQuiet)) break;
      if (t - start >= kGiveUp) {
        gave_up = true;
        break;
      }
    }
    std::ostringstream what;
    if (steps >= k) {
      what << "killed at " << k << " " << kTriggers[static_cast<int>(trigger)] << ", ";
    } else {
      what << "killed idle, ";
    }
    what << seen.requests - first_requests << " requests, "
         << (seen.folder.find(disk::kTempPrefix) != std::string::npos ? "with" : "without") << " temporaries";
    const int status = child.kill_and_wait();
    // A step trigger may fire before the child's first request (the steps
    // count the folder too); only a child that did nothing for the whole
    // wait failed to start.
    if (gave_up && !started) {
      ADD_FAILURE() << "the child sent no request in " << kGiveUp.count() << " s (" << what.str()
                    << (active ? "; the folder or the service changed" : "; nothing changed") << "):\n"
                    << read_file(log_path());
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child ended by itself (wait status " << status << "):\n"
        << read_file(log_path());
    return what.str();
  }

  // The queue as text, for the message of a drive that does not settle.
  std::string queue() const {
    std::ostringstream out;
    Store store = Store::open(rig.store_path, rig.identity).value();
    const Snapshot snapshot = store.snapshot(false).value();
    for (const auto& op : snapshot.ops) {
      out << op.kind_name() << " " << op.node_id() << " state " << static_cast<int>(op.state) << " attempts "
          << op.attempts << " due in " << op.next_attempt_at - rig.clock->wall_ms()
          << " ms: " << op.last_error.value_or("") << "\n";
    }
    return out.str();
  }

  // After a kill: every file under a real name, in the folder and on the
  // service, holds something that was written whole; temporaries are the
  // engine's own.
  void expect_nothing_partial(const std::string& when) {
    for (auto it = fs::recursive_directory_iterator(rig.folder); it != fs::recursive_directory_iterator(); ++it) {
      if (!it->is_regular_file()) continue;
      const std::string rel = fs::relative(it->path(), rig.folder).generic_string();
      if (is_temp_name(it->path())) {
        EXPECT_TRUE(disk::is_engine_temp(it->path().filename().string())) << when << ": " << rel;
        continue;
      }
      EXPECT_EQ(written.count(ContentHash::of(read_file(it->path())).to_hex()), 1u)
          << when << ": partial or foreign content in " << rel;
    }
    for (const auto& [path, hash] : rig.remote()) {
      if (hash != "dir") {
        EXPECT_EQ(written.count(hash), 1u) << when << ": the service holds a partial " << path;
      }
    }
  }

  // Temporaries left by killed runs are the scan's to delete once they are an
  // hour old; make them so.
  std::vector<std::string> age_temporaries() {
    std::vector<std::string> aged;
    for (auto it = fs::recursive_directory_iterator(rig.folder); it != fs::recursive_directory_iterator(); ++it) {
      if (!is_temp_name(it->path())) continue;
      fs::last_write_time(it->path(), fs::file_time_type::clock::now() - std::chrono::hours(2));
      aged.push_back(fs::relative(it->path(), rig.folder).generic_string());
    }
    return aged;
  }

  void expect_converged() {
    for (auto it = fs::recursive_directory_iterator(rig.folder); it != fs::recursive_directory_iterator(); ++it)
      EXPECT_FALSE(is_temp_name(it->path())) << "temporary left behind: " << it->path();
    const Listing on_disk = rig.disk();
    Listing files;
    for (const auto& [path, hash] : on_disk) {
      if (hash == "dir") continue;
      files[path] = hash;
      EXPECT_EQ(written.count(hash), 1u) << "partial or foreign content in " << path;
    }
    // The last content written under each name is there, or in a copy.
    for (const auto& [path, hash] : last) {
      bool found = false;
      for (const auto& [p, h] : files) found = found || (h == hash && (p == path || is_copy_of(p, path)));
      EXPECT_TRUE(found) << "lost: the last content of " << path;
    }
    // Where each name was written once, nothing else may be there.
    if (scenario().edits == 0) {
      EXPECT_EQ(files, last);
    }
    rig.expect_agree();
  }

  RunnerRig rig;
  std::mt19937 rng;
  NodeId inbox;
  std::set<std::string> written;            // every content hash ever written, either side
  std::map<std::string, std::string> last;  // path -> hash of its last write
  std::vector<std::string> conflicting;     // edited here, to be edited there too
  int next_name = 0;
};

TEST_P(CrashTest, KilledRunnersConvergeWithNothingLost) {
  for (int i = 0; i < scenario().local_files; ++i) write_local(new_local_name(), content());
  for (int i = 0; i < scenario().remote_files; ++i) ASSERT_NO_FATAL_FAILURE(write_remote(new_remote_name(), content()));

  for (int round = 1; round <= kKills; ++round) {
    if (round > 1) local_edits();
    ChildProcess child = start_child();
    if (round > 1) {
      ASSERT_NO_FATAL_FAILURE(remote_edits());
    }
    const std::string what = kill_at_random_point(child);
    ASSERT_FALSE(HasFailure());
    expect_nothing_partial("kill " + std::to_string(round) + " (" + what + ")");
  }

  rig.service->clear_faults();
  const std::vector<std::string> temporaries = age_temporaries();
  // The settling runner's clock runs a minute ahead, so that files the
  // children placed just now count as settled.
  rig.clock->set_wall(now_ms() + 60'000);
  rig.restart();
  rig.settle();
  ASSERT_FALSE(HasFatalFailure()) << "queue:\n" << queue() << "last child:\n" << read_file(log_path());
  SCOPED_TRACE(::testing::Message() << temporaries.size() << " temporaries were left by the kills");
  expect_converged();
}

// Waits, looking every millisecond, until `done` holds; false after `limit`.
template <class Done>
bool wait_for(Done done, std::chrono::seconds limit) {
  const auto deadline = Steady::now() + limit;
  while (!done()) {
    if (Steady::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The child is killed while the service holds its commit; the service then
// makes the commit, and the file grows again before the next start. The
// revision on the service is the device's own: the drive goes on from it,
// one file, no conflicted copy.
TEST(CrashAtCommit, ACommitWhoseAnswerTheKillLostIsTheDevicesOwn) {
  struct Case {
    const char* name;
    bool synced_before;  // the file was synced once before (an edit), else new
  };
  for (const Case c : {Case{"an edit", true}, Case{"a new file", false}}) {
    SCOPED_TRACE(c.name);
    RunnerRig rig;
    std::string text = "line 1\n";
    auto append = [&](const std::string& line) {
      text += line;
      write_file(rig.at("log.txt"), text);
      // Old enough for a scan to take it at once.
      fs::last_write_time(rig.at("log.txt"), fs::file_time_type::clock::now() - std::chrono::seconds(30));
    };
    append("");
    if (c.synced_before) {
      ASSERT_NO_FATAL_FAILURE(rig.settle());
      append("line 2\n");
    }
    rig.runner.reset();

    rig.service->hold(fake::Endpoint::Commit);
    ChildProcess child = start_child_over(rig);
    const bool at_commit = wait_for([&] { return rig.service->held(fake::Endpoint::Commit) == 1; },
                                    std::chrono::seconds(60));
    const std::int64_t before = rig.service->cursor(rig.ns);
    const int status = child.kill_and_wait();
    rig.service->release(fake::Endpoint::Commit);
    ASSERT_TRUE(at_commit) << "the child never committed:\n" << read_file(child_log(rig));
    ASSERT_TRUE(WIFSIGNALED(status)) << read_file(child_log(rig));
    ASSERT_TRUE(wait_for([&] { return rig.service->cursor(rig.ns) > before; }, std::chrono::seconds(60)))
        << "the service did not make the held commit";

    append("line 3\n");
    rig.clock->set_wall(now_ms() + 60'000);
    rig.restart();
    ASSERT_NO_FATAL_FAILURE(rig.settle());
    EXPECT_EQ(rig.disk(), (Listing{{"log.txt", ContentHash::of(text).to_hex()}}));
    rig.expect_agree();
  }
}

std::string name_of(const ::testing::TestParamInfo<std::tuple<Scenario, unsigned>>& info) {
  return std::string(std::get<0>(info.param).name) + "_seed" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Kills, CrashTest,
                         ::testing::Combine(::testing::ValuesIn(kScenarios), ::testing::Values(1u, 2u, 3u)), name_of);

}  // namespace
}  // namespace drive
