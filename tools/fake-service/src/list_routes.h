// The list screens' routes and what they share: offset page tokens (the
// decimal index of the next item) and the caller's drives of one
// organization. The caller of each helper holds the state lock.
#pragma once

#include <cstddef>
#include <vector>

#include <httplib.h>

#include "lists.h"
#include "routes.h"

namespace drive::fake {

void add_list_routes(httplib::Server& server, Context& ctx);
void add_search_routes(httplib::Server& server, Context& ctx);
void add_saved_search_routes(httplib::Server& server, Context& ctx);

struct PageWindow {
  std::size_t offset = 0;
  std::size_t limit = 50;
};

// "pageToken" and "limit" (1 to `max`, `fallback` when absent); 400
// "invalid_page_token" or "bad_request".
Outcome<PageWindow> page_window(const httplib::Request& req, std::size_t fallback, std::size_t max);

// {"items", "nextPageToken"} of one window of `all`.
json::Json window_body(std::vector<json::Json> all, const PageWindow& window);

// {"items", "nextPageToken"} of one window of rows, newest (first member) first.
json::Json newest_first(std::vector<std::pair<std::int64_t, json::Json>> rows, const PageWindow& window);

// The organization of the path's first id, or of the "organizationId" query
// member, and the caller's drives in it (404 "not_found" when none).
struct OrgCall {
  Principal who;
  OrganizationId organization;
  std::vector<Drive*> drives;
};
Outcome<OrgCall> org_call(State& state, const httplib::Request& req, bool from_path);

// A team drive as the list shows it to `me`: size, members, whether it has a
// manager, and `me`'s role (null without one).
json::Json team_drive_record(const AccountId& me, const Drive& d);

// A handler that runs `fn` under the state lock and sends its reply.
httplib::Server::Handler locked_route(State& state, Handler fn);

}  // namespace drive::fake
