// What the organization admin routes share among their files: groups
// (routes_org_groups.cpp), team drives (routes_team_drives.cpp), retained
// drives (routes_retained_drives.cpp), the organization's settings
// (routes_org_settings.cpp), the member page (routes_member_page.cpp),
// reports (routes_org_reports.cpp), the audit log and its alert rules
// (routes_audit.cpp), file types (routes_file_policy.cpp) and takedowns
// (routes_takedowns.cpp). Every handler runs under the state lock that
// in_org takes.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <httplib.h>

#include "http_util.h"
#include "org_util.h"

namespace drive::fake {

using AdminFn = std::function<Reply(State&, const httplib::Request&, const Membership&, const Principal&)>;

// Runs `fn` for a member of the path's organization under the state lock;
// with `manage` only for owners and admins (403 "forbidden" otherwise).
httplib::Server::Handler in_org(State& state, bool manage, AdminFn fn);
// Registers one handler on `path` for each of `verbs`.
void serve_verbs(httplib::Server& server, const std::string& path, const httplib::Server::Handler& h,
                 std::initializer_list<Verb> verbs);

// Adds a successful entry by the caller to the organization's audit log,
// newest first.
void record(State& state, const Membership& ms, const Principal& who, const std::string& action, const std::string& target);
// The entry of a JSON list whose "id" is `id`, or null.
json::Json* find_id(json::Json& list, const std::string& id);
// Bytes of the current revisions of live files in the personal drives the
// account owns in the organization.
std::int64_t used_bytes(State& state, const Membership& ms, const AccountId& account);
// Rows of objects as CSV with the given columns, a header line first.
std::string csv(const json::Json& rows, const std::vector<std::string>& columns);
// A 200 answer of text of the given media type.
Reply text_reply(std::string body, const char* type);

void add_group_routes(httplib::Server& server, State& state);
void add_team_drive_routes(httplib::Server& server, State& state);
void add_retained_drive_routes(httplib::Server& server, State& state);
void add_org_settings_routes(httplib::Server& server, State& state);
void add_member_page_routes(httplib::Server& server, State& state);
void add_report_routes(httplib::Server& server, State& state);
void add_audit_routes(httplib::Server& server, State& state);
void add_file_policy_routes(httplib::Server& server, State& state);
void add_takedown_routes(httplib::Server& server, State& state);

}  // namespace drive::fake
