// Organizations and drives (namespaces), with each account's role in a
// drive: "owner" and "editor" may change the drive, "viewer" only reads it,
// and an account without a role does not see the drive at all. A drive owns
// its tree, its change feed, its content-addressed blocks (bytes by BLAKE3
// hash), its revisions and its open conflicts.
//
// Not thread-safe: the service's state lock guards every call.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drive/core/hash.h"
#include "drive/core/ids.h"
#include "fake_service/controls.h"
#include "feed.h"
#include "tree.h"

namespace drive::fake {

struct Organization {
  OrganizationId id;
  std::string name;
  bool mfa_enrollment_required = false;
};

// One committed file content: the blocks in file order, repeats included.
struct Revision {
  RevisionId id;
  NodeId node;
  ContentHash content_hash;
  std::int64_t size = 0;
  std::string mime_type;
  std::int64_t created_ms = 0;
  std::vector<ContentHash> blocks;
  std::vector<std::uint32_t> block_sizes;
};

// A conflicted copy and the node it was made from.
struct Conflict {
  NodeId original;
  NodeId copy;
  // What the page's conflict screen shows of it.
  std::string id = NodeId().to_string();
  std::string reason = "edit";
  std::string device;
  std::int64_t created_ms = 0;
  // Scripted: the record names no original, as when it left the drive.
  bool original_gone = false;
};

struct Drive {
  Drive(const NamespaceId& ns, std::int64_t now) : id(ns), tree(root_of(ns), now) {}

  NamespaceId id;
  std::string kind;
  std::string name;
  OrganizationId organization;
  std::map<AccountId, std::string> roles;
  Tree tree;
  Feed feed;
  std::map<ContentHash, std::string> blocks;
  std::map<RevisionId, Revision> revisions;
  std::vector<Conflict> conflicts;
  // Who created each node, for listings of the caller's own items.
  std::map<NodeId, AccountId> creators;
};

// The bytes the drive stores: every revision it keeps, old ones included.
std::int64_t stored_bytes(const Drive& d);

class Drives {
 public:
  OrganizationId add_organization(std::string name, bool mfa_enrollment_required);
  const Organization* organization(const OrganizationId& id) const;
  Drive& add_drive(const OrganizationId& org, std::string kind, std::string name, std::int64_t now);
  Drive* find(const NamespaceId& ns);
  const Drive* find(const NamespaceId& ns) const;
  // Drives the account has a role in, in id order.
  std::vector<const Drive*> reachable(const AccountId& account) const;
  // Every drive of the organization, in id order.
  std::vector<Drive*> in_organization(const OrganizationId& org);
  // Organizations of those drives, in id order.
  std::vector<const Organization*> organizations_of(const AccountId& account) const;

 private:
  friend struct StateAccess;
  std::map<OrganizationId, Organization> organizations_;
  std::map<NamespaceId, std::unique_ptr<Drive>> drives_;
};

}  // namespace drive::fake
