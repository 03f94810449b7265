// Seeded model test: random local and remote creates, edits, renames, moves
// and deletes of files and folders, injected faults (5xx, dropped answers, a 401, an expired
// cursor) and restarts on the same store, each round cycled until quiet.
// Checked for every seed:
//   - the queue ends empty; folder, local, synced and remote trees agree;
//   - no content is lost: every content written on either side and not
//     overwritten or deleted on that same side is still in the folder, under
//     its name or another (a conflicted copy, a move);
//   - after every cycle the runner's view equals a fresh load of the store;
//   - the store's remote versions never go backwards;
//   - no cycle repeats without progress (same trees and queue again while
//     work is due).
//
// Seeds: SYNC_MODEL_SEEDS (default 200) seeds from SYNC_MODEL_FIRST_SEED
// (default 1). Failing seeds are printed as "failing seed N";
// SYNC_MODEL_TRACE=1 prints every step and the queue after every cycle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <unordered_map>

#include "runner_rig.h"

namespace drive {
namespace {

using runner_testing::read_file;
using runner_testing::RunnerRig;
using runner_testing::write_file;

int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

std::string hash_of(const std::string& content) { return ContentHash::of(content).to_hex(); }

// What a cycle must change when work is due: the trees and the queue.
struct Fingerprint {
  std::vector<NodeMap> trees;
  std::vector<std::pair<Op, OpState>> queue;
  friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
};

class Model {
 public:
  explicit Model(std::uint32_t seed) : rng_(seed), trace_(env_int("SYNC_MODEL_TRACE", 0) != 0) {}

  void round() {
    const int local_steps = pick(0, 3);
    for (int i = 0; i < local_steps; ++i) local_step();
    if (local_steps > 0) rig.touched();
    if (pick(0, 3) == 0) {
      local_folder_step();
      rig.touched();
    }
    const int remote_steps = pick(0, 2);
    for (int i = 0; i < remote_steps; ++i) remote_step();
    if (pick(0, 4) == 0) remote_folder_step();
    if (pick(0, 4) == 0) fault();
    if (pick(0, 6) == 0) rig.restart();
  }

  // Cycles until two in a row end up to date with nothing queued, checking
  // the per-cycle invariants on the way.
  bool quiet() {
    int calm = 0;
    int stuck = 0;
    std::optional<Fingerprint> last;
    for (int i = 0; i < 60 && calm < 2; ++i) {
      auto r = rig.cycle();
      if (!r) {
        Exit exit = Exit::Stopped;
        if (trace_) std::printf("  cycle %d failed: %s\n", i, r.error().to_string().c_str());
        if (!rig.access().on_failure(r.error(), exit)) return false;
        // The model's own deletions emptied the folder: its user confirms.
        if (rig.access().state().folder_hold.holds()) rig.access().handle(Wake::Confirm);
        calm = 0;
        last.reset();
        continue;
      }
      const Snapshot stored = stored_state();
      check_view(stored);
      const auto& s = rig.access().status();
      if (trace_) std::printf("  cycle %d: %s\n", i, describe_stall().c_str());
      calm = s.state == SyncState::UpToDate && s.pending == 0 ? calm + 1 : 0;
      Fingerprint now = fingerprint(stored);
      const bool work_due = !now.queue.empty();
      stuck = work_due && last == now ? stuck + 1 : 0;
      if (stuck >= 4) {
        ADD_FAILURE() << "cycles repeat without progress";
        if (trace_) print_trees();
        return false;
      }
      last = std::move(now);
      // The next cycle starts when the queue's first retry is due.
      if (*r && **r > rig.clock->wall_ms()) rig.clock->advance(std::chrono::milliseconds(**r - rig.clock->wall_ms()));
    }
    return calm == 2;
  }

  void print_trees() const {
    for (const auto& [path, v] : rig.disk()) std::printf("  disk %s %s\n", path.c_str(), v.substr(0, 8).c_str());
    for (const auto& [path, v] : rig.remote()) std::printf("  remote %s %s\n", path.c_str(), v.substr(0, 8).c_str());
  }

  // Every content that must survive is somewhere in the folder.
  void expect_nothing_lost() const {
    std::set<std::string> present;
    for (const auto& [path, v] : rig.disk()) present.insert(v);
    for (const auto& [hash, content] : required_) EXPECT_TRUE(present.count(hash)) << "lost: \"" << content << "\"";
  }

