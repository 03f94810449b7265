// Store: one open connection to a drive's state store (an SQLite file, schema
// in store/schema.cpp) with a copy of the identity it belongs to.
//
// Lifecycle: open creates the file and schema when missing, migrates, checks
// or records the identity and takes back a statistics archive left by an
// earlier destroy; destroy archives the statistics beside the file and
// removes the store. Dropping a Store closes its connection.
//
// Engine use (one step = one call): snapshot reads a Snapshot in one read
// transaction; commit applies a WriteSet in one transaction only if no
// commit happened since that snapshot (generation counter), else
// Error::StoreChanged and nothing is written. snapshot and commit make Store
// a SyncStore (drive/store/sync_store.h); transaction runs both around one
// closure, for callers that are not an engine (tests, seeding, benchmarks).
//
// Desktop use: intents, exclusions and statistics (and the runner's record
// of its drive folder's identity) write with plain statements and never move
// the generation, so they never make a loaded snapshot stale; several
// connections to one file are serialised by SQLite (write-ahead log, 5 s
// busy time-out).
//
// Threads: a Store is used by one thread at a time; it takes no locks.
// Failures: Error::Database for SQLite failures (also NULL or mistyped
// columns), Error::Serialization for stored JSON, Error::InvalidId /
// InvalidValue for stored texts, Error::Io for archive files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "drive/core/folder_identity.h"
#include "drive/core/ids.h"
#include "drive/core/result.h"
#include "drive/selective/exclusions.h"
#include "drive/store/counts.h"
#include "drive/store/identity.h"
#include "drive/store/intent.h"
#include "drive/store/records.h"
#include "drive/store/snapshot.h"
#include "drive/store/staged.h"
#include "drive/store/write_set.h"

namespace drive {

namespace store_detail {
// Turns a callable's result (Result<T>, Status, T or void) into a Result.
template <class R>
struct AsResult {
  using type = Result<R>;
  template <class F, class... A>
  static type call(F&& f, A&&... a) {
    return std::forward<F>(f)(std::forward<A>(a)...);
  }
};
template <>
struct AsResult<void> {
  using type = Status;
  template <class F, class... A>
  static type call(F&& f, A&&... a) {
    std::forward<F>(f)(std::forward<A>(a)...);
    return {};
  }
};
template <class T>
struct AsResult<Result<T>> {
  using type = Result<T>;
  template <class F, class... A>
  static type call(F&& f, A&&... a) {
    return std::forward<F>(f)(std::forward<A>(a)...);
  }
};
template <class F, class... A>
using ResultOf = typename AsResult<std::invoke_result_t<F, A...>>::type;
}  // namespace store_detail

class Store {
 public:
  // Opens or creates the store file at `path` (its directory must exist) for
  // `identity`. Error::IdentityMismatch for a file of another identity or an
  // unidentified file with data; nothing is written then.
  static Result<Store> open(const std::filesystem::path& path, const StoreIdentity& identity);
  // Opens an existing file with the identity recorded in it.
  static Result<Store> open_existing(const std::filesystem::path& path);
  // Archives the statistics to "{key}.stats.json" and removes the store file
  // with its "-wal" and "-shm" companions. A missing file is not an error.
  static Status destroy(const std::filesystem::path& path);
  // Destroys the store when nothing is left to sync; false when work remains.
  static Result<bool> discard_if_synced(const std::filesystem::path& path);
  // The statistics of a removed store from its archive; zero when there is
  // none. Error::InvalidValue "statistics identity mismatch". Any thread.
  static Result<Stats> archived_stats(const std::filesystem::path& path, const StoreIdentity& identity,
                                      std::int64_t now);

  Store(Store&&) noexcept;
  Store& operator=(Store&&) noexcept;
  ~Store();

  const StoreIdentity& identity() const;
  const std::filesystem::path& path() const;

  // --- snapshot and commit ---
  // `with_queue` clear: the queue is not read (Snapshot::ops stays empty).
  Result<Snapshot> snapshot(bool full, bool with_queue = true);
  Status commit(WriteSet writes);

  // Runs `f(Staged&)` on a fresh view and commits what it staged. A failing
  // `f` writes nothing; an empty log does not reach the database.
  template <class F>
  store_detail::ResultOf<F, Staged&> transaction(bool full, F&& f) {
    using R = store_detail::ResultOf<F, Staged&>;
    auto snap = snapshot(full);
    if (!snap) return R(snap.take_error());
    Staged staged(std::move(snap).value());
    R result = store_detail::AsResult<std::invoke_result_t<F, Staged&>>::call(std::forward<F>(f), staged);
    if (!result) return result;
    WriteSet writes = std::move(staged).into_writes();
    if (writes.empty()) return result;
    if (auto st = commit(std::move(writes)); !st) return R(st.take_error());
    return result;
  }

  // --- loaders (snapshot runs them inside its read transaction) ---
  // A row equal to the record `like` holds under its id shares that record.
  Result<NodeMap> load_tree(Tree tree, const NodeMap* like = nullptr);
  Result<Index> load_index();
  Result<std::vector<PendingOp>> load_ops();
  Result<Pins> load_pins();
  Result<std::vector<Import>> load_imports();
  // "discards" or "held_nodes".
  Result<std::vector<NodeId>> load_ids(std::string_view table);

  // --- user intents and exclusions (never move the generation) ---
  Status intend(const Intent& intent, std::int64_t now);
  Result<std::vector<selective::ExcludedFolder>> exclusions();
  // Replaces the excluded set by the cleaned request; returns what is stored.
  Result<std::vector<NodeId>> set_exclusions(const std::vector<NodeId>& requested, std::int64_t now);
  // Excludes the drive root as well, keeping the other exclusions.
  Status exclude_everything(std::int64_t now);
  Result<bool> has_unsynced_changes();
  // True once the synced tree holds anything below the drive root: the drive
  // folder then holds synced files whose absence would read as deletions.
  Result<bool> has_synced_items();

  // --- the drive folder's identity (never moves the generation) ---
  // As the runner last accepted it; none before its first scan.
  Result<std::optional<FolderIdentity>> folder_identity();
  Status set_folder_identity(const FolderIdentity& folder);

  // --- statistics ---
  Result<Stats> stats(std::int64_t now);
  // Moves the last full sync time only when none is stored or `at` is more
  // than a minute after it.
  Status full_sync(std::int64_t at);

  struct Impl;

 private:
  explicit Store(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace drive
