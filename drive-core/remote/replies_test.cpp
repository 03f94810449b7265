// How the replies of the tree, feed and content calls are read into the
// engine's records.
#include <gtest/gtest.h>

#include "remote_fixture.h"

namespace drive {
namespace {

using namespace drive::testing;

// Feeds JSON bodies to real HttpRemote calls and checks the records that come out, or that the
// call fails with the right error. The helpers below wrap one call each around reply, which
// scripts a 200 with the given body. Good bodies also carry unknown members and null or absent
// optional ones, and the lists of bad bodies show what is refused. change builds a feed entry
// around the fixture's node, with extra spliced in after it.
std::string change(const std::string& op, const std::string& extra = "") {
  return R"({"seq":1,"op":")" + op + R"(","node":)" + node_body() + extra + "}";
}

// T has to be named by the caller, since it cannot be deduced from a lambda through std::function.
template <class T>
Result<T> reply(const std::string& body, const std::function<Result<T>(const HttpRemote&)>& call) {
  Client c;
  c.transport->reply(200, body);
  return call(c.remote);
}

Result<SnapshotPage> snapshot(const std::string& body) {
  return reply<SnapshotPage>(body, [](auto& r) { return r.snapshot(ns(), std::nullopt, 10); });
}
Result<ChangePage> changes(const std::string& body) {
  return reply<ChangePage>(body, [](auto& r) { return r.list_changes(ns(), 0, 10); });
}
Result<UploadPlan> plan(const std::string& body) {
  return reply<UploadPlan>(body, [](auto& r) { return r.find_missing_blocks(ns(), {}, {}); });
}
Result<Manifest> manifest(const std::string& body) {
  return reply<Manifest>(body,
                         [](auto& r) { return r.get_manifest(ns(), id<RevisionId>(kRev), {}); });
}

TEST(TreeReplies, PagesKeepOrderAndConvertNodes) {
  // Ids are listed out of their sort order, the cursor is negative and an unknown member is
  // nested, none of which may upset the reader.
  auto page = snapshot(R"({"items":[)" + node_body(kOther) + "," + node_body() +
                       R"(],"cursor":-3,"nextPageToken":"n/1","extra":{"a":[{}]}})");
  ASSERT_TRUE(page) << page.error();
  ASSERT_EQ(page->nodes.size(), 2u);
  EXPECT_EQ(page->nodes[0].node.id.to_string(), kOther);
  EXPECT_EQ(page->nodes[1].node.id.to_string(), kNode);
  EXPECT_EQ(page->nodes[1].node.content_hash, hash());
  EXPECT_EQ(page->nodes[1].size, 5);
  EXPECT_EQ(page->cursor, -3);
  EXPECT_EQ(page->next_page_token, "n/1");

  // A null page token and, in the children page below, a missing one both read as no further
  // token.
  auto last = snapshot(R"({"items":[],"cursor":0,"nextPageToken":null})");
  ASSERT_TRUE(last);
  EXPECT_FALSE(last->next_page_token);

  auto children = reply<ChildrenPage>(R"({"items":[)" + node_body() + "]}", [](auto& r) {
    return r.list_children(ns(), node(), std::nullopt, 10);
  });
  ASSERT_TRUE(children);
  EXPECT_EQ(children->nodes.size(), 1u);
  EXPECT_FALSE(children->next_page_token);
}

TEST(TreeReplies, OneBadPartFailsTheWholePage) {
  // In turn: a cursor given as a string, no cursor, no items, a numeric page token, a good node
  // followed by one without an id, and a repeated items member.
  const std::string bad[] = {
      R"({"items":[],"cursor":"5"})",
      R"({"items":[]})",
      R"({"cursor":1})",
      R"({"items":[],"cursor":1,"nextPageToken":3})",
      R"({"items":[)" + node_body() + R"(,{"kind":"file","version":1}],"cursor":1})",
      R"({"items":[],"items":[],"cursor":1})",
  };
  for (const auto& body : bad) {
    auto page = snapshot(body);
    ASSERT_FALSE(page) << body;
    EXPECT_TRUE(page.error().is(ErrorKind::Serialization)) << body;
  }
  auto missing_id = snapshot(R"({"items":[{"kind":"file","version":1}],"cursor":1})");
  EXPECT_NE(missing_id.error().to_string().find("missing field `id`"), std::string::npos)
      << missing_id.error();
}

TEST(NodeReplies, NodesAreConvertedMemberByMember) {
  // head leaves the node object open and rev leaves the revision open as well, so the cases close
  // them after adding their own members.
  const std::string head = R"({"id":")" + kNode + R"(","kind":"file","version":2)";
  const std::string rev = R"("revision":{"id":")" + kRev + R"(","contentHash":")" + kHash + R"(")";
  const std::int64_t t2020 = 1577836800000;  // 2020-01-01T00:00:00Z
  const std::int64_t t2021 = 1609459200000;  // 2021-01-01T00:00:00Z
  struct Case {
    std::string body;
    std::string name;
    bool parent;
    // Empty means the node has no revision; a revision without a size gives 0 instead.
    std::optional<std::int64_t> size;
    // The revision's createdAt wins over the node's updatedAt, so the third case gives 2020. An
    // unreadable createdAt gives no time and does not fall back, while an absent one falls back to
    // updatedAt.
    std::optional<std::int64_t> modified_at;
    // A trashedAt that is present and not null sets this even when it cannot be read as a time.
    bool trashed;
  };
  const Case cases[] = {
      {head + "}", "", false, std::nullopt, std::nullopt, false},
      {head + R"(,"name":"x","parentId":null,"revision":null,"trashedAt":null})", "x", false,
       std::nullopt, std::nullopt, false},
      {head + R"(,"parentId":")" + kParent + R"(",)" + rev + R"(,"createdAt":"2020-01-01T00:00:00Z"},"updatedAt":"2021-01-01T00:00:00Z"})",
       "", true, 0, t2020, false},
      {head + "," + rev + R"(,"size":7,"createdAt":"yesterday"},"updatedAt":"2021-01-01T00:00:00Z"})",
       "", false, 7, std::nullopt, false},
      {head + "," + rev + R"(},"updatedAt":"2021-01-01T00:00:00Z","trashedAt":"not a time"})", "",
       false, 0, t2021, true},
      {head + R"(,"updatedAt":"2021-01-01T00:00:00Z","extra":{"a":[1,{"b":null}]},"more":[]})", "",
       false, std::nullopt, t2021, false},
  };
  for (const auto& k : cases) {
    auto r = reply<RemoteNode>(k.body, [](auto& remote) { return remote.get_node(ns(), node()); });
    ASSERT_TRUE(r) << k.body << ": " << r.error();
    EXPECT_EQ(r->node.name, k.name) << k.body;
    EXPECT_EQ(r->node.parent_id.has_value(), k.parent) << k.body;
    EXPECT_EQ(r->size, k.size) << k.body;
    EXPECT_EQ(r->node.revision_id.has_value(), k.size.has_value()) << k.body;
    EXPECT_EQ(r->node.content_hash.has_value(), k.size.has_value()) << k.body;
    EXPECT_EQ(r->modified_at, k.modified_at) << k.body;
    EXPECT_EQ(r->trashed, k.trashed) << k.body;
    EXPECT_EQ(r->node.version, 2);
  }

  // Null is accepted for parentId, revision and trashedAt but not for name. The rest are a
  // repeated member, an unknown kind, a fractional version, a size given as a string and a
  // revision without contentHash.
  const std::string bad[] = {
      head + R"(,"name":null})",
      head + R"(,"kind":"file"})",
      R"({"id":")" + kNode + R"(","kind":"link","version":2})",
      R"({"id":")" + kNode + R"(","kind":"file","version":2.5})",
      head + "," + rev + R"(,"size":"7"}})",
      head + R"(,"revision":{"id":")" + kRev + R"("}})",
  };
  for (const auto& body : bad) {
    auto r = reply<RemoteNode>(body, [](auto& remote) { return remote.get_node(ns(), node()); });
    ASSERT_FALSE(r) << body;
    EXPECT_TRUE(r.error().is(ErrorKind::Serialization)) << body;
  }
}

TEST(FeedReplies, ChangesAreReadInOrder) {
  // The three entries cover a deviceId that is present, null and absent; the last two both read as
  // no device.
  auto page = changes(R"({"changes":[)" + change("trash", R"(,"deviceId":")" + kOther + R"(")") +
                      "," + change("purge", R"(,"deviceId":null)") + "," + change("move") +
                      R"(],"cursor":42,"hasMore":true,"more":[1]})");
  ASSERT_TRUE(page) << page.error();
  ASSERT_EQ(page->changes.size(), 3u);
  EXPECT_EQ(page->changes[0].op, ChangeOp::Trash);
  EXPECT_EQ(page->changes[0].device_id, id<DeviceId>(kOther));
  EXPECT_EQ(page->changes[1].op, ChangeOp::Purge);
  EXPECT_FALSE(page->changes[1].device_id);
  EXPECT_EQ(page->changes[2].op, ChangeOp::Move);
  EXPECT_FALSE(page->changes[2].device_id);
  EXPECT_EQ(page->changes[2].node.node.name, "a.txt");
  EXPECT_EQ(page->cursor, 42);
  EXPECT_TRUE(page->has_more);

  auto empty = changes(R"({"changes":[],"cursor":42,"hasMore":false})");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, (ChangePage{{}, 42, false}));
}

TEST(FeedReplies, BadChangesFailThePage) {
  // The op must match a known name exactly, including case, so Create is refused just like rename.
  // The others have a malformed device id, no hasMore, a string cursor and an entry without a
  // node.
  const std::string bad[] = {
      R"({"changes":[)" + change("rename") + R"(],"cursor":1,"hasMore":false})",
      R"({"changes":[)" + change("Create") + R"(],"cursor":1,"hasMore":false})",
      R"({"changes":[)" + change("create", R"(,"deviceId":"laptop")") +
          R"(],"cursor":1,"hasMore":false})",
      R"({"changes":[],"cursor":1})",
      R"({"changes":[],"cursor":"1","hasMore":false})",
      R"({"changes":[{"seq":1,"op":"create"}],"cursor":1,"hasMore":false})",
  };
  for (const auto& body : bad) {
    auto page = changes(body);
    ASSERT_FALSE(page) << body;
    EXPECT_TRUE(page.error().is(ErrorKind::Serialization)) << body;
  }
}

TEST(FeedReplies, LongPollAnswer) {
  auto wait = reply<ChangeWait>(R"({"changed":true,"cursor":-8,"x":{}})",
                                [](auto& r) { return r.wait_for_changes(ns(), 0, 0); });
  ASSERT_TRUE(wait);
  EXPECT_EQ(*wait, (ChangeWait{-8, true}));
}

TEST(ContentReplies, UploadPlanAndItsGateway) {
  // No transferToken is given, which leaves the gateway token empty. The url keeps its trailing
  // slash here; block_url trims it when a block is requested.
  auto p = plan(R"({"uploadSessionId":")" + kOther + R"(","missing":[")" + kHash2 + R"(",")" +
                kHash + R"("],"gatewayUrl":"https://gw.test/"})");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->upload_session_id.to_string(), kOther);
  EXPECT_EQ(p->missing, (std::vector<ContentHash>{hash(kHash2), hash()}));
  EXPECT_EQ(p->gateway, (BlockGateway{"https://gw.test/", ""}));

  // An absent transfer token is fine but a null one is not. gatewayUrl and uploadSessionId are
  // required, and entries of missing must be valid hashes.
  const std::string bad[] = {
      R"({"uploadSessionId":")" + kOther + R"(","missing":[],"transferToken":null,"gatewayUrl":"g"})",
      R"({"uploadSessionId":")" + kOther + R"(","missing":[],"transferToken":"t"})",
      R"({"uploadSessionId":")" + kOther + R"(","missing":["xyz"],"gatewayUrl":"g"})",
      R"({"missing":[],"gatewayUrl":"g"})",
  };
  for (const auto& body : bad) {
    auto r = plan(body);
    ASSERT_FALSE(r) << body;
    EXPECT_TRUE(r.error().is(ErrorKind::Serialization)) << body;
  }
}

