// The organization's admin calls: the audit log's pages, filters and
// exports, alert rules kept within their ranges, and leaving.
#include "service_fixture.h"

namespace drive::fake::testing {
namespace {

class OrgAdminTest : public ServiceTest {
 protected:
  void SetUp() override {
    options.control = true;
    ServiceTest::SetUp();
    ASSERT_EQ(get(org() + "/members").status, 200);  // the caller's member record
  }
  std::string org() const { return "/v1/organizations/" + seeded.organization.to_string(); }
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
    return r && r->status == 200 ? r->body : "status " + std::to_string(r ? r->status : -1);
  }
};

TEST_F(OrgAdminTest, TheAuditLogPagesByFiftyFiltersAndExportsWhatItShows) {
  seed({{"audit", json::Json::array({{{"action", "sign_in_failed"}, {"outcome", "failure"}, {"actor", "mallory@example.test"}, {"ip", "10.2.3.4"}}})},
        {"auditCount", 120}});
  Exchange first = get(org() + "/audit");
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.body["items"].size(), 50u);
  EXPECT_EQ(first.body["nextCursor"], "50");
  Exchange last = get(org() + "/audit?cursor=100");
  EXPECT_EQ(last.body["items"].size(), 21u);
  EXPECT_TRUE(last.body["nextCursor"].is_null());
  EXPECT_EQ(get(org() + "/audit?cursor=x").status, 400);

  Exchange failed = get(org() + "/audit?outcome=failure&ip=10.2.3.4");
  ASSERT_EQ(failed.body["items"].size(), 1u);
  std::string id = failed.body["items"][0]["id"];
  EXPECT_EQ(get(org() + "/audit?eventId=" + id).body["items"][0]["actor"], "mallory@example.test");
  EXPECT_EQ(get(org() + "/audit?actor=nobody@example.test").body["items"].size(), 0u);

  EXPECT_EQ(text(org() + "/audit/export?format=csv&outcome=failure"),
            "at,actor,action,outcome,ip,target\r\n" + failed.body["items"][0]["at"].get<std::string>() +
                ",mallory@example.test,sign_in_failed,failure,10.2.3.4,\r\n");
  std::string lines = text(org() + "/audit/export?format=jsonl&outcome=failure");
  EXPECT_EQ(json::Json::parse(lines)["id"], id);
  EXPECT_EQ(text(org() + "/audit/export?format=xml"), "status 400");
}

TEST_F(OrgAdminTest, AlertRulesStayWithinTheirRanges) {
  json::Json good{{"kind", "failed_sign_ins"}, {"threshold", 5}, {"windowMinutes", 15}, {"cooldownMinutes", 0}, {"recipients", {"sec@example.test"}}};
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
  EXPECT_EQ(patch(rule, {{"threshold", 0}}).status, 400);
  Exchange kept = get(org() + "/audit/alert-rules");
  EXPECT_EQ(kept.body["items"][0]["threshold"], 5);
  EXPECT_EQ(kept.body["items"][0]["paused"], true);
}

TEST_F(OrgAdminTest, TheLastOwnerCannotLeaveAndAnAppealNeedsAMessage) {
  Exchange refused = post(org() + "/leave", json::Json::object());
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.code(), "last_owner");
  seed({{"takedowns", json::Json::array({{{"target", "link"}, {"state", "dismissed"}}, {{"target", "file"}}})}});
  Exchange cases = get(org() + "/takedowns");
  ASSERT_EQ(cases.body["items"].size(), 2u);
  std::string dismissed = org() + "/takedowns/" + cases.body["items"][0]["id"].get<std::string>() + "/appeal";
  std::string actioned = org() + "/takedowns/" + cases.body["items"][1]["id"].get<std::string>() + "/appeal";
  EXPECT_EQ(post(dismissed, {{"message", "please"}}).status, 409);
  EXPECT_EQ(post(actioned, {{"message", "   "}}).status, 400);
  EXPECT_EQ(post(actioned, {{"message", " ours "}}).body["appeal"], "ours");
}

}  // namespace
}  // namespace drive::fake::testing
