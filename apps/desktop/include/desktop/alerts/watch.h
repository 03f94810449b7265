// The alerts' memory of what was last seen: per drive a baseline taken from
// its status, and the last ready version announced. `observe` compares a
// new sync status with the baselines and replaces them; `update_ready`
// announces a ready version once. Plain values; the hub holds one `Watch`
// under its own lock.
//
// A drive's first sighting (after start, after "removed"/"not_synced", after
// an overall "signed_out") only sets its baseline. A drive absent from a
// status keeps its baseline.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desktop/sync/sync_status.h"

namespace drive::alerts {

struct Alert {
  enum class Kind { Conflict, Errors, Quota, Update };
  Kind kind = Kind::Conflict;
  std::string subject;     // the drive's display name, or the version
  std::int64_t count = 0;  // conflict and errors alerts
  friend bool operator==(const Alert&, const Alert&) = default;

  // The filled title and body from the page's "notifications" texts; none
  // when either template is absent or empty.
  std::optional<std::pair<std::string, std::string>> text(const std::map<std::string, std::string>& texts) const;
};

// The key prefix of a kind: "conflict", "errors", "quota", "update".
const char* kind_key(Alert::Kind kind);

struct Seen {
  std::int64_t conflicts = 0;
  std::set<std::string> error_paths;
  bool in_error = false;
  bool quota = false;
};

// The last component of the drive's folder (lossy UTF-8), or the folder
// name made of its organization, kind and drive name when there is none.
std::string display_name(const NamespaceStatus& drive);

class Watch {
 public:
  // Alerts in the order of the status's drives; within a drive conflict,
  // errors, quota.
  std::vector<Alert> observe(const sync::SyncStatus& status);
  std::optional<Alert> update_ready(const std::optional<std::string>& version);

 private:
  std::optional<std::string> announced_;
  std::map<std::string, Seen> baselines_;
};

}  // namespace drive::alerts
