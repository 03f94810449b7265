// The list screens' calls: copy, archive and star (one item and in bulk),
// the starred, recent and archived lists, searching, saved searches and
// team drives.
#include "service_fixture.h"

namespace drive::fake::testing {
namespace {

// Exercises the calls behind the list screens: copying, starring, archiving, searching, recent
// files, saved searches and team drives. Content is mostly written in-process by the seeded second
// device, then changed and listed over HTTP by the signed-in account. Calls on one item go to a
// path in the drive, while bulk, search and team drive calls go to the organization and name
// drives by id. Tests that depend on who is calling seed a second account and use its token. Where
// lists are ordered by time, the clock is moved between steps.
class ListScreensTest : public ServiceTest {
 protected:
  NodeId root() const { return NodeId(root_of(seeded.personal)); }
  NodeId write(const std::string& name, const std::string& content, std::optional<NodeId> parent = std::nullopt) {
    auto made = service->remote_write_file(seeded.personal, seeded.other_device, parent.value_or(root()), name, content);
    EXPECT_TRUE(made.ok());
    return made->id;
  }
  std::string node(const NodeId& id) const { return drive_path(seeded.personal) + "/nodes/" + id.to_string(); }
  std::string org() const { return "/v1/organizations/" + seeded.organization.to_string(); }
  // Bulk calls belong to the organization, not to one drive, so each item has to name its drive as
  // well as its node.
  json::Json entry(const NodeId& id) const {
    return json::Json{{"namespaceId", seeded.personal.to_string()}, {"nodeId", id.to_string()}};
  }
  // Sends a PUT with an empty body, as the star and archive routes take none. It hides the
  // fixture's own put, which a test that needs a body calls as ServiceTest::put.
  Exchange put(const std::string& path) {
    httplib::Headers headers{{"Authorization", "Bearer " + seeded.tokens.access_token}};
    auto r = client->Put(path, headers, "", "application/json");
    Exchange e;
    // Without a reply there is nothing to read, so the untouched Exchange goes back and the result
    // is not dereferenced.
    if (!r) return e;
    e.status = r->status;
    // The third argument turns parse exceptions off: a body that is not JSON yields a discarded
    // value instead of ending the test with a throw.
    e.body = json::Json::parse(r->body, nullptr, false);
    return e;
  }
  std::vector<std::string> names(const json::Json& items, const char* member = nullptr) {
    std::vector<std::string> out;
    // Listings of one drive hold the nodes directly, while the starred and recent lists wrap each
    // node in a member such as "item", which the caller names.
    for (const auto& i : items) out.push_back((member ? i[member] : i)["name"].get<std::string>());
    return out;
  }
};

TEST_F(ListScreensTest, CopiesFilesBesideThemselvesAndFoldersWithTheirContents) {
  NodeId file = write("report.txt", "numbers");
  // The caller chooses the new node's id. The original's name is already taken in this folder, so
  // the service has to find a free one.
  Exchange copy = post(node(file) + "/copy", {{"id", NodeId().to_string()}, {"parentId", root().to_string()}});
  ASSERT_EQ(copy.status, 201);
  EXPECT_EQ(copy.body["name"], "report (copy).txt");
  // The copy gets a revision of its own, so later edits to either file do not share a history.
  EXPECT_NE(copy.body["revision"]["id"], get(node(file)).body["revision"]["id"]);
  // The suffix goes before the extension, and since "report (copy).txt" now exists the second copy
  // is numbered 2.
  EXPECT_EQ(post(node(file) + "/copy", {{"id", NodeId().to_string()}, {"parentId", root().to_string()}}).body["name"],
            "report (copy 2).txt");

  json::Json folder = new_folder(seeded.personal, root(), "album");
  NodeId folder_id = *NodeId::from_str(folder["id"].get<std::string>());
  write("a.png", "png", folder_id);
  json::Json other = new_folder(seeded.personal, root(), "elsewhere");
  NodeId copied = NodeId();
  // No "album" exists in the target folder, so the copy keeps its name without a suffix.
  Exchange deep = post(node(folder_id) + "/copy", {{"id", copied.to_string()}, {"parentId", other["id"]}});
  ASSERT_EQ(deep.status, 201);
  EXPECT_EQ(deep.body["name"], "album");
  EXPECT_EQ(names(get(node(copied) + "/children").body["items"]), std::vector<std::string>{"a.png"});

  // A folder copied into itself would have to contain its own copy, so this is refused.
  EXPECT_EQ(post(node(folder_id) + "/copy", {{"id", NodeId().to_string()}, {"parentId", folder_id.to_string()}}).code(),
            "move_into_self");
  EXPECT_EQ(post(node(NodeId()) + "/copy", {{"id", NodeId().to_string()}, {"parentId", root().to_string()}}).status, 404);
}

TEST_F(ListScreensTest, BulkStarsReportEachItemAndTheListShowsThem) {
  NodeId a = write("a.txt", "a");
  NodeId b = write("b.txt", "b");
  ASSERT_EQ(put(node(a) + "/favorite").status, 200);
  // Gives b.txt a later star than a.txt; the list below is ordered by that time.
  service->advance_clock(std::chrono::seconds(1));
  // The call succeeds as a whole and reports per item, in the order sent: a.txt already has its
  // star, b.txt gets one, the unknown id is not found and the root folder cannot be starred. One
  // failing item does not stop the others.
  Exchange bulk = post(org() + "/bulk/favorites",
                       {{"favorite", true}, {"items", json::Json::array({entry(a), entry(b), entry(NodeId()), entry(root())})}});
  ASSERT_EQ(bulk.status, 200);
  std::vector<std::pair<std::string, std::string>> got;
  // Only failed items carry a reason, so the default fills in for the rest.
  for (const auto& r : bulk.body["results"]) got.emplace_back(r["status"], r.value("reason", ""));
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"unchanged", ""}, {"done", ""}, {"failed", "not_found"}, {"failed", "root_folder"}}));

  // The latest star comes first: b.txt is alone on the first page, and its token leads to a.txt.
  Exchange list = get("/v1/favorites?organizationId=" + seeded.organization.to_string() + "&limit=1");
  ASSERT_EQ(list.status, 200);
  EXPECT_EQ(names(list.body["items"], "item"), std::vector<std::string>{"b.txt"});
  EXPECT_EQ(get("/v1/favorites?organizationId=" + seeded.organization.to_string() + "&pageToken=" +
                list.body["nextPageToken"].get<std::string>())
                .body["items"][0]["item"]["name"],
            "a.txt");
  EXPECT_EQ(get(drive_path(seeded.personal) + "/nodes/" + root().to_string() + "/children").body["items"][0]["favorite"], true);

  json::Json many = json::Json::array();
  // All 101 entries name a file that exists, so it is the length of the list that gets the call
  // refused.
  for (int i = 0; i < 101; ++i) many.push_back(entry(a));
  EXPECT_EQ(post(org() + "/bulk/favorites", {{"favorite", false}, {"items", many}}).status, 400);
}

