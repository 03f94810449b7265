// What an account may do inside a drive it holds no role in, through items
// shared with it (directly or through a group it belongs to): a share of a
// folder reaches everything below it. The caller holds the state lock.
#pragma once

#include <optional>
#include <string>

#include "state.h"

namespace drive::fake {

// The strongest role ("editor" over "commenter" over "viewer") the account
// holds on `node` through shares of it or of an ancestor; none without one.
std::optional<std::string> shared_role(const State& state, const Drive& drive, const NodeId& node, const AccountId& account);

// The outermost shared item at or above `node` that reaches the account:
// the root the account browses the item from.
std::optional<NodeId> shared_root(const State& state, const Drive& drive, const NodeId& node, const AccountId& account);

// Whether a share (people or group) reaches the account.
bool share_reaches(const State& state, const ItemShare& share, const AccountId& account);

}  // namespace drive::fake
