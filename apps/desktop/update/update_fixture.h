// Test support of the updater's tests: key pairs and signatures made with
// the minisign program, update packages made with tar, the contract service
// serving offers and packages, and a recorder of published statuses.
// Tests only.
#pragma once

#include "fake_service/service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sodium.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <mutex>
#include <string>
#include <vector>

#include "drive/testing/temp_dir.h"
#include "desktop/update/updater.h"

extern char** environ;

namespace drive::update::testing {

namespace fs = std::filesystem;

// Runs a program with `args` (no shell) and waits; its exit status.
inline int run(std::vector<std::string> args, const fs::path& log = "/dev/null") {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void write_file(const fs::path& p, std::string_view content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

inline std::string to_base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

// A minisign key pair without password in its own folder.
class KeyPair {
 public:
  explicit KeyPair(fs::path dir) : dir_(std::move(dir)) {
    fs::create_directories(dir_);
    const int rc = run({"minisign", "-G", "-W", "-p", (dir_ / "key.pub").string(), "-s", (dir_ / "key.sec").string()},
                       dir_ / "minisign.log");
    EXPECT_EQ(rc, 0) << read_file(dir_ / "minisign.log");
  }
  // The base64 of the public-key file, as the updater takes it.
  std::string public_key() const { return to_base64(read_file(dir_ / "key.pub")); }
  // The base64 of the signature file of `file`; legacy "Ed" when `legacy`.
  std::string sign(const fs::path& file, const std::string& trusted_comment, bool legacy = false) const {
    const fs::path sig = file.string() + ".minisig";
    std::vector<std::string> args{"minisign", "-S", "-s", (dir_ / "key.sec").string(), "-m", file.string(),
                                  "-x",       sig.string(), "-t", trusted_comment};
    if (legacy) args.push_back("-l");
    const int rc = run(args, dir_ / "minisign.log");
    EXPECT_EQ(rc, 0) << read_file(dir_ / "minisign.log");
    return to_base64(read_file(sig));
  }

 private:
  fs::path dir_;
};

inline std::string version_comment(const std::string& version) {
  return "timestamp:1700000000\tfile:ulo-drive.tar.gz\tversion:" + version;
}

// A tar.gz of the files in `entries` (name → content), made by tar.
inline std::string make_package(const fs::path& work, const std::vector<std::pair<std::string, std::string>>& entries) {
  const fs::path dir = work / "pkg-src";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<std::string> args{"tar", "-czf", (work / "pkg.tar.gz").string(), "-C", dir.string()};
  for (const auto& [name, content] : entries) {
    write_file(dir / name, content);
    args.push_back(name);
  }
  EXPECT_EQ(run(args), 0);
  return read_file(work / "pkg.tar.gz");
}

// Every status the updater published, in order.
class Published {
 public:
  UpdateListener listener() {
    return [this](const UpdateStatus& s) {
      {
        std::lock_guard lock(mu_);
        all_.push_back(s);
      }
      cv_.notify_all();
    };
  }
  std::vector<std::string> tags() const {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& s : all_) out.emplace_back(to_string(s.phase.tag));
    return out;
  }
  std::optional<UpdateStatus> last() const {
    std::lock_guard lock(mu_);
    if (all_.empty()) return std::nullopt;
    return all_.back();
  }
  // Waits (real time, generous) until a status with `tag` is published.
  bool wait_for(Phase::Tag tag, std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] {
      for (const auto& s : all_)
        if (s.phase.tag == tag) return true;
      return false;
    });
  }
  void clear() {
    std::lock_guard lock(mu_);
    all_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<UpdateStatus> all_;
};

// The contract service, a key pair, preferences, and updaters made over
// them. APPIMAGE is unset at the start of every test.
class UpdateRig : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("APPIMAGE");
    auto started = fake::FakeService::start();
    ASSERT_TRUE(started.ok());
    service = std::move(*started);
    prefs = desktop::Prefs::load(tmp.path() / "preferences.json");
  }
  void TearDown() override {
    for (auto& u : made) u->stop();
    // The updater's one-shot threads reach this fixture: wait them out.
    std::unique_lock lock(threads_mu);
    EXPECT_TRUE(threads_cv.wait_for(lock, std::chrono::seconds(120), [&] { return live_threads == 0; }));
    ::unsetenv("APPIMAGE");
  }

  // Real threads, counted while they run.
  ThreadStarter counted_threads() {
    return [this](const std::string& name, ThreadBody body) -> Result<std::thread> {
      {
        std::lock_guard lock(threads_mu);
        ++live_threads;
      }
      auto started = start_thread(name, [this, body = std::move(body)] {
        body();
        std::lock_guard lock(threads_mu);
        --live_threads;
        threads_cv.notify_all();
      });
      if (!started.ok()) {
        std::lock_guard lock(threads_mu);
        --live_threads;
      }
      return started;
    };
  }

  std::shared_ptr<Updater> make(std::string key, std::string base = {}) {
    UpdaterConfig config{base.empty() ? service->address() : std::move(base), "1.2.3", std::move(key),
                         tmp.path() / ("update-" + std::to_string(made.size()))};
    UpdaterSeams s = seams;
    if (!s.thread) s.thread = counted_threads();
    s.emit = [this](const std::string& event, const json::Json& payload) {
      std::lock_guard lock(events_mu);
      events.emplace_back(event, payload);
    };
    auto u = Updater::create(std::move(config), prefs, sync, std::move(s));
    u->on_change(published.listener());
    made.push_back(u);
    return u;
  }
  std::shared_ptr<Updater> make() { return make(keys.public_key()); }

  std::string package_url(const std::string& name) const { return service->address() + "/v1/desktop/packages/" + name; }

  // Puts a package holding "Ulo_Drive.AppImage" with `content` on the
  // service as `name`, signed as `signed_version`; its signature.
  std::string publish(const std::string& name, const std::string& content, const std::string& signed_version) {
    const std::string bytes = make_package(tmp.path(), {{"Ulo_Drive.AppImage", content}});
    write_file(tmp.path() / name, bytes);
    service->put_package(name, bytes);
    return keys.sign(tmp.path() / name, version_comment(signed_version));
  }

  // Offers `version` with the package `name` and its signature.
  void offer(const std::string& version, const std::string& name, const std::string& signature,
             json::Json extra = json::Json::object()) {
    json::Json body = {{"version", version}, {"notes", "notes of " + version}, {"pub_date", "2026-01-01T00:00:00Z"},
                       {"url", package_url(name)}, {"signature", signature}};
    for (auto& [k, v] : extra.items()) body[k] = v;
    fake::Served s;
    s.body = body.dump();
    service->set_update_answer(s);
  }

  std::uint64_t calls(fake::Endpoint e) const { return service->counters().requests_to(e); }

  drive::testing::TempDir tmp;
  std::unique_ptr<fake::FakeService> service;
  KeyPair keys{tmp.path() / "keys"};
  std::shared_ptr<desktop::Prefs> prefs;
  // Tests may set their own; none: counted real threads.
  UpdaterSeams seams{{}, nullptr, Clock::system(), {}, {}};
  SyncControl sync;
  std::mutex threads_mu;
  std::condition_variable threads_cv;
  int live_threads = 0;
  Published published;
  std::mutex events_mu;
  std::vector<std::pair<std::string, json::Json>> events;
  std::vector<std::shared_ptr<Updater>> made;
};

}  // namespace drive::update::testing
