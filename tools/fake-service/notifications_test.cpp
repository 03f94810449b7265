// The notification centre's routes: the list with its filters and pages,
// unread counts, locked preference channels, one-click unsubscribe,
// announcements, and the live stream with its control routes.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "service_fixture.h"

namespace drive::fake::testing {
namespace {

// The tests talk to the service over HTTP: they arrange state through the /__control/ routes,
// which get an empty token, then check what the public /v1/ routes answer. Calls that name no
// token act for the seeded account. Stream tests need a second thread, because a stream request
// does not return until the service ends it.
class NotificationsTest : public ServiceTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp runs, so that the option is in place when the service starts; the
    // helpers below post to /__control/ routes.
    options.control = true;
    ServiceTest::SetUp();
  }

  std::string add(const json::Json& extra = json::Json::object()) {
    json::Json body{{"accountId", seeded.account.to_string()}, {"event", "comment"},
                    {"organizationId", seeded.organization.to_string()}};
    // Keys in `extra` replace the defaults as well as adding to them, so {"organizationId", ""}
    // turns the notification into one outside any organization.
    body.update(extra);
    Exchange e = post("/__control/notifications", body, "");
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_EQ(e.status, 200) << e.raw;
    return e.body["id"].get<std::string>();
  }

  // Takes the body by value, so the account id can be set without touching the caller's object. A
  // failed ASSERT here leaves only this helper; the calling test runs on.
  void control(const std::string& name, json::Json body) {
    body["accountId"] = seeded.account.to_string();
    Exchange e = post("/__control/notifications/" + name, body, "");
    ASSERT_EQ(e.status, 200) << e.raw;
  }

  // The query is appended as it stands after the first parameter, so it must be empty or start
  // with "&".
  std::string list(const std::string& query) { return "/v1/notifications?organizationId=" + seeded.organization.to_string() + query; }
};

TEST_F(NotificationsTest, ListsNewestFirstInPagesAndFiltersUnreadAndArchived) {
  std::string a = add();
  std::string b = add();
  std::string c = add({{"organizationId", ""}});  // addressed to the user outside any organization
  // From here a is read, b is archived but was never marked read, and c is untouched. The counts
  // below depend on this mix.
  ASSERT_EQ(post("/v1/notifications/" + a + "/read", {{"read", true}}).status, 204);
  ASSERT_EQ(post("/v1/notifications/" + b + "/archive", json::Json::object()).status, 204);

  // A limit of 1 forces a page break. "all" leaves out the archived b, so the pages are c, then a,
  // and the second page has no token for a third.
  Exchange first = get(list("&filter=all&limit=1"));
  ASSERT_EQ(first.status, 200) << first.raw;
  EXPECT_EQ(first.body["items"][0]["id"], c);
  EXPECT_TRUE(first.body["items"][0]["organizationId"].is_null());
  Exchange second = get(list("&filter=all&limit=1&pageToken=" + first.body["nextPageToken"].get<std::string>()));
  EXPECT_EQ(second.body["items"][0]["id"], a);
  EXPECT_TRUE(second.body["nextPageToken"].is_null());
  // Only c counts: a is read, and b left the unread list when it was archived.
  EXPECT_EQ(get(list("&filter=unread")).body["items"].size(), 1u);
  EXPECT_EQ(get(list("&filter=archived")).body["items"][0]["id"], b);
  EXPECT_EQ(get(list("&filter=nope")).status, 400);

  Exchange unread = get("/v1/notifications/unread");
  // "addressed" counts c, which belongs to no organization. The organization's own count is 0, as
  // archiving b took it out without a read.
  EXPECT_EQ(unread.body["addressed"], 1);
  EXPECT_EQ(unread.body["organizations"][0]["unread"], 0);
  // Naming the organization also clears what is addressed to the user outside it, so c's count
  // drops from 1 to 0.
  ASSERT_EQ(post("/v1/notifications/read-all", {{"organizationId", seeded.organization.to_string()}}).status, 204);
  EXPECT_EQ(get("/v1/notifications/unread").body["addressed"], 0);
}

