// What each API call puts on the wire: method, URL, headers, body bytes and
// time-out, and that a fitting 2xx reply is accepted.
#include <functional>

#include <gtest/gtest.h>

#include "remote_fixture.h"

namespace drive {
namespace {

using namespace drive::testing;

// The clients below get a base URL with or without a trailing slash, but the expected URLs have a
// single slash either way.
const std::string kApi = "https://api.test/v1/namespaces/" + kNs;

// One row of the table that all three tests share: a call, the request it must produce and a reply
// it must accept. A new API call needs one row here to be checked for its request, for error
// statuses and for unreadable replies.
struct Endpoint {
  std::string name;
  // The rows outlive endpoints(), so a lambda that needs a local, like the commit, must capture it
  // by value.
  std::function<Status(const HttpRemote&)> call;
  Method method;
  std::string url;
  // This also decides whether a Content-Type header is expected.
  std::optional<std::string> body;  // JSON body, when the call sends one
  // Has to be readable by the call, except for the trash rows, one of which answers "<html>" to
  // show that the body is ignored.
  std::string reply;
};

// The outcome of a call without its value.
template <class R>
Status ok(R r) {
  // Dropping the value gives calls with different result types one common type, so they fit in the
  // same table.
  if (!r) return r.take_error();
  return {};
}

std::vector<Endpoint> endpoints() {
  const std::string page = R"({"items":[)" + node_body() + R"(],"cursor":9})";
  const std::string conflict_of = R"({"nodeId":")" + kOther + R"(","reason":"name"})";
  // base_revision_id and conflict_of stay unset here: the first must go out as null, the second
  // not at all.
  CommitRevision commit;
  commit.revision_id = id<RevisionId>(kRev);
  commit.upload_session_id = id<UploadSessionId>(kOther);
  commit.node_id = node();
  commit.parent_id = id<NodeId>(kParent);
  commit.name = "a.txt";
  commit.size = 10;
  commit.content_hash = hash(kHash2);
  commit.mime_type = "text/plain";
  // The same hash appears twice on purpose, to show that repeats and order survive.
  commit.blocks = {hash(), hash(), hash(kHash2)};
  // Differs from the plain commit in two fields, so any other difference between the two bodies
  // would be a mistake.
  CommitRevision conflicted = commit;
  conflicted.base_revision_id = id<RevisionId>(kRev);
  conflicted.conflict_of = ConflictOrigin{id<NodeId>(kOther), ConflictReason::Name};
  // The expected body is cut in two around the value of baseRevisionId, so that one row can put
  // null there and the other a quoted id.
  const std::string commit_head = R"({"revisionId":")" + kRev + R"(","uploadSessionId":")" + kOther +
                                  R"(","nodeId":")" + kNode + R"(","parentId":")" + kParent +
                                  R"(","name":"a.txt","baseRevisionId":)";
  const std::string commit_tail = R"(,"size":10,"contentHash":")" + kHash2 +
                                  R"(","mimeType":"text/plain","blocks":[")" + kHash + R"(",")" +
                                  kHash + R"(",")" + kHash2 + R"("])";
  const std::string plan = R"({"uploadSessionId":")" + kOther +
                           R"(","missing":[],"transferToken":"t","gatewayUrl":"https://gw.test"})";
  // There is no transferToken here, which shows that a manifest is accepted without one.
  const std::string manifest = R"({"revisionId":")" + kRev +
                               R"(","size":0,"blocks":[],"gatewayUrl":"https://gw.test"})";

  // Rows come in pairs where a call has an optional argument, with and without it. Text in a query
  // is escaped, so "p q/r" becomes p%20q%2Fr, and negative cursors and versions go out as they
  // are.
  return {
      {"snapshot", [](auto& r) { return ok(r.snapshot(ns(), std::nullopt, 1000)); }, Method::Get,
       kApi + "/snapshot?limit=1000", std::nullopt, page},
      {"snapshot with token",
       [](auto& r) { return ok(r.snapshot(ns(), std::string("p q/r"), 1000)); }, Method::Get,
       kApi + "/snapshot?limit=1000&pageToken=p%20q%2Fr", std::nullopt, page},
      {"snapshot with empty token", [](auto& r) { return ok(r.snapshot(ns(), std::string(), 5)); },
       Method::Get, kApi + "/snapshot?limit=5&pageToken=", std::nullopt, page},
      {"children", [](auto& r) { return ok(r.list_children(ns(), node(), std::nullopt, 1000)); },
       Method::Get, kApi + "/nodes/" + kNode + "/children?limit=1000", std::nullopt,
       R"({"items":[]})"},
      {"children with token",
       [](auto& r) { return ok(r.list_children(ns(), node(), std::string("a&b=\xC3\xBC"), 7)); },
       Method::Get, kApi + "/nodes/" + kNode + "/children?limit=7&pageToken=a%26b%3D%C3%BC",
       std::nullopt, R"({"items":[]})"},
      {"get node", [](auto& r) { return ok(r.get_node(ns(), node())); }, Method::Get,
       kApi + "/nodes/" + kNode, std::nullopt, node_body()},
      {"update node, version only",
       [](auto& r) { return ok(r.update_node(ns(), node(), NodeUpdate{4, {}, {}})); },
       Method::Patch, kApi + "/nodes/" + kNode, R"({"ifVersion":4})", node_body()},
      {"update node, all members",
       [](auto& r) {
         // Quotes in the name must be escaped in the body. The row before it sets the version
         // alone and shows that unset members are left out.
         return ok(r.update_node(ns(), node(), NodeUpdate{-2, "n \"x\"", id<NodeId>(kParent)}));
       },
       Method::Patch, kApi + "/nodes/" + kNode,
       R"({"ifVersion":-2,"name":"n \"x\"","parentId":")" + kParent + R"("})", node_body()},
      {"trash node", [](auto& r) { return ok(r.trash_node(ns(), node(), 12)); }, Method::Delete,
       kApi + "/nodes/" + kNode + "?ifVersion=12", std::nullopt, ""},
      {"trash node, odd body", [](auto& r) { return ok(r.trash_node(ns(), node(), -1)); },
       Method::Delete, kApi + "/nodes/" + kNode + "?ifVersion=-1", std::nullopt, "<html>"},
      {"restore node", [](auto& r) { return ok(r.restore_node(ns(), node())); }, Method::Post,
       kApi + "/nodes/" + kNode + "/restore", std::nullopt, node_body()},
      {"create folder",
       [](auto& r) {
         // The caller supplies the id of the new folder, and it goes into the body, not the URL.
         return ok(r.create_folder(ns(), NewFolder{node(), id<NodeId>(kParent), "Docs"}));
       },
       Method::Post, kApi + "/folders",
       R"({"id":")" + kNode + R"(","parentId":")" + kParent + R"(","name":"Docs"})", node_body()},
      {"list changes", [](auto& r) { return ok(r.list_changes(ns(), -5, 500)); }, Method::Get,
       kApi + "/changes?cursor=-5&limit=500", std::nullopt,
       R"({"changes":[],"cursor":42,"hasMore":false})"},
      {"wait for changes", [](auto& r) { return ok(r.wait_for_changes(ns(), 7, 60)); },
       Method::Get, kApi + "/changes/wait?cursor=7&timeoutSeconds=60", std::nullopt,
       R"({"cursor":7,"changed":true})"},
      {"missing blocks, no target",
       [](auto& r) {
         // A block of size 0 is declared like any other and not filtered out.
         return ok(r.find_missing_blocks(ns(), {{hash(), 4}, {hash(kHash2), 0}}, std::nullopt));
       },
       Method::Post, kApi + "/blocks/missing",
       R"({"blocks":[{"hash":")" + kHash + R"(","size":4},{"hash":")" + kHash2 +
           R"(","size":0}]})",
       plan},
      {"missing blocks, empty, with target",
       [](auto& r) { return ok(r.find_missing_blocks(ns(), {}, node())); }, Method::Post,
       kApi + "/blocks/missing", R"({"blocks":[],"targetId":")" + kNode + R"("})", plan},
      {"commit revision",
       [commit](auto& r) { return ok(r.commit_revision(ns(), commit)); }, Method::Post,
       kApi + "/revisions", commit_head + "null" + commit_tail + "}", node_body()},
      {"commit conflicted copy",
       [conflicted](auto& r) { return ok(r.commit_revision(ns(), conflicted)); }, Method::Post,
       kApi + "/revisions",
       commit_head + "\"" + kRev + "\"" + commit_tail + ",\"conflictOf\":" + conflict_of + "}",
       node_body()},
      {"manifest", [](auto& r) { return ok(r.get_manifest(ns(), id<RevisionId>(kRev), std::nullopt)); },
       Method::Get, kApi + "/revisions/" + kRev + "/manifest", std::nullopt, manifest},
      {"manifest for node",
       [](auto& r) { return ok(r.get_manifest(ns(), id<RevisionId>(kRev), node())); }, Method::Get,
       kApi + "/revisions/" + kRev + "/manifest?nodeId=" + kNode, std::nullopt, manifest},
      {"open conflicts", [](auto& r) { return ok(r.open_conflicts(ns())); }, Method::Get,
       kApi + "/conflicts", std::nullopt, R"({"items":[]})"},
      {"current device", [](auto& r) { return ok(r.current_device()); }, Method::Get,
       "https://api.test/v1/me/devices", std::nullopt, R"({"items":[]})"},
      {"namespaces", [](auto& r) { return ok(r.list_namespaces()); }, Method::Get,
       "https://api.test/v1/namespaces", std::nullopt, "[]"},
      {"organizations", [](auto& r) { return ok(r.list_organizations()); }, Method::Get,
       "https://api.test/v1/organizations", std::nullopt, "[]"},
  };
}

