// The file-manager and file-provider callbacks that open_core registers, as
// a transport would call them, and the quit worker's stop of the overlay
// server.
#include "app/app_fixture.h"

#include "app/file_actions.h"
#include "app/lifecycle.h"
#include "desktop/overlay/place.h"

namespace drive::app::testing {
namespace {

// Writes every call into one list, so a test can check the order of window and event calls
// together: "show" for the window, the event name, a space and the JSON payload for an event.
class RecordingFront final : public desktop::Front {
 public:
  void show_main() override {
    std::lock_guard lock(mutex);
    log.push_back("show");
  }
  Status emit(const std::string& event, const json::Json& payload) override {
    std::lock_guard lock(mutex);
    log.push_back(event + " " + payload.dump());
    return ok();
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex);
    // Taking also empties the list, so each check sees just what was logged since the previous
    // one.
    return std::exchange(log, {});
  }
  std::mutex mutex;
  std::vector<std::string> log;
};

class RecordingWriter final : public overlay::Writer {
 public:
  Status write(std::string_view bytes) override {
    written += bytes;
    return ok();
  }
  Status flush() override { return ok(); }
  std::string written;
};

// Opens a real core whose front and browser opener are recorders owned by the fixture. The opener
// captures the fixture itself, so it must not be called once the test object is gone.
class FileActionsTest : public AppTest {
 protected:
  std::shared_ptr<CoreState> open_with_actions() {
    ActionSeams seams;
    seams.front = front;
    seams.open_url = [this](const std::string& url) {
      // The URL is recorded before the result is chosen, so failed opens are counted too.
      opened.push_back(url);
      return opener_works ? ok() : Status(Error::io(5, "no browser"));
    };
    seams.web_url = "https://web.test";
    auto core = open_core(handle, "0.1.0", {}, {}, "", std::move(seams));
    EXPECT_TRUE(core) << core.error();
    // Null when the core did not open; tests assert on it before using it.
    return core ? *core : nullptr;
  }

  // A file in the personal drive; with no argument it lies in no excluded folder, which makes
  // Include skip it.
  Located item(std::optional<NodeId> excluded = std::nullopt) const {
    Located l;
    l.path = "Notes/a.txt";
    l.namespace_id = seeded.personal;
    l.node = node;
    l.parent = folder;
    l.kind = NodeKind::File;
    l.excluded_folder = excluded;
    return l;
  }

  std::shared_ptr<RecordingFront> front = std::make_shared<RecordingFront>();
  std::vector<std::string> opened;
  bool opener_works = true;
  NodeId node;
  NodeId folder;
};

TEST_F(FileActionsTest, OverlayActionsOpenShowAndReport) {
  auto core = open_with_actions();
  ASSERT_TRUE(core && core->overlays->action());
  const auto& act = core->overlays->action();
  // Built with the function the callback uses, so this test checks that the route is delivered,
  // not what it contains.
  const std::string route = overlay::app_route(item()).dump();

  act(overlay::ActionKind::Conflicts, {});
  EXPECT_TRUE(front->take().empty()) << "an empty list does nothing, whatever the kind";

  act(overlay::ActionKind::OpenWeb, {item()});
  EXPECT_EQ(opened, std::vector<std::string>{"https://web.test" + overlay::web_path(item())});
  opener_works = false;
  act(overlay::ActionKind::OpenWeb, {item()});
  act(overlay::ActionKind::Show, {item(), item()});
  act(overlay::ActionKind::Conflicts, {item()});
  // The drive is not attached: its include fails; an item outside any
  // excluded folder has nothing to include.
  act(overlay::ActionKind::Include, {item(NodeId()), item()});
  // Traced in order: the first open succeeds and logs nothing, the second fails and warns. Show
  // logs one pair although it was given two items, Conflicts logs another pair, and Include warns
  // once, for the item that has an excluded folder.
  EXPECT_EQ(front->take(), (std::vector<std::string>{"native-warning \"overlay.open\"", "show",
                                                     "app://navigate " + route, "show",
                                                     "app://navigate {\"route\":\"conflicts\"}",
                                                     "native-warning \"overlay.include\""}));
  core->sync->stop();
}

TEST_F(FileActionsTest, ProviderActionsShowShareAndOpen) {
  auto core = open_with_actions();
  ASSERT_TRUE(core);
  auto provider = core->sync->provider();
  const provider::ActionItem file{node, folder, false};
  const provider::ActionItem folder_item{folder, std::nullopt, true};

  provider->act(provider::FinderAction::Show, seeded.personal, {file});
  provider->act(provider::FinderAction::Share, seeded.personal, {folder_item, file});
  provider->act(provider::FinderAction::Show, seeded.personal, {});
  auto log = front->take();
  // Show and Share log a "show" and a navigate line each, and the call without items logs nothing.
  // The routes are therefore at indexes 1 and 3.
  ASSERT_EQ(log.size(), 4u);
  // Cuts off the event name, which holds no space, and parses the rest as JSON.
  const auto route = [](const std::string& line) { return json::Json::parse(line.substr(line.find(' ') + 1)); };
  EXPECT_EQ(route(log[1])["nodeId"], folder.to_string());
  // A file's route opens its parent folder and selects the file, while a folder's route opens the
  // folder itself.
  EXPECT_EQ(route(log[1])["select"], node.to_string());
  EXPECT_EQ(route(log[3])["nodeId"], folder.to_string());
  // The folder came first in the list, so it is the one shared and the file after it is ignored.
  EXPECT_EQ(route(log[3])["share"], folder.to_string());

  opener_works = false;
  provider->act(provider::FinderAction::OpenWeb, seeded.personal, {file});
  // The failing opener still recorded the URL, which shows that the warning below comes from a
  // real attempt.
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(front->take(), std::vector<std::string>{"native-warning \"provider.open\""});
  // Keeping, evicting and a materialized file reach a drive that is not
  // streaming: nothing to do, nothing sent.
  provider->act(provider::FinderAction::Keep, seeded.personal, {file});
  provider->act(provider::FinderAction::Evict, seeded.personal, {file});
  provider->materialized("x");
  EXPECT_TRUE(front->take().empty());
  core->sync->stop();
}

TEST_F(FileActionsTest, TheQuitWorkersStopEndsTheOverlayServer) {
  auto core = open_with_actions();
  ASSERT_TRUE(core);
  auto writer = std::make_shared<RecordingWriter>();
  core->overlays->subscribe(writer);
  core->overlays->set_labels({{"notRunning", "Ulo Drive is not running"}});
  // Proves that the writer is subscribed and receives output; without this, the empty result after
  // the stop would prove nothing.
  ASSERT_NE(writer->written.find("notRunning"), std::string::npos);
  // Cleared so that whatever is found later must have been written after the stop.
  writer->written.clear();
  stop_services(*core);
  core->overlays->broadcast(nlohmann::json{{"event", "reset"}});
  EXPECT_EQ(writer->written, "") << "the server still writes to its subscribers";
  // The same stop must also reach the provider, so this test does not stop the sync manager itself
  // as the others do.
  EXPECT_TRUE(core->sync->provider()->closing);
}

}  // namespace
}  // namespace drive::app::testing
