// Shared pieces of the organization and account screens' routes: the
// caller's member record in an organization of the path.
#pragma once

#include <string>

#include <httplib.h>

#include "authorized.h"
#include "http_util.h"

namespace drive::fake {

// The organization of the path's first id and the caller's record in it
// (404 when the caller is not a member). Seeds the record list on first use
// with the caller as its owner.
struct Membership {
  OrganizationId id;
  OrgRecord* org = nullptr;
  MemberRecord* me = nullptr;
};
Outcome<Membership> membership(State& state, const httplib::Request& req, const Principal& who);
MemberRecord* member_of(OrgRecord& org, const AccountId& account);
bool manages(const MemberRecord& m);
// The caller's role in an organization it belongs to, as GET
// /v1/organizations answers it: its member record's role; before anyone
// opened the member list, "owner" (the first to open it becomes that).
std::string role_in(State& state, const AccountId& account, const OrganizationId& org);
// Hands out an address for one image with its own token (the caller holds
// the state lock).
Reply upload_address(State& state, UploadSlot slot);
// Keeps the personal drives `account` owns in the organization as retained
// drives and takes the account's access to them (the caller holds the lock).
void retain_drive(State& state, const Membership& ms, const AccountId& account);
// The account record of GET and PATCH /v1/me.
json::Json me_body(State& state, const AccountId& account);
// The account's settings as the account record shows them (defaults when
// never set), and the checks of a PATCH's "sharingDefaults" and
// "filePreferences" (the latter over the preferences held so far).
json::Json sharing_defaults(const State& state, const AccountId& account);
json::Json file_preferences(const State& state, const AccountId& account);
json::Json privacy_of(const State& state, const AccountId& account);
bool sign_in_alerts(const State& state, const AccountId& account);
json::Json pending_email(const State& state, const AccountId& account);
Outcome<json::Json> checked_sharing_defaults(const json::Json& value);
Outcome<json::Json> checked_file_preferences(const json::Json& value, json::Json held);

}  // namespace drive::fake
