// The sharing records as the API writes them, and who belongs to an
// organization, shared by the sharing routes; the caller holds the state lock.
#pragma once

#include <utility>

#include <httplib.h>

#include "http_util.h"
#include "state.h"

namespace drive::fake {

// Any account with a role in one of the organization's drives, or added to
// its people, belongs to it.
bool in_organization(const State& state, const OrganizationId& org, const AccountId& account);
const Group* group_of(const State& state, const std::string& id);
// A people or group share with the item's name and kind and the grantee.
json::Json share_json(State& state, const ItemShare& share);
// The drive and file request a request's path names ({namespaceId},
// {requestId}), for a caller who may change the drive; else the refusal.
Outcome<std::pair<Drive*, FileRequestRecord*>> caller_request(State& state, const Principal& who, const httplib::Request& req);
// The bytes of a file received through a request (0 when its node is gone).
std::int64_t received_size(const Drive* drive, const ReceivedFile& file);

}  // namespace drive::fake
