#include "drive/store/sync_store.h"

#include "store_fixture.h"

namespace drive {
namespace {

using namespace store_testing;

static_assert(SyncStore<Store>);

TEST(SyncStoreInterface, TransactionCommitsOnlyWhatWasStaged) {
  Fixture f;
  // Nothing staged: no commit, so a snapshot taken before stays valid.
  Snapshot before = must(f.store.snapshot(false));
  auto nothing = f.store.transaction(false, [](Staged&) { return 42; });
  ASSERT_TRUE(nothing.ok());
  EXPECT_EQ(*nothing, 42);
  auto read = f.store.transaction(true, [](Staged& s) -> Result<std::size_t> { return s.trees->maps.size(); });
  EXPECT_EQ(read.value(), 3u);
  EXPECT_EQ(must(f.store.snapshot(false)).generation, before.generation);

  // A failing closure writes nothing, even what it staged first.
  auto failed = f.store.transaction(false, [](Staged& s) -> Status {
    s.set_cursor(5);
    return Error::invalid_value("no");
  });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().to_string(), "invalid value: no");
  EXPECT_EQ(must(f.store.snapshot(false)).cursor, 0);

  auto done = f.store.transaction(false, [](Staged& s) -> Result<int> {
    s.set_cursor(6);
    return 1;
  });
  ASSERT_TRUE(done.ok());
  EXPECT_EQ(must(f.store.snapshot(false)).cursor, 6);

  // The stale snapshot's writes are refused.
  Staged stale(std::move(before));
  stale.set_cursor(7);
  auto r = f.store.commit(std::move(stale).into_writes());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), ErrorKind::StoreChanged);
}

}  // namespace
}  // namespace drive
