// pull_shared: the remote tree built from the drive's pins as roots, read
// folder by folder from the service (drive/engine/shared_tree.h) with no
// transaction open, then one transaction with the trees that makes the
// stored remote tree equal to it. refresh_pins: the View's pins replaced by
// the pins stored now (other connections write them). Contract:
// drive/engine/engine_core.h.
#pragma once

#include "drive/core/http_error.h"
#include "drive/engine/engine_core.h"
#include "drive/engine/page_guard.h"
#include "drive/engine/shared_tree.h"

namespace drive {

namespace engine {
inline bool is_gone(const Error& error) {
  const HttpError* http = error.http();
  return http != nullptr && http->status == kGone;
}
}  // namespace engine

template <SyncStore S, RemoteApi R>
Result<std::uint64_t> SyncEngine<S, R>::pull_shared() {
  DRIVE_ASSIGN(Pins pins, inspect(false, [](const Staged& s) { return s.pins; }));
  engine::SharedTree tree(view_.root);
  for (const NodeId& id : engine::SharedTree::roots(pins)) {
    if (tree.contains(id)) continue;
    auto node = remote_.get_node(ns_, id);
    if (!node) {
      if (engine::is_gone(node.error())) continue;
      return node.take_error();
    }
    if (node->trashed) continue;
    tree.add_root(*node);
    if (!node->node.is_folder()) continue;
    std::vector<NodeId> stack{id};
    while (!stack.empty()) {
      const NodeId folder = stack.back();
      stack.pop_back();
      std::optional<std::string> token;
      engine::PageTokens tokens("folder listing");
      do {
        auto page = remote_.list_children(ns_, folder, token, engine::kChildrenPage);
        if (!page) {
          if (engine::is_gone(page.error())) break;
          return page.take_error();
        }
        for (const NodeId& child : tree.add_children(page->nodes)) stack.push_back(child);
        token = std::move(page->next_page_token);
        DRIVE_TRY(tokens.next(token));
      } while (token);
    }
  }

  NodeMap built = std::move(tree).finish();
  std::vector<NodeState> records;
  records.reserve(built.size());
  for (const auto& [id, node] : built) records.push_back(node);
  built.clear();
  // The merged tree as the store will hold it (a stored record with a
  // greater version stays), so the View never goes back either.
  NodeMap merged;
  auto count = transact(true, [&](Staged& s) -> Result<std::size_t> {
    auto staged = s.replace_tree(Tree::Remote, records);
    if (staged) merged = (*s.trees)[Tree::Remote];
    return staged;
  });
  if (!count) return count.take_error();
  view_.remote.assign(std::move(merged));
  seeded_ = true;
  return static_cast<std::uint64_t>(*count);
}

template <SyncStore S, RemoteApi R>
Status SyncEngine<S, R>::refresh_pins() {
  DRIVE_ASSIGN(Pins pins, inspect(false, [](const Staged& s) { return s.pins; }));
  view_.pins = std::move(pins);
  return {};
}

}  // namespace drive
