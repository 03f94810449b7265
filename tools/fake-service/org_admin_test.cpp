// The organization's admin calls: the audit log's pages, filters and
// exports, alert rules kept within their ranges, leaving, the upload folder,
// and the staff console's grant clock and byte totals.
#include "drive/core/time.h"
#include "service_fixture.h"

namespace drive::fake::testing {
namespace {

// The tests set up audit entries, takedowns, staff accounts and clocks through the /__control/
// routes, then check the organization and platform routes. The seeded account makes the
// organization's calls, and the platform calls carry a staff account's token.
class OrgAdminTest : public ServiceTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp, so that the service starts with the /__control/ routes these
    // tests use.
    options.control = true;
    ServiceTest::SetUp();
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
    // without this record.
    ASSERT_EQ(get(org() + "/members").status, 200);  // the caller's member record
  }
  std::string org() const { return "/v1/organizations/" + seeded.organization.to_string(); }
  // Adds the organization's id to a copy of the body and posts it without a token. A failed ASSERT
  // leaves only this helper, not the test that called it.
  void seed(const json::Json& body) {
    json::Json with = body;
    with["organizationId"] = seeded.organization.to_string();
    httplib::Client control(service->address());
    auto r = control.Post("/__control/org-admin", with.dump(), "application/json");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
  }
  // An export's text as answered.
  std::string text(const std::string& path) {
    httplib::Client c(service->address());
    auto r = c.Get(path.c_str(), httplib::Headers{{"Authorization", "Bearer " + seeded.tokens.access_token}});
    // A failure comes back as text such as "status 400", or "status -1" when there was no answer,
    // so one comparison can check either an export or a refusal.
    return r && r->status == 200 ? r->body : "status " + std::to_string(r ? r->status : -1);
  }
};

TEST_F(OrgAdminTest, TheAuditLogPagesByFiftyFiltersAndExportsWhatItShows) {
  // One entry written out plus 120 generated ones make 121, which gives pages of 50, 50 and 21.
  seed({{"audit", json::Json::array({{{"action", "sign_in_failed"}, {"outcome", "failure"}, {"actor", "mallory@example.test"}, {"ip", "10.2.3.4"}}})},
        {"auditCount", 120}});
  Exchange first = get(org() + "/audit");
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.body["items"].size(), 50u);
  // The cursor is the offset of the next entry, sent as a string, so the test can go straight to
  // the last page with 100.
  EXPECT_EQ(first.body["nextCursor"], "50");
  Exchange last = get(org() + "/audit?cursor=100");
  EXPECT_EQ(last.body["items"].size(), 21u);
  EXPECT_TRUE(last.body["nextCursor"].is_null());
  EXPECT_EQ(get(org() + "/audit?cursor=x").status, 400);

  // The two filters narrow together, and the entry written out above is the only one of the 121
  // that matches both.
  Exchange failed = get(org() + "/audit?outcome=failure&ip=10.2.3.4");
  ASSERT_EQ(failed.body["items"].size(), 1u);
  std::string id = failed.body["items"][0]["id"];
  EXPECT_EQ(get(org() + "/audit?eventId=" + id).body["items"][0]["actor"], "mallory@example.test");
  EXPECT_EQ(get(org() + "/audit?actor=nobody@example.test").body["items"].size(), 0u);

  // The service sets the time, so it is taken from the list. Lines end in CR LF, and the entry has
  // no target, which leaves an empty last column after the comma.
  EXPECT_EQ(text(org() + "/audit/export?format=csv&outcome=failure"),
            "at,actor,action,outcome,ip,target\r\n" + failed.body["items"][0]["at"].get<std::string>() +
                ",mallory@example.test,sign_in_failed,failure,10.2.3.4,\r\n");
  std::string lines = text(org() + "/audit/export?format=jsonl&outcome=failure");
  // Parsing fails on a second JSON value, so this also shows that the filter left exactly one line
  // in the export.
  EXPECT_EQ(json::Json::parse(lines)["id"], id);
  EXPECT_EQ(text(org() + "/audit/export?format=xml"), "status 400");
}

