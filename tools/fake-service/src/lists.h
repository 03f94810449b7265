// What the service keeps for the page's list screens: each account's
// starred items (with when they were starred), the archived items of every
// drive, the files each account opened, and each account's search history
// per organization. Guarded by the service's state lock, like the rest of
// State.
//
// Choices of this service: an account stars at most `kFavoriteLimit` items
// ("favorite_limit" beyond); a bulk call takes at most `kBulkLimit` items;
// an item's search type comes from its media type, else its extension.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/json.h"
#include "fake_service/controls.h"

namespace drive::fake {

struct Drive;
struct Node;
struct State;

struct Starred {
  NamespaceId drive;
  std::int64_t at_ms = 0;
};

struct Opened {
  NamespaceId drive;
  NodeId node;
  std::int64_t at_ms = 0;
};

struct HistoryEntry {
  std::string id;
  std::string query;
};

// A search kept under a name: the user's own ("user") or shared with the
// organization ("organization"); `query` holds the search route's members.
struct SavedSearch {
  std::string id;
  AccountId owner;
  std::string name;
  std::string scope;
  bool pinned = false;
  std::string namespace_id;
  json::Json query;
};

struct ListsModel {
  std::map<AccountId, std::map<NodeId, Starred>> favorites;
  // Archived node -> when it was archived.
  std::map<NodeId, std::int64_t> archived;
  std::map<AccountId, std::vector<Opened>> opened;
  std::map<std::pair<AccountId, OrganizationId>, std::vector<HistoryEntry>> history;
  std::map<OrganizationId, std::vector<SavedSearch>> saved;

  static constexpr std::size_t kFavoriteLimit = 500;
  static constexpr std::size_t kBulkLimit = 100;
};

// The search type of a node: "folder", "document", "image", "video",
// "audio", "pdf", "archive" or "other".
std::string search_type(const Drive& drive, const Node& node);

// The node record the list screens read: the API's record with the drive,
// the caller's star and the archive flag.
json::Json list_item(const State& state, const AccountId& account, const Drive& drive, const Node& node);

}  // namespace drive::fake

namespace drive::fake {

// Adds "namespaceId", "favorite" and "archived" to a listing's node
// records, leaving out the archived ones when `drop_archived`.
void decorate_listing(const State& state, const AccountId& account, const Drive& drive, json::Json& items,
                      bool drop_archived);

// Records that `account` opened a file; the newest 200 are kept.
void note_opened(State& state, const AccountId& account, const NamespaceId& drive, const NodeId& node);

}  // namespace drive::fake
