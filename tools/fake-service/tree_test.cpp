/*
 * Drives the node routes of a running service over HTTP and checks the answers, mixing in changes
 * made directly on the service as if by another device. The tests share the fixture's seeded
 * personal drive and build their own folders under its root. Many expectations are exact versions
 * and cursors, so the order of requests inside a test matters: an extra successful change shifts
 * the numbers that follow.
 */
#include <set>

#include "service_fixture.h"

namespace drive::fake::testing {
namespace {

class TreeTest : public ServiceTest {
 protected:
  NodeId root() const { return root_of(seeded.personal); }
  std::string node_path(const std::string& id) const { return drive_path(seeded.personal) + "/nodes/" + id; }
};

// The service writes nodes with writers of its own; the client's reader takes
// each member of what it sends, under the names the records give.
TEST_F(TreeTest, TheClientReadsTheNodesTheServiceWrites) {
  const DeviceId by = seeded.other_device;
  ApiNode file = service->remote_write_file(seeded.personal, by, root(), "a.txt", "hello").value();
  ApiNode folder = service->remote_create_folder(seeded.personal, by, root(), "Docs").value();
  ApiNode trashed = service->remote_create_folder(seeded.personal, by, folder.id, "Old").value();
  ASSERT_TRUE(service->remote_trash(seeded.personal, by, trashed.id).ok());
  // Compared as whole sets, so a member that is added, dropped or renamed on the wire fails the
  // test, even if the client's reader would accept it.
  const std::set<std::string> node_keys = {"id",      "parentId", "kind",      "name",
                                           "version", "revision", "trashedAt", "updatedAt"};
  const std::set<std::string> revision_keys = {"id", "contentHash", "size", "mimeType", "createdAt"};
  auto keys = [](const json::Json& object) {
    std::set<std::string> out;
    for (const auto& [key, value] : object.items()) out.insert(key);
    return out;
  };
  // The three nodes cover the optional members both ways: a file with a revision, a live folder
  // without one, and a folder in the trash.
  for (const NodeId& id : {file.id, folder.id, trashed.id}) {
    Exchange got = get(node_path(id.to_string()));
    ASSERT_EQ(got.status, 200) << got.raw;
    EXPECT_EQ(keys(got.body), node_keys);
    auto read = json::read<ApiNode>(got.raw);
    ASSERT_TRUE(read.ok()) << got.raw;
    // The record read back from the wire must equal the service's own record, so a value lost or
    // changed on the way shows up here, not just a wrong key.
    EXPECT_EQ(*read, service->node(seeded.personal, id)) << got.raw;
  }
  Exchange got = get(node_path(file.id.to_string()));
  ASSERT_TRUE(got.body["revision"].is_object());
  EXPECT_EQ(keys(got.body["revision"]), revision_keys);
  // The five bytes of "hello".
  EXPECT_EQ(got.body["revision"]["size"], 5);
  EXPECT_FALSE(get(node_path(trashed.id.to_string())).body["trashedAt"].is_null());
}

TEST_F(TreeTest, CreateFolderIsIdempotentForTheSameRequest) {
  NodeId id;
  json::Json body{{"id", id.to_string()}, {"parentId", root().to_string()}, {"name", "Docs"}};
  Exchange created = post(drive_path(seeded.personal) + "/folders", body);
  ASSERT_EQ(created.status, 201) << created.raw;
  EXPECT_EQ(created.body["version"], 1);
  EXPECT_EQ(created.body["kind"], "folder");
  // Sending the identical body again answers 200 instead of 201 with the same node. The cursor
  // staying at 1 shows that the repeat added no second change to the feed.
  Exchange again = post(drive_path(seeded.personal) + "/folders", body);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body, created.body);
  EXPECT_EQ(service->cursor(seeded.personal), 1);

