// Executor::run: dispatch on the kind of the claimed operation. Included by
// executor.h only.
#pragma once

#include <type_traits>

#include "drive/executor/executor.h"

namespace drive {

// Hands one claimed operation to the step for its payload type and returns that step's result
// untouched, so a Stop such as the wait from upload_file reaches the caller as it was made.
template <RemoteApi R>
Attempt<Outcome> Executor<R>::run(const View& view, const PendingOp& pending) const {
  const OpId& id = pending.id;
  // The explicit return type lets mark_synced and forget_synced, which return a plain Outcome,
  // share one visitor with steps that return an Attempt.
  return pending.payload.visit([&](const auto& op) -> Attempt<Outcome> {
    using T = std::decay_t<decltype(op)>;
    // T has lost the const reference of `op`, without which no comparison would match. `if
    // constexpr` drops the other branches; with a plain `if`, every call would have to accept
    // every payload type.
    if constexpr (std::is_same_v<T, op::CreateRemote>) return create_remote(view, id, op);
    else if constexpr (std::is_same_v<T, op::CreateLocal>) return create_local(view, id, op);
    else if constexpr (std::is_same_v<T, op::Upload>) return upload_file(view, id, op);
    else if constexpr (std::is_same_v<T, op::Download>) return download(view, id, op);
    else if constexpr (std::is_same_v<T, op::MoveRemote>) return move_remote(view, op);
    else if constexpr (std::is_same_v<T, op::MoveLocal>) return move_local(view, op);
    else if constexpr (std::is_same_v<T, op::DeleteRemote>) return delete_remote(view, op);
    else if constexpr (std::is_same_v<T, op::DeleteLocal>) return delete_local(view, op);
    else if constexpr (std::is_same_v<T, op::ConflictCopy>) return conflict_copy(view, op);
    else if constexpr (std::is_same_v<T, op::MarkSynced>) return mark_synced(op);
    else if constexpr (std::is_same_v<T, op::ForgetSynced>) return forget_synced(op);
    else if constexpr (std::is_same_v<T, op::RestoreRemote>) return restore_remote(view, id, op);
    else if constexpr (std::is_same_v<T, op::Adopt>) return adopt(view, op);
    else if constexpr (std::is_same_v<T, op::ConflictRename>) return conflict_rename(view, op);
    else {
      // A payload type added without its own branch fails the build here.
      static_assert(std::is_same_v<T, op::Evict>);
      return evict(view, op);
    }
  });
}

}  // namespace drive