  std::string describe_stall() const {
    const auto& st = rig.access().status();
    std::ostringstream state;
    state << st.state;
    std::string out = "state " + state.str() + " message " + st.message.value_or("") + " queue";
    Store store = Store::open(rig.store_path, rig.identity).value();
    const Snapshot snap = store.snapshot(false).value();
    for (const auto& op : snap.ops)
      out += " " + std::string(op.payload.kind_name()) + "(" + op.last_error.value_or("<none>") + " attempts " + std::to_string(op.attempts) + " state " +
             std::to_string(static_cast<int>(op.state)) + " due in " +
             std::to_string(op.next_attempt_at - rig.clock->wall_ms()) + ")";
    for (const auto& e : st.errors) out += " [" + e.path + ": " + e.message + "]";
    return out;
  }

  RunnerRig rig;

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::string folder() {
    static const char* names[] = {"", "a", "b", "a/c"};
    return names[pick(0, 3)];
  }
  std::string name() { return "f" + std::to_string(pick(0, 5)) + ".txt"; }
  std::string rel(const std::string& dir, const std::string& n) { return dir.empty() ? n : dir + "/" + n; }
  template <class V>
  const typename V::value_type& any_of(const V& v) {
    return v[static_cast<std::size_t>(pick(0, static_cast<int>(v.size()) - 1))];
  }

  // A new content that must survive from now on.
  std::string fresh_content() {
    std::string content = "content " + std::to_string(serial_++);
    required_.emplace(hash_of(content), content);
    return content;
  }
  // The content the side's own user replaced or deleted need not survive.
  void give_up(const std::string& hash) { required_.erase(hash); }
  void note(const std::string& what) const {
    if (trace_) std::printf("step: %s\n", what.c_str());
  }

  std::vector<std::string> local_files() const {
    std::vector<std::string> out;
    for (const auto& [path, v] : rig.disk()) {
      if (v != "dir") out.push_back(path);
    }
    return out;
  }

  void local_step() {
    const auto files = local_files();
    const int kind = files.empty() ? 0 : pick(0, 3);
    if (kind == 0 || kind == 1) {
      const std::string path = kind == 0 ? rel(folder(), name()) : any_of(files);
      if (std::filesystem::is_regular_file(rig.at(path))) give_up(hash_of(read_file(rig.at(path))));
      write_file(rig.at(path), fresh_content());
      note("local write " + path);
      return;
    }
    const std::string from = any_of(files);
    if (kind == 2) {
      const std::string to = rel(folder(), name());
      std::error_code ec;
      if (!std::filesystem::exists(rig.at(to))) {
        std::filesystem::create_directories(rig.at(to).parent_path(), ec);
        std::filesystem::rename(rig.at(from), rig.at(to), ec);
        note("local move " + from + " -> " + to);
      }
      return;
    }
    give_up(hash_of(read_file(rig.at(from))));
    std::filesystem::remove(rig.at(from));
    note("local delete " + from);
  }

  static bool under(const std::string& path, const std::string& dir) { return path.rfind(dir + "/", 0) == 0; }
  static std::vector<std::string> folders_of(const runner_testing::Listing& listing) {
    std::vector<std::string> out;
    for (const auto& [path, v] : listing) {
      if (v == "dir") out.push_back(path);
    }
    return out;
  }
  // Gives up every file content of `listing` at or under `dir`.
  void give_up_under(const runner_testing::Listing& listing, const std::string& dir) {
    for (const auto& [path, v] : listing) {
      if (v != "dir" && under(path, dir)) give_up(v);
    }
  }

  // A folder renamed, moved or deleted on disk.
  void local_folder_step() {
    const auto listing = rig.disk();
    const auto dirs = folders_of(listing);
    if (dirs.empty()) return;
    const std::string from = any_of(dirs);
    if (pick(0, 2) != 0) {
      std::vector<std::string> into{""};
      for (const auto& d : dirs) {
        if (d != from && !under(d, from)) into.push_back(d);
      }
      std::error_code ec;
      const std::string to = rel(any_of(into), "d" + std::to_string(serial_++));
      std::filesystem::rename(rig.at(from), rig.at(to), ec);
      note("local folder move " + from + " -> " + to);
      return;
    }
    give_up_under(listing, from);
    std::filesystem::remove_all(rig.at(from));
    note("local folder delete " + from);
  }

  // A folder moved to the top or trashed by the other device.
  void remote_folder_step() {
    const auto listing = rig.remote();
    const auto dirs = folders_of(listing);
    if (dirs.empty()) return;
    const std::string victim = any_of(dirs);
    const NodeId id = rig.remote_id(victim);
    const DeviceId by = rig.seeded.other_device;
    if (pick(0, 2) != 0) {
      (void)rig.service->remote_move(rig.ns, by, id, root_of(rig.ns), "d" + std::to_string(serial_++));
      note("remote folder move " + victim);
      return;
    }
    give_up_under(listing, victim);
    (void)rig.service->remote_trash(rig.ns, by, id);
    note("remote folder trash " + victim);
  }