TEST_F(OrgAdminTest, AlertRulesStayWithinTheirRanges) {
  // A rule that is accepted as it stands, with a cooldown of 0 being allowed. Each case below
  // changes one field of a copy, so a 400 can only come from that field.
  json::Json good{{"kind", "failed_sign_ins"}, {"threshold", 5}, {"windowMinutes", 15}, {"cooldownMinutes", 0}, {"recipients", {"sec@example.test"}}};
  // The numbers lie outside what is accepted: a threshold of 0 or 1001, a window of 4 minutes and
  // a cooldown of 1441. The other cases are an unknown kind, no recipients, and a recipient that
  // is no address.
  for (const auto& [key, value] : std::vector<std::pair<std::string, json::Json>>{
           {"kind", "everything"}, {"threshold", 0}, {"threshold", 1001}, {"windowMinutes", 4}, {"cooldownMinutes", 1441},
           {"recipients", json::Json::array()}, {"recipients", {"not-an-address"}}}) {
    json::Json bad = good;
    bad[key] = value;
    EXPECT_EQ(post(org() + "/audit/alert-rules", bad).status, 400) << key << " " << value.dump();
  }
  Exchange made = post(org() + "/audit/alert-rules", good);
  ASSERT_EQ(made.status, 201);
  std::string rule = org() + "/audit/alert-rules/" + made.body["id"].get<std::string>();
  EXPECT_EQ(patch(rule, {{"paused", true}}).body["paused"], true);
  // A change goes through the range check too, not only the creation of a rule.
  EXPECT_EQ(patch(rule, {{"threshold", 0}}).status, 400);
  // The refused change left nothing behind: the threshold is still 5, and the pause set before it
  // holds.
  Exchange kept = get(org() + "/audit/alert-rules");
  EXPECT_EQ(kept.body["items"][0]["threshold"], 5);
  EXPECT_EQ(kept.body["items"][0]["paused"], true);
}

TEST_F(OrgAdminTest, TheLastOwnerCannotLeaveAndAnAppealNeedsAMessage) {
  // The seeded account is the organization's only owner, so leaving would leave it with none.
  Exchange refused = post(org() + "/leave", json::Json::object());
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.code(), "last_owner");
  // The list is expected in this order, as the appeal paths below pick the cases by position: the
  // dismissed one first, then the one given no state.
  seed({{"takedowns", json::Json::array({{{"target", "link"}, {"state", "dismissed"}}, {{"target", "file"}}})}});
  Exchange cases = get(org() + "/takedowns");
  ASSERT_EQ(cases.body["items"].size(), 2u);
  std::string dismissed = org() + "/takedowns/" + cases.body["items"][0]["id"].get<std::string>() + "/appeal";
  std::string actioned = org() + "/takedowns/" + cases.body["items"][1]["id"].get<std::string>() + "/appeal";
  // The message is fine here, so the refusal comes from the case's state.
  EXPECT_EQ(post(dismissed, {{"message", "please"}}).status, 409);
  // Spaces alone count as no message. The refusal does not use up the appeal: the next call on the
  // same case succeeds, and its text is stored trimmed.
  EXPECT_EQ(post(actioned, {{"message", "   "}}).status, 400);
  EXPECT_EQ(post(actioned, {{"message", " ours "}}).body["appeal"], "ours");
}

TEST_F(OrgAdminTest, TheUploadFolderAnswerFollowsItsPutTrashAndDelete) {
  const std::string team = seeded.team.to_string();
  EXPECT_EQ(get(org() + "/upload-folder").body["status"], "unset");
  // The spaces around the name are trimmed, so the repeated call with "Inbox" below finds the same
  // folder.
  Exchange set = put(org() + "/upload-folder", {{"namespaceId", team}, {"name", " Inbox "}});
  ASSERT_EQ(set.status, 200);
  Exchange chosen = get(org() + "/upload-folder");
  EXPECT_EQ(chosen.body["status"], "set");
  EXPECT_EQ(chosen.body["target"]["namespaceId"], team);
  EXPECT_EQ(chosen.body["target"]["name"], "Inbox");
  EXPECT_EQ(chosen.body["target"]["driveKind"], "team");
  const std::string folder = chosen.body["target"]["nodeId"];
  // A drive's root has the same id as the drive, so a different id shows that a folder was made
  // inside it.
  EXPECT_NE(folder, team);
  // The same name again keeps the folder that is there.
  ASSERT_EQ(put(org() + "/upload-folder", {{"namespaceId", team}, {"name", "Inbox"}}).status, 200);
  EXPECT_EQ(get(org() + "/upload-folder").body["target"]["nodeId"], folder);

  // The delete names version 1, the folder's first, which still holds after the repeated put.
  ASSERT_EQ(del("/v1/namespaces/" + team + "/nodes/" + folder + "?ifVersion=1").status, 204);
  Exchange trashed = get(org() + "/upload-folder");
  EXPECT_EQ(trashed.body["status"], "trashed");
  EXPECT_EQ(trashed.body["folder"]["name"], "Inbox");
  // With the chosen folder in the trash, the target falls back to the caller's personal drive,
  // while "folder" still describes the old choice.
  EXPECT_EQ(trashed.body["target"]["namespaceId"], seeded.personal.to_string());

  // Once the whole drive is gone the status moves from "trashed" to "unavailable". The setting
  // itself remains until it is deleted below.
  ASSERT_EQ(del(org() + "/team-drives/" + team).status, 204);
  EXPECT_EQ(get(org() + "/upload-folder").body["status"], "unavailable");
  ASSERT_EQ(del(org() + "/upload-folder").status, 204);
  Exchange cleared = get(org() + "/upload-folder");
  EXPECT_EQ(cleared.body["status"], "unset");
  // With nothing chosen, the target is the root of the personal drive, which shares the drive's
  // id.
  EXPECT_EQ(cleared.body["target"]["nodeId"], seeded.personal.to_string());
  // The team drive was deleted above, so it can no longer be chosen.
  EXPECT_EQ(put(org() + "/upload-folder", {{"namespaceId", team}, {"name", "Inbox"}}).status, 404);
}

