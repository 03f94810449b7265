/*
 * Checks the empty registry and the gathering of signals into passes. The second test holds the
 * signal thread at a gate and runs the debounce on a manual clock, so its counts do not hang on
 * timing.
 */
#include "desktop/provider/provider_server.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

namespace drive::provider {
namespace {

using namespace std::chrono_literals;

TEST(ProviderServer, EmptyRegistry) {
  auto p = ProviderServer::create(fp::group_dir("/home/u"));
  EXPECT_EQ(p->dir(), "/home/u/Library/Group Containers/group.com.brackenvolts.drive");
  EXPECT_EQ(p->entry("a"), nullptr);
  EXPECT_EQ(p->by_namespace("a"), nullptr);
  EXPECT_EQ(p->remove("a"), nullptr);
  EXPECT_TRUE(p->entries().empty());
}

TEST(ProviderServer, SignalsWithinTheDebounceShareOnePass) {
  // The pass waits for `go`, so that every signal below lands within its
  // debounce; the clock then jumps the 250 ms.
  auto clock = std::make_shared<ManualClock>(true);
  std::mutex mu;
  std::condition_variable cv;
  bool go = false;
  int threads = 0;
  std::map<std::string, int> looked;
  ThreadStarter starter = [&](const std::string& name, ThreadBody body) {
    {
      std::lock_guard lock(mu);
      EXPECT_EQ(name, "provider-signal");
      ++threads;
    }
    return start_thread(name, [&, body = std::move(body)] {
      {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return go; });
      }
      body();
    });
  };
  auto p = ProviderServer::create("/g", clock, starter);
  p->set_notify([&](const std::string& domain, const std::shared_ptr<Entry>& e) {
    // Nothing was added to the registry, so each domain is notified without an entry.
    EXPECT_EQ(e, nullptr);
    std::lock_guard lock(mu);
    ++looked[domain];
    cv.notify_all();
  });
  // Twenty signals name ten domains, d0 eleven times, yet each is notified once.
  for (int i = 0; i < 10; ++i) {
    p->signal("d" + std::to_string(i));
    p->signal("d0");
  }
  std::unique_lock lock(mu);
  go = true;
  cv.notify_all();
  ASSERT_TRUE(cv.wait_for(lock, 60s, [&] { return looked.size() == 10; }));
  EXPECT_EQ(threads, 1);
  for (const auto& [d, n] : looked) EXPECT_EQ(n, 1) << d;
  // Must be released before the next signal, which runs the starter on this thread; the starter
  // locks `mu` itself and would deadlock.
  lock.unlock();
  // A signal after the pass took its set starts the next pass.
  p->signal("late");
  lock.lock();
  ASSERT_TRUE(cv.wait_for(lock, 60s, [&] { return looked.count("late") == 1; }));
  // The gate is still open, so the second thread goes straight into its pass.
  EXPECT_EQ(threads, 2);
}

}  // namespace
}  // namespace drive::provider
