// Executor::refetch and Executor::reject_with_current: the engine's record
// of a node turned out stale; ask the service (or read its refusal) for the
// current record. Included by executor.h only.
#pragma once

#include "drive/core/http_error.h"
#include "drive/executor/executor.h"
#include "drive/executor/steps.h"

namespace drive {

template <RemoteApi R>
Attempt<Outcome> Executor<R>::refetch(const NodeId& id) const {
  auto node = remote_.get_node(ns(), id);
  if (!node.ok()) {
    if (executor::http_status(node.error(), 404)) return Outcome{}.remove_node(Tree::Remote, id);
    return node.take_error();
  }
  if (node->trashed) return Outcome{}.remove_node(Tree::Remote, id);
  return Outcome{}.upsert(Tree::Remote, node->node);
}

template <RemoteApi R>
Stop Executor<R>::reject_with_current(Error error, const NodeId& id) const {
  std::string reason = error.to_string();
  if (const HttpError* http = error.http(); http != nullptr && http->current) {
    const RemoteNode& current = *http->current;
    if (current.trashed) return Stop::Reject{Outcome{}.remove_node(Tree::Remote, current.node.id), std::move(reason)};
    return Stop::Reject{Outcome{}.upsert(Tree::Remote, current.node), std::move(reason)};
  }
  auto fresh = refetch(id);
  if (!fresh.ok()) return fresh.take_stop();
  return Stop::Reject{std::move(fresh).value(), std::move(reason)};
}

}  // namespace drive
