// Records of a drive's change feed: one change, one page of changes with the
// cursor after it, and the long poll's answer. Plain values.
//
// Wire forms: a page is {"changes": [ApiChange], "cursor": i64, "hasMore":
// bool}; a change {"seq": i64, "op": one of "create", "update", "move",
// "trash", "restore", "purge", "node": ApiNode, "deviceId": UUID or null or
// missing}; the long poll {"cursor": i64, "changed": bool}. All required
// members as listed; one bad change fails the page.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/json.h"
#include "drive/core/model.h"
#include "drive/core/remote_node.h"

namespace drive {

struct Change {
  std::int64_t seq = 0;
  ChangeOp op = ChangeOp::Create;
  RemoteNode node;
  std::optional<DeviceId> device_id;
  friend bool operator==(const Change&, const Change&) = default;
};

struct ChangePage {
  std::vector<Change> changes;  // feed order
  std::int64_t cursor = 0;
  bool has_more = false;
  friend bool operator==(const ChangePage&, const ChangePage&) = default;
};

// The long poll's answer: the server's cursor and whether changes exist
// after the cursor the client sent.
struct ChangeWait {
  std::int64_t cursor = 0;
  bool changed = false;
  friend bool operator==(const ChangeWait&, const ChangeWait&) = default;
};

// Read as "struct ApiChange" / "struct ApiChangePage" / "struct ApiWait".
Change drive_read(const json::Json& j, std::type_identity<Change>);
ChangePage drive_read(const json::Json& j, std::type_identity<ChangePage>);
ChangeWait drive_read(const json::Json& j, std::type_identity<ChangeWait>);

}  // namespace drive