TEST(Endpoints, SendTheExactRequest) {
  // A new client for each row keeps the recorded requests apart, so the count of one below also
  // shows that nothing extra was sent.
  for (const auto& e : endpoints()) {
    SCOPED_TRACE(e.name);
    Client c("https://api.test/");
    c.transport->reply(200, e.reply);
    Status s = e.call(c.remote);
    EXPECT_TRUE(s) << s.error();
    ASSERT_EQ(c.transport->count(), 1u);
    Request r = c.transport->last();
    EXPECT_EQ(r.method, e.method);
    EXPECT_EQ(r.url, e.url);
    // Compared as text, not as parsed JSON, so the order of members and the lack of spaces matter
    // too.
    EXPECT_EQ(r.body, e.body);
    std::vector<std::string> headers;
    // The order counts: Content-Type comes before Authorization, and a call without a body has
    // just the latter.
    if (e.body) headers.push_back("Content-Type: application/json");
    headers.push_back("Authorization: Bearer tok-1");
    EXPECT_EQ(header_lines(r), headers);
    // The wait call is given a duration of its own, so its time-out is not compared with the usual
    // 120 seconds.
    if (e.name != "wait for changes") {
      EXPECT_EQ(r.timeout, std::chrono::seconds(120));
    }
  }
}

