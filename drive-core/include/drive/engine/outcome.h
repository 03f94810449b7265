// Outcome: the store changes that one carried-out piece of work produces:
// node records to write or delete in one of the three trees, local index
// entries to put and local index paths to remove. The engine applies it to
// the step's Staged view inside the store transaction (apply) and, after the
// commit, to its View (View::apply), both in the order removed paths, index
// entries, node deletes, node upserts, so that the database and the View
// change alike.
//
// Plain value built by whoever did the work (executor, runner); the builders
// append one item and return the outcome so that calls chain. Never fails.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/model.h"
#include "drive/store/records.h"
#include "drive/store/staged.h"

namespace drive {

struct Outcome {
  std::vector<std::pair<Tree, NodeState>> upserts;
  std::vector<std::pair<Tree, NodeId>> deletes;
  std::vector<IndexEntry> entries;
  std::vector<std::string> removed;

  Outcome upsert(Tree tree, NodeState node) &&;
  Outcome remove_node(Tree tree, const NodeId& id) &&;
  Outcome entry(IndexEntry entry) &&;
  Outcome remove_entry(std::string path) &&;

  bool empty() const { return upserts.empty() && deletes.empty() && entries.empty() && removed.empty(); }

  // Stages the changes on `staged`: delete_entry, put_entry, delete_node,
  // upsert_node, each list in its order.
  void apply(Staged& staged) const;

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

}  // namespace drive