TEST_F(NotificationsTest, LockedChannelsCannotChangeAndUnsubscribeWorksOnce) {
  control("settings", {{"types", {{{"type", "comment"}, {"inApp", true}, {"email", true}, {"push", true}, {"locked", {"push"}}}}}});
  // Hides the fixture's `put` within this test, to return the status together with the parsed
  // body. No answer at all gives status 0 and a null body, which fails the checks below.
  auto put = [&](const json::Json& type) {
    auto r = client->Put("/v1/notification-preferences", {{"Authorization", "Bearer " + seeded.tokens.access_token}},
                         json::Json{{"types", {type}}}.dump(), "application/json");
    return r ? std::pair{r->status, json::Json::parse(r->body)} : std::pair{0, json::Json()};
  };
  // Push is locked while on, so asking for false is refused.
  auto [locked, refusal] = put({{"type", "comment"}, {"inApp", false}, {"email", true}, {"push", false}});
  EXPECT_EQ(locked, 409);
  EXPECT_EQ(refusal["code"], "notification_channel_locked");
  // Sending the locked channel with its present value is no change and passes, so a client can
  // send the whole row back. The answer still carries the "locked" list, which the request left
  // out.
  auto [ok, whole] = put({{"type", "comment"}, {"inApp", false}, {"email", true}, {"push", true}});
  ASSERT_EQ(ok, 200);
  EXPECT_EQ(whole["types"][0], (json::Json{{"type", "comment"}, {"inApp", false}, {"email", true}, {"push", true}, {"locked", {"push"}}}));

  // The token stands for one account and one type. It is spent below with an empty access token,
  // so unsubscribing needs no sign-in.
  Exchange token = post("/__control/notifications/unsubscribe-token", {{"accountId", seeded.account.to_string()}, {"type", "comment"}}, "");
  json::Json body{{"token", token.body["token"]}};
  Exchange done = post("/v1/notifications/unsubscribe", body, "");
  EXPECT_EQ(done.body, (json::Json{{"type", "comment"}}));
  EXPECT_EQ(get("/v1/notification-preferences").body["types"][0]["email"], false);
  // The first use spent the token, so the same body is now refused.
  EXPECT_EQ(post("/v1/notifications/unsubscribe", body, "").code(), "unsubscribe_token_invalid");
}

TEST_F(NotificationsTest, AnnouncementsNeedTheRightAndValidFields) {
  std::string path = "/v1/organizations/" + seeded.organization.to_string() + "/broadcasts";
  // The far expiry keeps the announcement live for the whole test. Each bad body below is a copy
  // with one field changed, so that field alone explains the refusal.
  json::Json good{{"title", "Closed"}, {"body", "Friday"}, {"audience", "everyone"}, {"expiresAt", "2999-01-01T00:00:00Z"}};
  json::Json long_title = good;
  long_title["title"] = std::string(121, 'x');
  EXPECT_EQ(post(path, long_title).code(), "broadcast_invalid");
  json::Json admins = good;
  admins["audience"] = "staff";
  EXPECT_EQ(post(path, admins).code(), "broadcast_invalid");
  Exchange sent = post(path, good);
  ASSERT_EQ(sent.status, 201) << sent.raw;
  EXPECT_EQ(sent.body["live"], true);
  // Ending keeps the record: the answer is the same announcement, no longer live and with its end
  // time filled in.
  Exchange ended = post(path + "/" + sent.body["id"].get<std::string>() + "/end", json::Json::object());
  EXPECT_EQ(ended.body["live"], false);
  EXPECT_FALSE(ended.body["endedAt"].is_null());
  // Takes the right to send away. The list can still be read, and `good`, accepted a moment ago,
  // now gets 403.
  ASSERT_EQ(post("/__control/notifications/can-send", {{"organizationId", seeded.organization.to_string()}, {"canSend", false}}, "").status, 200);
  EXPECT_EQ(get(path).body["canSend"], false);
  EXPECT_EQ(post(path, good).status, 403);
}

// The right to send is the member role, not owning a drive: every member
// owns a personal drive of the organization.
TEST_F(NotificationsTest, AnnouncementsAreSentByOwnersAndAdminsOnly) {
  std::string org = "/v1/organizations/" + seeded.organization.to_string();
  ASSERT_EQ(get(org + "/members").status, 200);  // the seeded account becomes the owner
  AccountId other = service->add_account("bo@example.test", "Bo");
  service->grant(service->add_drive(seeded.organization, "personal", "My Drive"), other, "owner");
  std::string bo = service->sign_in(other, service->add_device(other, "Bo's computer")).access_token;
  ASSERT_EQ(get(org + "/members", bo).status, 200);  // Bo's record, as a member

  // Looks the role up in the caller's own organization list. An organization that is not listed
  // gives an empty string, which matches no expected role.
  auto role_of = [&](const std::string& token) {
    for (const auto& o : get("/v1/organizations", token).body)
      if (o["id"] == seeded.organization.to_string()) return o["role"].get<std::string>();
    return std::string();
  };
  json::Json good{{"title", "Closed"}, {"body", "Friday"}, {"audience", "everyone"}, {"expiresAt", "2999-01-01T00:00:00Z"}};
  EXPECT_EQ(role_of(bo), "member");
  EXPECT_EQ(get(org + "/broadcasts", bo).body["canSend"], false);
  EXPECT_EQ(post(org + "/broadcasts", good, bo).status, 403);
  Exchange sent = post(org + "/broadcasts", good);
  ASSERT_EQ(sent.status, 201) << sent.raw;
  std::string end = org + "/broadcasts/" + sent.body["id"].get<std::string>() + "/end";
  // A plain member who tries to end an announcement gets 404, whereas sending one gets 403.
  EXPECT_EQ(post(end, json::Json::object(), bo).status, 404);
  EXPECT_EQ(get(org + "/broadcasts", bo).body["items"].size(), 1u);  // members still see it

  // Bo's token is not renewed after the promotion, so the checks below also show that the new role
  // applies to a session already open.
  ASSERT_EQ(put(org + "/members/" + other.to_string() + "/role", {{"role", "admin"}}).status, 204);
  EXPECT_EQ(role_of(bo), "admin");
  EXPECT_EQ(get(org + "/broadcasts", bo).body["canSend"], true);
  // The seeded account sent this announcement, so an admin may end one that somebody else sent.
  EXPECT_EQ(post(end, json::Json::object(), bo).status, 200);
}

