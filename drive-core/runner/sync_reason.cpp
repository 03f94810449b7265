/*
 * Maps sync reasons to their text names and back through one table, so both directions agree.
 */
#include "drive/runner/sync_reason.h"

#include <array>
#include <cstddef>

namespace drive {
namespace {

// Position is the numeric value of SyncReason: a new reason needs its name at the same place, and
// the array size raised.
constexpr std::array<std::string_view, 15> kNames = {
    "user",           "quota_exceeded", "member_quota_exceeded", "plan_limit",          "mfa_required",
    "password_expired", "ip_not_allowed", "update_required",     "device_revoked",      "device_wiped",
    "account_suspended", "member_suspended", "organization_suspended", "access_removed", "read_only",
};

}  // namespace

std::string_view to_string(SyncReason reason) { return kNames[static_cast<std::size_t>(reason)]; }

// Unknown text, including a different letter case, gives nullopt.
std::optional<SyncReason> parse_sync_reason(std::string_view text) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == text) return static_cast<SyncReason>(i);
  }
  return std::nullopt;
}

}  // namespace drive
