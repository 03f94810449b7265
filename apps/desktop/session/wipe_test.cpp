// The device wipe's marker as the session manager keeps it.
#include <gtest/gtest.h>

#include "desktop/session/session_commands.h"
#include "session_fixture.h"

namespace drive::desktop {
namespace {

using testing::read_text;

class Wipe : public testing::SessionTest {};

// No refresh token anywhere: no marker, the vault cleared, the callback
// still told "device_wipe".
TEST_F(Wipe, WithoutARefreshTokenClearsInstead) {
  auto session = manager();
  std::vector<std::string> reasons;
  session->on_signed_out([&](const std::string& r) { reasons.push_back(r); });
  std::filesystem::create_directories(data());
  testing::write_text(session_file(), R"({"server":"http://elsewhere","refreshToken":"r","userId":"u","deviceId":"d"})");
  session->signed_out("device_wipe");
  EXPECT_EQ(reasons, std::vector<std::string>{"device_wipe"});
  EXPECT_FALSE(std::filesystem::exists(wipe_file()));
  EXPECT_FALSE(std::filesystem::exists(session_file()));
  EXPECT_EQ(testing::session_command("session_wipe", session, nullptr).value, nullptr);
}

// From the vault when no tokens are in memory; a second wipe leaves the
// marker as it was.
TEST_F(Wipe, MarkerFromTheVaultAndOnlyOnce) {
  auto cold = manager();
  ASSERT_EQ(cold->current(), std::nullopt);
  // The record arrives after the start (as another instance would write it).
  ASSERT_TRUE(manager()->store(web(3600)));
  cold->signed_out("device_wipe");
  const std::string marker = read_text(wipe_file());
  EXPECT_NE(marker.find(seeded.tokens.refresh_token), std::string::npos);
  EXPECT_NE(marker.find(R"("startedAt":)" + std::to_string(clocks.wall_ms.load())), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(session_file()));
  clocks.advance(std::chrono::seconds(5));
  cold->signed_out("device_wipe");
  EXPECT_EQ(read_text(wipe_file()), marker);
  EXPECT_FALSE(cold->retry_locked());
  EXPECT_EQ(testing::session_command("session_wipe", cold, nullptr).value, "started");
}

// store is refused while the wipe is unfinished and taken once it is done
// (the marker goes); a start with a marker loads no tokens.
TEST_F(Wipe, StoreByStage) {
  auto session = manager();
  ASSERT_TRUE(session->store(web(3600)));
  session->signed_out("device_wipe");
  ASSERT_TRUE(std::filesystem::exists(wipe_file()));
  for (WipeStage stage : {WipeStage::Started, WipeStage::Acknowledged}) {
    auto marker = WipeMarker::load(data());
    ASSERT_TRUE(marker);
    ASSERT_TRUE(marker->advance(data(), stage));
    auto restarted = manager();
    EXPECT_EQ(restarted->current(), std::nullopt);
    EXPECT_FALSE(restarted->retry_locked());
    auto reply = testing::session_command("session_store", restarted, {{"session", {{"accessToken", "a"}, {"refreshToken", "r"},
                                                                    {"expiresIn", 60}, {"deviceId", "d"},
                                                                    {"user", {{"id", "u"}}}}}});
    EXPECT_EQ(reply.rejection, std::optional<std::string>("signed out: device_wipe"));
    EXPECT_EQ(restarted->current(), std::nullopt);
    EXPECT_EQ(testing::session_command("session_wipe", restarted, nullptr).value, std::string(to_string(stage)));
  }
  auto marker = WipeMarker::load(data());
  ASSERT_TRUE(marker->advance(data(), WipeStage::Deleted));
  auto restarted = manager();
  EXPECT_EQ(testing::session_command("session_wipe", restarted, nullptr).value, "deleted");
  ASSERT_TRUE(restarted->store(web(3600)));
  EXPECT_FALSE(std::filesystem::exists(wipe_file()));
  EXPECT_EQ(restarted->current(), std::optional<std::string>(seeded.tokens.access_token));
}

TEST_F(Wipe, FinishingEndsEverything) {
  auto session = manager();
  ASSERT_TRUE(session->store(web(3600)));
  auto marker = session->begin_wipe();
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->refresh_token, seeded.tokens.refresh_token);
  EXPECT_EQ(marker->started_at, clocks.wall_ms.load());
  EXPECT_EQ(session->current(), std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(session_file()));
  session->finish_wipe();
  EXPECT_FALSE(std::filesystem::exists(session_file()));
  EXPECT_FALSE(std::filesystem::exists(wipe_file()));
  EXPECT_FALSE(session->retry_locked());
}

}  // namespace
}  // namespace drive::desktop
