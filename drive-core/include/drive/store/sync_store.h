// SyncStore: what the engine needs of a drive's state store. The engine is
// generic over its store type (no dynamic dispatch); Store models it. Every
// call completes on the calling thread before the engine goes on.
//
//   snapshot(full)        -> Result<Snapshot>
//   commit(WriteSet)      -> Status; Error::StoreChanged when stale, and
//                            nothing is written
//
// A store that also offers snapshot(full, with_queue) lets the engine keep
// the parsed queue between steps and skip reading it while no other commit
// moved the generation. No retries: Error::StoreChanged reaches the caller.
#pragma once

#include <concepts>
#include <utility>

#include "drive/core/result.h"
#include "drive/store/snapshot.h"
#include "drive/store/write_set.h"

namespace drive {

template <class S>
concept SyncStore = requires(S& s, bool full, WriteSet w) {
  { s.snapshot(full) } -> std::same_as<Result<Snapshot>>;
  { s.commit(std::move(w)) } -> std::same_as<Status>;
};

}  // namespace drive
