// What the service keeps of an item beyond its tree record, for the file
// screens' details: the drive's tags and which nodes carry them, comments
// with their read marks, the activity the details routes add (comments,
// tags, restored versions), short links, each account's own trash period
// and the organizations' scripted trash retention and legal holds. Guarded by the service's
// state lock, like the rest of State.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drive/core/ids.h"

namespace drive::fake {

struct Tag {
  std::string id;
  std::string name;
  std::string color;
};

struct Comment {
  std::string id;
  AccountId author;
  std::string text;
  std::int64_t created_ms = 0;
  std::int64_t edited_ms = -1;
  bool resolved = false;
  // Accounts that saw it.
  std::set<AccountId> read;
};

struct ActivityEntry {
  std::string action;
  AccountId actor;
  std::int64_t at_ms = 0;
  std::string detail;
};

struct NodeDetails {
  // Per drive: tag id -> tag.
  std::map<NamespaceId, std::map<std::string, Tag, std::less<>>> tags;
  std::map<NodeId, std::vector<std::string>> node_tags;
  std::map<NodeId, std::vector<Comment>> comments;
  std::map<NodeId, std::vector<ActivityEntry>> activity;
  // Per drive and account: the user's own shorter trash period in days.
  std::map<NamespaceId, std::map<AccountId, int>> auto_delete;
  // Days the organization keeps trashed items (the plan's when absent).
  std::map<OrganizationId, int> retention;
  // Organizations whose trash is on hold: nothing in it is deleted.
  std::set<OrganizationId> on_hold;

  static constexpr int kPlanRetentionDays = 30;
  static constexpr std::size_t kTagsPerNode = 20;
  static constexpr std::size_t kTagsPerDrive = 100;
  static constexpr std::size_t kCommentCharacters = 2000;
  static constexpr std::size_t kCommentLines = 30;
  static constexpr std::size_t kVersionPage = 50;
};

}  // namespace drive::fake
