// SyncStore: what the engine needs of a drive's state store. The engine is
// generic over its store type (no dynamic dispatch); Store models it. Every
// call completes on the calling thread before the engine goes on.
//
//   snapshot(full)        -> Result<Snapshot>
//   read(full, reader)    -> reader(const Staged&)'s result; writes nothing
//   transaction(full, f)  -> f(Staged&)'s result; commits what f staged
//                            (nothing when f fails or stages nothing)
//   commit(WriteSet)      -> Status; Error::StoreChanged when stale
//
// The callables may return Result<T>, Status, a plain T or void; the result
// is always a Result. No retries: Error::StoreChanged reaches the caller.
#pragma once

#include <concepts>
#include <utility>

#include "drive/core/result.h"
#include "drive/store/snapshot.h"
#include "drive/store/staged.h"
#include "drive/store/write_set.h"

namespace drive {

namespace store_detail {
struct ReadProbe {
  Result<int> operator()(const Staged&) const;
};
struct WriteProbe {
  Status operator()(Staged&) const;
};
}  // namespace store_detail

template <class S>
concept SyncStore = requires(S& s, bool full, WriteSet w) {
  { s.snapshot(full) } -> std::same_as<Result<Snapshot>>;
  { s.read(full, store_detail::ReadProbe{}) } -> std::same_as<Result<int>>;
  { s.transaction(full, store_detail::WriteProbe{}) } -> std::same_as<Status>;
  { s.commit(std::move(w)) } -> std::same_as<Status>;
};

}  // namespace drive
