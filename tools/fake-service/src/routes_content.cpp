// Upload plans, revision commits, manifests and conflicts of a drive.
//
// A caller who reaches the drive only through a share uploads where they
// may edit: a plan names its target (the folder, or the file a new revision
// is for), and a commit is checked at the file it writes when the drive
// holds it, else at the folder the new file lands in. A commit that also
// moves the file follows the rule of a move, and the file a conflicted copy
// stands beside must be theirs to edit too.
#include "content_ops.h"
#include "routes.h"
#include "share_access.h"

namespace drive::fake {

namespace {

struct MissingBody {
  std::vector<Declaration> blocks;
  std::optional<NodeId> target;
};
MissingBody drive_read(const json::Json& j, std::type_identity<MissingBody>) {
  json::Object o(j, "missing blocks request");
  return MissingBody{o.req<std::vector<Declaration>>("blocks"), o.opt<NodeId>("targetId")};
}

// Where a commit reaches the drive through a share; see the head of the file.
std::optional<NodeId> commit_subject(const State& state, const httplib::Request& req, const CommitRequest& c) {
  auto ns = NamespaceId::from_str(std::string(req.matches[1]));
  const Drive* d = ns ? state.drives.find(*ns) : nullptr;
  return d != nullptr && d->tree.find(c.node) != nullptr ? c.node : c.parent;
}

Outcome<bool> commit_inside_share(const State& state, const Drive& drive, const AccountId& account,
                                  const CommitRequest& c) {
  if (drive.roles.count(account) != 0) return true;
  const Node* existing = drive.tree.find(c.node);
  if (existing != nullptr && existing->parent != c.parent) {
    auto inside = keeps_inside_share(state, drive, account, c.node, c.parent);
    if (!inside) return inside.refusal();
  }
  if (c.conflict_of && shared_role(state, drive, *c.conflict_of, account) != std::optional<std::string>("editor"))
    return refuse(403, "forbidden", "the original file is not yours to edit");
  return true;
}

}  // namespace

void add_content_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  const std::string drive = kDrive;

  route(server, ctx, Verb::Post, drive + "/blocks/missing", Endpoint::MissingBlocks,
        [&state](const httplib::Request& req) {
          auto body = read_body<MissingBody>(req);
          std::lock_guard lock(state.mutex);
          auto d = caller_drive(state, req, true, nullptr, body ? body->target : std::nullopt);
          if (!d) return refusal_reply(d.refusal());
          if (!body) return refusal_reply(body.refusal());
          auto plan = plan_upload(state, **d, body->blocks, body->target);
          if (!plan) return refusal_reply(plan.refusal());
          json::Json missing = json::Json::array();
          for (const ContentHash& h : plan->missing) missing.push_back(h.to_hex());
          return json_reply(200, json::Json{{"uploadSessionId", plan->session.to_string()},
                                            {"missing", std::move(missing)},
                                            {"transferToken", plan->token},
                                            {"gatewayUrl", state.gateway_url}});
        });

  route(server, ctx, Verb::Post, drive + "/revisions", Endpoint::Commit, [&state](const httplib::Request& req) {
    auto body = read_body<CommitRequest>(req);
    std::lock_guard lock(state.mutex);
    Actor actor;
    auto d = caller_drive(state, req, true, &actor, body ? commit_subject(state, req, *body) : std::nullopt);
    if (!d) return refusal_reply(d.refusal());
    if (!body) return refusal_reply(body.refusal());
    auto inside = commit_inside_share(state, **d, actor.account, *body);
    if (!inside) return refusal_reply(inside.refusal());
    bool created = false;
    auto node = commit_revision(state, **d, actor, *body, &created);
    return reply_or(node, created ? 201 : 200);
  });

  route(server, ctx, Verb::Get, drive + "/revisions/([^/]+)/manifest", Endpoint::Manifest,
        [&state](const httplib::Request& req) {
          std::lock_guard lock(state.mutex);
          auto d = caller_drive(state, req, false);
          if (!d) return refusal_reply(d.refusal());
          auto revision = path_id<RevisionId>(req, 2);
          if (!revision) return refusal_reply(revision.refusal());
          std::optional<NodeId> node;
          if (req.has_param("nodeId")) {
            auto id = NodeId::from_str(req.get_param_value("nodeId"));
            if (!id) return refusal_reply(refuse(400, "bad_request", "malformed nodeId"));
            node = *id;
          }
          return reply_or(manifest(state, **d, *revision, node), 200);
        });

  route(server, ctx, Verb::Get, drive + "/conflicts", Endpoint::Conflicts, [&state](const httplib::Request& req) {
    std::lock_guard lock(state.mutex);
    auto d = caller_drive(state, req, false);
    if (!d) return refusal_reply(d.refusal());
    return json_reply(200, open_conflicts(**d));
  });
}

}  // namespace drive::fake