TEST_F(ListScreensTest, ArchivedItemsLeaveListingsThatExcludeThem) {
  NodeId kept = write("kept.txt", "k");
  NodeId old = write("old.txt", "o");
  ASSERT_EQ(put(node(old) + "/archive").body["archived"], true);
  std::string children = node(root()) + "/children";
  EXPECT_EQ(names(get(children + "?archived=exclude").body["items"]), std::vector<std::string>{"kept.txt"});
  EXPECT_EQ(get(children + "?archived=include").body["items"].size(), 2u);
  EXPECT_EQ(names(get(drive_path(seeded.personal) + "/archived").body["items"]), std::vector<std::string>{"old.txt"});

  // Sets the flag rather than toggling it: old.txt is taken out of the archive, while kept.txt was
  // never in it and is reported unchanged.
  Exchange undo = post(org() + "/bulk/archive", {{"archived", false}, {"items", json::Json::array({entry(old), entry(kept)})}});
  EXPECT_EQ(undo.body["results"][0]["status"], "done");
  EXPECT_EQ(undo.body["results"][1]["status"], "unchanged");
  EXPECT_TRUE(get(drive_path(seeded.personal) + "/archived").body["items"].empty());
}

TEST_F(ListScreensTest, NameSearchFiltersByTypeFolderAndWindow) {
  json::Json folder = new_folder(seeded.personal, root(), "Plans");
  NodeId in = write("plan.pdf", "%PDF", *NodeId::from_str(folder["id"].get<std::string>()));
  write("plan.txt", "text");
  write("Plan", "exact");
  std::string search = drive_path(seeded.personal) + "/search?q=plan";
  // Case is ignored, so all four names match. Unlike a folder listing, the results do not put
  // folders first: "Plans" comes last.
  EXPECT_EQ(names(get(search).body["items"]), (std::vector<std::string>{"Plan", "plan.pdf", "plan.txt", "Plans"}));
  // The types are a comma-separated list in which "folder" counts as a type.
  EXPECT_EQ(names(get(search + "&types=pdf,folder").body["items"]), (std::vector<std::string>{"plan.pdf", "Plans"}));
  // Only what lies inside the folder is searched; the folder's own name matches too but is left
  // out.
  EXPECT_EQ(names(get(search + "&within=" + folder["id"].get<std::string>()).body["items"]),
            std::vector<std::string>{"plan.pdf"});
  // A date far ahead makes the outcome independent of the service's clock: nothing is modified
  // after it, and all four items before it.
  EXPECT_TRUE(get(search + "&modifiedAfter=2999-01-01T00:00:00Z").body["items"].empty());
  EXPECT_EQ(get(search + "&modifiedBefore=2999-01-01T00:00:00Z").body["items"].size(), 4u);
  EXPECT_EQ(get(search + "&modifiedAfter=yesterday").status, 400);
  // Archived items drop out of the search by default, so four results become three until they are
  // asked for.
  ASSERT_EQ(put(node(in) + "/archive").status, 200);
  EXPECT_EQ(get(search).body["items"].size(), 3u);
  EXPECT_EQ(get(search + "&archived=include").body["items"].size(), 4u);
}

