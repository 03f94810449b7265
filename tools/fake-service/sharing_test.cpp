// Sharing calls: plan-gated public links, short links for members and for
// people an item was shared with, what is shared with an account (listed,
// readable inside, taken off the list), changes and uploads inside a shared
// folder, bulk shares, and file requests closing and reopening.
#include <algorithm>

#include "service_fixture.h"

namespace drive::fake::testing {
namespace {

class SharingTest : public ServiceTest {
 protected:
  // The plan is set through the control routes.
  void SetUp() override {
    // Must come before the base SetUp, which starts the service with these options.
    options.control = true;
    ServiceTest::SetUp();
  }
  NodeId root() const { return NodeId(root_of(seeded.personal)); }
  std::string links() const { return drive_path(seeded.personal) + "/shares"; }
  // Sends the complete list of features the organization should have, without a token and on a
  // client of its own. The assertions return from this helper only, so the calling test runs on
  // after a failure.
  void plan(const json::Json& features) {
    httplib::Client control(service->address());
    auto r = control.Post("/__control/plan", json::Json{{"organizationId", seeded.organization.to_string()}, {"features", features}}.dump(), "application/json");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
  }
};

TEST_F(SharingTest, LinksNeedTheirPlanFeatureAndEditLinksNeedProtection) {
  NodeId folder = *NodeId::from_str(new_folder(seeded.personal, root(), "Reports")["id"].get<std::string>());
  std::string node = folder.to_string();
  // An edit link without any protection is refused as a bad request, while the same call with a
  // password goes through.
  EXPECT_EQ(post(links(), {{"nodeId", node}, {"permission", "edit"}}).status, 400);
  Exchange made = post(links(), {{"nodeId", node}, {"permission", "edit"}, {"password", "secret1"}});
  ASSERT_EQ(made.status, 201);
  EXPECT_EQ(made.body["hasPassword"], true);
  // Dropping the only protection of an edit link is refused and changes nothing.
  std::string one = links() + "/" + made.body["id"].get<std::string>();
  EXPECT_EQ(patch(one, {{"removePassword", true}}).status, 400);
  // Read back through the list, because the 400 alone would not show that the password is still
  // there.
  EXPECT_EQ(get(links() + "?nodeId=" + node).body["items"][0]["hasPassword"], true);

  // From here the plan has link notes only. Passwords and download limits then answer 402, even on
  // a view link that needs no protection.
  plan(json::Json::array({"linkNotes"}));
  Exchange priced = post(links(), {{"nodeId", node}, {"permission", "view"}, {"password", "secret1"}});
  EXPECT_EQ(priced.status, 402);
  EXPECT_EQ(priced.code(), "plan_required");
  EXPECT_EQ(post(links(), {{"nodeId", node}, {"permission", "view"}, {"maxDownloads", 3}}).status, 402);
  // The edit link made before keeps working without the feature.
  EXPECT_EQ(patch(one, {{"message", "  hello  "}}).body["message"], "hello");
  Exchange orgs = get("/v1/organizations");
  EXPECT_EQ(orgs.body[0]["planFeatures"], json::Json::array({"linkNotes"}));
}

// Follows one short link as three callers see it: the owner, an account with no access to the
// item, and the same account after the item was shared with it.
TEST_F(SharingTest, ShortLinksResolveForMembersAndForPeopleTheItemWasSharedWith) {
  NodeId outer = *NodeId::from_str(new_folder(seeded.personal, root(), "Outer")["id"].get<std::string>());
  NodeId inner = *NodeId::from_str(new_folder(seeded.personal, outer, "Inner")["id"].get<std::string>());
  Exchange slug = post(drive_path(seeded.personal) + "/nodes/" + inner.to_string() + "/slug", json::Json::object());
  ASSERT_EQ(slug.status, 200);
  std::string s = slug.body["slug"];
  EXPECT_EQ(s.size(), 10u);
  // Asking again must give the same slug, or links copied earlier would stop matching the item.
  EXPECT_EQ(post(drive_path(seeded.personal) + "/nodes/" + inner.to_string() + "/slug", json::Json::object()).body["slug"], s);

  Exchange mine = get("/v1/links/" + s);
  ASSERT_EQ(mine.status, 200);
  EXPECT_EQ(mine.body["member"], true);
  EXPECT_EQ(mine.body["parentId"], outer.to_string());
  // A member can open the real parent, so the answer has `parentId` and no shared root.
  EXPECT_FALSE(mine.body.contains("sharedRootId"));

  AccountId guest = service->add_account("guest@example.test", "Guest");
  // The grant is on the team drive, so the guest is known to the service and signed in but still
  // has no right to anything in the personal drive.
  service->grant(seeded.team, guest, "viewer");
  std::string token = service->sign_in(guest, service->add_device(guest, "Guest laptop")).access_token;
  // 404 and not 403: the guest is not told that the link exists.
  EXPECT_EQ(get("/v1/links/" + s, token).status, 404);

  // Both the folder and its parent are shared, the inner one first, so the link has two possible
  // shared roots to choose from.
  for (const NodeId& shared : {inner, outer})
    ASSERT_EQ(post(drive_path(seeded.personal) + "/nodes/" + shared.to_string() + "/people",
                   {{"userIds", {guest.to_string()}}, {"role", "viewer"}}).status, 200);
  Exchange theirs = get("/v1/links/" + s, token);
  ASSERT_EQ(theirs.status, 200);
  EXPECT_EQ(theirs.body["member"], false);
  // The answer names the outer folder although the link's own item is shared directly too. That is
  // the highest place from which this guest can browse down to it.
  EXPECT_EQ(theirs.body["sharedRootId"], outer.to_string());
  // The caller is the owner here, and sharing with oneself is refused by a code of its own.
  EXPECT_EQ(post(drive_path(seeded.personal) + "/nodes/" + inner.to_string() + "/people",
                 {{"userIds", {seeded.account.to_string()}}, {"role", "viewer"}}).code(), "cannot_share_with_self");
}

TEST_F(SharingTest, SharedItemsAreListedReadableInsideAndTakenOffTheList) {
  NodeId outer = *NodeId::from_str(new_folder(seeded.personal, root(), "Plans")["id"].get<std::string>());
  NodeId inner = *NodeId::from_str(new_folder(seeded.personal, outer, "Drafts")["id"].get<std::string>());
  // Never shared. It is there so that the list below, with exactly one entry, proves that the rest
  // of the drive stays out.
  new_folder(seeded.personal, root(), "Private");
  AccountId guest = service->add_account("guest@example.test", "Guest");
  service->grant(seeded.team, guest, "viewer");
  std::string token = service->sign_in(guest, service->add_device(guest, "Guest laptop")).access_token;
  std::string drive = drive_path(seeded.personal);
  ASSERT_EQ(post(drive + "/nodes/" + outer.to_string() + "/people", {{"userIds", {guest.to_string()}}, {"role", "viewer"}}).status, 200);

  Exchange list = get("/v1/shared-with-me", token);
  ASSERT_EQ(list.status, 200);
  ASSERT_EQ(list.body["items"].size(), 1u);
  EXPECT_EQ(list.body["items"][0]["nodeName"], "Plans");
  EXPECT_EQ(list.body["items"][0]["kind"], "folder");
  EXPECT_EQ(list.body["items"][0]["sharedBy"]["id"], seeded.account.to_string());
  // The one shared item is a folder, so filtering for files leaves nothing.
  EXPECT_EQ(get("/v1/shared-with-me?kind=file", token).body["items"].size(), 0u);
  // "PLA" finds "Plans", so the search ignores case and accepts part of a name.
  EXPECT_EQ(get("/v1/shared-with-me?q=PLA", token).body["items"].size(), 1u);
  EXPECT_EQ(list.body["sharers"].size(), 1u);

  // Inside the shared folder the guest reads but may not change; outside it, nothing.
  EXPECT_EQ(get(drive + "/nodes/" + outer.to_string() + "/children", token).body["items"][0]["name"], "Drafts");
  EXPECT_EQ(get(drive + "/nodes/" + inner.to_string(), token).status, 200);
  // The drive root lies above the shared folder and is answered as if it did not exist.
  EXPECT_EQ(get(drive + "/nodes/" + root().to_string() + "/children", token).status, 404);
  // The guest can see this folder, so the refusal is 403 and not 404. The role is what is missing.
  EXPECT_EQ(del(drive + "/nodes/" + inner.to_string(), token).status, 403);

  // The guest takes the item off their list, which ends the access.
  std::string share = list.body["items"][0]["id"];
  // The guest, not the owner, deletes the share, using the id from their own list.
  EXPECT_EQ(del(drive + "/people-shares/" + share, token).status, 204);
  EXPECT_EQ(get("/v1/shared-with-me", token).body["items"].size(), 0u);
  // The folder inside was readable through its parent's share alone, so it disappears together
  // with that share.
  EXPECT_EQ(get(drive + "/nodes/" + inner.to_string(), token).status, 404);
}

// Walks one folder through create, rename, move and delete as the guest, with the forbidden
// variants tried in between. Each change quotes the version from the answer before it.
TEST_F(SharingTest, AnEditorChangesItemsInsideTheSharedFolderOnly) {
  NodeId plans = *NodeId::from_str(new_folder(seeded.personal, root(), "Plans")["id"].get<std::string>());
  NodeId drafts = *NodeId::from_str(new_folder(seeded.personal, plans, "Drafts")["id"].get<std::string>());
  NodeId outside = *NodeId::from_str(new_folder(seeded.personal, root(), "Private")["id"].get<std::string>());
  AccountId guest = service->add_account("guest@example.test", "Guest");
  service->grant(seeded.team, guest, "viewer");
  std::string token = service->sign_in(guest, service->add_device(guest, "Guest laptop")).access_token;
  std::string drive = drive_path(seeded.personal);
  ASSERT_EQ(post(drive + "/nodes/" + plans.to_string() + "/people", {{"userIds", {guest.to_string()}}, {"role", "editor"}}).status, 200);
  // Creates as the guest. new_folder() would use the owner's token and also expect success, which
  // does not suit the refused case.
  auto folder_in = [&](const NodeId& parent, const char* name) {
    return post(drive + "/folders", {{"id", NodeId().to_string()}, {"parentId", parent.to_string()}, {"name", name}}, token);
  };

  Exchange ideas = folder_in(plans, "Ideas");
  ASSERT_EQ(ideas.status, 201);
  // The guest cannot see the target folder, so this is 404, while the moves out of the share
  // further down start from a visible item and get 403.
  EXPECT_EQ(folder_in(outside, "Sneaky").status, 404);
  std::string one = drive + "/nodes/" + ideas.body["id"].get<std::string>();
  Exchange renamed = patch(one, {{"ifVersion", ideas.body["version"]}, {"name", "Thoughts"}}, token);
  ASSERT_EQ(renamed.status, 200);
  // Moving within the share is allowed. The version has to come from the rename's answer, since
  // the one from the creation is out of date by now.
  Exchange moved = patch(one, {{"ifVersion", renamed.body["version"]}, {"parentId", drafts.to_string()}}, token);
  ASSERT_EQ(moved.status, 200);
  // Nothing leaves the shared folder, and the shared folder itself stays put.
  EXPECT_EQ(patch(one, {{"ifVersion", moved.body["version"]}, {"parentId", outside.to_string()}}, token).status, 403);
  EXPECT_EQ(patch(one, {{"ifVersion", moved.body["version"]}, {"parentId", root().to_string()}}, token).status, 403);
  // Read with the owner's token. With a current version in hand, the refusals below can only come
  // from the guest's rights and not from a version conflict.
  std::int64_t plans_version = get(drive + "/nodes/" + plans.to_string()).body["version"];
  EXPECT_EQ(patch(drive + "/nodes/" + plans.to_string(), {{"ifVersion", plans_version}, {"parentId", outside.to_string()}}, token).status, 403);
  EXPECT_EQ(del(drive + "/nodes/" + plans.to_string() + "?ifVersion=" + std::to_string(plans_version), token).status, 403);
  // The refused moves did not raise the version, so the one from the last successful move still
  // fits.
  EXPECT_EQ(del(one + "?ifVersion=" + std::to_string(moved.body["version"].get<std::int64_t>()), token).status, 204);
  // The link of an item inside the share is the guest's to copy too.
  EXPECT_EQ(post(drive + "/nodes/" + drafts.to_string() + "/slug", json::Json::object(), token).status, 200);
}

// Uploads name their place in the body: the plan its target, the commit its
// file and folder. Each is checked against what the caller may edit there.
TEST_F(SharingTest, AnEditorUploadsInsideTheSharedItemOnly) {
  NodeId plans = *NodeId::from_str(new_folder(seeded.personal, root(), "Plans")["id"].get<std::string>());
  NodeId drafts = *NodeId::from_str(new_folder(seeded.personal, plans, "Drafts")["id"].get<std::string>());
  NodeId outside = *NodeId::from_str(new_folder(seeded.personal, root(), "Private")["id"].get<std::string>());
  // The ids are made before any upload, so that the tables below can name these files.
  NodeId notes, secret, brief;
  Exchange made = upload(seeded.personal, notes, plans, "notes.txt", "first notes");
  // Revision ids kept as the base for later commits, which have to say which revision they
  // replace.
  std::string notes_base = made.body["revision"]["id"];
  upload(seeded.personal, secret, outside, "secret.txt", "not yours");
  std::string brief_base = upload(seeded.personal, brief, root(), "brief.txt", "a shared file").body["revision"]["id"];
  std::string drive = drive_path(seeded.personal);
  // Signs in a new account and returns its access token. With a role it is given both `plans` and
  // `brief`; an empty role skips the sharing and makes the stranger, who has only the team drive.
  auto guest = [&](const char* email, const char* role) {
    AccountId id = service->add_account(email, email);
    service->grant(seeded.team, id, "viewer");
    if (*role != '\0') {
      for (const NodeId& item : {plans, brief})
        EXPECT_EQ(post(drive + "/nodes/" + item.to_string() + "/people", {{"userIds", {id.to_string()}}, {"role", role}}).status, 200);
    }
    return service->sign_in(id, service->add_device(id, "Laptop")).access_token;
  };
  std::string editor = guest("editor@example.test", "editor");
  std::string viewer = guest("viewer@example.test", "viewer");
  std::string stranger = guest("stranger@example.test", "");

  const std::string content = "uploaded through a share";
  const std::string hash = ContentHash::of(content).to_hex();
  auto plan = [&](const std::string& token, const std::optional<NodeId>& target) {
    // The inner braces build an array holding one object, because the 24 bytes of content go up as
    // a single block. The target key is left out altogether when there is none.
    json::Json body{{"blocks", {{{"hash", hash}, {"size", content.size()}}}}};
    if (target) body["targetId"] = target->to_string();
    return post(drive + "/blocks/missing", body, token);
  };
  // The editor's plan inside the share holds the session every commit below quotes.
  Exchange session = plan(editor, plans);
  ASSERT_EQ(session.status, 200) << session.raw;
  // One block, so the whole content is the right body for whatever hash is missing. With the bytes
  // stored beforehand, a commit below cannot fail for lack of data.
  for (const auto& h : session.body["missing"])
    ASSERT_EQ(put_block(seeded.personal, h.get<std::string>(), content, session.body["transferToken"]).status, 204);

  // One planning attempt and its expected answer. An empty `code` stands for success and skips the
  // check of the error code.
  struct PlanCase {
    const char* what;
    std::string token;
    std::optional<NodeId> target;
    int status;
    const char* code;
  };
  // The pattern is 404 for a place the caller cannot see and 403 for one they can see but not
  // edit. Leaving out the target counts as the whole drive, so the editor gets 404 there as well.
  for (const PlanCase& c : std::vector<PlanCase>{
           {"editor, subfolder", editor, drafts, 200, ""},
           {"editor, file inside", editor, notes, 200, ""},
           {"editor, the shared file", editor, brief, 200, ""},
           {"editor, outside", editor, outside, 404, "not_found"},
           {"editor, drive root", editor, root(), 404, "not_found"},
           {"editor, no target", editor, std::nullopt, 404, "not_found"},
           {"viewer, shared folder", viewer, plans, 403, "forbidden"},
           {"stranger, shared folder", stranger, plans, 404, "not_found"},
       }) {
    Exchange got = plan(c.token, c.target);
    EXPECT_EQ(got.status, c.status) << c.what << ": " << got.raw;
    if (*c.code != '\0') {
      EXPECT_EQ(got.code(), c.code) << c.what;
    }
  }

  // One commit attempt. `base` is empty for a new file, and `conflict_of` names the file that a
  // conflict copy claims to belong to.
  struct CommitCase {
    const char* what;
    std::string token;
    NodeId node;
    NodeId parent;
    std::optional<std::string> base;
    std::optional<NodeId> conflict_of;
    int status;
    const char* code;
  };
  // Order matters. The refused rows come first and quote `notes_base` and `brief_base` while these
  // are still current; the last two rows replace those revisions. Success is 201 for a new file
  // and 200 for a new revision.
  for (const CommitCase& c : std::vector<CommitCase>{
           {"viewer, new file in the share", viewer, NodeId(), plans, std::nullopt, std::nullopt, 403, "forbidden"},
           {"stranger, new file in the share", stranger, NodeId(), plans, std::nullopt, std::nullopt, 404, "not_found"},
           {"editor, new file outside", editor, NodeId(), outside, std::nullopt, std::nullopt, 404, "not_found"},
           {"editor, new file at the drive root", editor, NodeId(), root(), std::nullopt, std::nullopt, 404, "not_found"},
           {"editor, over a file outside", editor, secret, plans, std::nullopt, std::nullopt, 404, "not_found"},
           {"editor, a file inside moved out", editor, notes, outside, notes_base, std::nullopt, 403, "forbidden"},
           {"editor, the shared file moved in", editor, brief, plans, brief_base, std::nullopt, 403, "forbidden"},
           {"editor, a copy beside a file outside", editor, NodeId(), plans, std::nullopt, secret, 403, "forbidden"},
           {"editor, new file in the share", editor, NodeId(), plans, std::nullopt, std::nullopt, 201, ""},
           {"editor, new file in a subfolder", editor, NodeId(), drafts, std::nullopt, std::nullopt, 201, ""},
           {"editor, a new revision inside", editor, notes, plans, notes_base, std::nullopt, 200, ""},
           {"editor, a new revision of the shared file", editor, brief, root(), brief_base, std::nullopt, 200, ""},
       }) {
    // Existing files keep their names, so a new revision is not a rename as well. New files are
    // named after their case, which the listings at the end look for. Every row quotes the
    // editor's session, even those of the viewer and the stranger.
    json::Json body{{"revisionId", RevisionId().to_string()},
                    {"uploadSessionId", session.body["uploadSessionId"]},
                    {"nodeId", c.node.to_string()},
                    {"parentId", c.parent.to_string()},
                    {"name", c.node == notes ? "notes.txt" : c.node == brief ? "brief.txt" : std::string(c.what) + ".txt"},
                    {"baseRevisionId", c.base ? json::Json(*c.base) : json::Json(nullptr)},
                    {"size", content.size()},
                    {"contentHash", hash},
                    {"mimeType", "text/plain"},
                    {"blocks", {hash}}};
    // Only the conflict row has this key. It tries to tie a copy inside the share to a file
    // outside it, which the editor may not touch.
    if (c.conflict_of) body["conflictOf"] = {{"nodeId", c.conflict_of->to_string()}, {"reason", "edit"}};
    Exchange got = post(drive + "/revisions", body, c.token);
    EXPECT_EQ(got.status, c.status) << c.what << ": " << got.raw;
    if (*c.code != '\0') {
      EXPECT_EQ(got.code(), c.code) << c.what;
    }
  }

  // The owner sees what the editor put inside, and nothing changed outside.
  auto names = [&](const NodeId& folder) {
    std::vector<std::string> out;
    Exchange listing = get(drive + "/nodes/" + folder.to_string() + "/children");
    for (const auto& item : listing.body["items"]) out.push_back(item["name"].get<std::string>());
    // Sorted so that the comparison does not depend on the listing's order. Capitals sort before
    // small letters, which puts "Drafts" ahead of "editor, ...".
    std::sort(out.begin(), out.end());
    return out;
  };
  // Exactly these names: a refused commit that had still left a file behind would add one and fail
  // the comparison.
  EXPECT_EQ(names(plans), (std::vector<std::string>{"Drafts", "editor, new file in the share.txt", "notes.txt"}));
  EXPECT_EQ(names(drafts), (std::vector<std::string>{"editor, new file in a subfolder.txt"}));
  EXPECT_EQ(names(outside), (std::vector<std::string>{"secret.txt"}));
  // Still the first version, so the refused commit over this file did not touch it.
  EXPECT_EQ(get(drive + "/nodes/" + secret.to_string()).body["version"], 1);
  // The refused conflict copy must not leave a conflict record either.
  EXPECT_EQ(get(drive + "/conflicts").body["items"].size(), 0u);
  Exchange shared_file = get(drive + "/nodes/" + brief.to_string());
  EXPECT_EQ(shared_file.body["parentId"], root().to_string());
  // The size went from the 13 bytes of "a shared file" to 24, so the editor's revision did land,
  // and the file stayed at the drive root.
  EXPECT_EQ(shared_file.body["revision"]["size"], content.size());
}

TEST_F(SharingTest, ARequestListsItsReceivedFilesNewestFirstInPages) {
  NodeId inbox = *NodeId::from_str(new_folder(seeded.personal, root(), "Inbox")["id"].get<std::string>());
  std::string drive = drive_path(seeded.personal);
  // The deadline is long past, which is what makes the uploads below count as late.
  Exchange made = post(drive + "/file-requests", {{"folderId", inbox.to_string()}, {"title", "Photos"}, {"deadline", "2000-01-01T00:00:00Z"}});
  ASSERT_EQ(made.status, 201);
  std::string id = made.body["id"];
  httplib::Client control(service->address());
  std::vector<NodeId> files;
  for (int i = 0; i < 3; ++i) {
    files.emplace_back();
    // File i holds i + 1 bytes, so the sizes are 1, 2 and 3 and each file can be told apart by
    // size as well as by name.
    ASSERT_EQ(upload(seeded.personal, files.back(), inbox, "f" + std::to_string(i) + ".txt", std::string(static_cast<std::size_t>(i + 1), 'x')).status, 201);
    json::Json body{{"namespaceId", seeded.personal.to_string()}, {"requestId", id}, {"nodeId", files.back().to_string()}, {"uploaderName", "Cleo"}};
    // The owner uploads the file as usual, and this control call then records it as received
    // through the request from the named uploader.
    ASSERT_EQ(control.Post("/__control/file-request-upload", body.dump(), "application/json")->status, 200);
  }
  std::string uploads = drive + "/file-requests/" + id + "/uploads";
  // Three files at two a page: f2 and f1 come first, and f0 is left for the second page.
  Exchange first = get(uploads + "?limit=2");
  ASSERT_EQ(first.status, 200);
  ASSERT_EQ(first.body["items"].size(), 2u);
  EXPECT_EQ(first.body["items"][0]["name"], "f2.txt");
  EXPECT_EQ(first.body["items"][0]["size"], 3);
  EXPECT_EQ(first.body["items"][0]["late"], true);
  EXPECT_EQ(first.body["items"][0]["uploaderName"], "Cleo");
  Exchange rest = get(uploads + "?limit=2&pageToken=" + first.body["nextPageToken"].get<std::string>());
  ASSERT_EQ(rest.body["items"].size(), 1u);
  EXPECT_EQ(rest.body["items"][0]["name"], "f0.txt");
  // A missing token is how the last page is recognized.
  EXPECT_FALSE(rest.body.contains("nextPageToken"));
  // A limit of 0 is refused and not taken to mean "no limit" or a default.
  EXPECT_EQ(get(uploads + "?limit=0").status, 400);

  // Trashes f0, the oldest file, so it is found at index 2 of the newest-first list.
  std::int64_t version = get(drive + "/nodes/" + files[0].to_string()).body["version"];
  ASSERT_EQ(del(drive + "/nodes/" + files[0].to_string() + "?ifVersion=" + std::to_string(version)).status, 204);
  EXPECT_EQ(get(uploads).body["items"][2]["trashed"], true);
  Exchange listed = get("/v1/organizations/" + seeded.organization.to_string() + "/file-requests");
  // The trashed file stays in the request's totals: three files, and 1 + 2 + 3 = 6 bytes.
  EXPECT_EQ(listed.body["items"][0]["fileCount"], 3);
  EXPECT_EQ(listed.body["items"][0]["totalSize"], 6);
}

// A bulk share succeeds as a whole and reports on each item, so one bad item does not stop the
// others.
TEST_F(SharingTest, BulkShareAnswersEachItem) {
  NodeId a = *NodeId::from_str(new_folder(seeded.personal, root(), "A")["id"].get<std::string>());
  NodeId b = *NodeId::from_str(new_folder(seeded.personal, root(), "B")["id"].get<std::string>());
  AccountId guest = service->add_account("guest@example.test", "Guest");
  service->grant(seeded.team, guest, "viewer");
  std::string bulk = "/v1/organizations/" + seeded.organization.to_string() + "/bulk/share";
  auto item = [&](const NodeId& n) { return json::Json{{"namespaceId", seeded.personal.to_string()}, {"nodeId", n.to_string()}}; };
  // Gives the guest the same role on A beforehand, so the bulk call has nothing to change there.
  ASSERT_EQ(post(drive_path(seeded.personal) + "/nodes/" + a.to_string() + "/people", {{"userIds", {guest.to_string()}}, {"role", "editor"}}).status, 200);
  // One item for each outcome, in the order of the results: already shared, newly shared, a
  // drive's root, and an id that belongs to nothing.
  Exchange done = post(bulk, {{"items", {item(a), item(b), item(root()), item(NodeId())}}, {"userIds", {guest.to_string()}}, {"role", "editor"}, {"notify", false}});
  ASSERT_EQ(done.status, 200);
  std::vector<std::string> outcome;
  // Takes the reason if a result has one and its status otherwise, so a single list of words
  // covers both kinds.
  for (const auto& r : done.body["results"]) outcome.push_back(r.value("reason", r["status"].get<std::string>()));
  EXPECT_EQ(outcome, (std::vector<std::string>{"unchanged", "done", "root_folder", "not_found"}));

  json::Json many = json::Json::array();
  // The same person 51 times. The limit is applied to the entries as sent, since merging the
  // repeats first would leave a single person.
  for (int i = 0; i < 51; ++i) many.push_back(guest.to_string());
  Exchange crowded = post(bulk, {{"items", {item(b)}}, {"userIds", many}, {"role", "viewer"}});
  // Too many people is reported on the item, inside the results, while sharing with oneself in the
  // next call is an error of the whole request.
  EXPECT_EQ(crowded.body["results"][0]["reason"], "too_many_people");
  EXPECT_EQ(post(bulk, {{"items", {item(b)}}, {"userIds", {seeded.account.to_string()}}, {"role", "viewer"}}).code(), "cannot_share_with_self");
}

TEST_F(SharingTest, FileRequestsCloseReopenAndRefuseDangerousTypes) {
  std::string folder = new_folder(seeded.personal, root(), "Inbox")["id"];
  std::string requests = drive_path(seeded.personal) + "/file-requests";
  // One blocked type is enough to refuse the request, even next to an allowed one.
  EXPECT_EQ(post(requests, {{"folderId", folder}, {"title", "Inbox"}, {"allowedTypes", {"pdf", "exe"}}}).code(), "type_always_blocked");
  // 3 << 30 is 3,221,225,472 bytes, more than a 32-bit int can hold, hence the LL.
  EXPECT_EQ(post(requests, {{"folderId", folder}, {"title", "Inbox"}, {"maxFileSize", (3LL << 30)}}).status, 400);
  Exchange made = post(requests, {{"folderId", folder}, {"title", "Inbox"}, {"allowedTypes", {"pdf"}}});
  ASSERT_EQ(made.status, 201);
  EXPECT_EQ(made.body["state"], "open");
  std::string one = requests + "/" + made.body["id"].get<std::string>();
  EXPECT_EQ(post(one + "/close", json::Json::object()).body["state"], "closed");
  std::string list = "/v1/organizations/" + seeded.organization.to_string() + "/file-requests";
  // The filter works on the current state, so the closed request has moved from one list to the
  // other.
  EXPECT_EQ(get(list + "?status=open").body["items"].size(), 0u);
  EXPECT_EQ(get(list + "?status=closed").body["items"].size(), 1u);
  EXPECT_EQ(post(one + "/reopen", json::Json::object()).body["state"], "open");

  // An empty list takes every feature away, including the one that file requests need.
  plan(json::Json::array());
  // The request was reopened just before, yet it now reports "plan" as its state. It is still
  // listed, while creating another one answers 402.
  EXPECT_EQ(get(list).body["items"][0]["state"], "plan");
  EXPECT_EQ(post(requests, {{"folderId", folder}, {"title", "Again"}}).status, 402);
}

}  // namespace
}  // namespace drive::fake::testing
