// Sign-out and the device wipe against the contract service.
#include "drive/wipe/marker.h"
#include "sync/flows_rig.h"

namespace drive::sync::testing {
namespace {

using fake::Endpoint;
using namespace std::chrono_literals;

// Two helpers on top of the flow rig: one puts a wipe on disk as if an earlier run had got to a
// given stage, the other reads back what the service was told about it.
class SignOut : public FlowRig {
 protected:
  // Saved before the wipe is started, so that the wipe goes on from `stage` instead of from the
  // beginning. A failed ASSERT leaves only this helper: it marks the test as failed, but the
  // caller runs on.
  void write_marker(WipeStage stage) {
    ASSERT_TRUE((WipeMarker{server(), seeded.tokens.refresh_token, now_ms(), stage}).save(data()).ok());
  }
  // One entry per confirmation the service took, as the status sent and the HTTP code answered,
  // such as "done 204". Comparing the whole list also catches an extra, missing or misplaced one.
  std::vector<std::string> confirmations() {
    std::vector<std::string> out;
    for (const auto& c : service->wipe_confirmations()) out.push_back(c.status + " " + std::to_string(c.answered));
    return out;
  }
};

TEST_F(SignOut, EndedSessionsStopWithTheirReasonAndTellThePage) {
  // "refresh_failed" has no row in `kSignOutCauses`, so `stop_reason_for` falls back to
  // DeviceRevoked, while the page still gets the original text.
  const std::vector<std::pair<std::string, SyncReason>> cases = {
      {"device_revoked", SyncReason::DeviceRevoked},
      {"refresh_failed", SyncReason::DeviceRevoked},
      {"account_suspended", SyncReason::AccountSuspended},
  };
  run_both();
  for (const auto& [reason, stopped] : cases) {
    manager->session_ended(reason);
    EXPECT_TRUE(manager->running().empty()) << reason;
    const auto s = manager->status();
    EXPECT_EQ(s.reason, stopped) << reason;
    EXPECT_TRUE(s.namespaces.empty());
    EXPECT_EQ(window_app->payloads("session://signed-out").back(), (json::Json{{"reason", reason}}));
    // Started again so that the next reason ends a started manager, not one that is already
    // stopped.
    manager->start();
  }
  EXPECT_EQ(window_app->count("session://signed-out"), cases.size());
  // `session_ended` goes on to `wipe()` for the text "device_wipe" alone, which is not among the
  // cases.
  EXPECT_EQ(threads.started("device-wipe"), 0);
}

TEST_F(SignOut, AWipeOrderedOnTheServiceDeletesEverythingLocalAndConfirms) {
  // A binding of another account: its folders go too. A retired folder
  // that is the data directory itself is kept and not reported.
  folders::Binding copy;
  copy.server = server();
  copy.account = AccountId().to_string();
  copy.namespace_id = NamespaceId().to_string();
  copy.folder = root() / "Foreign";
  copy.copy_folder = home() / "Kept Copy";
  {
    folders::SyncConfig c;
    c.finish_setup(server(), seeded.account.to_string());
    c.bindings = {copy};
    c.retired = {data()};
    ASSERT_TRUE(c.save(data() / "sync.json").ok());
  }
  write_file(root() / "Foreign" / "f.txt", "f");
  write_file(home() / "Kept Copy" / "c.txt", "c");
  make_flows()->start();
  ASSERT_TRUE(wait_state(seeded.personal, SyncState::UpToDate));
  ASSERT_TRUE(wait_state(seeded.team, SyncState::UpToDate));
  write_file(personal_dir() / "p.txt", "p");
  ASSERT_TRUE(signal.wait([&] { return remote_names(seeded.personal).count("p.txt") == 1; }));

  service->order_wipe(seeded.device);
  // The order changes only the service's side; the device learns of it when its runners' calls are
  // refused.
  manager->retry();
  ASSERT_TRUE(signal.wait([&] { return window_app->count("session://wiped") == 1; }));
  ASSERT_TRUE(threads.ended("device-wipe"));
  // Each refused runner may end the session and so call `wipe()`, but the claim lets one thread
  // through.
  EXPECT_EQ(threads.started("device-wipe"), 1);
  EXPECT_EQ(flow_session->finished.load(), 1);
  // Both runners are refused; each may sign out before the other's lands.
  const auto signed_out = window_app->payloads("session://signed-out");
  // Checked first, because the loop below would pass on an empty list.
  ASSERT_FALSE(signed_out.empty());
  for (const auto& p : signed_out) EXPECT_EQ(p, (json::Json{{"reason", "device_wipe"}}));
  EXPECT_EQ(confirmations(), (std::vector<std::string>{"acknowledged 204", "done 204"}));
  EXPECT_EQ(service->wipe_state(seeded.device), fake::WipeState::Done);

  for (const auto& gone : {personal_dir(), team_dir(), root() / "Foreign", home() / "Kept Copy", data() / "stores",
                           data() / "sync.json", data() / "wipe.json", root()})
    EXPECT_FALSE(fs::exists(gone)) << gone;
  EXPECT_TRUE(fs::is_directory(data()));
  EXPECT_EQ(window_app->count("native-error"), 0u);
  // The config held in memory has to be empty as well, which the missing sync.json alone does not
  // show.
  EXPECT_TRUE(manager->config().bindings.empty());
  EXPECT_TRUE(manager->running().empty());
}

// The final confirmation: 500 waits 60 s on the manager's clock, then 204
// ends it; a marker at "deleted" (a restart) touches no folder and sends no
// "acknowledged".
TEST_F(SignOut, ARestartAtDeletedOnlyConfirmsAndRetriesAfterAMinute) {
  // This folder exists although the marker will say that deletion is over, so a wipe that deleted
  // again would be caught by the last check.
  folders::Binding b;
  b.server = server();
  b.account = AccountId().to_string();
  b.namespace_id = NamespaceId().to_string();
  b.folder = root() / "Still Here";
  set_up_before({b});
  write_file(b.folder / "x", "x");
  service->order_wipe(seeded.device);
  write_marker(WipeStage::Deleted);
  service->inject(Endpoint::DeviceWipe, fake::Fault::reply(fake::Answer{500, "boom", "", std::nullopt}));
  // Set before the flows are made, so that the wipe's wait runs on the test's clock and not for a
  // real minute.
  starters.clock = clock;
  make_flows()->wipe();
  ASSERT_TRUE(signal.wait([&] { return clock->sleeps.load() == 1; }));
  // While the confirmation is still being retried the session must not be finished yet.
  EXPECT_EQ(flow_session->finished.load(), 0);
  ASSERT_TRUE(signal.wait([&] {
    // Time moves at every look, so the wait still ends if one advance comes before the thread has
    // worked out when to wake.
    clock->inner.advance(60s);
    return window_app->count("session://wiped") == 1;
  }));
  ASSERT_TRUE(threads.ended("device-wipe"));
  EXPECT_EQ(flow_session->finished.load(), 1);
  // Two requests but one recorded confirmation: the injected 500 used up the first request.
  EXPECT_EQ(service->counters().requests_to(Endpoint::DeviceWipe), 2u);
  EXPECT_EQ(confirmations(), std::vector<std::string>{"done 204"});
  EXPECT_TRUE(fs::exists(b.folder / "x"));
}

TEST_F(SignOut, ConflictEndsTheWipeAsConfirmedAndAGoneMarkerEndsItQuietly) {
  // No wipe ordered: the service answers 409, taken as confirmed.
  write_marker(WipeStage::Acknowledged);
  starters.clock = clock;
  make_flows()->wipe();
  ASSERT_TRUE(signal.wait([&] { return window_app->count("session://wiped") == 1; }));
  ASSERT_TRUE(threads.ended("device-wipe"));
  EXPECT_EQ(confirmations(), std::vector<std::string>{"done 409"});
  EXPECT_EQ(clock->sleeps.load(), 0);

  // Deleted while the thread waits: it ends after the wait, with no clean-up.
  write_marker(WipeStage::Deleted);
  // Five faults are queued though one is used: an unwanted second attempt would fail and sleep
  // again, and the sleep count below would show it.
  service->inject(Endpoint::DeviceWipe, fake::Fault::reply(fake::Answer{503, "down", "", std::nullopt}), 5);
  // The claim can be taken again, since the first thread released it before it ended.
  manager->wipe();
  ASSERT_TRUE(signal.wait([&] { return clock->sleeps.load() == 1; }));
  // Removed only after the sleep has been seen, so the first attempt is sure to have met the
  // marker.
  WipeMarker::remove(data());
  ASSERT_TRUE(signal.wait([&] {
    clock->inner.advance(60s);
    return threads.live("device-wipe") == 0;
  }));
  // Still the count from the first half: the second wipe neither finishes the session nor tells
  // the page.
  EXPECT_EQ(flow_session->finished.load(), 1);
  EXPECT_EQ(window_app->count("session://wiped"), 1u);
  EXPECT_EQ(clock->sleeps.load(), 1);
}

TEST_F(SignOut, TwoWipeSignOutsStartOneThread) {
  service->order_wipe(seeded.device);
  write_marker(WipeStage::Deleted);
  // Holding the answer keeps the first wipe, and so its claim, alive until both sign-outs have
  // called `wipe()`. Otherwise a quick first wipe could release the claim and the second call
  // would rightly start another thread.
  service->hold(Endpoint::DeviceWipe);
  make_flows();
  std::thread a([&] { manager->session_ended("device_wipe"); });
  std::thread b([&] { manager->session_ended("device_wipe"); });
  a.join();
  b.join();
  ASSERT_TRUE(signal.wait([&] { return service->held(Endpoint::DeviceWipe) == 1; }));
  EXPECT_EQ(threads.started("device-wipe"), 1);
  service->release(Endpoint::DeviceWipe);
  ASSERT_TRUE(signal.wait([&] { return window_app->count("session://wiped") == 1; }));
  ASSERT_TRUE(threads.ended("device-wipe"));
  EXPECT_EQ(threads.started("device-wipe"), 1);
  // The event goes out before the claim is tried, so the sign-out that loses the claim still tells
  // the page.
  EXPECT_EQ(window_app->count("session://signed-out"), 2u);
}

}  // namespace
}  // namespace drive::sync::testing