TEST(ContentReplies, ManifestBlocksInFileOrder) {
  auto head = R"({"revisionId":")" + kRev + R"(","size":9,"transferToken":"t","gatewayUrl":"g",)";
  // The same hash appears twice and must stay twice, in order. The largest 32-bit size,
  // 4294967295, is accepted, and the block sizes are not checked against the total of 9.
  auto m = manifest(head + R"("blocks":[{"hash":")" + kHash + R"(","size":4294967295},{"hash":")" +
                    kHash2 + R"(","size":0},{"hash":")" + kHash + R"(","size":1}]})");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->revision_id.to_string(), kRev);
  EXPECT_EQ(m->size, 9u);
  EXPECT_EQ(m->blocks, (std::vector<ManifestBlock>{
                           {hash(), 4294967295u}, {hash(kHash2), 0}, {hash(), 1}}));
  EXPECT_EQ(m->gateway, (BlockGateway{"g", "t"}));

  // 4294967296 is one past the 32-bit range; negative, fractional and quoted sizes are refused
  // too.
  for (const char* size : {"-1", "4294967296", "1.5", "\"1\""}) {
    auto r = manifest(head + R"("blocks":[{"hash":")" + kHash + R"(","size":)" + size + "}]}");
    ASSERT_FALSE(r) << size;
    EXPECT_TRUE(r.error().is(ErrorKind::Serialization)) << size;
  }
  EXPECT_FALSE(manifest(R"({"revisionId":")" + kRev + R"(","size":-1,"blocks":[],"gatewayUrl":"g"})"));
}

