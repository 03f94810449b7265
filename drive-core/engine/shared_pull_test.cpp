// Building the remote tree from pinned roots against the contract service,
// and refreshing pins written by another connection.
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace drive {
namespace {

using namespace engine_testing;

// A fixed time stands in for the clock wherever these tests write pins or exclusions.
constexpr std::int64_t kNow = 1'700'000'000'000;

// Each test starts with five records on the service: Top holding Inner and top.txt, Inner holding
// deep.txt, and loose.txt beside Top. Pinning Top therefore brings in four records and leaves
// loose.txt out.
class SharedPull : public DriveFixture {
 protected:
  void SetUp() override {
    DriveFixture::SetUp();
    serve();
    top = folder("Top", root());
    inner = folder("Inner", top);
    deep = file("deep.txt", inner);
    top_file = file("top.txt", top);
    loose = file("loose.txt", root());
  }

  NodeId folder(const std::string& name, const NodeId& parent) {
    auto made = service->remote_create_folder(ns, seeded.other_device, parent, name);
    EXPECT_TRUE(made.ok());
    return made->id;
  }
  NodeId file(const std::string& name, const NodeId& parent) {
    auto made = service->remote_write_file(ns, seeded.other_device, parent, name, "content");
    EXPECT_TRUE(made.ok());
    return made->id;
  }
  // The pin is committed outside the engine under test, so the engine can learn of it only from
  // the store.
  void pin(const NodeId& id, PinKind kind) {
    commit_elsewhere([&](Staged& s) { s.put_pin(Pin{id, kind, kNow, kNow}); });
  }
  // A missing record and a record with no parent both give nullopt, so comparing with a concrete
  // id proves that the node is present as well as where it hangs.
  std::optional<NodeId> parent_in_view(const TestEngine& eng, const NodeId& id) {
    const NodeState* n = eng.view().remote.find(id);
    return n ? n->parent_id : std::nullopt;
  }

  NodeId top, inner, deep, top_file, loose;
};

TEST_F(SharedPull, WithoutPinsTheRemoteTreeEmpties) {
  auto eng = engine();
  must(eng->pull());
  ASSERT_EQ(eng->view().remote.size(), 5u);
  // The full pull brought in all five records. With no pin there is no root to keep them, so the
  // result counts five removals.
  EXPECT_EQ(must(eng->pull_shared()), 5u);
  EXPECT_TRUE(eng->view().remote.empty());
  EXPECT_TRUE(eng->seeded());
  EXPECT_EQ(eng->view(), fresh_view());
}

TEST_F(SharedPull, ARootInsideAnEarlierRootIsSkippedAndKeepsItsRealParent) {
  pin(top, PinKind::Pinned);
  pin(inner, PinKind::Cached);
  auto eng = engine();
  // Pinned roots are taken before cached ones, so Top has been listed and Inner is already in the
  // tree when its own turn comes.
  EXPECT_EQ(must(eng->pull_shared()), 4u);
  EXPECT_EQ(eng->view().remote.size(), 4u);
  EXPECT_EQ(parent_in_view(*eng, top), root());
  EXPECT_EQ(parent_in_view(*eng, inner), top);
  EXPECT_EQ(steering->node_calls, 1) << "the nested root is not read again";
  EXPECT_EQ(eng->view(), fresh_view());
  // Nothing changed on the service: nothing to write.
  const std::int64_t gen = generation();
  EXPECT_EQ(must(eng->pull_shared()), 0u);
  EXPECT_EQ(generation(), gen);
}

TEST_F(SharedPull, AnEarlierRootFoundInsideALaterOneIsReconnected) {
  pin(inner, PinKind::Pinned);  // pinned roots come first
  pin(top, PinKind::Cached);
  auto eng = engine();
  // Inner is mounted under the drive root first. Listing Top then meets it as a known record,
  // which corrects its parent without reading its contents again, so deep.txt stays below it.
  must(eng->pull_shared());
  EXPECT_EQ(eng->view().remote.size(), 4u);
  EXPECT_EQ(parent_in_view(*eng, top), root());
  EXPECT_EQ(parent_in_view(*eng, inner), top);
  EXPECT_EQ(parent_in_view(*eng, deep), inner);
  EXPECT_EQ(steering->children_calls, 2) << "Inner is listed once, then Top";
  EXPECT_EQ(eng->view(), fresh_view());
}

TEST_F(SharedPull, GoneTrashedAndFileRoots) {
  ASSERT_TRUE(service->remote_trash(ns, seeded.other_device, inner).ok());
  pin(inner, PinKind::Pinned);
  pin(NodeId(), PinKind::Pinned);  // unknown to the service: 404
  pin(loose, PinKind::Cached);
  auto eng = engine();
  must(eng->pull_shared());
  // The trashed and the unknown root are passed over without failing the pull, which leaves
  // loose.txt alone.
  EXPECT_EQ(eng->view().remote.size(), 1u);
  EXPECT_EQ(parent_in_view(*eng, loose), root());
  EXPECT_EQ(steering->children_calls, 0) << "a file root lists nothing";
  EXPECT_EQ(eng->view(), fresh_view());
}

TEST_F(SharedPull, AListingThatVanishesOnItsSecondPageKeepsTheFirst) {
  NodeId big = folder("Big", root());
  // One child more than a page of 1000 holds, which forces a second request.
  for (int i = 0; i < 1001; ++i) folder("c" + std::to_string(i), big);
  pin(big, PinKind::Pinned);
  // The key is the zero-based number of the listing call, so 1 hits the second page.
  steering->fail_children.emplace(1, http_error(404, "not_found"));
  auto eng = engine();
  must(eng->pull_shared());
  EXPECT_EQ(eng->view().remote.size(), 1001u);  // Big and its first 1000 children
  EXPECT_EQ(eng->view(), fresh_view());
}

TEST_F(SharedPull, AFolderListingThatRepeatsItsPageTokenFails) {
  NodeId big = folder("Big", root());
  for (int i = 0; i < 1001; ++i) folder("c" + std::to_string(i), big);
  pin(big, PinKind::Pinned);
  // The last page names the first page's token again.
  std::optional<std::string> first_token;
  // The first page's token is put on the second page, which would otherwise end the listing.
  // Following it would fetch that second page over and over, so the pull has to give up after two
  // calls.
  steering->on_children = [&](int, ChildrenPage& page) {
    if (!first_token) first_token = page.next_page_token;
    if (!page.next_page_token) page.next_page_token = first_token;
  };
  auto eng = engine();
  auto looped = eng->pull_shared();
  ASSERT_FALSE(looped.ok());
  EXPECT_TRUE(looped.error().is(ErrorKind::Remote)) << looped.error();
  EXPECT_EQ(steering->children_calls, 2);
}

TEST_F(SharedPull, AnyOtherServiceFailureChangesNothing) {
  pin(top, PinKind::Pinned);
  auto eng = engine();
  must(eng->pull_shared());
  const View before = eng->view();
  const std::int64_t gen = generation();
  // The first pull made listing calls 0 and 1. The count plus one is 3, so the second pull lists
  // Top and then fails at Inner, with its new tree half built.
  steering->fail_children.emplace(steering->children_calls + 1, http_error(503, "unavailable"));
  auto failed = eng->pull_shared();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().http()->status, 503);
  EXPECT_EQ(eng->view(), before);
  EXPECT_EQ(generation(), gen);
}

TEST_F(SharedPull, RefreshPinsShowsAnExclusionMadeElsewhere) {
  auto eng = engine();
  must(eng->pull());
  // Taken before the exclusion is written, so the later check covers both that write and the
  // refresh: neither moves the generation.
  const std::int64_t gen = generation();
  const View before = eng->view();
  ASSERT_TRUE(connect().set_exclusions({top}, kNow).ok());
  must(eng->refresh_pins());
  ASSERT_EQ(eng->view().pins.count(top), 1u);
  EXPECT_EQ(eng->view().pins.at(top).kind, PinKind::Excluded);
  EXPECT_EQ(eng->view().remote, before.remote);
  EXPECT_EQ(generation(), gen);
  EXPECT_EQ(eng->view(), fresh_view());
}

}  // namespace
}  // namespace drive