// Reads one stream request on its own thread until the service closes it.
struct StreamReader {
  // Guards `text` and `status` while the thread runs. The tests read both without it only after
  // joining the thread.
  std::mutex mutex;
  std::condition_variable grew;
  std::string text;
  // Stays 0 while the request runs, then holds the HTTP status, or -1 when there was no proper
  // answer. wait_for takes any other value than 0 as the end.
  int status = 0;
  // Must be joined before the reader goes out of scope, since destroying a joinable std::thread
  // terminates the program. The tests first end the stream, so that the join can return.
  std::thread thread;

  StreamReader(std::uint16_t port, const std::string& token, const std::string& last_id) {
    // The port and strings are copied, because the constructor may return before the thread has
    // used them. Starting it in the body means that the members it touches already exist.
    thread = std::thread([this, port, token, last_id] {
      httplib::Client c("127.0.0.1", port);
      // Bounds a silent stream: after 30 seconds without data the request fails, `status` becomes
      // -1 and a waiting test wakes up.
      c.set_read_timeout(30, 0);
      httplib::Headers h{{"Authorization", "Bearer " + token}};
      if (!last_id.empty()) h.emplace("Last-Event-ID", last_id);
      // A chunk may end in the middle of an event, so chunks are joined in `text` and searched
      // there. Returning true keeps the request going.
      auto r = c.Get("/v1/notifications/stream", h, [this](const char* data, std::size_t n) {
        std::lock_guard lock(mutex);
        text.append(data, n);
        grew.notify_all();
        return true;
      });
      std::lock_guard lock(mutex);
      status = r ? r->status : -1;
      grew.notify_all();
    });
  }
  // Returns once `part` arrived or the request ended.
  void wait_for(const std::string& part) {
    std::unique_lock lock(mutex);
    // The condition is tested before sleeping, so text that came earlier is not missed. Watching
    // `status` too keeps a refused or broken request from blocking the test; the caller's own
    // checks then report the missing text.
    grew.wait(lock, [&] { return text.find(part) != std::string::npos || status != 0; });
  }
};

TEST_F(NotificationsTest, StreamSendsLoggedEventsReplaysAfterTheLastIdAndEndsOnRequest) {
  StreamReader live(service->port(), seeded.tokens.access_token, "");
  // A line starting with a colon is a comment in an event stream. Waiting for it makes sure the
  // stream is open before the first event is added.
  live.wait_for(": open");
  std::string id = add();
  // The line break in the data must come out as two "data:" lines, since a bare one would break
  // the event's framing.
  control("event", {{"event", "reconnect"}, {"data", "a\nb"}});
  live.wait_for("event: reconnect");
  control("end", json::Json::object());
  live.thread.join();
  EXPECT_EQ(live.status, 200);
  EXPECT_NE(live.text.find("event: notification\nid: 1\ndata: {\"id\":\"" + id + "\""), std::string::npos) << live.text;
  EXPECT_NE(live.text.find("event: reconnect\nid: 2\ndata: a\ndata: b\n\n"), std::string::npos) << live.text;

  // No new event is added here. With last id 1 the service replays from id 2, so the reconnect
  // event arrives again and the notification, id 1, does not.
  StreamReader replay(service->port(), seeded.tokens.access_token, "1");
  replay.wait_for("event: reconnect");
  control("end", json::Json::object());
  replay.thread.join();
  EXPECT_EQ(replay.text.find("event: notification"), std::string::npos) << replay.text;

  // The next stream request is answered with this status and wait, so a plain Get that returns at
  // once will do.
  control("refuse", {{"status", 429}, {"retryAfter", 600}});
  auto r = client->Get("/v1/notifications/stream", {{"Authorization", "Bearer " + seeded.tokens.access_token}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 429);
  EXPECT_EQ(r->get_header_value("Retry-After"), "600");
}

}  // namespace
}  // namespace drive::fake::testing
