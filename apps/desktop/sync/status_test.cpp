/*
 * Checks the status from three sides: how `overall` folds many drives into one state, the exact
 * JSON text the page gets, and what a real manager reports as its session comes, attaches and
 * stops. The first two work on hand-built values and need no manager. The last uses the sync rig
 * and reads `status()` directly after each step, so it does not depend on published events.
 */
#include "desktop/sync/sync_rig.h"

namespace drive::sync::testing {
namespace {

// `n` becomes the last byte of an otherwise zero id, so `st(1, ...)` and `st(2, ...)` are
// different drives.
NamespaceStatus st(std::uint8_t n, SyncState state, std::optional<SyncReason> reason = std::nullopt) {
  NamespaceStatus s;
  Uuid u{};
  u[15] = n;
  s.namespace_id = NamespaceId::from_bytes(u);
  s.state = state;
  s.reason = reason;
  return s;
}

TEST(OverallState, TheTwelveRows) {
  using S = SyncState;
  using R = SyncReason;
  struct Case {
    const char* what;
    std::vector<NamespaceStatus> statuses;
    std::optional<R> stop;
    bool paused;
    S state;
    std::optional<R> reason;
  };
  // The rows fix which state wins when several apply. A stop reason beats every drive's state, and
  // drives that are all NotSynced stay so even while paused. Of two paused drives the first gives
  // the reason, and Removed is reported as AccessRemoved even though the drive itself says
  // ReadOnly.
  const std::vector<Case> cases = {
      {"stopped for a wipe", {st(1, S::Syncing)}, R::DeviceWiped, false, S::SignedOut, R::DeviceWiped},
      {"all not synced while paused", {st(1, S::NotSynced), st(2, S::NotSynced)}, {}, true, S::NotSynced, {}},
      {"paused while syncing", {st(1, S::Syncing)}, {}, true, S::Paused, R::User},
      {"nothing", {}, {}, false, S::Starting, {}},
      {"nothing, paused", {}, {}, true, S::Paused, R::User},
      {"signed out", {st(1, S::Syncing), st(2, S::SignedOut, R::DeviceRevoked)}, {}, false, S::SignedOut,
       R::DeviceRevoked},
      {"syncing and error", {st(1, S::Error), st(2, S::Syncing)}, {}, false, S::Syncing, {}},
      {"offline and error", {st(1, S::Error), st(2, S::Offline)}, {}, false, S::Offline, {}},
      {"error", {st(1, S::UpToDate), st(2, S::Error)}, {}, false, S::Error, {}},
      {"two paused", {st(1, S::Paused, R::QuotaExceeded), st(2, S::Paused, R::PlanLimit)}, {}, false, S::Paused,
       R::QuotaExceeded},
      {"starting", {st(1, S::UpToDate), st(2, S::Starting)}, {}, false, S::Starting, {}},
      {"up to date beside not synced", {st(1, S::NotSynced), st(2, S::UpToDate)}, {}, false, S::UpToDate, {}},
      {"only removed", {st(1, S::Removed, R::ReadOnly), st(2, S::NotSynced)}, {}, false, S::Removed,
       R::AccessRemoved},
  };
  for (const auto& c : cases) {
    // Names the row in a failure, since all rows share the same two checks.
    SCOPED_TRACE(c.what);
    const auto [state, reason] = overall(c.statuses, c.stop, c.paused);
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(reason, c.reason);
  }
}

// Compares the whole text, so a renamed key, a changed order or a dropped null fails here.
TEST(StatusJson, GoldenText) {
  SyncStatus s;
  s.state = SyncState::Paused;
  s.reason = SyncReason::User;
  s.paused = true;
  s.setup_needed = true;
  s.new_drives.push_back(NewDriveNotice{"n1", "", std::nullopt, true});
  s.speeds["n1"] = Speed{1, 2, 3, 4};
  s.migrating = false;
  EXPECT_EQ(json::Json(s).dump(),
            R"({"state":"paused","reason":"user","paused":true,"namespaces":[],"setupNeeded":true,)"
            R"("newDrives":[{"namespaceId":"n1","organizationName":"","driveName":null,"syncing":true}],)"
            R"("speeds":{"n1":{"upload":1,"download":2,"averageUpload":3,"averageDownload":4}},)"
            R"("streaming":false,"migrating":false})");
  // A default status writes `migrating` as null, where the one above, set to false, writes false.
  EXPECT_EQ(json::Json(SyncStatus{}).dump(),
            R"({"state":"starting","reason":null,"paused":false,"namespaces":[],"setupNeeded":false,)"
            R"("newDrives":[],"speeds":{},"streaming":false,"migrating":null})");
}

class Snapshot : public SyncRig {};

TEST_F(Snapshot, NoSessionNoDrivesAndSetupNeeded) {
  session->set_present(false);
  make();
  auto s = manager->status();
  EXPECT_EQ(s.state, SyncState::Starting);
  // With no account `status()` skips the bindings, so nothing can ask for setup yet.
  EXPECT_FALSE(s.setup_needed);
  EXPECT_TRUE(s.namespaces.empty() && s.new_drives.empty() && s.speeds.empty());
  session->set_present(true);
  ASSERT_TRUE(manager->attach(0).ok());
  s = manager->status();
  // Attaching has given the account bindings, but its setup was not finished.
  EXPECT_TRUE(s.setup_needed);
  EXPECT_EQ(s.speeds.size(), 2u);  // every drive with a status, all zero
  EXPECT_EQ(s.speeds.begin()->second, Speed{});
  manager->stop(SyncReason::DeviceWiped);
  s = manager->status();
  EXPECT_EQ(s.state, SyncState::SignedOut);
  EXPECT_EQ(s.reason, SyncReason::DeviceWiped);
  // The stop reason alone turns this off, whatever bindings are left.
  EXPECT_FALSE(s.setup_needed);
}

}  // namespace
}  // namespace drive::sync::testing
