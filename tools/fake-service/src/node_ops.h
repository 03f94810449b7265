// The node operations of a drive, shared by the HTTP routes and by the
// helpers that act as another device. Each checks before it changes
// anything, so a refusal leaves the drive as it was; each successful change
// raises the versions of the nodes it touches and records one feed entry
// per node. The caller holds the state lock and has opened the drive for
// writing.
//
// Refusals: 404 "not_found" (no such live node), 404 "parent_not_found",
// 403 "root_folder", 412 "precondition_failed" (stale version, with the
// node as "current"), 409 "name_taken" (with the node that holds the name
// as "current"), 409 "id_taken", 409 "move_into_self", 409 "not_a_folder",
// 422 "invalid_name".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "drive_access.h"

namespace drive::fake {

// Whether `name` may be given to a node (`self`, when it exists) in `parent`.
Outcome<Done> check_place(const State& state, const Drive& drive, const NodeId& parent, const std::string& name,
                          const std::optional<NodeId>& self);

// A repeated request for a folder that exists as asked answers it again
// with `created` false.
Outcome<ApiNode> create_folder(State& state, Drive& drive, const Actor& actor, const NodeId& id,
                               const NodeId& parent, const std::string& name, bool* created);

// Rename and/or move; without `if_version` the change is unconditional.
Outcome<ApiNode> update_node(State& state, Drive& drive, const Actor& actor, const NodeId& id,
                             std::optional<std::int64_t> if_version, const std::optional<std::string>& name,
                             const std::optional<NodeId>& parent);

// Trashes the node and its live subtree.
Outcome<Done> trash_node(State& state, Drive& drive, const Actor& actor, const NodeId& id,
                         std::optional<std::int64_t> if_version);

// Brings back the node and what its trashing took along; under the root
// when its folder is no longer live. 404 "not_found" when it is not in the
// trash.
Outcome<ApiNode> restore_node(State& state, Drive& drive, const Actor& actor, const NodeId& id);

// Removes the node and its subtree with their revisions for good.
Outcome<Done> purge_node(State& state, Drive& drive, const Actor& actor, const NodeId& id);

// Drops the conflict pairs of which a node is no longer live.
void close_conflicts(Drive& drive);

}  // namespace drive::fake
