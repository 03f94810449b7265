// The service's edges for the page: CORS for the page's origins, answers
// scripted by path, the request log, and 501 "not_implemented" for API
// paths this service does not serve. Installed once on the server, before
// it listens; `control` adds the /__control/ routes.
#pragma once

#include <atomic>

#include <httplib.h>

#include "http_util.h"

namespace drive::fake {

class FakeService;

void add_page_edges(httplib::Server& server, Context& ctx);
void add_page_routes(httplib::Server& server, Context& ctx);
void add_desktop_routes(httplib::Server& server, Context& ctx);
// The full device list of GET /v1/me/devices; the caller holds the state lock.
Reply devices_reply(State& state, const Principal& who);
// One device as the devices screens show it to `viewer`; the caller holds the state lock.
json::Json device_json(State& state, const Device& d, const Principal& viewer);
void add_file_routes(httplib::Server& server, Context& ctx);
void add_detail_routes(httplib::Server& server, Context& ctx);
// A folder listing's items with the tags they carry, keeping only those that
// carry every `tag` of the request; the caller holds the state lock.
void tag_listing(const State& state, const NamespaceId& drive, const httplib::Request& req, json::Json& body);
// The trash period an account sees in a drive: the retention, its source and
// the account's own shorter period, or "onHold"; the caller holds the state lock.
json::Json trash_period(const State& state, const Drive& drive, const AccountId& account);
// The activity word of a change feed entry ("created", "edited", ...).
const char* op_action(ChangeOp op);
// 409 "trash_on_hold" while the drive's organization holds its trash.
std::optional<Refusal> trash_held(const State& state, const Drive& drive);
// Sharing, links and file requests; their /__control/ steps.
void add_sharing_routes(httplib::Server& server, Context& ctx);
void add_sharing_controls(httplib::Server& server, Context& ctx);
// The files received through a file request; the control step that records one.
void add_request_upload_routes(httplib::Server& server, Context& ctx);
void add_request_upload_controls(httplib::Server& server, Context& ctx);
// What is shared with the caller, and sharing several items at once.
void add_shared_routes(httplib::Server& server, Context& ctx);
// Saved searches, which the command palette offers.
void add_saved_search_routes(httplib::Server& server, Context& ctx);
// The plan members of an organization's record ("planFeatures", "largestFile"); the caller holds the state lock.
json::Json plan_json(const State& state, const OrganizationId& org);
// The organization, staff, account and billing screens' calls.
void add_org_routes(httplib::Server& server, Context& ctx);
void add_account_page_routes(httplib::Server& server, Context& ctx);
// Groups, team drives, retained drives, policies, reports, audit, file types
// and takedowns; their /__control/ step.
void add_org_admin_routes(httplib::Server& server, Context& ctx);
void add_org_admin_controls(httplib::Server& server, Context& ctx);
void add_control_routes(httplib::Server& server, Context& ctx, std::atomic<FakeService*>& owner);
void add_notification_routes(httplib::Server& server, Context& ctx);
void add_notification_controls(httplib::Server& server, State& state);

// Code points of a UTF-8 text, and a text without surrounding white space,
// as the page's name and code fields are judged.
std::size_t characters(const std::string& utf8);
std::string trimmed(std::string s);

// The origins the page is served from by default: the static test server
// and the desktop shell's asset origin.
inline constexpr const char* kDefaultPageOrigins[] = {"http://127.0.0.1:17800", "http://localhost:17800",
                                                      "ulo-app://localhost"};

}  // namespace drive::fake