TEST_F(ListScreensTest, ContentSearchFindsTextInsideFiles) {
  // The names are crossed on purpose: budget.txt does not contain the word and minutes.txt does,
  // so a match on names would give the wrong file. The upper-case query also shows that case is
  // ignored.
  write("minutes.txt", "The budget was approved on Monday.");
  write("budget.txt", "nothing here");
  Exchange found = get(org() + "/search/content?q=BUDGET");
  ASSERT_EQ(found.status, 200);
  EXPECT_EQ(found.body["available"], true);
  ASSERT_EQ(found.body["items"].size(), 1u);
  EXPECT_EQ(found.body["items"][0]["item"]["name"], "minutes.txt");
  EXPECT_NE(found.body["items"][0]["snippet"].get<std::string>().find("budget"), std::string::npos);
  EXPECT_EQ(get(org() + "/search/content?q=b").code(), "query_too_short");
  // The match lies in the personal drive, so narrowing the search to the team drive leaves
  // nothing.
  EXPECT_TRUE(get(org() + "/search/content?q=budget&namespaceId=" + seeded.team.to_string()).body["items"].empty());
}

TEST_F(ListScreensTest, SearchHistoryFeedsSuggestions) {
  ASSERT_EQ(post(org() + "/search/history", {{"query", "invoice"}}).status, 201);
  Exchange second = post(org() + "/search/history", {{"query", "inventory"}});
  // The repeated query joins its earlier entry and moves to the front: three posts give two
  // suggestions, with "invoice" ahead of the later "inventory".
  post(org() + "/search/history", {{"query", "invoice"}});
  Exchange hints = get(org() + "/search/suggestions?q=inv");
  ASSERT_EQ(hints.body["items"].size(), 2u);
  EXPECT_EQ(hints.body["items"][0]["query"], "invoice");
  EXPECT_EQ(del(org() + "/search/history/" + second.body["id"].get<std::string>()).status, 204);
  EXPECT_EQ(get(org() + "/search/suggestions?q=inv").body["items"].size(), 1u);
}

