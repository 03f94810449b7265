// Budget and Controls, including saturation and sharing across threads.
#include "drive/executor/budget.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <vector>

#include "drive/executor/stop.h"

namespace drive {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(Budget, FitsWantsAndTakes) {
  const NamespaceId a = NamespaceId::generate(), b = NamespaceId::generate();
  Budget unlimited(0);
  unlimited.set_used(a, kMax);
  // Limit 0 is answered before any sum is made, so even the maximum on top of the maximum fits.
  EXPECT_TRUE(unlimited.fits(0, kMax));

  Budget budget(100);
  budget.set_used(a, 60);
  budget.set_used(b, 30);
  EXPECT_EQ(budget.used(), 90u);
  EXPECT_TRUE(budget.fits(25, 30));   // 90 - 25 + 30 = 95
  EXPECT_FALSE(budget.fits(0, 30));   // 120
  EXPECT_TRUE(budget.fits(0, 10));    // exactly the limit
  EXPECT_TRUE(budget.fits(500, 100)); // old larger than used: 0 + 100
  EXPECT_FALSE(budget.fits(0, kMax)); // an overflowing sum does not fit

  // The smaller second request must not lower the first, and the first take must empty the slot.
  budget.want(a, 30);
  budget.want(a, 20);
  EXPECT_EQ(budget.take_wanted(a), 30u);
  EXPECT_EQ(budget.take_wanted(a), 0u);
  EXPECT_EQ(budget.take_wanted(b), 0u);
}

TEST(Budget, ArithmeticSaturates) {
  const NamespaceId a = NamespaceId::generate(), b = NamespaceId::generate();
  Budget budget(1000);
  budget.set_used(a, 20);
  budget.adjust(a, 50, 10);  // 20 - 50 saturates to 0, plus 10
  EXPECT_EQ(budget.used(), 10u);
  budget.adjust(b, 0, 5);  // absent counts as 0
  EXPECT_EQ(budget.used(), 15u);
  // Drive a holds 10, so its own slot saturates here; adding the 5 of b then saturates the total.
  budget.adjust(a, 0, kMax);
  EXPECT_EQ(budget.used(), kMax);  // the sum saturates too
  // One more byte would overflow, so the answer is no before the limit is even compared.
  EXPECT_FALSE(budget.fits(0, 1));
}

TEST(Controls, ProgressAndInterruption) {
  const NodeId n = NodeId::generate(), other = NodeId::generate();
  const OpId op = OpId::generate();
  Controls c;
  c.advance(n, 10);  // no entry: nothing happens
  EXPECT_FALSE(c.progress(n).has_value());
  c.start(n, op, 40, 100);
  c.advance(n, 50);
  EXPECT_EQ(c.progress(n), (Progress{op, 90, 100}));
  c.advance(n, 50);
  EXPECT_EQ(c.progress(n)->done, 100u);  // stops at total
  // A wrapping addition would give 99 here; the saturated sum is cut back to the total of 100.
  c.advance(n, kMax);
  EXPECT_EQ(c.progress(n)->done, 100u);
  c.finish(n);
  EXPECT_FALSE(c.progress(n).has_value());

  EXPECT_FALSE(c.interrupted(n));
  c.clear(n);  // never interrupted: nothing to do
  c.interrupt(n);
  EXPECT_TRUE(c.interrupted(n));
  EXPECT_FALSE(c.interrupted(other));
  c.clear(n);
  EXPECT_FALSE(c.interrupted(n));
}

TEST(Controls, BlockWorkersAdvanceTogether) {
  const NodeId n = NodeId::generate();
  Controls c;
  // The total equals the 4 x 1000 single-byte steps, so an update lost between threads ends below
  // 4000.
  c.start(n, OpId::generate(), 0, 4 * 1000);
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) c.advance(n, 1);
    });
  }
  for (auto& t : workers) t.join();
  EXPECT_EQ(c.progress(n)->done, 4000u);
}

TEST(Stop, DeferralConstructors) {
  // wait and changed differ only in the last flag, which marks a stop where something was found to
  // have changed.
  EXPECT_EQ(executor::wait("waiting for the folder"), (StopDefer{"waiting for the folder", 1000, false}));
  EXPECT_EQ(executor::changed("item is gone"), (StopDefer{"item is gone", 1000, true}));
  EXPECT_EQ(executor::paused(), (StopDefer{"paused", 0, false}));
  EXPECT_EQ(executor::storage_full(), (StopDefer{"storage_full", 60'000, false}));

  // An outcome type of the test's own shows that a deferral and an Error both convert to a stop
  // without depending on the real Outcome.
  struct NoOutcome {};
  BasicStop<NoOutcome> stop = executor::changed("file is gone");
  ASSERT_TRUE(stop.is<StopDefer>());
  EXPECT_TRUE(stop.get_if<BasicStop<NoOutcome>::Defer>()->changed);
  BasicStop<NoOutcome> failed = Error::offline("x");
  EXPECT_TRUE(failed.is<BasicStop<NoOutcome>::Error>());

  // Of these four only the I/O error with ENOENT counts. A missing node is not a missing file, and
  // an I/O error with errno 0 says nothing about existence.
  EXPECT_TRUE(executor::not_found_on_disk(Error::io_from_errno(ENOENT)));
  EXPECT_FALSE(executor::not_found_on_disk(Error::io_from_errno(EACCES)));
  EXPECT_FALSE(executor::not_found_on_disk(Error::not_found("node")));
  EXPECT_FALSE(executor::not_found_on_disk(Error::io(0, "unexpected end of file")));
}

}  // namespace
}  // namespace drive
