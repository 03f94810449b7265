// The public status page's and the staff console's routes (routes_status.cpp,
// routes_platform.cpp) and the one staff check they share.
#pragma once

#include <httplib.h>

#include "http_util.h"

namespace drive::fake {

// 403 "forbidden" unless the caller is one of the service's staff.
Outcome<Done> staff_only(const State& state, const Principal& who);

void add_status_routes(httplib::Server& server, Context& ctx);
void add_platform_routes(httplib::Server& server, Context& ctx);
// /__control/abuse-reports {organizationId?, kind, target, reason} -> {id}
void add_platform_controls(httplib::Server& server, Context& ctx);

}  // namespace drive::fake