TEST_F(ListScreensTest, RecentListsOpenedAndChangedFilesByReason) {
  NodeId opened = write("seen.pdf", "%PDF");
  service->advance_clock(std::chrono::minutes(1));
  write("changed.txt", "x");
  service->advance_clock(std::chrono::minutes(1));
  // Opening the file at minute two makes it the most recent, although it was written at minute
  // zero and changed.txt at minute one.
  ASSERT_EQ(post(node(opened) + "/opened", json::Json::object()).status, 204);
  std::string recent = "/v1/home/recent?organizationId=" + seeded.organization.to_string();
  Exchange all = get(recent);
  ASSERT_EQ(all.status, 200);
  EXPECT_EQ(names(all.body["items"], "item"), (std::vector<std::string>{"seen.pdf", "changed.txt"}));
  EXPECT_EQ(all.body["items"][0]["reason"], "opened");
  // With this reason the time of change decides, so the order turns round: changed.txt from minute
  // one comes before seen.pdf from minute zero.
  EXPECT_EQ(names(get(recent + "&reason=modified").body["items"], "item"),
            (std::vector<std::string>{"changed.txt", "seen.pdf"}));
  EXPECT_EQ(names(get(recent + "&type=pdf").body["items"], "item"), std::vector<std::string>{"seen.pdf"});
}

TEST_F(ListScreensTest, TeamDrivesShowRolesAndMembers) {
  // The drive is added without a grant, so the caller has no role in it. It must still be listed,
  // with a null role.
  NamespaceId stranger = service->add_drive(seeded.organization, "team", "Finance");
  Exchange list = get(org() + "/team-drives");
  ASSERT_EQ(list.status, 200);
  std::map<std::string, json::Json> roles;
  for (const auto& d : list.body["items"]) roles[d["name"]] = d["role"];
  ASSERT_EQ(roles.count("Finance"), 1u);
  EXPECT_TRUE(roles["Finance"].is_null());
  EXPECT_EQ(list.body["canCreate"], true);
  Exchange members = get(org() + "/team-drives/" + seeded.team.to_string() + "/members");
  ASSERT_EQ(members.status, 200);
  EXPECT_EQ(members.body["items"][0]["role"], "owner");
  // A personal drive is not found under the team drive routes, even for its owner.
  EXPECT_EQ(get(org() + "/team-drives/" + seeded.personal.to_string() + "/members").status, 404);
  (void)stranger;
}

TEST_F(ListScreensTest, SavedSearchesAreTheAuthorsToChangeAndOrganizationOnesAreShared) {
  const std::string saved = org() + "/saved-searches";
  const std::string ns = seeded.personal.to_string();
  json::Json query{{"q", "plan"}, {"types", {"pdf"}}};
  // The spaces around the name are trimmed, and without a scope the search belongs to its author
  // alone. The query comes back just as it was sent.
  Exchange mine = post(saved, {{"name", " Plans "}, {"namespaceId", ns}, {"query", query}});
  ASSERT_EQ(mine.status, 201);
  EXPECT_EQ(mine.body["name"], "Plans");
  EXPECT_EQ(mine.body["scope"], "user");
  EXPECT_EQ(mine.body["query"], query);
  Exchange shared = post(saved, {{"name", "Team"}, {"namespaceId", seeded.team.to_string()}, {"scope", "organization"}});
  ASSERT_EQ(shared.status, 201);
  // One fault in each: a name that is blank once trimmed, an unknown drive, an unknown scope and a
  // query that is not an object.
  for (const json::Json& bad : {json::Json{{"name", "  "}, {"namespaceId", ns}},
                                json::Json{{"name", "x"}, {"namespaceId", NamespaceId().to_string()}},
                                json::Json{{"name", "x"}, {"namespaceId", ns}, {"scope", "world"}},
                                json::Json{{"name", "x"}, {"namespaceId", ns}, {"query", "q=plan"}}})
    EXPECT_EQ(post(saved, bad).status, 400) << bad.dump();

  const std::string one = saved + "/" + mine.body["id"].get<std::string>();
  Exchange pinned = patch(one, {{"pinned", true}, {"name", "Plan files"}});
  EXPECT_EQ(pinned.body["pinned"], true);
  EXPECT_EQ(pinned.body["name"], "Plan files");
  EXPECT_EQ(patch(one, {{"pinned", "yes"}}).status, 400);

  // A member of the organization sees only the shared one and cannot change it.
  SeededAccount bob = service->seed("bob@example.test");
  // The role in the team drive is what lets this second account in to the organization's shared
  // search.
  service->grant(seeded.team, bob.account, "viewer");
  Exchange seen = get(saved, bob.tokens.access_token);
  ASSERT_EQ(seen.status, 200);
  ASSERT_EQ(seen.body["items"].size(), 1u);
  EXPECT_EQ(seen.body["items"][0]["name"], "Team");
  EXPECT_EQ(seen.body["items"][0]["mine"], false);
  httplib::Headers as_bob{{"Authorization", "Bearer " + bob.tokens.access_token}};
  auto changed = client->Patch(saved + "/" + shared.body["id"].get<std::string>(), as_bob, R"({"name":"Mine now"})", "application/json");
  ASSERT_TRUE(changed);
  // The shared search is visible to him but not his, hence 403; the private one below is answered
  // 404, as if it did not exist.
  EXPECT_EQ(changed->status, 403);
  auto removed = client->Delete(one, as_bob);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->status, 404);

  // Success here also shows that the other account's attempt removed nothing. The second delete
  // finds nothing, and only the organization's search remains.
  EXPECT_EQ(del(one).status, 204);
  EXPECT_EQ(del(one).status, 404);
  EXPECT_EQ(get(saved).body["items"].size(), 1u);
}

