// Renewal against the contract service, counted there.
#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "desktop/testing/watchdog.h"
#include "session_fixture.h"

namespace drive::desktop {
namespace {

using testing::read_text;

class Renewal : public testing::SessionTest {};

// A renewal of an expired session, started on its own thread and held at
// the seam until `finish`.
struct Held {
  Held(Renewal& test, SessionManager& session) : api(*test.api) {
    EXPECT_TRUE(session.store(test.web(0)));
    api.hold();
    thread = std::thread([&] { renewed = session.access_token(); });
    api.wait_until_held();
  }
  Result<std::string> finish() {
    api.release();
    thread.join();
    return renewed;
  }
  testing::HoldingApi& api;
  Result<std::string> renewed = Error::offline("not run");
  std::thread thread;
};

// 32 threads refused at once cost one renewal, and all get its token.
TEST_F(Renewal, ManyCallersShareOneRequest) {
  testing::Watchdog watchdog;
  auto session = manager();
  ASSERT_TRUE(session->store(web(0)));
  constexpr int kThreads = 32;
  std::barrier start(kThreads);
  std::vector<std::string> got(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      auto token = session->access_token();
      got[static_cast<std::size_t>(i)] = token ? *token : "failed: " + token.error().to_string();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(renewals(), 1u);
  const std::string renewed = *session->current();
  EXPECT_NE(renewed, seeded.tokens.access_token);
  for (const auto& token : got) EXPECT_EQ(token, renewed);
}

// A caller whose rejected token was already replaced, or who has none,
// gets the current one without a request.
TEST_F(Renewal, ReplacedOrEmptyRejectedTokenGetsTheCurrentOne) {
  auto session = manager();
  ASSERT_TRUE(session->store(web(0)));
  auto renewed = session->refresh(seeded.tokens.access_token);
  ASSERT_TRUE(renewed) << renewed.error();
  EXPECT_EQ(renewals(), 1u);
  EXPECT_EQ(session->refresh(seeded.tokens.access_token).value_or(""), *renewed);
  EXPECT_EQ(session->refresh("").value_or(""), *renewed);
  EXPECT_EQ(renewals(), 1u);
  // The current token itself refused: renewed again.
  auto again = session->refresh(*renewed);
  ASSERT_TRUE(again);
  EXPECT_NE(*again, *renewed);
  EXPECT_EQ(renewals(), 2u);
}

// Handed out while more than 60 s remain; renewed from 60 s on.
TEST_F(Renewal, SixtySecondMargin) {
  auto session = manager();
  ASSERT_TRUE(session->store(web(61)));
  EXPECT_EQ(session->access_token().value_or(""), seeded.tokens.access_token);
  EXPECT_EQ(renewals(), 0u);
  clocks.advance(std::chrono::seconds(1));
  auto renewed = session->access_token();
  ASSERT_TRUE(renewed) << renewed.error();
  EXPECT_NE(*renewed, seeded.tokens.access_token);
  EXPECT_EQ(renewals(), 1u);
  // The service's lifetime (an hour) holds from the renewal on.
  clocks.advance(std::chrono::seconds(3600 - 61));
  EXPECT_EQ(session->access_token().value_or(""), *renewed);
  EXPECT_EQ(renewals(), 1u);
}

TEST_F(Renewal, ZeroOrNegativeLifetimeRenewsAtOnce) {
  for (std::int64_t expires_in : {std::int64_t{0}, std::int64_t{-5}}) {
    SCOPED_TRACE(expires_in);
    const auto before = renewals();
    seeded.tokens = service->sign_in(seeded.account, seeded.device);
    auto session = manager();
    ASSERT_TRUE(session->store(web(expires_in)));
    auto token = session->access_token();
    ASSERT_TRUE(token) << token.error();
    EXPECT_EQ(renewals(), before + 1);
  }
}

// A lifetime near the end of the range wraps instead of overflowing: the
// token then counts as expired.
TEST_F(Renewal, WildLifetimeWraps) {
  auto session = manager();
  ASSERT_TRUE(session->store(web(std::numeric_limits<std::int64_t>::max())));
  auto token = session->access_token();
  ASSERT_TRUE(token) << token.error();
  EXPECT_EQ(renewals(), 1u);
}

// After a restart the stored session has no access token: the first call
// renews, and the renewed record is what the vault holds.
TEST_F(Renewal, FirstCallAfterRestartRenews) {
  ASSERT_TRUE(manager()->store(web(3600)));
  EXPECT_EQ(read_text(session_file()),
            R"({"server":")" + service->address() + R"(","refreshToken":")" + seeded.tokens.refresh_token +
                R"(","userId":")" + seeded.account.to_string() + R"(","deviceId":")" + seeded.device.to_string() +
                R"("})");
  auto restarted = manager();
  EXPECT_EQ(restarted->current(), std::optional<std::string>(""));
  EXPECT_EQ(restarted->account(), (Account{seeded.account.to_string(), seeded.device.to_string()}));
  auto token = restarted->access_token();
  ASSERT_TRUE(token) << token.error();
  EXPECT_EQ(renewals(), 1u);
  EXPECT_EQ(read_text(session_file()).find(seeded.tokens.refresh_token), std::string::npos);
  // A third start renews with the rotated token (the spent one would be refused).
  auto third = manager();
  ASSERT_TRUE(third->access_token());
  EXPECT_EQ(renewals(), 2u);
}

TEST_F(Renewal, RecordOfAnotherServerIsIgnoredAndKept) {
  ASSERT_TRUE(manager()->store(web(3600)));
  const std::string record = read_text(session_file());
  auto elsewhere = SessionManager::load(vault(), data(), "http://127.0.0.1:1", "1.2.3",
                                        {api, clocks.wall(), clocks.steady()});
  EXPECT_EQ(elsewhere->current(), std::nullopt);
  EXPECT_FALSE(elsewhere->retry_locked());
  EXPECT_EQ(read_text(session_file()), record);
}

TEST_F(Renewal, WithoutASessionEverythingIsSignedOut) {
  auto session = manager();
  int callbacks = 0;
  session->on_signed_out([&](const std::string&) { ++callbacks; });
  for (auto result : {session->access_token(), session->refresh("x")}) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string(), "signed out: signed_out");
  }
  EXPECT_EQ(callbacks, 0);
  EXPECT_EQ(renewals(), 0u);
}

