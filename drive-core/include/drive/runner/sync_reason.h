// SyncReason: why a drive is held or stopped, as its status reports it. The
// names below are its text form. Plain value.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace drive {

// Declaration order is part of the contract.
enum class SyncReason : std::uint8_t {
  User,
  QuotaExceeded,
  MemberQuotaExceeded,
  PlanLimit,
  MfaRequired,
  PasswordExpired,
  IpNotAllowed,
  UpdateRequired,
  DeviceRevoked,
  DeviceWiped,
  AccountSuspended,
  MemberSuspended,
  OrganizationSuspended,
  AccessRemoved,
  ReadOnly,
};

// "user", "quota_exceeded", ..., "read_only".
std::string_view to_string(SyncReason reason);
// Exact match of a name; nothing for any other text.
std::optional<SyncReason> parse_sync_reason(std::string_view text);

}  // namespace drive