TEST(Endpoints, ErrorStatusesBecomeHttpErrors) {
  for (const auto& e : endpoints()) {
    SCOPED_TRACE(e.name);
    Client c;
    // The reply has a detail but no code, so "gone" must come from the status name. The trash
    // calls take part as well: they ignore the body of a success, but not that of an error.
    c.transport->reply(410, R"({"detail":"cursor too old"})");
    Status s = e.call(c.remote);
    ASSERT_FALSE(s);
    ASSERT_TRUE(s.error().is(ErrorKind::Http)) << s.error();
    EXPECT_EQ(s.error().http()->status, 410);
    EXPECT_EQ(s.error().http()->code, "gone");
    EXPECT_EQ(s.error().http()->detail, "cursor too old");
  }
}

TEST(Endpoints, UnreadableSuccessBodiesFailWithSerialization) {
  for (const auto& e : endpoints()) {
    if (e.method == Method::Delete) continue;  // the trash reply is never read
    SCOPED_TRACE(e.name);
    // Both are success statuses, so the failure has to come from reading the body. A 204 must not
    // pass as a result for a call that needs one.
    const std::uint16_t statuses[] = {200, 204};
    for (std::uint16_t status : statuses) {
      // A new client per status keeps a leftover reply from reaching the next round.
      Client c;
      c.transport->reply(status, "");
      Status s = e.call(c.remote);
      ASSERT_FALSE(s);
      EXPECT_TRUE(s.error().is(ErrorKind::Serialization)) << s.error();
    }
  }
}

}  // namespace
}  // namespace drive
