// Records and contexts for the planner tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "../selective/tree_fixture.h"
#include "drive/planner/context.h"

namespace drive::testing {

inline const planner::PlanContext kCtx{"Laptop", "2026-03-05"};

// Built from the same number as nid(n), so equal numbers give matching node and revision ids.
inline RevisionId rev(std::uint32_t n) { return nid(n).as<RevisionId>(); }

// Each with_ helper takes the record by value and returns the changed copy, so calls nest and a
// shared base record stays as it was.
inline NodeState with_name(NodeState s, std::string name) { s.name = std::move(name); return s; }
inline NodeState with_parent(NodeState s, std::uint32_t parent) { s.parent_id = nid(parent); return s; }
inline NodeState with_content(NodeState s, std::string content) { s.content_hash = ContentHash::of(content); return s; }
inline NodeState with_version(NodeState s, std::int64_t version) { s.version = version; return s; }
inline NodeState with_revision(NodeState s, std::optional<RevisionId> r) { s.revision_id = r; return s; }

}  // namespace drive::testing
