/*
 * Checks the change feed of a drive, both read in pages and as a long poll. Each change has a
 * sequence number, and a cursor is the number of the last change a client has seen, so a request
 * returns what comes after it. The long poll only tells whether there is something new: at once if
 * changes are waiting, otherwise when one arrives, the hold time ends or the service stops. Tests
 * that hold a poll run it on a second thread with its own client.
 */
#include <chrono>
#include <future>
#include <thread>

#include "service_fixture.h"

namespace drive::fake::testing {
namespace {

using namespace std::chrono_literals;

class FeedTest : public ServiceTest {
 protected:
  NodeId root() const { return root_of(seeded.personal); }
  Exchange changes(std::int64_t cursor, int limit) {
    return get(drive_path(seeded.personal) + "/changes?cursor=" + std::to_string(cursor) +
               "&limit=" + std::to_string(limit));
  }
  Exchange wait(std::int64_t cursor, int seconds) {
    return get(drive_path(seeded.personal) + "/changes/wait?cursor=" + std::to_string(cursor) +
               "&timeoutSeconds=" + std::to_string(seconds));
  }
};

TEST_F(FeedTest, ChangesComeInOrderPageByPageWithTheirDevice) {
  json::Json docs = new_folder(seeded.personal, root(), "Docs");
  NodeId docs_id = NodeId::from_str(docs["id"].get<std::string>()).value();
  ASSERT_TRUE(service->remote_write_file(seeded.personal, seeded.other_device, docs_id, "a.txt", "hello").ok());
  // No new parent is given, so this only renames the folder; the feed still reports it as a move.
  ASSERT_TRUE(service->remote_move(seeded.personal, seeded.other_device, docs_id, std::nullopt, "Notes").ok());
  ASSERT_TRUE(service->remote_trash(seeded.personal, seeded.other_device, docs_id).ok());

  std::vector<json::Json> all;
  std::int64_t cursor = 0;
  // Five changes in twos need three pages, with cursors 2, 4 and 5. The cap of ten pages keeps the
  // test from looping forever if hasMore stays true.
  for (int pages = 0; pages < 10; ++pages) {
    Exchange page = changes(cursor, 2);
    ASSERT_EQ(page.status, 200) << page.raw;
    for (const auto& c : page.body["changes"]) all.push_back(c);
    cursor = page.body["cursor"];
    if (!page.body["hasMore"].get<bool>()) break;
  }
  // create, create, move, then the trash of the folder and of its file.
  ASSERT_EQ(all.size(), 5u);
  const char* ops[] = {"create", "create", "move", "trash", "trash"};
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Sequence numbers start at 1 and have no gaps across pages.
    EXPECT_EQ(all[i]["seq"], static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(all[i]["op"], ops[i]);
  }
  EXPECT_EQ(all[0]["deviceId"], seeded.device.to_string());
  EXPECT_EQ(all[1]["deviceId"], seeded.other_device.to_string());
  EXPECT_EQ(all[2]["node"]["name"], "Notes");
  // Creation gave version 1 and the rename version 2; writing a file into the folder did not raise
  // it.
  EXPECT_EQ(all[2]["node"]["version"], 2);
  EXPECT_FALSE(all[3]["node"]["trashedAt"].is_null());
  EXPECT_EQ(cursor, 5);

  Exchange empty = changes(5, 10);
  EXPECT_EQ(empty.body["changes"].size(), 0u);
  // With nothing new the cursor comes back as it was sent, so a client can store it without a
  // special case.
  EXPECT_EQ(empty.body["cursor"], 5);
  EXPECT_EQ(empty.body["hasMore"], false);
}

TEST_F(FeedTest, CursorsTheServiceNoLongerAcceptsAre410) {
  for (int i = 0; i < 4; ++i) new_folder(seeded.personal, root(), "f" + std::to_string(i));
  // The four folders have numbers 1 to 4. Cursor 3 becomes the oldest one still accepted.
  service->expire_cursors(seeded.personal, 3);
  // -1, 0 and 2 lie below the oldest accepted cursor; 5 lies beyond the last change, 4, and is
  // refused in the same way.
  for (std::int64_t refused : {-1, 0, 2, 5}) {
    Exchange a = changes(refused, 10);
    EXPECT_EQ(a.status, 410) << refused;
    EXPECT_EQ(a.code(), "cursor_expired");
    EXPECT_EQ(wait(refused, 0).status, 410);
  }
  Exchange kept = changes(3, 10);
  ASSERT_EQ(kept.status, 200);
  EXPECT_EQ(kept.body["changes"].size(), 1u);
  EXPECT_EQ(kept.body["changes"][0]["seq"], 4);
}

TEST_F(FeedTest, LongPollAnswersAtOnceWhenChangesWait) {
  new_folder(seeded.personal, root(), "Docs");
  // Change 1 is already there for cursor 0, so the 60 seconds asked for are not waited out.
  Exchange a = wait(0, 60);
  EXPECT_EQ(a.body["changed"], true);
  EXPECT_EQ(a.body["cursor"], 1);
}

TEST_F(FeedTest, LongPollIsWokenByAChange) {
  auto poll = std::async(std::launch::async, [&] {
    httplib::Client c("127.0.0.1", service->port());
    // The client must wait longer than the 60 s hold, or it would give up before the service
    // answers.
    c.set_read_timeout(120, 0);
    std::string path = drive_path(seeded.personal) + "/changes/wait?cursor=0&timeoutSeconds=60";
    auto res = c.Get(path.c_str(), {{"Authorization", "Bearer " + seeded.tokens.access_token}});
    return res ? json::Json::parse(res->body) : json::Json();
  });
  // Gives the poll time to arrive first. If the change came before it, the poll would answer at
  // once and nothing would be woken.
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(service->remote_create_folder(seeded.personal, seeded.other_device, root(), "x").ok());
  // The hold is 60 s: an answer well before it means the change woke the poll.
  bool woken = poll.wait_for(10s) == std::future_status::ready;
  // Ends the held poll, so that get() below does not block until the hold time is over.
  if (!woken) service->stop();
  EXPECT_TRUE(woken);
  json::Json answer = poll.get();
  EXPECT_EQ(answer["changed"], true);
  EXPECT_EQ(answer["cursor"], 1);
}

TEST_F(FeedTest, LongPollEndsUnchangedAfterItsHoldTime) {
  // The service's own limit of 50 ms overrides the 60 s in the request.
  service->set_long_poll_limit(50ms);
  Exchange a = wait(0, 60);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body["changed"], false);
  EXPECT_EQ(a.body["cursor"], 0);
  EXPECT_EQ(wait(0, 0).body["changed"], false);
}

TEST_F(FeedTest, StopEndsAHeldLongPoll) {
  std::thread poll([&] {
    httplib::Client c("127.0.0.1", service->port());
    c.set_read_timeout(120, 0);
    std::string path = drive_path(seeded.personal) + "/changes/wait?cursor=0&timeoutSeconds=60";
    (void)c.Get(path.c_str(), {{"Authorization", "Bearer " + seeded.tokens.access_token}});
  });
  // Waits up to about five seconds until the service has counted the poll; stopping earlier would
  // not show that a held request is ended.
  for (int i = 0; i < 5000 && service->counters().requests_to(Endpoint::Wait) == 0; ++i)
    std::this_thread::sleep_for(1ms);
  // stop() runs on its own thread so that the test can put a time limit on it.
  auto stopping = std::async(std::launch::async, [&] { service->stop(); });
  EXPECT_EQ(stopping.wait_for(10s), std::future_status::ready) << "stop() waited out the 60 s hold";
  stopping.get();
  // A thread must be joined before it is destroyed, or the program is terminated.
  poll.join();
}

}  // namespace
}  // namespace drive::fake::testing
