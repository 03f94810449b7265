// Upload plans, revision commits, manifests and conflicts of a drive.
#include "content_ops.h"
#include "routes.h"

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

}  // namespace

void add_content_routes(httplib::Server& server, Context& ctx) {
  State& state = ctx.state;
  const std::string drive = kDrive;

  route(server, ctx, Verb::Post, drive + "/blocks/missing", Endpoint::MissingBlocks,
        [&state](const httplib::Request& req) {
          auto body = read_body<MissingBody>(req);
          std::lock_guard lock(state.mutex);
          auto d = caller_drive(state, req, true);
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
    auto d = caller_drive(state, req, true, &actor);
    if (!d) return refusal_reply(d.refusal());
    if (!body) return refusal_reply(body.refusal());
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