TEST_F(OrgAdminTest, AGrantRunsPastItsEndOnItsOrganizationsClockAlone) {
  httplib::Client control(service->address());
  auto made = control.Post("/__control/accounts", json::Json{{"name", "Sam Staff"}, {"staff", true}}.dump(), "application/json");
  ASSERT_TRUE(made);
  // The platform routes below are called with this staff token, not the seeded account's.
  const std::string staff = json::Json::parse(made->body)["session"]["accessToken"];
  auto other = control.Post("/__control/accounts", json::Json{{"name", "Other"}}.dump(), "application/json");
  ASSERT_TRUE(other);
  const std::string mine = "/v1/platform/organizations/" + seeded.organization.to_string();
  const std::string theirs = "/v1/platform/organizations/" + json::Json::parse(other->body)["organizationId"].get<std::string>();
  // One hour ahead of the shared clock. The organization's clock is later moved by 7,200,000 ms,
  // two hours, so the grant is then an hour past its end.
  const std::string in_an_hour = time::rfc3339(now_ms() + 3'600'000);
  // Both organizations get the same grant, so the second shows what happens when the clock is not
  // moved.
  for (const std::string& o : {mine, theirs})
    ASSERT_EQ(put(o + "/grant", {{"planId", "business"}, {"endsAt", in_an_hour}, {"reason", "pilot"}}, staff).status, 200);

  auto moved = control.Post("/__control/platform-clock", json::Json{{"organizationId", seeded.organization.to_string()}, {"advanceMs", 7'200'000}}.dump(), "application/json");
  ASSERT_TRUE(moved);
  ASSERT_EQ(moved->status, 200);
  Exchange ended = get(mine, staff);
  EXPECT_TRUE(ended.body["grant"].is_null());
  // Without the grant the organization is back on the "team" plan, while the other one keeps
  // "business".
  EXPECT_EQ(ended.body["effectivePlanId"], "team");
  EXPECT_EQ(get(theirs, staff).body["effectivePlanId"], "business");
  // An end that lies ahead on the shared clock is past on the moved one.
  EXPECT_EQ(put(mine + "/grant", {{"planId", "business"}, {"endsAt", in_an_hour}, {"reason", "again"}}, staff).status, 400);
  EXPECT_EQ(control.Post("/__control/platform-clock", R"({"organizationId":"nope","advanceMs":1})", "application/json")->status, 400);
}

TEST_F(OrgAdminTest, UsageCountsTheBytesEachOrganizationStores) {
  httplib::Client control(service->address());
  auto made = control.Post("/__control/accounts", json::Json{{"name", "Sam Staff"}, {"staff", true}}.dump(), "application/json");
  ASSERT_TRUE(made);
  const std::string staff = json::Json::parse(made->body)["session"]["accessToken"];
  const std::string usage = "/v1/platform/organizations/" + seeded.organization.to_string() + "/usage";
  // Taken before the write, so the checks compare growth and do not depend on what is already
  // stored.
  const std::int64_t before = get(usage, staff).body["storageBytes"];
  const std::int64_t all_before = get("/v1/platform/usage", staff).body["storageBytes"];
  // Writes 1000 bytes directly through the service object, as the account's other device. The
  // organization's total and the total over all of them must each grow by exactly that.
  ASSERT_TRUE(service->remote_write_file(seeded.personal, seeded.other_device, root_of(seeded.personal), "a.bin", std::string(1000, 'a')).ok());
  EXPECT_EQ(get(usage, staff).body["storageBytes"], before + 1000);
  EXPECT_EQ(get("/v1/platform/usage", staff).body["storageBytes"], all_before + 1000);
}

}  // namespace
}  // namespace drive::fake::testing