  // The id is kept and only the name differs, so this is no longer a repeat of the first request
  // but a conflict over the id.
  body["name"] = "Other";
  Exchange clash = post(drive_path(seeded.personal) + "/folders", body);
  EXPECT_EQ(clash.status, 409);
  EXPECT_EQ(clash.code(), "id_taken");
}

TEST_F(TreeTest, RefusedPlacesOfNewFolders) {
  json::Json file = service->remote_write_file(seeded.personal, seeded.other_device, root(), "a.txt", "x").value();
  new_folder(seeded.personal, root(), "Docs");
  struct Case {
    std::string parent;
    std::string name;
    int status;
    const char* code;
  };
  // Each row breaks one rule: a name already held, three malformed names, a parent id that does
  // not exist, and a parent that is a file.
  const Case cases[] = {
      {root().to_string(), "Docs", 409, "name_taken"},
      {root().to_string(), "", 422, "invalid_name"},
      {root().to_string(), "a/b", 422, "invalid_name"},
      {root().to_string(), "..", 422, "invalid_name"},
      {NodeId().to_string(), "x", 404, "parent_not_found"},
      {file["id"], "x", 409, "not_a_folder"},
  };
  for (const Case& c : cases) {
    // A new id for each row keeps `id_taken` from hiding the refusal under test.
    json::Json body{{"id", NodeId().to_string()}, {"parentId", c.parent}, {"name", c.name}};
    Exchange a = post(drive_path(seeded.personal) + "/folders", body);
    EXPECT_EQ(a.status, c.status) << c.name;
    EXPECT_EQ(a.code(), c.code) << c.name;
  }
  Exchange clash = post(drive_path(seeded.personal) + "/folders",
                      json::Json{{"id", NodeId().to_string()}, {"parentId", root().to_string()}, {"name", "Docs"}});
  EXPECT_EQ(clash.body["current"]["name"], "Docs");  // the node that holds the name
}

TEST_F(TreeTest, CaseInsensitiveNamesAreASwitch) {
  new_folder(seeded.personal, root(), "Docs");
  // One body, and so one id, serves both requests. The refused first attempt must leave nothing
  // behind, or the second could not answer 201.
  json::Json body{{"id", NodeId().to_string()}, {"parentId", root().to_string()}, {"name", "DOCS"}};
  service->set_case_insensitive(true);
  EXPECT_EQ(post(drive_path(seeded.personal) + "/folders", body).code(), "name_taken");
  service->set_case_insensitive(false);
  EXPECT_EQ(post(drive_path(seeded.personal) + "/folders", body).status, 201);
}

TEST_F(TreeTest, UpdateChecksTheVersionAndAnswersTheCurrentNode) {
  json::Json docs = new_folder(seeded.personal, root(), "Docs");
  json::Json archive = new_folder(seeded.personal, root(), "Archive");
  std::string id = docs["id"];

  // Docs starts at version 1, and each accepted change raises it by one: the rename gives 2 and
  // the move below gives 3. The refused request in between raises nothing, which is why the move
  // can still quote 2.
  Exchange renamed = patch(node_path(id), json::Json{{"ifVersion", 1}, {"name", "Notes"}});
  ASSERT_EQ(renamed.status, 200) << renamed.raw;
  EXPECT_EQ(renamed.body["version"], 2);
  EXPECT_EQ(renamed.body["name"], "Notes");

  // Quotes the version from before the rename. The 412 carries the node as it now stands, so a
  // client can see the newer name and version without another request.
  Exchange stale = patch(node_path(id), json::Json{{"ifVersion", 1}, {"name", "Again"}});
  EXPECT_EQ(stale.status, 412);
  EXPECT_EQ(stale.body["current"]["version"], 2);
  EXPECT_EQ(stale.body["current"]["name"], "Notes");

  Exchange moved = patch(node_path(id), json::Json{{"ifVersion", 2}, {"parentId", archive["id"]}});
  EXPECT_EQ(moved.body["parentId"], archive["id"]);
  EXPECT_EQ(moved.body["version"], 3);

  // Docs now lies inside Archive, so putting Archive under Docs would close a loop in the parent
  // chain. Archive still answers to version 1 because taking in a child does not raise the
  // folder's own version.
  Exchange into_self = patch(node_path(archive["id"]), json::Json{{"ifVersion", 1}, {"parentId", id}});
  EXPECT_EQ(into_self.code(), "move_into_self");
  Exchange root_move = patch(node_path(root().to_string()), json::Json{{"ifVersion", 1}, {"name", "x"}});
  EXPECT_EQ(root_move.code(), "root_folder");
  EXPECT_EQ(patch(node_path(NodeId().to_string()), json::Json{{"ifVersion", 1}}).status, 404);
  // Leaving out `ifVersion` is a malformed request (400), unlike quoting an outdated one (412).
  EXPECT_EQ(patch(node_path(id), json::Json{{"name", "x"}}).status, 400);
}

TEST_F(TreeTest, TrashTakesTheSubtreeAndRestoreBringsItBack) {
  json::Json docs = new_folder(seeded.personal, root(), "Docs");
  json::Json inner = new_folder(seeded.personal, NodeId::from_str(docs["id"].get<std::string>()).value(), "Inner");
  std::string id = docs["id"];

  // A wrong version and a missing one are both refused without touching the folder, so the third
  // request still matches version 1.
  EXPECT_EQ(del(node_path(id) + "?ifVersion=7").status, 412);
  EXPECT_EQ(del(node_path(id)).status, 400);
  EXPECT_EQ(del(node_path(id) + "?ifVersion=1").status, 204);
  // Trashing raised the version to 2, so the quoted version is current and the 404 comes from the
  // folder being in the trash.
  EXPECT_EQ(del(node_path(id) + "?ifVersion=2").status, 404);  // already in the trash

  // Inner was never trashed by a request of its own; its `trashedAt` comes from the trashing of
  // Docs.
  Exchange trashed = get(node_path(inner["id"]));
  ASSERT_EQ(trashed.status, 200);  // a node in the trash still answers
  EXPECT_FALSE(trashed.body["trashedAt"].is_null());
  EXPECT_EQ(get(node_path(id) + "/children").status, 404);
  EXPECT_EQ(get(drive_path(seeded.personal) + "/snapshot").body["items"].size(), 1u);  // the root alone

  Exchange restored = post(node_path(id) + "/restore", json::Json::object());
  ASSERT_EQ(restored.status, 200) << restored.raw;
  EXPECT_TRUE(restored.body["trashedAt"].is_null());
  // Version 1 when created, 2 when trashed, 3 when restored.
  EXPECT_EQ(restored.body["version"], 3);
  EXPECT_TRUE(get(node_path(inner["id"])).body["trashedAt"].is_null());
  // Restoring works only from the trash, so a second restore finds nothing to bring back.
  EXPECT_EQ(post(node_path(id) + "/restore", json::Json::object()).status, 404);
  EXPECT_EQ(del(node_path(root().to_string()) + "?ifVersion=1").code(), "root_folder");
}

TEST_F(TreeTest, ListingsPageThroughEveryLiveNodeOnce) {
  json::Json docs = new_folder(seeded.personal, root(), "Docs");
  NodeId docs_id = NodeId::from_str(docs["id"].get<std::string>()).value();
  for (int i = 0; i < 5; ++i) new_folder(seeded.personal, docs_id, "f" + std::to_string(i));

  std::set<std::string> seen;
  std::optional<std::string> token;
  std::optional<std::int64_t> cursor;
  // The cap ends the loop even if the service never stops handing out page tokens. Eight nodes at
  // two a page need at least four pages, so ten leave room.
  for (int pages = 0; pages < 10; ++pages) {
    std::string path = drive_path(seeded.personal) + "/snapshot?limit=2";
    if (token) path += "&pageToken=" + *token;
    Exchange page = get(path);
    ASSERT_EQ(page.status, 200) << page.raw;
    EXPECT_LE(page.body["items"].size(), 2u);
    // `insert` reports false for an id already seen, so a node listed on two pages fails here.
    for (const auto& n : page.body["items"]) EXPECT_TRUE(seen.insert(n["id"]).second);
    // Runs on the first page only: it remembers the cursor, then changes the drive while the
    // listing is still under way. That change moves the feed on, so the check below fails if later
    // pages answer the drive's latest cursor instead.
    if (!cursor) {
      cursor = page.body["cursor"];
      service->remote_create_folder(seeded.personal, seeded.other_device, root(), "later").value();
    }
    EXPECT_EQ(page.body["cursor"], *cursor);  // every page answers the first page's cursor
    if (!page.body.contains("nextPageToken")) break;
    token = page.body["nextPageToken"];
  }
  // Six changes came before the first page: Docs and its five children. The root does not count as
  // one, and "later" came after.
  EXPECT_EQ(*cursor, 6);
  // Root, Docs, five children, and "later": new ids sort last, so a folder
  // made during the listing still shows on a later page.
  EXPECT_EQ(seen.size(), 8u);

  // Five children at three a page give three and then two, and the last page carries no token,
  // which is how a client knows to stop.
  Exchange children = get(node_path(docs["id"]) + "/children?limit=3");
  ASSERT_EQ(children.body["items"].size(), 3u);
  Exchange rest = get(node_path(docs["id"]) + "/children?limit=3&pageToken=" +
                    children.body["nextPageToken"].get<std::string>());
  EXPECT_EQ(rest.body["items"].size(), 2u);
  EXPECT_FALSE(rest.body.contains("nextPageToken"));
  // A token that cannot be read is refused by its own code rather than starting the listing over,
  // and a limit of zero is refused instead of answering an empty page.
  EXPECT_EQ(get(node_path(docs["id"]) + "/children?pageToken=junk").code(), "invalid_page_token");
  EXPECT_EQ(get(node_path(docs["id"]) + "/children?limit=0").status, 400);
}

}  // namespace
}  // namespace drive::fake::testing
