// Overlay events as bytes on the subscribers' writers, and where an item is
// shown.
#include <gtest/gtest.h>

#include <future>

#include "drive/core/thread.h"
#include "desktop/overlay/overlay_server.h"
#include "desktop/overlay/place.h"

namespace drive::overlay {
namespace {

namespace fs = std::filesystem;

// Records each write as a string of its own, so that a test can tell one chunk from the next. The
// mutex is there for the threaded tests, where the relay's thread writes while the test polls
// all().
struct Lines : Writer {
  Status write(std::string_view bytes) override {
    std::lock_guard lock(mu);
    // Counted before the `fail` check, so a refused write shows in `writes` but leaves nothing in
    // `got`.
    ++writes;
    if (fail) return Error::io(32, "broken pipe");
    got.emplace_back(bytes);
    return ok();
  }
  Status flush() override { return ok(); }
  std::vector<std::string> all() {
    std::lock_guard lock(mu);
    return got;
  }
  std::mutex mu;
  std::vector<std::string> got;
  int writes = 0;
  bool fail = false;
};

// The fixture never calls start_relay on its server: the tests hand batches to relay() themselves
// and read the lines as soon as it returns.
class Relay : public ::testing::Test {
 protected:
  void SetUp() override {
    server = OverlayServer::create(overlays, true, nullptr);
    server->subscribe(lines);
  }
  // Makes n distinct paths, f0 to f(n-1), and leaves `roots` and `reset` at their defaults, so
  // that only changed events are expected from the batch.
  static Batch paths(std::size_t n) {
    Batch b;
    for (std::size_t i = 0; i < n; ++i) b.paths.push_back(fs::path("/home/u/Ulo Drive/Org") / ("f" + std::to_string(i)));
    return b;
  }
  // The number of paths one changed line carries. A failed event check is reported but does not
  // stop the caller.
  static std::size_t states_in(const std::string& line) {
    auto j = nlohmann::json::parse(line);
    EXPECT_EQ(j["event"], "changed");
    return j["states"].size();
  }
  std::shared_ptr<Overlays> overlays = std::make_shared<Overlays>();
  std::shared_ptr<OverlayServer> server;
  std::shared_ptr<Lines> lines = std::make_shared<Lines>();
};

TEST_F(Relay, ChangedPathsComeInChunksOfAtMost256) {
  // 300 paths split as 256 + 44. 512 is the boundary: two full chunks and no empty third. No paths
  // means no line at all, not a line with empty states.
  const std::vector<std::pair<std::size_t, std::vector<std::size_t>>> cases = {
      {300, {256, 44}}, {512, {256, 256}}, {1, {1}}, {0, {}}};
  for (const auto& [n, chunks] : cases) {
    // One Lines serves the whole table; without this, the count for a case would include the lines
    // of the case before.
    lines->got.clear();
    server->relay(paths(n));
    const auto got = lines->all();
    ASSERT_EQ(got.size(), chunks.size()) << n;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(states_in(got[i]), chunks[i]) << n;
      EXPECT_EQ(got[i].back(), '\n');
      // The first newline is also the last byte, so a reader can split the stream at newlines
      // without cutting an event.
      EXPECT_EQ(got[i].find('\n'), got[i].size() - 1);
    }
  }
}

TEST_F(Relay, LinesAreCompactSortedAndKeepUtf8) {
  Batch b;
  // Given in the reverse of the expected order: after "/d/" the byte 0x62 of "bad" sorts before
  // the 0xc3 that starts the other name. The lone 0xff becomes the three bytes ef bf bd.
  b.paths = {fs::path("/d/\xc3\xa9t\xc3\xa9"), fs::path("/d/bad\xff")};
  b.roots = true;
  b.reset = false;
  server->relay(b);
  // An unknown path has no state; keys sort by bytes; U+FFFD stands in for
  // a byte that is not UTF-8.
  EXPECT_EQ(lines->all(), (std::vector<std::string>{
                              "{\"enabled\":true,\"event\":\"roots\",\"roots\":[]}\n",
                              "{\"event\":\"changed\",\"states\":{\"/d/bad\xef\xbf\xbd\":null,\"/d/\xc3\xa9t\xc3\xa9\":null}}\n"}));

  // Attached as Zed, then Alpha, but listed as Alpha, then Zed. The batch has no paths, and its
  // roots line comes before its reset line.
  lines->got.clear();
  overlays->attach(NamespaceId(), "/home/u/Ulo Drive/Zed");
  overlays->attach(NamespaceId(), "/home/u/Ulo Drive/Alpha");
  Batch reset;
  reset.reset = true;
  reset.roots = true;
  server->relay(reset);
  EXPECT_EQ(lines->all(),
            (std::vector<std::string>{
                "{\"enabled\":true,\"event\":\"roots\",\"roots\":[\"/home/u/Ulo Drive/Alpha\",\"/home/u/Ulo Drive/Zed\"]}\n",
                "{\"event\":\"reset\"}\n"}));
}

TEST_F(Relay, WithTheSwitchOffNoChangedEventAndNoRoots) {
  overlays->attach(NamespaceId(), "/home/u/Ulo Drive/Org");
  // The server was created with the switch on, and that earlier value is what comes back.
  EXPECT_TRUE(server->exchange_enabled(false));
  Batch b = paths(10);
  b.roots = true;
  server->relay(b);
  // The ten paths give no line and the attached root is left out, but the roots event itself is
  // still sent, with enabled false.
  EXPECT_EQ(lines->all(), std::vector<std::string>{"{\"enabled\":false,\"event\":\"roots\",\"roots\":[]}\n"});
}

// Setting the same labels twice sends one event. The failing subscriber is written to once, for
// the labels, and not again for the later batch, while `lines` receives both events.
TEST_F(Relay, LabelsOnceAndAFailingSubscriberIsDropped) {
  auto failing = std::make_shared<Lines>();
  failing->fail = true;
  server->subscribe(failing);
  server->set_labels({{"notRunning", "Not running"}, {"empty", ""}});
  server->set_labels({{"notRunning", "Not running"}, {"empty", ""}});
  server->relay(paths(1));
  EXPECT_EQ(failing->writes, 1);
  const auto got = lines->all();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "{\"event\":\"labels\",\"labels\":{\"empty\":\"\",\"notRunning\":\"Not running\"}}\n");
  EXPECT_EQ(server->label("notRunning"), "Not running");
  // An empty label is sent to subscribers as "" but reads here as absent, just like a key that was
  // never set.
  EXPECT_FALSE(server->label("empty"));
  EXPECT_FALSE(server->label("missing"));

