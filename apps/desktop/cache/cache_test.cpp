// The cache report and clearing over real stores, archives and folders.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "desktop/cache/report.h"
#include "desktop/cache/space.h"
#include "drive/core/time.h"
#include "drive/store/store.h"
#include "drive/stream/stream_store.h"
#include "drive/testing/temp_dir.h"

namespace drive::cache {
namespace {

namespace fs = std::filesystem;

// Replaces a file that is already there. The stream is a temporary, so it is closed at the end of
// the statement and the size is on disk when the function returns.
void write(const fs::path& p, std::size_t bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
}

// The ids come from new NodeIds on each call, and the tests count on two calls giving two
// different file names.
StoreIdentity identity(const std::string& server = "https://api.test") {
  return StoreIdentity{server, AccountId::from_bytes(NodeId().bytes()), NamespaceId::from_bytes(NodeId().bytes())};
}

class Report : public ::testing::Test {
 protected:
  fs::path stores() const { return tmp.path() / "stores"; }
  // A state database of `id` with nothing to sync, closed.
  fs::path make_store(const StoreIdentity& id) {
    fs::create_directories(stores());
    const fs::path p = stores() / store::file_name(id);
    auto s = Store::open(p, id);
    EXPECT_TRUE(s.ok());
    return p;
  }
  // Copies `known` as it is now, so a test has to add its bound names before it asks for a layout.
  Layout layout() {
    Layout l;
    l.stores_dir = stores();
    l.known_files = known;
    return l;
  }
  // Returns a reference into `rows`; a caller that passes a temporary has to copy the row within
  // the same expression. A missing kind is recorded as a failure, and the first row is returned so
  // the test can go on.
  const CacheEntry& row(const std::vector<CacheEntry>& rows, CacheKind kind) {
    for (const auto& r : rows)
      if (r.kind == kind) return r;
    ADD_FAILURE() << "no row " << to_string(kind);
    return rows.front();
  }
  drive::testing::TempDir tmp;
  std::set<std::string> known;
};

TEST_F(Report, AnEmptyOrMissingStoresDirectoryGivesTheFourRows) {
  // The stores directory was never created here, and no web data or stream caches are set, which
  // leaves the four basic rows.
  const auto rows = report(layout());
  ASSERT_EQ(rows.size(), 4u);
  const std::vector<CacheKind> kinds = {CacheKind::Stores, CacheKind::UnusedStores, CacheKind::Statistics,
                                        CacheKind::KeptFolders};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i], (CacheEntry{kinds[i], 0, 0, false, false, 0}));
  }
  EXPECT_EQ(json::dump(json::Json(rows[1])).value(),
            "{\"kind\":\"unusedStores\",\"bytes\":0,\"items\":0,\"partial\":false,\"clearable\":false,\"held\":0}");
}

TEST_F(Report, StoresAreSortedIntoBoundUnusedHeldAndOrphanArchives) {
  const auto bound = identity();
  const fs::path bound_db = make_store(bound);
  // Both names of the bound drive are known, so its state database and its streaming database
  // count as two items in use.
  known.insert(store::file_name(bound));
  known.insert(stream::file_name(bound));
  write(stores() / stream::file_name(bound), 7);  // a bound drive's streaming database

  const auto spare = identity();
  const fs::path spare_db = make_store(spare);
  // The companions add 10 + 5 = 15 bytes to the size of the database itself.
  write(stores() / (store::file_name(spare) + "-wal"), 10);
  write(stores() / (store::file_name(spare) + "-shm"), 5);

  // An unused store with work left is held; so is a streaming database of
  // no binding, which does not open as a state database.
  const auto busy = identity();
  const fs::path busy_db = make_store(busy);
  {
    auto s = Store::open(busy_db, busy);
    ASSERT_TRUE(s.ok());
    Import imp;
    imp.parent_id = NodeId();
    imp.name = "file";
    imp.source = "/elsewhere/file";
    // A queued import is the work left that keeps this store from being cleared. The scope around
    // it closes the store before the report looks at it.
    ASSERT_TRUE(s->intend(Intent::Import{imp}, now_ms()).ok());
  }
  write(stores() / stream::file_name(identity()), 3);

  // An archive whose store went, and one whose store is still there.
  const auto gone = identity();
  // Destroying the store leaves its statistics archive behind, which makes it the one orphan in
  // the first report.
  ASSERT_TRUE(Store::destroy(make_store(gone)).ok());
  // An archive shares the first 64 characters of its store's file name. This one belongs to the
  // bound store, so it must neither be counted nor cleared.
  write(stores() / (store::file_name(bound).substr(0, 64) + ".stats.json"), 4);

  // Opening a database may tidy its companions: the sizes before.
  EXPECT_EQ(store_bytes(stores(), store::file_name(spare)), static_cast<std::int64_t>(fs::file_size(spare_db)) + 15);
  const std::int64_t unused_bytes = store_bytes(stores(), store::file_name(spare)) +
                                    store_bytes(stores(), store::file_name(busy)) + 3;
  const auto rows = report(layout());
  const auto& s = row(rows, CacheKind::Stores);
  EXPECT_EQ(s.items, 2u);
  EXPECT_EQ(s.bytes, store_bytes(stores(), store::file_name(bound)) + 7);
  const auto& u = row(rows, CacheKind::UnusedStores);
  // Three unused items: the spare store, the busy one and the stray streaming database. The last
  // two are held, and the spare one alone makes the row clearable.
  EXPECT_EQ(u.items, 3u);
  EXPECT_EQ(u.held, 2u);
  EXPECT_TRUE(u.clearable);
  EXPECT_EQ(u.bytes, unused_bytes);
  const auto& st = row(rows, CacheKind::Statistics);
  EXPECT_EQ(st.items, 1u);
  EXPECT_TRUE(st.clearable);

  // Clearing destroys the unused store with nothing left to sync; its
  // archive is an orphan for the next report.
  EXPECT_EQ(clear_unused(layout()), (Cleared{CacheKind::UnusedStores, 1, 2}));
  EXPECT_FALSE(fs::exists(spare_db));
  EXPECT_TRUE(fs::exists(busy_db));
  EXPECT_TRUE(fs::exists(bound_db));
  // The archive of the destroyed spare store has joined the earlier orphan.
  EXPECT_EQ(row(report(layout()), CacheKind::Statistics).items, 2u);
  EXPECT_EQ(clear_statistics(layout()), (Cleared{CacheKind::Statistics, 2, 0}));
  EXPECT_EQ(row(report(layout()), CacheKind::Statistics).items, 0u);
  EXPECT_TRUE(fs::exists(stores() / (store::file_name(bound).substr(0, 64) + ".stats.json")));
}