// A store overlapping a renewal held at the seam: whichever replaces the
// tokens last wins, in memory and in the vault alike, and nothing deadlocks.
TEST_F(Renewal, StoreOverlappingARenewalLastWriterWins) {
  testing::Watchdog watchdog;
  auto session = manager();
  Held held(*this, *session);

  // The page signs in again meanwhile; readers are not blocked.
  auto other = service->sign_in(seeded.account, seeded.device);
  WebSession again = web(3600);
  again.access_token = other.access_token;
  again.refresh_token = other.refresh_token;
  ASSERT_TRUE(session->store(again));
  EXPECT_EQ(session->current(), std::optional<std::string>(other.access_token));
  EXPECT_NE(read_text(session_file()).find(other.refresh_token), std::string::npos);

  auto renewed = held.finish();
  ASSERT_TRUE(renewed) << renewed.error();
  EXPECT_EQ(session->current(), std::optional<std::string>(*renewed));
  EXPECT_EQ(read_text(session_file()).find(other.refresh_token), std::string::npos);
  // What the vault holds renews.
  auto restarted = manager();
  EXPECT_TRUE(restarted->access_token());
}

// A sign-out while a renewal is out: its answer does not bring the session
// back.
TEST_F(Renewal, ClearDuringARenewalStaysSignedOut) {
  testing::Watchdog watchdog;
  auto session = manager();
  Held held(*this, *session);
  session->clear();
  auto renewed = held.finish();
  ASSERT_FALSE(renewed);
  EXPECT_TRUE(renewed.error().is(ErrorKind::SignedOut));
  EXPECT_EQ(session->current(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(session_file()));
}

}  // namespace
}  // namespace drive::desktop
