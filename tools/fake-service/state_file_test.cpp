// The state file round trip: a service filled from another's state file
// serves the same tree, feed and block bytes (every length of a last
// base64 group), and a damaged file fills nothing.
#include <gtest/gtest.h>

#include "service_fixture.h"

namespace drive::fake::testing {
namespace {

class StateFileTest : public ServiceTest {
 protected:
  // The service as the next run of `--state` finds it.
  void restart_from_state() {
    auto text = service->state_text(seeded);
    ASSERT_TRUE(text.ok()) << text.error();
    service->stop();
    auto started = FakeService::start(options);
    ASSERT_TRUE(started.ok()) << started.error();
    service = std::move(*started);
    auto loaded = service->load_state(*text);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    seeded = *loaded;
    own_gateway.reset();
    client = std::make_unique<httplib::Client>("127.0.0.1", service->port());
    gateway = client.get();
  }

  std::string download(const NodeId& id, const std::string& revision) {
    Exchange m = get(drive_path(seeded.personal) + "/revisions/" + revision + "/manifest?nodeId=" + id.to_string());
    if (m.status != 200) return "manifest " + std::to_string(m.status);
    std::string joined;
    for (const auto& b : m.body["blocks"]) joined += get_block(seeded.personal, b["hash"], m.body["transferToken"]).raw;
    return joined;
  }
};

TEST_F(StateFileTest, ARestartedServiceServesTheSameTreeFeedAndBytes) {
  const NodeId root = seeded.personal.as<NodeId>();
  struct File {
    NodeId id;
    std::string content;
    std::string revision;
  };
  // Blocks of 4 bytes: last blocks of 1, 2, 3 and 4 bytes.
  std::vector<File> files{{NodeId(), "a", ""}, {NodeId(), "abcdef", ""}, {NodeId(), "abcdefg", ""},
                          {NodeId(), "abcdefgh", ""}};
  for (std::size_t i = 0; i < files.size(); ++i) {
    Exchange committed = upload(seeded.personal, files[i].id, root, "f" + std::to_string(i), files[i].content);
    ASSERT_EQ(committed.status, 201) << committed.raw;
    files[i].revision = committed.body["revision"]["id"];
  }
  const std::string feed = get(drive_path(seeded.personal) + "/changes?cursor=0").raw;

  restart_from_state();

  EXPECT_EQ(get(drive_path(seeded.personal) + "/changes?cursor=0").raw, feed);
  for (const File& f : files) EXPECT_EQ(download(f.id, f.revision), f.content);
  // The tree takes new children under the restored root, and the feed goes on.
  EXPECT_EQ(new_folder(seeded.personal, root, "after").is_object(), true);
  EXPECT_EQ(service->cursor(seeded.personal), static_cast<std::int64_t>(files.size()) + 1);
}

TEST_F(StateFileTest, ADamagedFileFillsNothing) {
  auto text = service->state_text(seeded);
  ASSERT_TRUE(text.ok());
  auto fresh = FakeService::start(options);
  ASSERT_TRUE(fresh.ok());
  // The personal drive's root no longer comes first.
  std::string damaged = *text;
  const std::string root = "\"id\":\"" + seeded.personal.to_string() + "\",\"parent\":null";
  const auto at = damaged.find(root);
  ASSERT_NE(at, std::string::npos);
  damaged.replace(at, root.size(), "\"id\":\"" + NodeId().to_string() + "\",\"parent\":null");
  for (const std::string& bad : {damaged, text->substr(0, text->size() / 2), std::string("[]")}) {
    EXPECT_FALSE((*fresh)->load_state(bad).ok());
    EXPECT_FALSE((*fresh)->node(seeded.personal, seeded.personal.as<NodeId>()).has_value());
  }
  EXPECT_TRUE((*fresh)->load_state(*text).ok());
  EXPECT_TRUE((*fresh)->node(seeded.personal, seeded.personal.as<NodeId>()).has_value());
}

}  // namespace
}  // namespace drive::fake::testing