  void remote_step() {
    const auto listing = rig.remote();
    std::vector<std::string> files;
    for (const auto& [path, v] : listing) {
      if (v != "dir") files.push_back(path);
    }
    const DeviceId by = rig.seeded.other_device;
    const int kind = files.empty() ? 0 : pick(0, 3);
    if (kind <= 1) {
      const std::string dir = folder();
      if (!dir.empty() && !listing.count(dir)) {
        if (dir.find('/') == std::string::npos) (void)rig.service->remote_create_folder(rig.ns, by, root_of(rig.ns), dir);
        return;
      }
      const NodeId parent = dir.empty() ? root_of(rig.ns) : rig.remote_id(dir);
      const std::string n = name();
      if (auto old = listing.find(rel(dir, n)); old != listing.end()) give_up(old->second);
      (void)rig.service->remote_write_file(rig.ns, by, parent, n, fresh_content());
      note("remote write " + rel(dir, n));
      return;
    }
    const std::string victim = any_of(files);
    const NodeId id = rig.remote_id(victim);
    if (kind == 2) {
      (void)rig.service->remote_move(rig.ns, by, id, root_of(rig.ns), "moved-" + std::to_string(serial_++) + ".txt");
      note("remote move " + victim);
      return;
    }
    give_up(listing.at(victim));
    (void)rig.service->remote_trash(rig.ns, by, id);
    note("remote trash " + victim);
  }

  void fault() {
    using fake::Endpoint;
    using fake::Fault;
    switch (pick(0, 6)) {
      case 0: rig.service->inject(Endpoint::Commit, Fault::reply(fake::Answer{503, "unavailable", "", {}})); break;
      case 1: rig.service->inject(Endpoint::Changes, Fault::drop_reply()); break;
      case 2: rig.service->inject(Endpoint::GetBlock, Fault::reply(fake::Answer{500, "internal", "", {}})); break;
      case 3: rig.service->inject(Endpoint::Commit, Fault::fail_after_apply()); break;
      case 4: rig.service->inject(Endpoint::UpdateNode, Fault::drop_reply()); break;
      case 5: rig.service->inject(Endpoint::Changes, Fault::reply(fake::Answer{401, "unauthorized", "", {}})); break;
      default: rig.service->expire_cursors(rig.ns, rig.service->cursor(rig.ns)); break;
    }
  }

  // The runner's view is what the store holds, and remote versions only rise.
  // What the store holds, read through a connection of its own.
  Snapshot stored_state() const {
    Store store = Store::open(rig.store_path, rig.identity).value();
    return store.snapshot(true).value();
  }

  void check_view(const Snapshot& stored) {
    DriveEngine* engine = rig.access().engine();
    if (engine == nullptr || !rig.access().loaded()) return;
    View fresh(root_of(rig.ns));
    fresh.load(stored);
    EXPECT_TRUE(fresh == engine->view()) << "the view differs from a fresh load";
    for (const auto& [id, node] : fresh.remote.nodes()) {
      auto [it, added] = versions_.try_emplace(id, node.version);
      EXPECT_GE(node.version, it->second) << "remote version of " << node.name << " went back";
      it->second = std::max(it->second, node.version);
    }
  }

  static Fingerprint fingerprint(const Snapshot& stored) {
    Fingerprint f;
    for (Tree t : {Tree::Remote, Tree::Local, Tree::Synced}) f.trees.push_back((*stored.trees)[t]);
    for (const auto& op : stored.ops) f.queue.emplace_back(op.payload, op.state);
    return f;
  }

  std::mt19937 rng_;
  bool trace_;
  int serial_ = 0;
  std::map<std::string, std::string> required_;  // hash -> content
  std::unordered_map<NodeId, std::int64_t> versions_;
};

TEST(SyncModel, RandomHistoriesConverge) {
  const int seeds = env_int("SYNC_MODEL_SEEDS", 200);
  const int first = env_int("SYNC_MODEL_FIRST_SEED", 1);
  std::vector<int> failing;
  for (int seed = first; seed < first + seeds; ++seed) {
    const int before = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    {
      SCOPED_TRACE("seed " + std::to_string(seed));
      Model model(static_cast<std::uint32_t>(seed));
      bool settled = true;
      for (int round = 0; round < 3 && settled; ++round) {
        model.round();
        settled = model.quiet();
      }
      if (settled) {
        model.rig.expect_agree();
        model.expect_nothing_lost();
      } else {
        ADD_FAILURE() << "did not settle: " << model.describe_stall();
      }
    }
    if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != before) {
      failing.push_back(seed);
      std::printf("failing seed %d\n", seed);
    }
  }
  EXPECT_TRUE(failing.empty());
}

}  // namespace
}  // namespace drive
