// The session commands' bodies with a real keyring and the contract
// service.
#include "desktop/session/session_commands.h"

#include <gtest/gtest.h>

#include "desktop/session/keychain.h"
#include "desktop/testing/keyring.h"
#include "session_fixture.h"

namespace drive::desktop {
namespace {

using testing::KeyringDaemon;
using testing::secret_tool_lookup;

// Adds the page's JSON form of the seeded sign-in. Its email and its unknown key show that fields
// the session does not use are accepted.
class Commands : public testing::SessionTest {
 public:
  json::Json web_json(std::int64_t expires_in) const {
    return {{"accessToken", seeded.tokens.access_token},
            {"refreshToken", seeded.tokens.refresh_token},
            {"expiresIn", expires_in},
            {"deviceId", seeded.device.to_string()},
            {"user", {{"id", seeded.account.to_string()}, {"email", "ignored"}}},
            {"unknown", true}};
  }
};

// Takes one session through its whole life on a real keyring; each step builds on the state left
// by the one before.
TEST_F(Commands, StoreHasTokenRefreshClear) {
  // Started ahead of the manager, whose vault opens the keyring as it is created.
  auto daemon = KeyringDaemon::start();
  auto session = manager(true);
  // Without a session the token commands resolve to null and do not reject.
  EXPECT_EQ(testing::session_command("session_has", session, nullptr).value, false);
  EXPECT_EQ(testing::session_command("session_token", session, nullptr).value, nullptr);
  EXPECT_EQ(testing::session_command("session_refresh", session, nullptr).value, nullptr);

  auto stored = testing::session_command("session_store", session, {{"session", web_json(3600)}});
  ASSERT_TRUE(stored.resolved()) << *stored.rejection;
  EXPECT_EQ(stored.value, nullptr);
  // The keyring has to hold exactly the serialized record, with no session file written beside it.
  EXPECT_EQ(secret_tool_lookup(kAppId, service->address()),
            std::optional<std::string>(*json::write(Stored{service->address(), seeded.tokens.refresh_token,
                                                           seeded.account.to_string(), seeded.device.to_string()})));
  EXPECT_FALSE(std::filesystem::exists(session_file()));
  EXPECT_EQ(session->vault().storage(), Storage::Keychain);
  EXPECT_EQ(testing::session_command("session_has", session, nullptr).value, true);
  EXPECT_EQ(testing::session_command("session_token", session, nullptr).value, seeded.tokens.access_token);

  // `stale` names the token currently held, so this call must renew. The null `stale` below then
  // gets the renewed token back, and the count stays at 1.
  auto renewed = testing::session_command("session_refresh", session, {{"stale", seeded.tokens.access_token}});
  ASSERT_TRUE(renewed.value.is_string());
  EXPECT_NE(renewed.value, seeded.tokens.access_token);
  EXPECT_EQ(testing::session_command("session_refresh", session, {{"stale", nullptr}}).value, renewed.value);
  EXPECT_EQ(renewals(), 1u);

  EXPECT_EQ(testing::session_command("session_clear", session, nullptr).value, nullptr);
  EXPECT_EQ(testing::session_command("session_has", session, nullptr).value, false);
  EXPECT_EQ(secret_tool_lookup(kAppId, service->address()), std::nullopt);
}

// Bad arguments are rejected before the session is touched, with a text that names the command and
// the argument.
TEST_F(Commands, ArgumentErrorsNameCommandAndArgument) {
  auto session = manager();
  struct Row {
    const char* command;
    json::Json args;
    const char* rejection;
  };
  json::Json fraction = web_json(1);
  // The lifetime is a whole number of seconds, so a fraction is refused and not rounded.
  fraction["expiresIn"] = 1.5;
  json::Json too_big = web_json(1);
  // 18446744073709551615 does not fit the signed 64-bit lifetime and must be refused, not wrapped
  // to -1.
  too_big["expiresIn"] = std::numeric_limits<std::uint64_t>::max();
  json::Json no_user = web_json(1);
  no_user.erase("user");
  // Null arguments and a null "session" both count as missing. Texts ending in a colon and a space
  // are only the start of the message; the parser's own words follow.
  const Row rows[] = {
      {"store", nullptr, "command session_store is missing the required argument \"session\""},
      {"store", {{"session", nullptr}}, "command session_store is missing the required argument \"session\""},
      {"store", {{"session", fraction}}, "command session_store: invalid argument \"session\": "},
      {"store", {{"session", too_big}}, "command session_store: invalid argument \"session\": "},
      {"store", {{"session", no_user}}, "command session_store: invalid argument \"session\": "},
      {"adopt", json::Json::object(), "command session_adopt is missing the required argument \"refreshToken\""},
      {"adopt", {{"refreshToken", 7}}, "command session_adopt: invalid argument \"refreshToken\": "},
      {"refresh", {{"stale", 7}}, "command session_refresh: invalid argument \"stale\": "},
      {"refresh", json::Json::array(), "command session_refresh: the arguments are not an object"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.dump());
    const std::string which = row.command;
    Reply reply = which == "store"   ? testing::session_command("session_store", session, row.args)
                  : which == "adopt" ? testing::session_command("session_adopt", session, row.args)
                                     : testing::session_command("session_refresh", session, row.args);
    ASSERT_FALSE(reply.resolved());
    // rfind with position 0 tests whether the rejection begins with the expected text.
    EXPECT_EQ(reply.rejection->rfind(row.rejection, 0), 0u) << *reply.rejection;
    // The message must not repeat the refresh token that was passed in.
    EXPECT_EQ(reply.rejection->find(seeded.tokens.refresh_token), std::string::npos);
  }
  // None of the rejected calls has left a session behind.
  EXPECT_EQ(session->current(), std::nullopt);
}

// A vault that can take nothing rejects the hand-over with the I/O text and
// keeps the earlier tokens.
TEST_F(Commands, StoreThatCannotPersistKeepsTheEarlierSession) {
  auto session = manager();
  ASSERT_TRUE(session->store(web(3600)));
  // The file write goes through this temporary path, so a directory standing there makes it fail.
  std::filesystem::create_directory(temporary_of(session_file()));
  json::Json other = web_json(3600);
  // A different access token, so the last check can tell which of the two sessions survived.
  other["accessToken"] = "other";
  auto reply = testing::session_command("session_store", session, {{"session", other}});
  ASSERT_FALSE(reply.resolved());
  EXPECT_EQ(reply.rejection->rfind("io: ", 0), 0u) << *reply.rejection;
  EXPECT_EQ(session->current(), std::optional<std::string>(seeded.tokens.access_token));
}

// Three adoptions on one manager, accepted, refused and unreachable, each starting from the state
// the last one left.
TEST_F(Commands, AdoptRenewsOrSaysWhy) {
  auto session = manager();
  EXPECT_EQ(testing::session_command("session_adopt", session, {{"refreshToken", seeded.tokens.refresh_token}}).value, true);
  // Only a refresh token was handed over, so both ids must have come from the renewal's answer.
  EXPECT_EQ(session->account(), (Account{seeded.account.to_string(), seeded.device.to_string()}));
  EXPECT_TRUE(std::filesystem::exists(session_file()));

  // A token the server refuses with a plain 401: signed out, false.
  std::string reason;
  // Registered after the first adoption, so a reason recorded here belongs to the refused one.
  session->on_signed_out([&](const std::string& r) { reason = r; });
  EXPECT_EQ(testing::session_command("session_adopt", session, {{"refreshToken", "rt_unknown"}}).value, false);
  // The default reason in refused(), used when neither the answer's code nor the revocation call
  // supplies one.
  EXPECT_EQ(reason, "refresh_failed");
  EXPECT_EQ(testing::session_command("session_has", session, nullptr).value, false);

  // Offline: false, nothing persisted, the adopted token kept in memory.
  service->stop();
  EXPECT_EQ(testing::session_command("session_adopt", session, {{"refreshToken", "rt_offline"}}).value, false);
  // The sign-out above removed the file of the first adoption, so one found here would come from
  // the offline try.
  EXPECT_FALSE(std::filesystem::exists(session_file()));
  EXPECT_EQ(testing::session_command("session_has", session, nullptr).value, true);
  // An empty string and not null: the session exists but has no access token yet, whereas null
  // would mean signed out.
  EXPECT_EQ(testing::session_command("session_token", session, nullptr).value, "");
}

// A keyring locked at start gives no session; once it opens, the next
// "session_has" that is due reads it.
TEST_F(Commands, HasReadsALockedKeyringAgainWhenDue) {
  auto daemon = KeyringDaemon::start();
  // This manager is a temporary, so the one made below can know the session only from the keyring.
  ASSERT_TRUE(manager(true)->store(web(3600)));
  daemon->lock();
  // Loaded while the keyring is locked, so the wait for the next read counts from here.
  auto session = manager(true);
  EXPECT_EQ(session->vault().storage(), Storage::Locked);
  EXPECT_EQ(testing::session_command("session_has", session, nullptr).value, false);
  daemon->unlock();
  // At 9.9 s the next read is not yet due, though the keyring is already open. The further 0.1 s
  // makes exactly 10 s, which is enough.
  clocks.advance(std::chrono::milliseconds(9900));
  EXPECT_EQ(testing::session_command("session_has", session, nullptr).value, false);
  clocks.advance(std::chrono::milliseconds(100));
  EXPECT_EQ(testing::session_command("session_has", session, nullptr).value, true);
  EXPECT_EQ(session->vault().storage(), Storage::Keychain);
  // The stored record has no access token, so this call succeeds only by renewing with the refresh
  // token read from the keyring.
  EXPECT_TRUE(session->access_token());
}

}  // namespace
}  // namespace drive::desktop
