// The file screens' calls: previews on the gateway, the trash and settling
// conflicts.
#include "service_fixture.h"

namespace drive::fake::testing {
namespace {

class FileScreensTest : public ServiceTest {
 protected:
  NodeId root() const { return NodeId(root_of(seeded.personal)); }
  NodeId write(const std::string& name, const std::string& content) {
    auto made = service->remote_write_file(seeded.personal, seeded.other_device, root(), name, content);
    EXPECT_TRUE(made.ok());
    return made->id;
  }
  // GET of a handed-out preview address, with optional request headers.
  httplib::Result fetch(const std::string& url, const httplib::Headers& headers = {}) {
    return client->Get(url.substr(service->address().size()), headers);
  }
};

TEST_F(FileScreensTest, PreviewAddressesServeRangesAndTextHeaders) {
  NodeId id = write("notes.md", "0123456789");
  Exchange record = get(drive_path(seeded.personal) + "/nodes/" + id.to_string() + "/preview");
  ASSERT_EQ(record.status, 200);
  EXPECT_EQ(record.body["status"], "ready");
  EXPECT_EQ(record.body["kind"], "text");
  std::string url = record.body["previewUrl"];
  EXPECT_EQ(post("/v1/previews", {{"token", "pv_unknown"}}).status, 401);
  EXPECT_EQ(post("/v1/previews", {{"token", record.body["manifestToken"]}}).status, 204);

  auto part = fetch(url, {{"Range", "bytes=2-5"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, "2345");
  EXPECT_EQ(part->get_header_value("Accept-Ranges"), "bytes");
  EXPECT_EQ(part->get_header_value("X-Preview-Truncated"), "false");
  EXPECT_EQ(part->get_header_value("X-Preview-Encoding"), "utf-8");

  auto forged = fetch(url.substr(0, url.find("token=") + 6) + "pv_forged");
  ASSERT_TRUE(forged);
  EXPECT_EQ(forged->status, 401);
}

TEST_F(FileScreensTest, OnlyHeicPicturesGetTheConvertedRendition) {
  NodeId heic = write("photo.HEIC", "heic bytes");
  NodeId png = write("broken.png", "not a picture");
  for (const auto& [id, converted] : {std::pair{heic, true}, std::pair{png, false}}) {
    Exchange record = get(drive_path(seeded.personal) + "/nodes/" + id.to_string() + "/preview");
    EXPECT_EQ(record.body["kind"], "image");
    auto answer = fetch(std::string(record.body["previewUrl"]) + "&as=jpeg");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body.rfind("\x89PNG", 0) == 0, converted);
  }
}

TEST_F(FileScreensTest, TrashListsWhatWasTrashedAndDeletesItForGood) {
  json::Json folder = new_folder(seeded.personal, root(), "old");
  NodeId folder_id = *NodeId::from_str(folder["id"].get<std::string>());
  auto inner = service->remote_write_file(seeded.personal, seeded.other_device, folder_id, "inner.txt", "abc");
  ASSERT_TRUE(inner.ok());
  Exchange counted = post(drive_path(seeded.personal) + "/trash-preview", {{"items", {{{"id", folder_id.to_string()}}}}});
  EXPECT_EQ(counted.body, (json::Json{{"files", 1}, {"folders", 0}, {"bytes", 3}, {"large", false}}));
  ASSERT_EQ(del(drive_path(seeded.personal) + "/nodes/" + folder_id.to_string() + "?ifVersion=1").status, 204);

  Exchange trash = get(drive_path(seeded.personal) + "/trash?limit=1000");
  ASSERT_EQ(trash.body["items"].size(), 1u);
  EXPECT_EQ(trash.body["items"][0]["id"], folder_id.to_string());
  EXPECT_EQ(del(drive_path(seeded.personal) + "/trash/" + folder_id.to_string()).status, 204);
  EXPECT_EQ(get(drive_path(seeded.personal) + "/trash?limit=1000").body["items"].size(), 0u);
  EXPECT_FALSE(service->node(seeded.personal, inner->id).has_value());
}

TEST_F(FileScreensTest, KeepingMineGivesTheOriginalTheCopysContentAndTrashesTheCopy) {
  NodeId original = write("a.txt", "mine");
  NodeId copy;
  Exchange p = post(drive_path(seeded.personal) + "/blocks/missing",
                    {{"blocks", {{{"hash", ContentHash::of("theirs").to_hex()}, {"size", 6}}}}});
  put_block(seeded.personal, ContentHash::of("theirs").to_hex(), "theirs", p.body["transferToken"]);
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
  EXPECT_EQ(post(resolve, {{"choice", "keep_nothing"}}).status, 400);
  Exchange settled = post(resolve, {{"choice", "keep_mine"}});
  ASSERT_EQ(settled.status, 200);
  EXPECT_EQ(settled.body["choice"], "keep_mine");
  EXPECT_EQ(post(resolve, {{"choice", "keep_mine"}}).status, 404);
  auto after = service->node(seeded.personal, original);
  ASSERT_TRUE(after && after->revision);
  EXPECT_EQ(after->revision->size, 6);
  EXPECT_TRUE(service->node(seeded.personal, copy)->trashed_at.has_value());
}

}  // namespace
}  // namespace drive::fake::testing