TEST_F(ListScreensTest, CreatingATeamDriveMakesTheCreatorItsOwner) {
  Exchange made = post(org() + "/team-drives", {{"name", " Design "}});
  ASSERT_EQ(made.status, 201);
  EXPECT_EQ(made.body["name"], "Design");
  EXPECT_EQ(made.body["role"], "owner");
  EXPECT_EQ(made.body["hasManager"], true);
  // The first drive was stored under its trimmed name, so "Design" without spaces collides with
  // it.
  EXPECT_EQ(post(org() + "/team-drives", {{"name", "Design"}}).code(), "name_taken");
  EXPECT_EQ(post(org() + "/team-drives", {{"name", ""}}).code(), "validation_failed");
  // The limit lies between these two calls: 256 characters are refused and 255 are accepted.
  EXPECT_EQ(post(org() + "/team-drives", {{"name", std::string(256, 'x')}}).code(), "validation_failed");
  EXPECT_EQ(post(org() + "/team-drives", {{"name", std::string(255, 'x')}}).status, 201);

  SeededAccount bob = service->seed("bob@example.test");
  service->grant(seeded.team, bob.account, "viewer");
  EXPECT_EQ(post(org() + "/team-drives", {{"name", "Bob's"}}, bob.tokens.access_token).status, 403);
  std::vector<std::string> listed = names(get(org() + "/team-drives").body["items"]);
  // The refused second "Design" must not have left a drive behind.
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "Design"), 1);
}

// The organization's owners and admins create team drives, whatever their
// roles in its drives, and the audit log keeps each.
TEST_F(ListScreensTest, AnOrganizationAdminCreatesTeamDrives) {
  SeededAccount bob = service->seed("bob@example.test");
  service->grant(seeded.team, bob.account, "viewer");
  ASSERT_EQ(get(org() + "/members").status, 200);  // the owner's record first
  Exchange listed = get(org() + "/team-drives", bob.tokens.access_token);
  ASSERT_EQ(listed.status, 200);
  // The flag agrees with what the create call does: it is false while that call answers 403 and
  // true once it succeeds.
  EXPECT_EQ(listed.body["canCreate"], false);
  EXPECT_EQ(post(org() + "/team-drives", {{"name", "Bob's"}}, bob.tokens.access_token).status, 403);

  // Calls the fixture's put by its full name, because the one in this class hides it and cannot
  // send a body.
  ASSERT_EQ(ServiceTest::put(org() + "/members/" + bob.account.to_string() + "/role", json::Json{{"role", "admin"}}).status, 204);
  // The same token is used as before, so the new role takes effect without signing in again.
  EXPECT_EQ(get(org() + "/team-drives", bob.tokens.access_token).body["canCreate"], true);
  Exchange made = post(org() + "/team-drives", {{"name", "Bob's"}}, bob.tokens.access_token);
  ASSERT_EQ(made.status, 201);
  EXPECT_EQ(made.body["role"], "owner");
  Exchange audit = get(org() + "/audit");
  ASSERT_EQ(audit.status, 200);
  ASSERT_FALSE(audit.body["items"].empty());
  EXPECT_EQ(audit.body["items"][0]["target"], "team drive Bob's");
  // The log names the account that created the drive, not the one reading the log.
  EXPECT_EQ(audit.body["items"][0]["actor"], "bob@example.test");
}

}  // namespace
}  // namespace drive::fake::testing
