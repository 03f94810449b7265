// The renewal's refusals, row by row: the callback's reason, the Error, the
// vault, wipe.json and what "session_token" answers afterwards.
#include <gtest/gtest.h>

#include <functional>

#include "desktop/session/session_commands.h"
#include "drive/core/http_error.h"
#include "session_fixture.h"

namespace drive::desktop {
namespace {

using testing::mode_of;
using testing::read_text;

// The causes in the table take the running test as a Refusals&, so they act on the same service
// and seeded device as the loop.
class Refusals : public testing::SessionTest {};

// Null is the answer once the session has ended; Last is the access token stored at sign-in, still
// given while the session is kept.
enum class Reply { Null, Last, Empty };

// A status of 0 means the error is not an HTTP one and is checked through the error field instead.
struct Row {
  const char* name;
  std::function<void(Refusals&)> cause;
  std::optional<std::string> reason;  // the callback's, when it runs
  std::string error;                  // the Error's display text ("" : http)
  std::uint16_t http_status;          // when the Error is Error::Http
  bool session_kept;
  bool wipe_marker;
  Reply reply;
};

TEST_F(Refusals, Table) {
  // The renewal itself says only "invalid_grant". The device is revoked on the service as well, so
  // "device_revoked" can come only from the lookup that follows.
  const auto revoked_by_lookup = [](Refusals& t) {
    t.refuse_renewals(401, "invalid_grant");
    t.service->revoke_device(t.seeded.device);
  };
  // In these rows a 401 ends the session whatever its code, and a 403 does so only with
  // account_suspended. Other HTTP errors and being offline keep it, run no callback and leave the
  // vault as it was. Only device_wipe leaves a marker.
  const std::vector<Row> rows = {
      {"401 device_wipe", [](Refusals& t) { t.service->order_wipe(t.seeded.device); }, "device_wipe",
       "signed out: device_wipe", 0, false, true, Reply::Null},
      {"401 device_revoked", [](Refusals& t) { t.service->revoke_device(t.seeded.device); }, "device_revoked",
       "signed out: device_revoked", 0, false, false, Reply::Null},
      {"401 account_suspended", [](Refusals& t) { t.service->suspend_account(t.seeded.account); },
       "account_suspended", "signed out: account_suspended", 0, false, false, Reply::Null},
      {"other 401, the lookup names the code", revoked_by_lookup, "device_revoked", "signed out: device_revoked", 0,
       false, false, Reply::Null},
      {"other 401, the lookup names nothing", [](Refusals& t) { t.refuse_renewals(401, "invalid_grant"); },
       "refresh_failed", "signed out: refresh_failed", 0, false, false, Reply::Null},
      {"403 account_suspended", [](Refusals& t) { t.refuse_renewals(403, "account_suspended"); },
       "account_suspended", "signed out: account_suspended", 0, false, false, Reply::Null},
      {"another 403", [](Refusals& t) { t.refuse_renewals(403, "forbidden", 2); }, std::nullopt, "", 403, true,
       false, Reply::Last},
      {"426", [](Refusals& t) { t.refuse_renewals(426, "upgrade_required", 2); }, std::nullopt, "", 426, true, false,
       Reply::Last},
      {"500", [](Refusals& t) { t.refuse_renewals(500, "internal_server_error", 2); }, std::nullopt, "", 500, true,
       false, Reply::Last},
      {"offline", [](Refusals& t) { t.service->stop(); }, std::nullopt, "offline", 0, true, false, Reply::Last},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The test framework calls SetUp once per test, but a cause revokes, suspends or stops things
    // for good, so each row needs a new setup. Removing the data folder does the same for files
    // the previous row left.
    SetUp();
    std::filesystem::remove_all(data());
    auto session = manager();
    std::vector<std::string> reasons;
    int updates = 0;
    session->on_signed_out([&](const std::string& reason) { reasons.push_back(reason); });
    session->on_update_required([&] { ++updates; });
    // Stored with 0, so the token is due at once and the later "session_token" command has to try
    // a renewal too.
    ASSERT_TRUE(session->store(web(0)));
    // Taken before the cause runs, to show later that a kept record has not changed by a byte.
    const std::string record = read_text(session_file());
    // The test clock's time, expected again as startedAt in wipe.json.
    const std::int64_t now = clocks.wall_ms.load();
    row.cause(*this);

    auto renewed = session->refresh(seeded.tokens.access_token);
    ASSERT_FALSE(renewed);
    // HTTP errors are compared by status and offline by kind; only the sign-outs are compared by
    // their display text.
    if (row.http_status != 0) {
      ASSERT_TRUE(renewed.error().http() != nullptr) << renewed.error();
      EXPECT_EQ(renewed.error().http()->status, row.http_status);
    } else if (row.error == "offline") {
      EXPECT_TRUE(renewed.error().is(ErrorKind::Offline)) << renewed.error();
    } else {
      EXPECT_EQ(renewed.error().to_string(), row.error);
    }
    // An error may be printed anywhere, so its text must not contain the refresh token.
    EXPECT_EQ(renewed.error().to_string().find(seeded.tokens.refresh_token), std::string::npos);
    // Comparing the full list catches a callback that runs twice as well as one that never runs.
    EXPECT_EQ(reasons, row.reason ? std::vector<std::string>{*row.reason} : std::vector<std::string>{});
    EXPECT_EQ(session->current().has_value(), row.session_kept);

    // The vault keeps the record while the session stays, and for a wipe's
    // confirmation.
    EXPECT_EQ(std::filesystem::exists(session_file()), row.session_kept || row.wipe_marker);
    if (std::filesystem::exists(session_file())) {
      EXPECT_EQ(read_text(session_file()), record);
    }
    if (row.wipe_marker) {
      EXPECT_EQ(read_text(wipe_file()), R"({"server":")" + service->address() + R"(","refreshToken":")" +
                                            seeded.tokens.refresh_token + R"(","startedAt":)" + std::to_string(now) +
                                            R"(,"stage":"started"})");
      // The marker contains a refresh token, so only the owner may read it.
      EXPECT_EQ(mode_of(wipe_file()), 0600);
    } else {
      EXPECT_FALSE(std::filesystem::exists(wipe_file()));
    }

