/*
 * Sorts an error into the class that tells the runner how to react: signed out, removed, blocked,
 * update required, offline or failed. The checks run from the most specific to the most general
 * and the first match wins, so their order is part of the result. Failed takes whatever is left.
 */
#include "drive/runner/error_class.h"

#include <array>
#include <string_view>
#include <utility>

#include "drive/core/http_error.h"

namespace drive::runner {
namespace {

std::optional<SyncReason> sign_out_reason(std::string_view code) {
  if (code == "account_suspended") return SyncReason::AccountSuspended;
  if (code == "device_wipe") return SyncReason::DeviceWiped;
  if (code == "device_revoked") return SyncReason::DeviceRevoked;
  return std::nullopt;
}

}  // namespace

// Looks at the HTTP code alone, not the status, so the same code blocks under 403 and 503 alike.
// Errors without an HTTP part give nullopt.
std::optional<SyncReason> held_reason(const Error& error) {
  static constexpr std::array<std::pair<std::string_view, SyncReason>, 5> kHeld = {{
      {"ip_not_allowed", SyncReason::IpNotAllowed},
      {"password_expired", SyncReason::PasswordExpired},
      {"member_suspended", SyncReason::MemberSuspended},
      {"organization_suspended", SyncReason::OrganizationSuspended},
      {"mfa_enrollment_required", SyncReason::MfaRequired},
  }};
  const HttpError* http = error.http();
  if (http == nullptr) return std::nullopt;
  for (const auto& [code, reason] : kHeld) {
    if (http->code == code) return reason;
  }
  return std::nullopt;
}

bool transient(const Error& error) {
  if (error.is(ErrorKind::Offline)) return true;
  const HttpError* http = error.http();
  if (!http) return false;
  const auto s = http->status;
  // 507 is left out of the 5xx range, so 503 is transient while 507 ends up as Failed in classify.
  return s == 408 || s == 429 || (s >= 500 && s != 507);
}

ErrorClass classify(const Error& error) {
  if (error.is(ErrorKind::SignedOut)) {
    // A session already reported as signed out stays so even when its text is unknown:
    // "token_revoked" falls back to DeviceRevoked.
    return ErrorClass{ErrorClass::SignedOut{sign_out_reason(error.text()).value_or(SyncReason::DeviceRevoked)}};
  }
  const HttpError* http = error.http();
  if (http != nullptr && http->status == 401) {
    // A raw 401 that the session layer did not turn into a sign-out is a
    // refused transfer token unless the server names a sign-out cause.
    if (auto reason = sign_out_reason(http->code)) return ErrorClass{ErrorClass::SignedOut{*reason}};
  }
  if (http != nullptr && http->status == 404) return ErrorClass{ErrorClass::Removed{}};
  // Comes after the 404 check and before 426 and the transient ones: with "password_expired" a 503
  // is Blocked, not Offline, but a 404 with a held code is Removed.
  if (auto reason = held_reason(error)) return ErrorClass{ErrorClass::Blocked{*reason}};
  if (http != nullptr && http->status == 426) return ErrorClass{ErrorClass::UpdateRequired{}};
  if (transient(error)) return ErrorClass{ErrorClass::Offline{error.to_string()}};
  return ErrorClass{ErrorClass::Failed{error.to_string()}};
}

}  // namespace drive::runner
