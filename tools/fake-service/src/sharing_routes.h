// What the sharing routes share among their files: people, groups and
// item shares (routes_sharing.cpp), public and short links
// (routes_links.cpp), file requests (routes_file_requests.cpp). Every
// helper runs under the state lock that serve_sharing takes.
#pragma once

#include <functional>

#include <httplib.h>

#include "http_util.h"
#include "state.h"

namespace drive::fake {

using SharingHandler = std::function<Reply(State&, const Principal&, const httplib::Request&)>;

// Runs `fn` for the caller the request authorizes, under the state lock.
httplib::Server::Handler serve_sharing(State& state, SharingHandler fn);
// The organization of the path's first id, for a caller who belongs to it;
// else 404 "not_found".
Outcome<OrganizationId> caller_org(const State& state, const httplib::Request& req, const Principal& who);
// The plan features of the organization; every feature when none was set.
SharingPlan plan_of(const State& state, const OrganizationId& org);

void add_link_routes(httplib::Server& server, Context& ctx);
void add_file_request_routes(httplib::Server& server, Context& ctx);

}  // namespace drive::fake
