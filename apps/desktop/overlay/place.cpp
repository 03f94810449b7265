/*
 * Turns a located item into a folder to open and an item to select; web_path and app_route both
 * write that one answer from place, as a URL path and as JSON.
 */
#include "desktop/overlay/place.h"

namespace drive::overlay {

namespace {

// A missing id and the namespace's own root both come back as no folder.
std::optional<std::string> unless_root(const std::optional<NodeId>& id, const NamespaceId& ns) {
  if (!id || id->bytes() == ns.bytes()) return std::nullopt;
  return id->to_string();
}

}  // namespace

Place place(const Located& l) {
  Place p;
  if (l.node && l.kind == NodeKind::Folder) {
    p.folder = unless_root(l.node, l.namespace_id);
    return p;
  }
  // Files and items of unknown kind open their parent; without a node nothing is selected.
  p.folder = unless_root(l.parent, l.namespace_id);
  if (l.node) p.select = l.node->to_string();
  return p;
}

std::string web_path(const Located& l) {
  const Place p = place(l);
  const std::string ns = l.namespace_id.to_string();
  std::string out = p.folder ? "/folders/" + *p.folder + "?drive=" + ns : "/files?drive=" + ns;
  if (p.select) out += "&select=" + *p.select;
  return out;
}

json::Json app_route(const Located& l) {
  const Place p = place(l);
  json::Json j = json::Json::object();
  j["drive"] = l.namespace_id.to_string();
  j["nodeId"] = p.folder ? json::Json(*p.folder) : json::Json(nullptr);
  j["route"] = "files";
  j["select"] = p.select ? json::Json(*p.select) : json::Json(nullptr);
  return j;
}

}  // namespace drive::overlay
