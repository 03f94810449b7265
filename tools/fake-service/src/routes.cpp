/*
 * Turns a request into an opened drive and a reply into an HTTP response. `with_drive` asks
 * `caller_drive` for the drive, which tries the caller's role first and a share of the item
 * second, and runs the handler's function only on success. The drive is a pointer into the state,
 * so the state lock must outlast its use.
 */
#include "routes.h"

#include "share_access.h"

namespace drive::fake {

Outcome<Drive*> caller_drive(State& state, const httplib::Request& req, bool write, Actor* actor, std::optional<NodeId> at) {
  auto who = authorize(state, req);
  if (!who) return who.refusal();
  auto ns = path_id<NamespaceId>(req, 1);
  if (!ns) return ns.refusal();
  if (actor != nullptr) *actor = Actor{who->account, who->device};
  auto opened = open_drive(state, *ns, who->account, write);
  // Only a 404 leads on to the shares; other refusals stand. `matches[0]` is the whole path, so a
  // size below 3 means the pattern has no second id to take as the node.
  if (opened || opened.refusal().status != 404 || (!at && req.matches.size() < 3)) return opened;
  // Without a role in the drive, an item shared with the caller (or inside
  // one) may still be read, and changed by an editor.
  Drive* d = state.drives.find(*ns);
  std::optional<NodeId> node = at;
  if (!node) {
    auto in_path = NodeId::from_str(std::string(req.matches[2]));
    if (in_path) node = *in_path;
  }
  if (d == nullptr || !node) return opened;
  auto role = shared_role(state, *d, *node, who->account);
  // Without a share the caller gets the first 404 unchanged.
  if (!role) return opened;
  if (write && *role != "editor") return refuse(403, "forbidden", "the item is shared with you read only");
  return d;
}

Outcome<bool> keeps_inside_share(const State& state, const Drive& drive, const AccountId& account, const NodeId& node,
                                 const std::optional<NodeId>& new_parent) {
  if (drive.roles.count(account) != 0) return true;
  auto root = shared_root(state, drive, node, account);
  if (root && *root == node) return refuse(403, "forbidden", "the shared item itself stays where its owner put it");
  // No role at all differs from "editor" too, so a target outside the share is refused like a
  // read-only one.
  if (new_parent && shared_role(state, drive, *new_parent, account) != std::optional<std::string>("editor"))
    return refuse(403, "forbidden", "items stay inside the item shared with you");
  return true;
}

Reply with_drive(State& state, const httplib::Request& req, bool write,
                 const std::function<Reply(Drive&, const Actor&)>& fn) {
  Actor actor;
  auto d = caller_drive(state, req, write, &actor);
  if (!d) return refusal_reply(d.refusal());
  return fn(**d, actor);
}

void send(httplib::Response& res, const Reply& r) {
  res.status = r.status;
  if (!r.content_type.empty()) res.set_content(r.body, r.content_type.c_str());
}

}  // namespace drive::fake
