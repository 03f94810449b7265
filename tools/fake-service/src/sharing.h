// What the service keeps for sharing: each organization's plan features
// and largest file, the people and groups that can be picked, shares of
// items with people and groups, public links, short links (slugs) and file
// requests. Guarded by the service's state lock, like the rest of State.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/json.h"

namespace drive::fake {

struct SharingPlan {
  std::set<std::string, std::less<>> features;
  std::int64_t largest_file = 0;
};

struct Group {
  std::string id;
  OrganizationId organization;
  std::string name;
  std::set<AccountId> members;
};

// A share of an item with one person (`account`) or one group (`group`).
struct ItemShare {
  std::string id;
  NamespaceId drive;
  NodeId node;
  std::optional<AccountId> account;
  std::string group;
  std::string role;
  AccountId by;
};

struct PublicLink {
  std::string id;
  NamespaceId drive;
  NodeId node;
  std::string permission = "view";
  std::string password;
  std::optional<std::int64_t> expires_ms;
  std::optional<std::int64_t> max_downloads;
  std::int64_t downloads = 0;
  std::string message;
  std::string private_note;
  std::string token;
};

struct ShortLink {
  NamespaceId drive;
  NodeId node;
};

// A file that arrived through a file request; its name and size are the
// node's, which may be in the trash since.
struct ReceivedFile {
  NodeId node;
  std::string uploader_name;
  std::string uploader_email;
  std::int64_t at_ms = 0;
  bool late = false;
};

struct FileRequestRecord {
  std::string id;
  NamespaceId drive;
  NodeId folder;
  AccountId creator;
  bool closed = false;
  std::string password;
  std::string token;
  // The request's settings as the page sent them (title, limits, types, …).
  json::Json fields = json::Json::object();
  // Oldest first.
  std::vector<ReceivedFile> received;
};

struct Sharing {
  // Plans by organization; an organization without an entry has every
  // feature (kAllFeatures) and a largest file of kDefaultLargestFile.
  std::map<OrganizationId, SharingPlan> plans;
  // People of an organization beyond those holding a role in its drives.
  std::map<OrganizationId, std::set<AccountId>> people;
  std::vector<Group> groups;
  std::vector<ItemShare> shares;
  std::vector<PublicLink> links;
  std::map<std::string, ShortLink, std::less<>> slugs;
  std::vector<FileRequestRecord> requests;

  static constexpr const char* kAllFeatures[] = {"passwordLinks", "linkExpiry", "linkMaxDownloads", "linkNotes",
                                                 "linkEdit", "fileRequests"};
  static constexpr std::int64_t kDefaultLargestFile = 2LL << 30;
};

}  // namespace drive::fake
