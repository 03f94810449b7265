// What the service keeps for the page's file screens: scripted preview
// preparation, the preview addresses it handed out (the token in the query
// names the drive and revision), the block gateway's registered previews,
// the office editor's address and a scripted editor address. Guarded by the
// service's state lock, like the rest of State.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "drive/core/ids.h"

namespace drive::fake {

struct PreviewGrant {
  NamespaceId drive;
  RevisionId revision;
  NodeId node;
};

struct FilesModel {
  // Polls of a node's preview that still answer "preparing".
  std::map<NodeId, int> preparing;
  std::map<std::string, PreviewGrant, std::less<>> previews;
  std::set<std::string, std::less<>> registered;
  std::string editor_origin = "http://127.0.0.1:17802";
  // When set, the next editor sessions name this address instead.
  std::optional<std::string> editor_action;
  // Bytes a text preview holds at most.
  std::int64_t text_limit = 1 << 20;
};

}  // namespace drive::fake
