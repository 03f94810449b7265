// The page's sync commands through their rows: arguments in, the exact reply
// bytes or rejection text out.
#include "desktop/sync/command_table.h"

#include <sys/stat.h>

#include <cstdlib>

#include "sync/flows_rig.h"

namespace drive::sync::testing {
namespace {

// Runs commands through their table rows against a manager built by the rig. call() looks a row up
// by name and hands it to desktop::run with the context; text() flattens the reply into one
// string, so a test can compare the exact JSON bytes, key order included, or the rejection.
class Commands : public FlowRig {
 protected:
  void SetUp() override {
    FlowRig::SetUp();
    make_flows();
    // Comes after make_flows(), because the overlay server starts from the manager's overlays and
    // its stored enabled flag.
    overlays = overlay::OverlayServer::create(manager->overlays(), manager->overlays_enabled(), nullptr);
    lines = std::make_shared<Lines>();
    // Subscribed before any command runs, so the recorder sees each event a test causes.
    overlays->subscribe(lines);
    context = SyncCommands{manager, overlays, window_app};
    // Rows are copied into a map keyed by name; emplace keeps the first row of a name.
    for (const auto& r : sync_command_rows()) rows.emplace(r.name, r);
  }

  // Records what the overlay server sends, one entry per write. The mutex lets a test read the
  // list while the server may be writing from another thread.
  struct Lines : overlay::Writer {
    Status write(std::string_view bytes) override {
      std::lock_guard lock(mu);
      // Copies the bytes, since a string_view does not keep its source alive after the call.
      got.emplace_back(bytes);
      return ok();
    }
    Status flush() override { return ok(); }
    std::vector<std::string> all() {
      std::lock_guard lock(mu);
      // Returns a copy made under the lock, so the caller can compare it without holding the
      // mutex.
      return got;
    }
    std::mutex mu;
    std::vector<std::string> got;
  };

  // A null args stands for a command sent without arguments, which is enough for rows that need
  // none, such as "sync_pause", or whose arguments are optional, such as "sync_dismiss_notices".
  desktop::Reply call(const std::string& name, const json::Json& args = nullptr) {
    auto it = rows.find(name);
    EXPECT_NE(it, rows.end()) << name;
    return desktop::run(it->second, context, args);
  }
  // The resolved reply's compact bytes, or "rejected: {text}".
  std::string text(const std::string& name, const json::Json& args = nullptr) {
    auto r = call(name, args);
    if (!r.resolved()) return "rejected: " + *r.rejection;
    auto dumped = json::dump(r.value);
    EXPECT_TRUE(dumped.ok());
    return *dumped;
  }
  std::string p() const { return seeded.personal.to_string(); }
  std::string t() const { return seeded.team.to_string(); }
  // Asks for a fresh drive list on each call, so two lookups in a row can see different states. A
  // namespace that is not listed gives JSON null.
  json::Json drive(const std::string& ns) {
    // Kept in a named variable because the loop walks a reference into its value.
    const auto view = call("sync_drives");
    for (const auto& d : view.value["drives"])
      if (d["namespaceId"] == ns) return d;
    return nullptr;
  }

