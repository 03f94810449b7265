// An item's details: tags and the tag filter of listings, versions,
// comments, the short link and the user's own trash period.
#include "service_fixture.h"

namespace drive::fake::testing {
namespace {

class FileDetailsTest : public ServiceTest {
 protected:
  NodeId root() const { return NodeId(root_of(seeded.personal)); }
  std::string node_path(const NodeId& id) const { return drive_path(seeded.personal) + "/nodes/" + id.to_string(); }
  // Writes at the top level as the other device, directly in the service. Writing a name that
  // exists adds a revision to the same node, which the version test relies on.
  NodeId write(const std::string& name, const std::string& content) {
    auto made = service->remote_write_file(seeded.personal, seeded.other_device, root(), name, content);
    EXPECT_TRUE(made.ok());
    return made->id;
  }
  // Sends a PUT with the seeded user's token. Without a response the Exchange keeps its initial
  // values, and a body that is not JSON becomes a discarded value instead of an exception.
  Exchange put(const std::string& path, const json::Json& body) {
    auto res = client->Put(path.c_str(), {{"Authorization", "Bearer " + seeded.tokens.access_token}}, body.dump(), "application/json");
    Exchange a;
    if (!res) return a;
    a.status = res->status;
    if (!res->body.empty()) a.body = json::Json::parse(res->body, nullptr, false);
    return a;
  }
  // The query is appended after the limit, so it must be empty or start with "&". Names keep the
  // order of the listing, which the tests compare as well.
  std::vector<std::string> listed(const std::string& query) {
    Exchange page = get(node_path(root()) + "/children?limit=1000" + query);
    EXPECT_EQ(page.status, 200);
    std::vector<std::string> names;
    for (const auto& item : page.body["items"]) names.push_back(item["name"]);
    return names;
  }
};

TEST_F(FileDetailsTest, TagsAreSharedByNameAndFilterListings) {
  NodeId a = write("a.txt", "a");
  NodeId b = write("b.txt", "b");
  Exchange red = post(node_path(a) + "/tags", {{"name", "red"}});
  ASSERT_EQ(red.status, 201);
  // The spaces are cut off, so this finds the existing tag "red" and attaches it to the second
  // file instead of making a new one.
  Exchange again = post(node_path(b) + "/tags", {{"name", " red "}});
  EXPECT_EQ(again.body["id"], red.body["id"]);
  Exchange blue = post(node_path(b) + "/tags", {{"name", "blue"}});
  // Three posts made two tags, because tags belong to the drive and not to a single file.
  EXPECT_EQ(get(drive_path(seeded.personal) + "/tags").body["items"].size(), 2u);

  std::string r = red.body["id"], bl = blue.body["id"];
  EXPECT_EQ(listed("&tag=" + r), (std::vector<std::string>{"a.txt", "b.txt"}));
  // Repeating the parameter narrows the list: a file must have all the tags given, and only b.txt
  // has both.
  EXPECT_EQ(listed("&tag=" + r + "&tag=" + bl), (std::vector<std::string>{"b.txt"}));
  EXPECT_EQ(get(node_path(root()) + "/children?limit=1000").body["items"][1]["tags"].size(), 2u);

  // Merges blue into red. b.txt already had both, and it must still be listed exactly once under
  // red.
  EXPECT_EQ(post(drive_path(seeded.personal) + "/tags/" + bl + "/merge", {{"targetTagId", r}}).status, 200);
  EXPECT_EQ(listed("&tag=" + r), (std::vector<std::string>{"a.txt", "b.txt"}));
  // Takes the tag off a.txt alone; b.txt keeps it.
  EXPECT_EQ(del(node_path(a) + "/tags/" + r).status, 204);
  EXPECT_EQ(listed("&tag=" + r), (std::vector<std::string>{"b.txt"}));
  EXPECT_EQ(post(node_path(a) + "/tags", {{"name", ""}}).status, 422);
}

TEST_F(FileDetailsTest, ANodeCarriesAtMostTwentyTags) {
  NodeId a = write("a.txt", "a");
  for (int i = 0; i < 20; ++i) ASSERT_EQ(post(node_path(a) + "/tags", {{"name", "t" + std::to_string(i)}}).status, 201);
  Exchange refused = post(node_path(a) + "/tags", {{"name", "one more"}});
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.code(), "too_many_tags");
  // The node is full, but it already has "t3", so nothing would be added and the answer is 200
  // instead of too_many_tags.
  EXPECT_EQ(post(node_path(a) + "/tags", {{"name", "t3"}}).status, 200);
}

TEST_F(FileDetailsTest, RestoringAVersionMakesANewCurrentRevision) {
  NodeId id = write("notes.txt", "first");
  // The same name in the same folder gives the node a second revision, not a second file.
  ASSERT_TRUE(service->remote_write_file(seeded.personal, seeded.other_device, root(), "notes.txt", "second").ok());
  Exchange versions = get(node_path(id) + "/versions");
  ASSERT_EQ(versions.status, 200);
  ASSERT_EQ(versions.body["items"].size(), 2u);
  EXPECT_TRUE(versions.body["items"][0]["current"].get<bool>());
  // Versions are listed newest first, so of the two entries the second is the original "first".
  std::string oldest = versions.body["items"][1]["id"];
  Exchange node = get(node_path(id));

  std::string made = RevisionId().to_string();
  // One below the node's current version stands for a client with an outdated view. The refusal
  // does not use up the revision id, as the next request succeeds with the same one.
  Exchange stale = post(node_path(id) + "/versions/" + oldest + "/restore", {{"ifVersion", node.body["version"].get<int>() - 1}, {"revisionId", made}});
  EXPECT_EQ(stale.status, 412);
  Exchange restored = post(node_path(id) + "/versions/" + oldest + "/restore", {{"ifVersion", node.body["version"]}, {"revisionId", made}});
  ASSERT_EQ(restored.status, 200);
  EXPECT_EQ(restored.body["revision"]["id"], made);
  // Restoring counts as a change of its own: the node's version goes up by one.
  EXPECT_EQ(restored.body["version"], node.body["version"].get<int>() + 1);
  versions = get(node_path(id) + "/versions");
  // The restored revision is added in front of the two old ones, so no history is lost.
  EXPECT_EQ(versions.body["items"].size(), 3u);
  EXPECT_EQ(versions.body["items"][0]["id"], made);
}

TEST_F(FileDetailsTest, CommentsAreCheckedAndChangedByTheirAuthorOnly) {
  NodeId id = write("doc.txt", "x");
  std::string lines;
  // 31 line ends plus "last" make 32 lines but only 159 characters, so this text breaks the line
  // limit and not the length limit, while 2001 letters on one line do the opposite.
  for (int i = 0; i < 31; ++i) lines += "line\n";
  for (const auto& [text, reason] : std::vector<std::pair<std::string, std::string>>{
           {"  \n ", "empty"}, {std::string(2001, 'x'), "tooLong"}, {lines + "last", "tooManyLines"}}) {
    Exchange refused = post(node_path(id) + "/comments", {{"text", text}});
    EXPECT_EQ(refused.status, 422) << reason;
    EXPECT_EQ(refused.body["detail"], reason);
  }
  // Outer spaces are cut off and the mention in the middle is kept as written. The account
  // mentioned is also the author.
  Exchange made = post(node_path(id) + "/comments", {{"text", "  hi @[" + seeded.account.to_string() + "] "}});
  ASSERT_EQ(made.status, 201);
  EXPECT_EQ(made.body["text"], "hi @[" + seeded.account.to_string() + "]");
  std::string path = node_path(id) + "/comments/" + made.body["id"].get<std::string>();

  Exchange listed = get(node_path(id) + "/comments");
  EXPECT_EQ(listed.body["items"].size(), 1u);
  EXPECT_EQ(listed.body["people"][0]["id"], seeded.account.to_string());
  EXPECT_EQ(patch(path, {{"text", "edited"}}).body["text"], "edited");
  EXPECT_TRUE(post(path + "/resolve", json::Json::object()).body["resolved"].get<bool>());

  // Another member of the drive reads it but may not change it.
  AccountId other = service->add_account("bo@example.test", "Bo");
  // An editor can read, write and comment on the drive, so the 403 below is about who wrote the
  // comment, not about access.
  service->grant(seeded.personal, other, "editor");
  Tokens theirs = service->sign_in(other, service->add_device(other, "Bo's computer"));
  Exchange seen = get(node_path(id) + "/comments", theirs.access_token);
  // The read mark belongs to each reader: the comment is unread for this account until it posts to
  // comments/read itself.
  EXPECT_FALSE(seen.body["items"][0]["read"].get<bool>());
  // Goes through the client directly so that the second account's token is sent with the change.
  auto refused = client->Patch(path.c_str(), {{"Authorization", "Bearer " + theirs.access_token}}, R"({"text":"mine"})", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(post(node_path(id) + "/comments/read", json::Json::object(), theirs.access_token).status, 204);
  EXPECT_TRUE(get(node_path(id) + "/comments", theirs.access_token).body["items"][0]["read"].get<bool>());

  EXPECT_EQ(del(path).status, 204);
  Exchange activity = get(node_path(id) + "/activity");
  ASSERT_EQ(activity.status, 200);
  std::vector<std::string> actions;
  for (const auto& e : activity.body["items"]) actions.push_back(e["action"]);
  // Entries run from oldest to newest. Editing, marking as read and deleting the comment add none,
  // and its two entries outlive it.
  EXPECT_EQ(actions, (std::vector<std::string>{"created", "commented", "commentResolved"}));
}

TEST_F(FileDetailsTest, TheShortLinkStaysTheSame) {
  NodeId id = write("doc.txt", "x");
  Exchange first = post(node_path(id) + "/slug", json::Json::object());
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.body["url"], service->address() + "/f/" + first.body["slug"].get<std::string>());
  // Asking again returns the existing slug, so links already handed out keep working.
  EXPECT_EQ(post(node_path(id) + "/slug", json::Json::object()).body["slug"], first.body["slug"]);
}

TEST_F(FileDetailsTest, TheOwnTrashPeriodMustBeShorterThanTheRetention) {
  std::string path = drive_path(seeded.personal) + "/trash/auto-delete";
  // 30 days equals the drive's retention and is therefore not shorter.
  EXPECT_EQ(put(path, {{"days", 30}}).status, 422);
  // 10 is shorter than 30 and still refused, while 14 is accepted: being below the retention is
  // not enough by itself.
  EXPECT_EQ(put(path, {{"days", 10}}).status, 422);
  Exchange chosen = put(path, {{"days", 14}});
  ASSERT_EQ(chosen.status, 200);
  EXPECT_EQ(chosen.body["autoDeleteDays"], 14);
  Exchange trash = get(drive_path(seeded.personal) + "/trash");
  // The drive's retention is still shown as 30 days after choosing 14; what changes is the source,
  // now "user".
  EXPECT_EQ(trash.body["retentionDays"], 30);
  EXPECT_EQ(trash.body["retentionSource"], "user");
  // null removes the user's choice, and the source goes back to "plan".
  EXPECT_TRUE(put(path, {{"days", nullptr}}).body["autoDeleteDays"].is_null());
  EXPECT_EQ(get(drive_path(seeded.personal) + "/trash").body["retentionSource"], "plan");
}

}  // namespace
}  // namespace drive::fake::testing