TEST_F(Report, KeptFoldersAreMeasuredWithoutFollowingLinksAndWithinTheBudget) {
  const fs::path kept = tmp.path() / "kept";
  write(kept / "a", 100);
  write(kept / "sub" / "b", 50);
  write(tmp.path() / "outside" / "big", 10'000);
  fs::create_directory_symlink(tmp.path() / "outside", kept / "link");
  fs::create_symlink(tmp.path() / "outside" / "big", kept / "file-link");
  ASSERT_EQ(::mkfifo((kept / "fifo").c_str(), 0600), 0);
  Layout l = layout();
  l.kept_folders = {kept};
  // 100 + 50 = 150 bytes in one kept folder. Following either link would add the 10,000 bytes
  // outside, and the pipe adds nothing.
  const CacheEntry k = row(report(l), CacheKind::KeptFolders);
  EXPECT_EQ(k, (CacheEntry{CacheKind::KeptFolders, 150, 1, false, false, 0}));

  // A spent budget stops the walk: a lower bound, marked partial.
  Budget few{2, std::chrono::steady_clock::now() + std::chrono::hours(1)};
  // With room for two entries, the sum depends on which ones the directory yields first, so only
  // the upper bound is checked.
  auto [bytes, partial] = measure(kept, few);
  EXPECT_TRUE(partial);
  EXPECT_LE(bytes, 150);
  // The entry count is ample but the deadline has already come, so nothing is measured.
  Budget late{Budget::kEntries, std::chrono::steady_clock::now()};
  EXPECT_EQ(measure(kept, late), std::make_pair(std::int64_t{0}, true));
  // The report takes its budget from a function; three entries are fewer than the six in the
  // folder.
  const CacheEntry cut = row(report(l, [] { return Budget{3, std::chrono::steady_clock::now() + std::chrono::hours(1)}; }),
                        CacheKind::KeptFolders);
  EXPECT_TRUE(cut.partial);

  // The web view's caches and the streaming caches, when present.
  l.web_data = tmp.path() / "web";
  write(tmp.path() / "web" / "NetworkCache" / "n", 20);
  write(tmp.path() / "web" / "CacheStorage" / "c", 30);
  // Page data and not a cache: its 999 bytes must stay out of the total, which is 20 + 30 = 50.
  write(tmp.path() / "web" / "LocalStorage" / "l", 999);
  l.stream_caches = std::make_pair(std::int64_t{800}, std::uint32_t{2});
  const auto rows = report(l);
  ASSERT_EQ(rows.size(), 6u);
  // The downloaded files come before the web view in the report, the reverse of their order in the
  // name table.
  EXPECT_EQ(rows[4], (CacheEntry{CacheKind::DownloadedFiles, 800, 2, false, false, 0}));
  EXPECT_EQ(rows[5], (CacheEntry{CacheKind::WebView, 50, 0, false, false, 0}));
}

TEST(Names, RegularUtf8FilesWithTheSuffixSortedByBytes) {
  drive::testing::TempDir tmp;
  write(tmp.path() / "b.sqlite", 1);
  write(tmp.path() / "a.sqlite", 1);
  write(tmp.path() / "a.sqlite-wal", 1);
  // This name is not valid UTF-8 and is skipped.
  write(tmp.path() / "\xff.sqlite", 1);
  fs::create_directory(tmp.path() / "dir.sqlite");
  // A link is left out even though it points to a regular file that is listed.
  fs::create_symlink(tmp.path() / "a.sqlite", tmp.path() / "link.sqlite");
  EXPECT_EQ(names(tmp.path(), ".sqlite"), (std::vector<std::string>{"a.sqlite", "b.sqlite"}));
  EXPECT_TRUE(names(tmp.path() / "missing", ".sqlite").empty());
}

TEST(Space, TheNearestExistingAncestorAnswers) {
  drive::testing::TempDir tmp;
  auto here = space::available(tmp.path());
  ASSERT_TRUE(here.has_value());
  // None of the three levels exists, so the answer comes from the temporary directory above them.
  EXPECT_TRUE(space::available(tmp.path() / "a" / "b" / "c").has_value());
  EXPECT_FALSE(space::available("no-such-relative/x/y").has_value());
  // The length of 8 keeps the zero byte inside the path. A C call would stop there and answer for
  // "/tmp/a" instead, so no value is expected.
  EXPECT_FALSE(space::available(std::string("/tmp/a\0b", 8)).has_value());
}

}  // namespace
}  // namespace drive::cache
