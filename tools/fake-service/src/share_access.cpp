/*
 * Works out what shares give an account on a node by scanning the whole share list. A share counts
 * when it belongs to the drive, sits at or above the node and passes share_reaches. No match
 * yields an empty optional.
 */
#include "share_access.h"

namespace drive::fake {

namespace {

int rank(const std::string& role) {
  if (role == "editor") return 3;
  if (role == "commenter") return 2;
  return role == "viewer" ? 1 : 0;
}

}  // namespace

bool share_reaches(const State& state, const ItemShare& share, const AccountId& account) {
  if (share.account) return *share.account == account;
  for (const Group& g : state.sharing.groups)
    if (g.id == share.group) return g.members.count(account) != 0;
  return false;
}

std::optional<std::string> shared_role(const State& state, const Drive& drive, const NodeId& node, const AccountId& account) {
  std::optional<std::string> best;
  for (const ItemShare& s : state.sharing.shares) {
    if (s.drive != drive.id || !drive.tree.within(node, s.node) || !share_reaches(state, s, account)) continue;
    if (!best || rank(s.role) > rank(*best)) best = s.role;
  }
  return best;
}

std::optional<NodeId> shared_root(const State& state, const Drive& drive, const NodeId& node, const AccountId& account) {
  std::optional<NodeId> root;
  for (const ItemShare& s : state.sharing.shares) {
    if (s.drive != drive.id || !drive.tree.within(node, s.node) || !share_reaches(state, s, account)) continue;
    // Matching shares all lie on the node's path to the root, so one containing the current pick
    // is higher up: with /a/b picked, a share of /a replaces it.
    if (!root || drive.tree.within(*root, s.node)) root = s.node;
  }
  return root;
}

}  // namespace drive::fake