  // After stop a batch writes nothing, so the count stays at the two lines from before.
  server->stop();
  server->relay(paths(1));
  EXPECT_EQ(lines->all().size(), 2u);
}

TEST_F(Relay, TheRelayThreadCarriesBatchesUntilStopped) {
  std::promise<void> ended;
  auto finished = ended.get_future();
  // A second server over the fixture's Overlays, this time with a thread. The starter wraps the
  // body so that `ended` is set only once the body has returned.
  auto relaying = OverlayServer::create(overlays, true, nullptr, [&](const std::string& name, ThreadBody body) {
    EXPECT_EQ(name, "overlay-relay");
    return start_thread(name, [body = std::move(body), &ended] {
      body();
      ended.set_value();
    });
  });
  auto seen = std::make_shared<Lines>();
  // Subscribed before the thread starts and before the attach below, so the roots line cannot be
  // missed.
  relaying->subscribe(seen);
  relaying->start_relay();
  overlays->attach(NamespaceId(), "/home/u/Ulo Drive/Org");
  // Polls for at most 9000 x 10 ms, or 90 s, and goes on at the first line.
  for (int i = 0; i < 9000 && seen->all().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(seen->all(), std::vector<std::string>{
                             "{\"enabled\":true,\"event\":\"roots\",\"roots\":[\"/home/u/Ulo Drive/Org\"]}\n"});
  // stop has to make the body return, or the wait below never ends. The thread uses the local
  // `ended` by reference.
  relaying->stop();
  finished.wait();
}

// The relay waits without a time-out: on a clock that never moves, only
// stop can end its wait, and it must.
TEST(RelayThread, StopEndsAWaitThatNoTimeOutWouldEnd) {
  auto still = std::make_shared<Overlays>(std::make_shared<ManualClock>());
  // Shared with the thread, which outlives a failed test.
  auto began = std::make_shared<std::promise<void>>();
  auto ended = std::make_shared<std::promise<void>>();
  auto waiting = began->get_future();
  auto finished = ended->get_future();
  auto relaying = OverlayServer::create(still, true, nullptr, [&](const std::string& name, ThreadBody body) {
    return start_thread(name, [body = std::move(body), began, ended] {
      began->set_value();
      body();
      ended->set_value();
    });
  });
  relaying->start_relay();
  // Shows only that the thread has begun, not that it is already waiting, so stop may arrive just
  // before the wait or during it. Either way the body must end.
  waiting.wait();
  relaying->stop();
  // Generous: a relay that polls its stop flag on this clock never ends.
  ASSERT_EQ(finished.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

TEST(Place, WebPathAndAppRoute) {
  const NamespaceId ns;
  // The top folder's node id has the same bytes as the namespace id, which is how place()
  // recognises it.
  const NodeId root = NodeId::from_bytes(ns.bytes());
  const NodeId folder, file;
  const std::string n = ns.to_string(), f = folder.to_string(), x = file.to_string();
  Located in_root{"a.txt", ns, file, root, std::nullopt, NodeKind::File, std::nullopt};
  Located sub{"S", ns, folder, root, std::nullopt, NodeKind::Folder, std::nullopt};
  Located drive_folder{"", ns, root, std::nullopt, std::nullopt, NodeKind::Folder, std::nullopt};
  Located in_sub{"S/b.txt", ns, file, folder, std::nullopt, NodeKind::File, std::nullopt};
  // Neither node nor kind is known, so the parent folder is opened and nothing is selected.
  Located unknown{"S/new", ns, std::nullopt, folder, std::nullopt, std::nullopt, std::nullopt};
  const std::vector<std::tuple<Located, std::string, std::string>> cases = {
      {in_root, "/files?drive=" + n + "&select=" + x,
       "{\"drive\":\"" + n + "\",\"nodeId\":null,\"route\":\"files\",\"select\":\"" + x + "\"}"},
      {sub, "/folders/" + f + "?drive=" + n, "{\"drive\":\"" + n + "\",\"nodeId\":\"" + f + "\",\"route\":\"files\",\"select\":null}"},
      {drive_folder, "/files?drive=" + n, "{\"drive\":\"" + n + "\",\"nodeId\":null,\"route\":\"files\",\"select\":null}"},
      {in_sub, "/folders/" + f + "?drive=" + n + "&select=" + x,
       "{\"drive\":\"" + n + "\",\"nodeId\":\"" + f + "\",\"route\":\"files\",\"select\":\"" + x + "\"}"},
      {unknown, "/folders/" + f + "?drive=" + n, "{\"drive\":\"" + n + "\",\"nodeId\":\"" + f + "\",\"route\":\"files\",\"select\":null}"},
  };
  for (const auto& [located, web, route] : cases) {
    EXPECT_EQ(web_path(located), web) << located.path;
    EXPECT_EQ(json::dump(app_route(located)).value(), route) << located.path;
  }
}

}  // namespace
}  // namespace drive::overlay
