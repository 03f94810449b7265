// The service's own writers of the node records it sends: ApiNode and
// ApiRevision, every member always present, absent values as null. Written
// apart from the client's records so that a member the client misnames is
// not mirrored here. Pure functions; any thread.
#pragma once

#include "drive/core/json.h"
#include "drive/core/remote_node.h"

namespace drive::fake {

json::Json wire_revision(const ApiRevision& revision);
json::Json wire_node(const ApiNode& node);

}  // namespace drive::fake
