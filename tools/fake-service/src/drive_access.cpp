/*
 * Checks what role an account has in a drive, builds the API record of a stored node, and
 * publishes that record in the drive's feed. record copies the node as it stands at the call, so
 * the tree edit has to come first.
 */
#include "drive_access.h"

namespace drive::fake {

Outcome<Drive*> open_drive(State& state, const NamespaceId& ns, const AccountId& account, bool write) {
  Drive* d = state.drives.find(ns);
  if (d == nullptr) return refuse(404, "not_found", "no such drive");
  // A missing role gets the same 404 as a missing drive, so the answer does not reveal that the
  // drive exists.
  auto role = d->roles.find(account);
  if (role == d->roles.end()) return refuse(404, "not_found", "no such drive");
  if (write && role->second == "viewer") return refuse(403, "forbidden", "the drive is read only for you");
  return d;
}

ApiNode api_node(const Drive& drive, const Node& node) {
  ApiNode a;
  a.id = node.id;
  a.parent_id = node.parent;
  a.kind = node.kind;
  a.name = node.name;
  a.version = node.version;
  if (node.revision) {
    auto it = drive.revisions.find(*node.revision);
    // A revision id the drive no longer lists leaves `revision` unset instead of failing.
    if (it != drive.revisions.end()) {
      const Revision& r = it->second;
      a.revision = ApiRevision{r.id, r.content_hash, r.size, r.mime_type, time::rfc3339(r.created_ms)};
    }
  }
  if (node.trashed_ms) a.trashed_at = time::rfc3339(*node.trashed_ms);
  a.updated_at = time::rfc3339(node.updated_ms);
  return a;
}

void record(State& state, Drive& drive, ChangeOp op, const Node& node, const Actor& actor) {
  // emplace keeps the first creator if the id is already there.
  if (op == ChangeOp::Create) drive.creators.emplace(node.id, actor.account);
  drive.feed.append(op, api_node(drive, node), actor.device);
  // Wakes every waiter on this condition variable, held and delayed requests included; each
  // rechecks its own condition.
  state.changed.notify_all();
}

Refusal refuse_with(std::uint16_t status, std::string code, std::string detail, const Drive& drive,
                    const Node& current) {
  return refuse(status, std::move(code), std::move(detail), api_node(drive, current));
}

}  // namespace drive::fake
