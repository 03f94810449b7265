// Where a located item is shown: the folder to open and the item to select,
// as a web-app path and as an in-application route. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "drive/core/json.h"
#include "drive/overlay/overlays.h"

namespace drive::overlay {

struct Place {
  std::optional<std::string> folder;  // none: the drive folder itself
  std::optional<std::string> select;
};

Place place(const Located& located);
// "/files?drive={ns}" or "/folders/{folder}?drive={ns}", then "&select={id}".
std::string web_path(const Located& located);
// {"drive", "nodeId" (folder or null), "route": "files", "select" (or null)}.
json::Json app_route(const Located& located);

}  // namespace drive::overlay
