// The routes of the API and the block gateway, one group per file. Each
// handler takes the state lock for as long as it reads or changes the model
// (the long poll releases it while it waits).
#pragma once

#include <httplib.h>

#include "drive_access.h"
#include "http_util.h"

namespace drive::fake {

void add_account_routes(httplib::Server& server, Context& ctx);
void add_account_settings_routes(httplib::Server& server, Context& ctx, bool control);
void add_tree_routes(httplib::Server& server, Context& ctx);
void add_feed_routes(httplib::Server& server, Context& ctx);
void add_content_routes(httplib::Server& server, Context& ctx);
void add_gateway_routes(httplib::Server& server, Context& ctx);
void add_update_routes(httplib::Server& server, Context& ctx);
void add_archive_routes(httplib::Server& server, Context& ctx);
// The gateway's routes besides blocks: the archive's form post and previews.
void add_archive_gateway_routes(httplib::Server& server, Context& ctx);
void add_preview_gateway_routes(httplib::Server& server, Context& ctx);

// The drive named by the path's first id, opened for the request's caller
// (for a change when `write`); `actor`, when given, receives the caller.
// A caller without a role in the drive reaches it through a share of the
// path's node, or of `at` when given (a route whose node is in the body).
Outcome<Drive*> caller_drive(State& state, const httplib::Request& req, bool write, Actor* actor = nullptr,
                             std::optional<NodeId> at = std::nullopt);

// For a caller who reaches the drive through a share, before a move (with
// `new_parent`) or a move to the trash: the item must lie inside the shared
// item, not be it, and a move must land where they may edit. Callers with a
// role in the drive pass.
Outcome<bool> keeps_inside_share(const State& state, const Drive& drive, const AccountId& account, const NodeId& node,
                                 const std::optional<NodeId>& new_parent);

// Runs `fn` on the caller's drive (for a change when `write`), or answers
// why the caller may not; the caller holds the state lock.
Reply with_drive(State& state, const httplib::Request& req, bool write,
                 const std::function<Reply(Drive&, const Actor&)>& fn);
void send(httplib::Response& res, const Reply& r);

// Path patterns of a drive's routes.
inline constexpr const char* kDrive = R"(/v1/namespaces/([^/]+))";
inline constexpr const char* kOrg = R"(/v1/organizations/([^/]+))";

}  // namespace drive::fake