    // Asked after the file checks, since this command may go to the service again and change what
    // they look at.
    const json::Json reply = testing::session_command("session_token", session, nullptr).value;
    switch (row.reply) {
      case Reply::Null: EXPECT_TRUE(reply.is_null()) << reply.dump(); break;
      case Reply::Last: EXPECT_EQ(reply, json::Json(seeded.tokens.access_token)); break;
      case Reply::Empty: EXPECT_EQ(reply, json::Json("")); break;
    }
    // One update check per refused renewal.
    EXPECT_EQ(updates, row.http_status == 426 ? 2 : 0);
    service.reset();
  }
}

// Offline after a restart: the last known token is the empty one, not null.
TEST_F(Refusals, OfflineAfterARestartAnswersEmpty) {
  // The first manager is a temporary and is gone after this line; only the saved record carries
  // over. That record has no access token, which is why the restarted session answers with an
  // empty one.
  ASSERT_TRUE(manager()->store(web(3600)));
  // Stopped before the restart, so the new manager has no chance to renew.
  service->stop();
  auto restarted = manager();
  EXPECT_EQ(testing::session_command("session_token", restarted, nullptr).value, json::Json(""));
  EXPECT_EQ(testing::session_command("session_refresh", restarted, {{"stale", nullptr}}).value, json::Json(""));
  EXPECT_TRUE(restarted->retry_locked());
}

// The spent refresh token handed over again: the service revokes the whole
// sign-in, the lookup finds no code, the reason is "refresh_failed".
TEST_F(Refusals, ReusedRefreshTokenSignsOut) {
  auto first = manager();
  ASSERT_TRUE(first->store(web(0)));
  // The token is already due, so this call renews it and spends the seeded refresh token.
  ASSERT_TRUE(first->access_token());
  // Clears what the first manager saved, its newer refresh token included, so the second has just
  // the spent one it is given below.
  std::filesystem::remove_all(data());
  auto second = manager();
  std::string reason;
  second->on_signed_out([&](const std::string& r) { reason = r; });
  ASSERT_TRUE(second->store(web(0)));
  auto token = second->access_token();
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().to_string(), "signed out: refresh_failed");
  EXPECT_EQ(reason, "refresh_failed");
  // Unlike a wipe, this sign-out leaves no record behind.
  EXPECT_FALSE(std::filesystem::exists(session_file()));
}

}  // namespace
}  // namespace drive::desktop
