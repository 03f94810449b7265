// What the routes of an item's details share among their files: tags
// (routes_tags.cpp), comments (routes_comments.cpp), versions, activity and
// the trash period (routes_details.cpp). Every helper runs under the state
// lock that on_drive takes.
#pragma once

#include <functional>
#include <string>

#include <httplib.h>

#include "routes.h"

namespace drive::fake {

using DetailFn = std::function<Reply(State&, Drive&, const Actor&, const httplib::Request&)>;

// Runs `fn` on the caller's drive (for a change when `write`) under the
// state lock, or answers why the caller may not.
httplib::Server::Handler on_drive(State& state, bool write, DetailFn fn);
// The live node of the path's second id.
Outcome<Node*> path_node(Drive& d, const httplib::Request& req);
// The account's name, empty when it is gone.
std::string name_of(State& state, const AccountId& id);
// Records an entry of the item's activity.
void note(State& state, const NodeId& node, std::string action, const Actor& a, std::string detail = {});

void add_tag_routes(httplib::Server& server, Context& ctx);
void add_comment_routes(httplib::Server& server, Context& ctx);

}  // namespace drive::fake
