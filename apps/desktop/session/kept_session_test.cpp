// A renewal the vault cannot take: the service has spent the old refresh
// token, so the renewed session is kept in memory and saved as soon as the
// vault can take it.
#include <gtest/gtest.h>

#include "session_fixture.h"

namespace drive::desktop {
namespace {

using testing::read_text;

class KeptSession : public testing::SessionTest {};

TEST_F(KeptSession, SavedOnceTheFolderIsWritableAgain) {
  // No keyring daemon: the vault falls back to the file.
  auto session = manager(true);
  ASSERT_TRUE(session->store(web(0)));
  const std::string before = read_text(session_file());
  std::filesystem::create_directory(temporary_of(session_file()));

  auto renewed = session->access_token();
  ASSERT_FALSE(renewed);
  EXPECT_TRUE(renewed.error().is(ErrorKind::Io)) << renewed.error();
  EXPECT_EQ(renewals(), 1u);
  const auto token = session->current();
  ASSERT_TRUE(token);
  EXPECT_NE(*token, seeded.tokens.access_token);

  // The kept token serves without a request.
  EXPECT_EQ(session->access_token().value_or(""), *token);
  EXPECT_EQ(renewals(), 1u);
  EXPECT_EQ(read_text(session_file()), before);

  // Writable again: the next save waits for its 10 s, then happens.
  std::filesystem::remove(temporary_of(session_file()));
  clocks.advance(std::chrono::seconds(9));
  EXPECT_EQ(session->access_token().value_or(""), *token);
  EXPECT_EQ(read_text(session_file()), before);
  clocks.advance(std::chrono::seconds(1));
  EXPECT_EQ(session->access_token().value_or(""), *token);
  EXPECT_NE(read_text(session_file()), before);
  EXPECT_EQ(renewals(), 1u);

  // A restart renews with the saved (unspent) refresh token.
  auto restarted = manager(true);
  auto again = restarted->access_token();
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(renewals(), 2u);
}

// The kept session also answers renewals asked for by the page, and a
// store replaces it (clearing the pending save).
TEST_F(KeptSession, StoreReplacesTheUnsavedSession) {
  auto session = manager();
  ASSERT_TRUE(session->store(web(0)));
  std::filesystem::create_directory(temporary_of(session_file()));
  ASSERT_FALSE(session->refresh(seeded.tokens.access_token));
  const auto kept = session->current();
  EXPECT_EQ(session->refresh(seeded.tokens.access_token).value_or(""), *kept);
  std::filesystem::remove(temporary_of(session_file()));

  auto other = service->sign_in(seeded.account, seeded.device);
  WebSession page = web(3600);
  page.access_token = other.access_token;
  page.refresh_token = other.refresh_token;
  ASSERT_TRUE(session->store(page));
  clocks.advance(std::chrono::seconds(10));
  EXPECT_EQ(session->access_token().value_or(""), other.access_token);
  EXPECT_NE(read_text(session_file()).find(other.refresh_token), std::string::npos);
}

}  // namespace
}  // namespace drive::desktop
