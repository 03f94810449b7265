// What every drive operation shares: finding a drive the caller may read or
// change, writing a node as the API's node record, and recording a change
// in the drive's feed (which wakes the long polls). The caller holds the
// state lock.
#pragma once

#include <optional>

#include "drive/core/model.h"
#include "drive/core/remote_node.h"
#include "outcome.h"
#include "state.h"

namespace drive::fake {

// Who makes a change: the account, and the device the feed names.
struct Actor {
  AccountId account;
  std::optional<DeviceId> device;
};

// 404 "not_found" when the drive is missing or the account has no role in
// it; 403 "forbidden" for a change by a viewer (what clients read as a
// read-only drive).
Outcome<Drive*> open_drive(State& state, const NamespaceId& ns, const AccountId& account, bool write);

ApiNode api_node(const Drive& drive, const Node& node);

void record(State& state, Drive& drive, ChangeOp op, const Node& node, const Actor& actor);

// The refusal that names the node as the service holds it.
Refusal refuse_with(std::uint16_t status, std::string code, std::string detail, const Drive& drive,
                    const Node& current);

}  // namespace drive::fake
