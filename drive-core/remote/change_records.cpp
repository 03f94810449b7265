/*
 * Decodes the change feed, that is single changes, pages of them and the answer to a wait.
 */
#include "drive/remote/change_records.h"

namespace drive {

Change drive_read(const json::Json& j, std::type_identity<Change>) {
  json::Object o(j, "struct ApiChange");
  Change c;
  c.seq = o.req<std::int64_t>("seq");
  c.op = o.req<ChangeOp>("op");
  // The node is read in its wire form first and then converted.
  c.node = RemoteNode::from(o.req<ApiNode>("node"));
  // Optional, so a change that names no device is still accepted.
  c.device_id = o.opt<DeviceId>("deviceId");
  return c;
}

ChangePage drive_read(const json::Json& j, std::type_identity<ChangePage>) {
  json::Object o(j, "struct ApiChangePage");
  ChangePage page;
  // One unreadable change fails the whole page, so none is dropped silently.
  page.changes = o.req<std::vector<Change>>("changes");
  page.cursor = o.req<std::int64_t>("cursor");
  page.has_more = o.req<bool>("hasMore");
  return page;
}

ChangeWait drive_read(const json::Json& j, std::type_identity<ChangeWait>) {
  json::Object o(j, "struct ApiWait");
  ChangeWait w;
  w.cursor = o.req<std::int64_t>("cursor");
  w.changed = o.req<bool>("changed");
  return w;
}

}  // namespace drive