TEST(ContentReplies, OpenConflicts) {
  // Of the copy only its id is needed, as the second entry without a name shows.
  auto list = reply<std::vector<OpenConflict>>(
      R"({"items":[{"originalId":")" + kNode + R"(","copy":{"id":")" + kOther +
          R"(","name":"x"}},{"originalId":")" + kOther + R"(","copy":{"id":")" + kNode + R"("}}]})",
      [](auto& r) { return r.open_conflicts(ns()); });
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(*list, (std::vector<OpenConflict>{{node(), id<NodeId>(kOther)},
                                              {id<NodeId>(kOther), node()}}));

  // A missing copy, a copy without an id, items that is not a list, and a bare array at the top.
  const std::string bad[] = {R"({"items":[{"originalId":")" + kNode + R"("}]})",
                             R"({"items":[{"originalId":")" + kNode + R"(","copy":{}}]})",
                             R"({"items":{}})", "[]"};
  for (const auto& body : bad) {
    auto r = reply<std::vector<OpenConflict>>(body,
                                              [](auto& remote) { return remote.open_conflicts(ns()); });
    ASSERT_FALSE(r) << body;
    EXPECT_TRUE(r.error().is(ErrorKind::Serialization)) << body;
  }
}

TEST(ContentReplies, CommitReturnsTheNodeAndPassesRefusalsThrough) {
  Client c;
  // The 409 body carries a current node, which must reach the caller inside the error together
  // with the code.
  c.transport->reply(409, R"({"code":"stale_base","current":)" + node_body() + "}");
  auto refused = c.remote.commit_revision(ns(), CommitRevision{});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().http()->code, "stale_base");
  ASSERT_TRUE(refused.error().http()->current);
  EXPECT_EQ(refused.error().http()->current->node.revision_id, id<RevisionId>(kRev));
}

}  // namespace
}  // namespace drive