  std::shared_ptr<overlay::OverlayServer> overlays;
  std::shared_ptr<Lines> lines;
  // Holds the same manager and overlay server the fixture has, so a test can send a command and
  // then check its effect on them directly.
  SyncCommands context;
  std::map<std::string, desktop::CommandRow<SyncCommands>> rows;
};

// Fails for a missing row, an unexpected row and a row on the wrong thread. In the loop, a name
// outside the pool set is expected on Main, so an unknown Main row passes there and is caught by
// the set comparison at the end.
TEST_F(Commands, TheTableHoldsEveryRowOnItsThread) {
  const std::set<std::string> pool = {"sync_set_drive",     "sync_exclusions",       "sync_set_exclusions",
                                      "sync_free_space",    "sync_streaming",        "sync_set_streaming",
                                      "sync_set_stream_cache", "cache_report",       "cache_clear",
                                      "chunk_file"};
  const std::set<std::string> main = {"sync_status",       "sync_pause",         "sync_resume",
                                      "sync_retry",        "sync_refresh",       "sync_drives",
                                      "sync_bandwidth",    "sync_set_bandwidth", "sync_overlays",
                                      "sync_set_overlays", "sync_open_folder",   "sync_finish_setup",
                                      "sync_dismiss_notices", "sync_set_new_team_drives"};
  std::set<std::string> names;
  for (const auto& [name, row] : rows) {
    names.insert(name);
    EXPECT_EQ(row.runs, pool.count(name) ? desktop::Runs::Pool : desktop::Runs::Main) << name;
  }
  std::set<std::string> all = pool;
  all.insert(main.begin(), main.end());
  EXPECT_EQ(names, all);
}

// Follows two drives through being turned off, kept and marked for removal while setup is
// unfinished. The steps build on each other, so their order matters.
TEST_F(Commands, DriveListAndTurningOffBeforeSetup) {
  ASSERT_TRUE(manager->attach(0).ok());
  const std::string org = seeded.organization.to_string();
  const std::string base = root().string();
  // Builds one drive's expected JSON. The name arrives as finished JSON text, null or a quoted
  // string, and is inserted without quotes; the other strings get theirs here.
  auto entry = [&](const std::string& ns, const std::string& kind, const std::string& name, const std::string& folder,
                   bool kept, bool removing) {
    return "{\"namespaceId\":\"" + ns + "\",\"organizationId\":\"" + org +
           "\",\"organizationName\":\"Example Org\",\"kind\":\"" + kind + "\",\"driveName\":" + name +
           ",\"folder\":\"" + folder + "\",\"enabled\":false,\"kept\":" + (kept ? "true" : "false") +
           ",\"removing\":" + (removing ? "true" : "false") +
           ",\"notice\":false,\"uploads\":0,\"pending\":0,\"excluded\":0}";
  };
  // Both folders exist before the drives are turned off, so there is a copy to keep, and one that
  // can later be seen to survive the removal request.
  fs::create_directories(personal_dir());
  fs::create_directories(team_dir());
  // Leaving "keep" out has to give the same result as "keep": true: both entries below show kept
  // true and removing false.
  EXPECT_EQ(text("sync_set_drive", {{"namespaceId", p()}, {"enabled", false}}), "null");
  EXPECT_EQ(text("sync_set_drive", {{"namespaceId", t()}, {"enabled", false}, {"keep", true}}), "null");
  EXPECT_EQ(text("sync_drives"), "{\"setUp\":false,\"syncNewTeamDrives\":true,\"base\":\"" + base + "\",\"drives\":[" +
                                     entry(p(), "personal", "null", personal_dir().string(), true, false) + "," +
                                     entry(t(), "team", "\"Team Drive\"", team_dir().string(), true, false) + "]}");
  // A kept drive still reports its folder, although it is not synced.
  EXPECT_EQ(status_of(seeded.personal)->folder, personal_dir().string());
  EXPECT_EQ(status_of(seeded.personal)->state, SyncState::NotSynced);

  // "keep": false removes the local copy; before setup no runner does it,
  // and the drive shows as not synced at once, without its folder.
  EXPECT_EQ(text("sync_set_drive", {{"namespaceId", t()}, {"enabled", false}, {"keep", false}}), "null");
  EXPECT_EQ(drive(t())["removing"], true);
  EXPECT_EQ(drive(t())["kept"], false);
  EXPECT_EQ(status_of(seeded.team)->state, SyncState::NotSynced);
  EXPECT_EQ(status_of(seeded.team)->folder, "");
  // The request only marks the binding. Deleting the folder and clearing the removing flag is the
  // work of finish_removal() in drive_steps.cpp.
  EXPECT_TRUE(fs::is_directory(team_dir()));

  // A freshly made id belongs to no drive, and the error text reaches the page unchanged.
  const std::string unknown = NodeId().to_string();
  EXPECT_EQ(text("sync_set_drive", {{"namespaceId", unknown}, {"enabled", true}}), "rejected: not found: " + unknown);
  EXPECT_EQ(text("sync_set_drive", {{"namespaceId", p()}}),
            "rejected: command sync_set_drive is missing the required argument \"enabled\"");
  // An explicit null counts as missing and gives the same sentence as leaving the argument out.
  EXPECT_EQ(text("sync_set_drive", {{"namespaceId", p()}, {"enabled", nullptr}}),
            "rejected: command sync_set_drive is missing the required argument \"enabled\"");

  EXPECT_EQ(text("sync_dismiss_notices"), "null");
  EXPECT_EQ(text("sync_dismiss_notices", {{"namespaceIds", {p()}}}), "null");
  EXPECT_EQ(text("sync_set_new_team_drives", {{"enabled", false}}), "null");
  EXPECT_EQ(call("sync_drives").value["syncNewTeamDrives"], false);
  // Setup is finished last, because the expectations above rely on "setUp" being false.
  EXPECT_EQ(text("sync_finish_setup"), "null");
  EXPECT_EQ(call("sync_drives").value["setUp"], true);
}

// Sets one exclusion and then turns the drive on with no list, a bad list and an empty list,
// reading the stored list back after each.
TEST_F(Commands, ExclusionsAbsentKeepTheCurrentOnesAndAnEmptyListClearsThem) {
  ASSERT_TRUE(manager->attach(0).ok());
  const std::string x = NodeId().to_string();
  // Reading makes no database.
  EXPECT_EQ(text("sync_exclusions", {{"namespaceId", p()}}), "[]");
  EXPECT_FALSE(fs::exists(store_of(seeded.personal)));
  // Setting answers with plain ids, while reading answers with objects. The id is made up, so its
  // name is null and its path empty.
  EXPECT_EQ(text("sync_set_exclusions", {{"namespaceId", p()}, {"exclusions", {x}}}), "[\"" + x + "\"]");
  const std::string listed = "[{\"id\":\"" + x + "\",\"name\":null,\"path\":[]}]";
  EXPECT_EQ(text("sync_exclusions", {{"namespaceId", p()}}), listed);

  // No "exclusions" here, so x survives, just as switch_on() falls back to the stored list when it
  // is given none.
  EXPECT_EQ(text("sync_set_drive", {{"namespaceId", p()}, {"enabled", true}}), "null");
  EXPECT_EQ(text("sync_exclusions", {{"namespaceId", p()}}), listed);
  EXPECT_EQ(text("sync_set_drive", {{"namespaceId", p()}, {"enabled", true}, {"exclusions", {"nope"}}}),
            "rejected: invalid id: nope");
  // The bad id was refused before anything was stored, so x is still listed.
  EXPECT_EQ(text("sync_exclusions", {{"namespaceId", p()}}), listed);
  // The empty array is spelled out because null would count as absent and keep x.
  EXPECT_EQ(text("sync_set_drive", {{"namespaceId", p()}, {"enabled", true}, {"exclusions", json::Json::array()}}),
            "null");
  EXPECT_EQ(text("sync_exclusions", {{"namespaceId", p()}}), "[]");
  EXPECT_EQ(text("sync_set_exclusions", {{"namespaceId", p()}, {"exclusions", {"bad"}}}),
            "rejected: invalid id: bad");
}

// Signed out, the commands that change a drive or finish setup are refused with the session error,
// while the two reads still answer with empty lists. The manager is never attached here, and the
// drive list is empty.
TEST_F(Commands, WithoutASession) {
  session->set_present(false);
  EXPECT_EQ(text("sync_finish_setup"), "rejected: signed out: no session");
  EXPECT_EQ(text("sync_set_drive", {{"namespaceId", p()}, {"enabled", true}}), "rejected: signed out: no session");
  EXPECT_EQ(text("sync_set_exclusions", {{"namespaceId", p()}, {"exclusions", json::Json::array()}}),
            "rejected: signed out: no session");
  EXPECT_EQ(text("sync_exclusions", {{"namespaceId", p()}}), "[]");
  EXPECT_EQ(text("sync_drives"),
            "{\"setUp\":false,\"syncNewTeamDrives\":true,\"base\":\"" + root().string() + "\",\"drives\":[]}");
}

// Covers the rows that hide the cause of a failure behind one fixed sentence, and reads each
// setting back after changing it.
TEST_F(Commands, SettingsWithTheirFixedSentences) {
  EXPECT_EQ(text("sync_bandwidth"), "{\"upload\":0,\"download\":0}");
  EXPECT_EQ(text("sync_set_bandwidth", {{"limits", {{"upload", 1'000'000'001}, {"download", 0}}}}),
            "rejected: bandwidth settings could not be saved");
  // "download" may be left out of the limits and reads back as 0.
  EXPECT_EQ(text("sync_set_bandwidth", {{"limits", {{"upload", 1000}}}}), "null");
  EXPECT_EQ(text("sync_bandwidth"), "{\"upload\":1000,\"download\":0}");

  EXPECT_EQ(text("sync_overlays"), "{\"enabled\":true,\"supported\":false}");
  EXPECT_EQ(text("sync_set_overlays", {{"enabled", true}}), "null");
  EXPECT_TRUE(lines->all().empty());  // the stored value: no roots event
  EXPECT_EQ(text("sync_set_overlays", {{"enabled", false}}), "null");
  // The recorder has been subscribed since SetUp, so exactly one entry proves that only the change
  // from true to false was broadcast. The event is a single line ending in a newline.
  EXPECT_EQ(lines->all(), std::vector<std::string>{"{\"enabled\":false,\"event\":\"roots\",\"roots\":[]}\n"});
  EXPECT_EQ(text("sync_overlays"), "{\"enabled\":false,\"supported\":false}");

  EXPECT_EQ(text("sync_streaming"), "{\"supported\":false,\"bundled\":false,\"enabled\":false,\"migrating\":null,"
                                    "\"cacheBytes\":0,\"cacheLimit\":null,\"waiting\":0}");
  // Streaming is unsupported in this rig, so turning it on fails, while turning it off when it is
  // already off succeeds.
  EXPECT_EQ(text("sync_set_streaming", {{"enabled", true}, {"keepCopy", false}}),
            "rejected: streaming could not be changed");
  EXPECT_EQ(text("sync_set_streaming", {{"enabled", false}, {"keepCopy", false}}), "null");
  EXPECT_EQ(text("sync_set_stream_cache", {{"limit", -1}}), "rejected: cache limit could not be saved");
  EXPECT_EQ(text("sync_set_stream_cache", {{"limit", 600}}), "null");
  EXPECT_EQ(call("sync_streaming").value["cacheLimit"], 600);
  // An object without "limit" takes the 600 away again, and the next read shows null.
  EXPECT_EQ(text("sync_set_stream_cache", json::Json::object()), "null");
  EXPECT_EQ(call("sync_streaming").value["cacheLimit"], nullptr);

  EXPECT_EQ(text("sync_pause"), "null");
  EXPECT_EQ(call("sync_status").value["paused"], true);
  EXPECT_EQ(text("sync_resume"), "null");
  EXPECT_EQ(call("sync_status").value["paused"], false);
  EXPECT_EQ(text("sync_retry"), "null");
  EXPECT_EQ(text("sync_refresh"), "null");
}

TEST_F(Commands, CachesFreeSpaceAndChunks) {
  // These two kinds can never be cleared. The two after them can, and with nothing stored they
  // resolve with zero counts instead of being rejected.
  EXPECT_EQ(text("cache_clear", {{"kind", "stores"}}), "rejected: this data cannot be cleared");
  EXPECT_EQ(text("cache_clear", {{"kind", "keptFolders"}}), "rejected: this data cannot be cleared");
  EXPECT_EQ(text("cache_clear", {{"kind", "unusedStores"}}), "{\"kind\":\"unusedStores\",\"cleared\":0,\"held\":0}");
  EXPECT_EQ(text("cache_clear", {{"kind", "statistics"}}), "{\"kind\":\"statistics\",\"cleared\":0,\"held\":0}");
  // An unknown kind fails while the argument is read. Only the rejection is checked, not its
  // wording.
  EXPECT_FALSE(call("cache_clear", {{"kind", "everything"}}).resolved());
  EXPECT_EQ(text("cache_clear", {{"kind", "webView"}}), "rejected: no window");
  // Without a window the row returns before it emits. With one, the warning goes out exactly once
  // and the command is still rejected.
  EXPECT_EQ(window_app->count("native-warning"), 0u);
  window_app->window = true;
  EXPECT_EQ(text("cache_clear", {{"kind", "webView"}}), "rejected: unsupported");
  EXPECT_EQ(window_app->payloads("native-warning"), std::vector<json::Json>{json::Json("cache.clear")});

  // Compares the whole report, so the order of the kinds counts as well as their numbers.
  EXPECT_EQ(text("cache_report"),
            "[{\"kind\":\"stores\",\"bytes\":0,\"items\":0,\"partial\":false,\"clearable\":false,\"held\":0},"
            "{\"kind\":\"unusedStores\",\"bytes\":0,\"items\":0,\"partial\":false,\"clearable\":false,\"held\":0},"
            "{\"kind\":\"statistics\",\"bytes\":0,\"items\":0,\"partial\":false,\"clearable\":false,\"held\":0},"
            "{\"kind\":\"keptFolders\",\"bytes\":0,\"items\":0,\"partial\":false,\"clearable\":false,\"held\":0}]");
  // The sync root does not exist yet: its nearest existing parent answers.
  EXPECT_TRUE(call("sync_free_space").value.is_number_unsigned());

  const fs::path dir = tmp.path() / "chunks";
  write_file(dir / "abc", "abc");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // None of these is a regular file. Opening a FIFO for reading can block until a writer comes,
  // and /dev/zero has no end, so the chunker has to refuse them instead of reading.
  for (const auto& bad : {dir / "fifo", fs::path("/dev/zero"), dir})
    EXPECT_EQ(text("chunk_file", {{"path", bad.string()}}), "rejected: io: not a regular file") << bad;
  // Three bytes fit into one block, so the block's hash equals the hash of the whole content, at
  // offset 0 with size 3.
  const std::string hash = ContentHash::of("abc").to_hex();
  EXPECT_EQ(text("chunk_file", {{"path", (dir / "abc").string()}}),
            "{\"contentHash\":\"" + hash + "\",\"size\":3,\"blocks\":[{\"hash\":\"" + hash +
                "\",\"offset\":0,\"size\":3}]}");
  // rfind with position 0 tests only for the prefix; the system's text after "io: " is left open.
  EXPECT_EQ(text("chunk_file", {{"path", (dir / "missing").string()}}).rfind("rejected: io: ", 0), 0u);
}

TEST_F(Commands, OpenFolderWithoutADriveMakesTheSyncRoot) {
  // A stand-in opener on PATH, so that nothing is shown.
  const fs::path bin = tmp.path() / "bin";
  fs::create_directories(bin);
  write_file(bin / "xdg-open", "#!/bin/sh\nexit 0\n");
  // The script needs its execute bit to be run from PATH.
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  // Copied into a string before setenv, which may invalidate the pointer from getenv. The
  // environment belongs to the whole process, so the old value is put back at the end.
  const std::string path = ::getenv("PATH") ? ::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  EXPECT_EQ(text("sync_open_folder"), "null");
  EXPECT_TRUE(fs::is_directory(root()));
  // fs::remove takes only an empty directory, which the root still is. The next call then has to
  // create it again.
  fs::remove(root());
  EXPECT_EQ(text("sync_open_folder", {{"namespaceId", nullptr}}), "null");
  EXPECT_TRUE(fs::is_directory(root()));
  ::setenv("PATH", path.c_str(), 1);
}

}  // namespace
}  // namespace drive::sync::testing
