// The file screens' calls: folder listings in order and by scope, view
// preferences, previews on the gateway, the trash and settling conflicts.
#include "service_fixture.h"

namespace drive::fake::testing {
namespace {

// Drives the fake service over HTTP as the file screens do and checks listings, previews, the
// trash, conflicts and view preferences. Most files are written in-process by the seeded second
// device of the same account, and the calls under test then go over HTTP to the same personal
// drive. The listing helper follows page tokens to the end, so the order and scope tests compare
// whole listings and cover paging as well. Where sort order depends on time, a test moves the
// service's clock between writes instead of sleeping.
class FileScreensTest : public ServiceTest {
 protected:
  NodeId root() const { return NodeId(root_of(seeded.personal)); }
  NodeId write(const std::string& name, const std::string& content) {
    auto made = service->remote_write_file(seeded.personal, seeded.other_device, root(), name, content);
    // An ASSERT macro returns void on failure and would not compile in a method that returns a
    // NodeId, hence EXPECT here.
    EXPECT_TRUE(made.ok());
    return made->id;
  }
  std::string children() const { return drive_path(seeded.personal) + "/nodes/" + root().to_string() + "/children"; }
  // Every page of the root's listing, two a page, with `query`; the names in order.
  std::vector<std::string> listed(const std::string& query) {
    std::vector<std::string> names;
    std::string token;
    // Twenty pages of two cap a listing at 40 names, so a token that never runs out ends the loop
    // instead of hanging the test.
    for (int page = 0; page < 20; ++page) {
      // The query is repeated with each token, and the first request carries none. Five items take
      // three requests: two, two and one.
      Exchange answer = get(children() + "?limit=2&" + query + (token.empty() ? "" : "&pageToken=" + token));
      EXPECT_EQ(answer.status, 200) << answer.raw;
      for (const auto& item : answer.body["items"]) names.push_back(item["name"]);
      // The last page is recognised by the absence of the member, not by a short page.
      if (!answer.body.contains("nextPageToken")) break;
      token = answer.body["nextPageToken"];
    }
    return names;
  }
  // GET of a handed-out preview address, with optional request headers.
  httplib::Result fetch(const std::string& url, const httplib::Headers& headers = {}) {
    // Preview addresses are absolute while the client already points at the service, so the origin
    // is cut off and the path and query stay. This relies on the gateway sharing the API's
    // address, as it does without a port of its own.
    return client->Get(url.substr(service->address().size()), headers);
  }
};

TEST_F(FileScreensTest, PreviewAddressesServeRangesAndTextHeaders) {
  // Each digit equals its own offset, so a returned slice shows exactly which bytes were served.
  NodeId id = write("notes.md", "0123456789");
  Exchange record = get(drive_path(seeded.personal) + "/nodes/" + id.to_string() + "/preview");
  ASSERT_EQ(record.status, 200);
  EXPECT_EQ(record.body["status"], "ready");
  EXPECT_EQ(record.body["kind"], "text");
  std::string url = record.body["previewUrl"];
  EXPECT_EQ(post("/v1/previews", {{"token", "pv_unknown"}}).status, 401);
  EXPECT_EQ(post("/v1/previews", {{"token", record.body["manifestToken"]}}).status, 204);

  // Both ends of a byte range are inclusive: 2-5 is four bytes, "2345", answered 206 rather than
  // 200. The text headers must come with such a partial answer too.
  auto part = fetch(url, {{"Range", "bytes=2-5"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, "2345");
  EXPECT_EQ(part->get_header_value("Accept-Ranges"), "bytes");
  EXPECT_EQ(part->get_header_value("X-Preview-Truncated"), "false");
  EXPECT_EQ(part->get_header_value("X-Preview-Encoding"), "utf-8");

  // Six is the length of "token=", so the address is kept up to and including it and only the
  // token's value is replaced.
  auto forged = fetch(url.substr(0, url.find("token=") + 6) + "pv_forged");
  ASSERT_TRUE(forged);
  EXPECT_EQ(forged->status, 401);
}

TEST_F(FileScreensTest, OnlyHeicPicturesGetTheConvertedRendition) {
  // Neither content is a real picture, so the kind "image" has to come from the names, and the
  // upper-case extension must count as well.
  NodeId heic = write("photo.HEIC", "heic bytes");
  NodeId png = write("broken.png", "not a picture");
  for (const auto& [id, converted] : {std::pair{heic, true}, std::pair{png, false}}) {
    Exchange record = get(drive_path(seeded.personal) + "/nodes/" + id.to_string() + "/preview");
    EXPECT_EQ(record.body["kind"], "image");
    // The address already has a query that holds its token, so the rendition is asked for with
    // "&".
    auto answer = fetch(std::string(record.body["previewUrl"]) + "&as=jpeg");
    ASSERT_TRUE(answer);
    // rfind with position 0 tests for a prefix. The HEIC file's answer must start with the PNG
    // signature, while the PNG file's answer must not, which shows it was not converted although
    // the request asked for it.
    EXPECT_EQ(answer->body.rfind("\x89PNG", 0) == 0, converted);
  }
}

TEST_F(FileScreensTest, TrashListsWhatWasTrashedAndDeletesItForGood) {
  json::Json folder = new_folder(seeded.personal, root(), "old");
  NodeId folder_id = *NodeId::from_str(folder["id"].get<std::string>());
  auto inner = service->remote_write_file(seeded.personal, seeded.other_device, folder_id, "inner.txt", "abc");
  ASSERT_TRUE(inner.ok());
  // The trashed folder itself is not counted: one file of three bytes ("abc") and no folders
  // inside it.
  Exchange counted = post(drive_path(seeded.personal) + "/trash-preview", {{"items", {{{"id", folder_id.to_string()}}}}});
  EXPECT_EQ(counted.body, (json::Json{{"files", 1}, {"folders", 0}, {"bytes", 3}, {"large", false}}));
  // The version must match the folder's current one. Writing a file into the folder leaves the
  // folder itself at version 1.
  ASSERT_EQ(del(drive_path(seeded.personal) + "/nodes/" + folder_id.to_string() + "?ifVersion=1").status, 204);

  Exchange trash = get(drive_path(seeded.personal) + "/trash?limit=1000");
  // A trashed subtree is one entry, its top folder; inner.txt is not listed on its own.
  ASSERT_EQ(trash.body["items"].size(), 1u);
  EXPECT_EQ(trash.body["items"][0]["id"], folder_id.to_string());
  EXPECT_EQ(del(drive_path(seeded.personal) + "/trash/" + folder_id.to_string()).status, 204);
  EXPECT_EQ(get(drive_path(seeded.personal) + "/trash?limit=1000").body["items"].size(), 0u);
  // Deleting the folder from the trash takes its contents along, so the inner file is no longer
  // found at all.
  EXPECT_FALSE(service->node(seeded.personal, inner->id).has_value());
}

TEST_F(FileScreensTest, KeepingMineGivesTheOriginalTheCopysContentAndTrashesTheCopy) {
  NodeId original = write("a.txt", "mine");
  // The client chooses the id of the node it creates, which lets the test look the copy up by this
  // id at the end.
  NodeId copy;
  // An upload has three steps in a fixed order: asking which blocks are needed yields the transfer
  // token and session, the token admits the block, and the commit names the session and the hash.
  // The size 6 is the length of "theirs".
  Exchange p = post(drive_path(seeded.personal) + "/blocks/missing",
                    {{"blocks", {{{"hash", ContentHash::of("theirs").to_hex()}, {"size", 6}}}}});
  put_block(seeded.personal, ContentHash::of("theirs").to_hex(), "theirs", p.body["transferToken"]);
  // The copy is a new node, so it has no base revision; conflictOf is what ties it to the original
  // and opens the conflict.
  json::Json commit{{"revisionId", RevisionId().to_string()}, {"uploadSessionId", p.body["uploadSessionId"]},
                    {"nodeId", copy.to_string()},            {"parentId", root().to_string()},
                    {"name", "a (conflicted copy).txt"},      {"baseRevisionId", nullptr},
                    {"size", 6},                              {"contentHash", ContentHash::of("theirs").to_hex()},
                    {"mimeType", "text/plain"},               {"blocks", json::Json::array({ContentHash::of("theirs").to_hex()})},
                    {"conflictOf", {{"nodeId", original.to_string()}, {"reason", "edit"}}}};
  ASSERT_EQ(post(drive_path(seeded.personal) + "/revisions", commit).status, 201);
  json::Json listed = get(drive_path(seeded.personal) + "/conflicts").body["items"][0];
  EXPECT_EQ(listed["original"]["name"], "a.txt");
  EXPECT_EQ(listed["copy"]["revision"]["size"], 6);

  std::string resolve = drive_path(seeded.personal) + "/conflicts/" + listed["id"].get<std::string>() + "/resolve";
  // An unknown choice is refused and leaves the conflict open, or the next call could not settle
  // it.
  EXPECT_EQ(post(resolve, {{"choice", "keep_nothing"}}).status, 400);
  Exchange settled = post(resolve, {{"choice", "keep_mine"}});
  ASSERT_EQ(settled.status, 200);
  EXPECT_EQ(settled.body["choice"], "keep_mine");
  // A conflict can be settled once; after that its id is no longer found.
  EXPECT_EQ(post(resolve, {{"choice", "keep_mine"}}).status, 404);
  auto after = service->node(seeded.personal, original);
  ASSERT_TRUE(after && after->revision);
  // The original began as "mine", four bytes, so a size of 6 shows that it took over the copy's
  // content.
  EXPECT_EQ(after->revision->size, 6);
  // The copy is still found with a trash time set, so it was trashed and not purged.
  EXPECT_TRUE(service->node(seeded.personal, copy)->trashed_at.has_value());
}

}  // namespace
TEST_F(FileScreensTest, ListingsPageInTheAskedOrderFoldersFirst) {
  // Sizes 5, 1 and 3 and the writing order b, a, c are chosen so that sorting by name, size and
  // time gives three different sequences.
  write("b.txt", "12345");
  service->advance_clock(std::chrono::seconds(1));
  write("a.txt", "1");
  service->advance_clock(std::chrono::seconds(1));
  write("c.txt", "123");
  new_folder(seeded.personal, root(), "zeta");
  new_folder(seeded.personal, root(), "eta");
  using Names = std::vector<std::string>;
  EXPECT_EQ(listed("sort=name&order=asc"), (Names{"eta", "zeta", "a.txt", "b.txt", "c.txt"}));
  // Descending order reverses each group on its own; the folders still come before the files.
  EXPECT_EQ(listed("sort=name&order=desc"), (Names{"zeta", "eta", "c.txt", "b.txt", "a.txt"}));
  Names by_size = listed("sort=size&order=desc");
  // The first two entries are the folders, whose order among themselves is left open when sorting
  // by size or time.
  EXPECT_EQ(Names(by_size.begin() + 2, by_size.end()), (Names{"b.txt", "c.txt", "a.txt"}));
  // Without an order the listing is ascending, so the oldest file comes first.
  Names by_time = listed("sort=modified");
  EXPECT_EQ(Names(by_time.begin() + 2, by_time.end()), (Names{"b.txt", "a.txt", "c.txt"}));

  // A page token names its place, not an item: renaming the last item
  // listed neither repeats nor skips the others.
  Exchange first = get(children() + "?limit=3&sort=name&order=asc");
  ASSERT_EQ(first.body["items"].size(), 3u);
  // The first page holds eta, zeta and a.txt, so index 2 is a.txt, the item the token follows.
  std::string a_id = first.body["items"][2]["id"];
  ASSERT_EQ(patch(drive_path(seeded.personal) + "/nodes/" + a_id, {{"ifVersion", 1}, {"name", "zz.txt"}}).status, 200);
  // After the rename the rest is b.txt, c.txt and zz.txt: the renamed file now sorts behind the
  // token's place and shows up again under its new name.
  Exchange rest = get(children() + "?limit=3&sort=name&order=asc&pageToken=" + first.body["nextPageToken"].get<std::string>());
  ASSERT_EQ(rest.body["items"].size(), 3u);
  EXPECT_EQ(rest.body["items"][0]["name"], "b.txt");
  EXPECT_EQ(rest.body["items"][2]["name"], "zz.txt");

  for (const char* bad : {"sort=owner", "sort=name&order=up", "scope=others", "sort=name&pageToken=abc"})
    EXPECT_EQ(get(children() + "?" + bad).status, 400) << bad;
}

TEST_F(FileScreensTest, ScopesKeepTheCallersOwnItemsOrTheSharedOnes) {
  AccountId bea = service->add_account("bea@example.test", "Bea");
  service->grant(seeded.personal, bea, "editor");
  // Written by Bea's own device, so the file counts as hers although it lies in the seeded
  // account's drive.
  ASSERT_TRUE(service->remote_write_file(seeded.personal, service->add_device(bea, "laptop"), root(), "theirs.txt", "t").ok());
  write("mine.txt", "m");
  NodeId linked = write("linked.txt", "l");
  ASSERT_EQ(post(drive_path(seeded.personal) + "/shares", {{"nodeId", linked.to_string()}, {"permission", "view"}}).status, 201);
  using Names = std::vector<std::string>;
  EXPECT_EQ(listed("sort=name&scope=mine"), (Names{"linked.txt", "mine.txt"}));
  // "Shared" means that the item has a share of its own. Bea's file is not in it, and linked.txt
  // is in both scopes.
  EXPECT_EQ(listed("sort=name&scope=shared"), (Names{"linked.txt"}));
  EXPECT_EQ(listed("sort=name&scope=all").size(), 3u);
}

TEST_F(FileScreensTest, FilePreferencesAreKeptPerMemberAndCheckedByValue) {
  EXPECT_EQ(get("/v1/me").body["filePreferences"], (json::Json{{"view", "grid"}, {"sort", "name"}, {"order", "asc"}}));
  Exchange changed = patch("/v1/me", {{"filePreferences", {{"view", "list"}, {"sort", "size"}, {"order", "desc"}}}});
  ASSERT_EQ(changed.status, 200);
  EXPECT_EQ(changed.body["filePreferences"]["sort"], "size");
  // A patch with one member changes that one only; the view and sort set before it stay.
  EXPECT_EQ(patch("/v1/me", {{"filePreferences", {{"order", "asc"}}}}).status, 200);
  EXPECT_EQ(get("/v1/me").body["filePreferences"], (json::Json{{"view", "list"}, {"sort", "size"}, {"order", "asc"}}));
  // Four ways to be wrong: not an object, an unknown view, a sort of the wrong type and an unknown
  // order.
  for (const json::Json& bad : {json::Json("grid"), json::Json{{"view", "cards"}}, json::Json{{"sort", 1}}, json::Json{{"order", "up"}}}) {
    Exchange refused = patch("/v1/me", {{"filePreferences", bad}});
    EXPECT_EQ(refused.status, 400) << bad.dump();
    EXPECT_EQ(refused.code(), "bad_request");
  }
  // The refused patches must have stored nothing, so the view is still the one set earlier.
  EXPECT_EQ(get("/v1/me").body["filePreferences"]["view"], "list");
}

}  // namespace drive::fake::testing
