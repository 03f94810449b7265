// runner::classify and runner::held_reason over the failures a cycle meets.
#include <gtest/gtest.h>

#include "drive/core/http_error.h"
#include "drive/runner/error_class.h"

namespace drive {
namespace {

// Sets just the status and the code, the two parts that appear in expected texts such as "http 503
// unavailable".
Error http(std::uint16_t status, std::string code) {
  HttpError e;
  e.status = status;
  e.code = std::move(code);
  return Error::http(std::move(e));
}

// Runs each error through classify and compares the whole result, including the reason or text it
// carries. Several rows pair a status with a code that points to another class; they fix the order
// of the checks, so moving a check in classify should fail here. Examples are 404 with
// "mfa_enrollment_required", which stays Removed, and 426 with "member_suspended", which is
// Blocked.
TEST(Classify, Table) {
  using C = ErrorClass;
  struct Row {
    Error error;
    ErrorClass expect;
  };
  const Row rows[] = {
      // Sign-outs the session layer reported.
      {Error::signed_out("account_suspended"), {C::SignedOut{SyncReason::AccountSuspended}}},
      {Error::signed_out("device_wipe"), {C::SignedOut{SyncReason::DeviceWiped}}},
      {Error::signed_out("token_revoked"), {C::SignedOut{SyncReason::DeviceRevoked}}},
      // A raw 401 signs out only for the named causes...
      {http(401, "device_wipe"), {C::SignedOut{SyncReason::DeviceWiped}}},
      {http(401, "device_revoked"), {C::SignedOut{SyncReason::DeviceRevoked}}},
      {http(401, "account_suspended"), {C::SignedOut{SyncReason::AccountSuspended}}},
      // ...any other is a refused transfer token: retried, not signed out.
      {http(401, "unauthorized"), {C::Failed{"http 401 unauthorized"}}},
      {http(401, "password_expired"), {C::Blocked{SyncReason::PasswordExpired}}},
      {http(404, "not_found"), {C::Removed{}}},
      {http(404, "mfa_enrollment_required"), {C::Removed{}}},
      {http(403, "mfa_enrollment_required"), {C::Blocked{SyncReason::MfaRequired}}},
      {http(403, "ip_not_allowed"), {C::Blocked{SyncReason::IpNotAllowed}}},
      {http(403, "member_suspended"), {C::Blocked{SyncReason::MemberSuspended}}},
      {http(403, "organization_suspended"), {C::Blocked{SyncReason::OrganizationSuspended}}},
      {http(503, "password_expired"), {C::Blocked{SyncReason::PasswordExpired}}},
      {http(426, "member_suspended"), {C::Blocked{SyncReason::MemberSuspended}}},
      {http(403, "Member_Suspended"), {C::Failed{"http 403 Member_Suspended"}}},
      {http(426, "upgrade_required"), {C::UpdateRequired{}}},
      {http(503, "unavailable"), {C::Offline{"http 503 unavailable"}}},
      {http(500, "internal"), {C::Offline{"http 500 internal"}}},
      {http(429, "slow_down"), {C::Offline{"http 429 slow_down"}}},
      {http(408, "timeout"), {C::Offline{"http 408 timeout"}}},
      {http(507, "quota_exceeded"), {C::Failed{"http 507 quota_exceeded"}}},
      {http(400, "bad_request"), {C::Failed{"http 400 bad_request"}}},
      {Error::offline("no route to host"), {C::Offline{"offline: no route to host"}}},
      {Error::io(5, "disk on fire"), {C::Failed{"io: disk on fire"}}},
      {Error::store_changed(), {C::Failed{"store changed since it was read"}}},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the streamed error tells which row
  // failed.
  for (const Row& r : rows) EXPECT_EQ(runner::classify(r.error), r.expect) << r.error;
}

// The last case carries a held code as the text of a remote error. It has no HTTP part, so the
// text must not be read as a code.
TEST(Classify, HeldReasonComesOnlyFromHttpCodes) {
  EXPECT_EQ(runner::held_reason(http(403, "ip_not_allowed")), SyncReason::IpNotAllowed);
  EXPECT_EQ(runner::held_reason(http(403, "forbidden")), std::nullopt);
  EXPECT_EQ(runner::held_reason(Error::remote("ip_not_allowed")), std::nullopt);
}

TEST(SyncReason, NamesRoundTrip) {
  // The bound is inclusive and relies on values running without gaps from 0 to ReadOnly. A reason
  // placed after ReadOnly is not covered until the bound moves.
  for (std::uint8_t i = 0; i <= static_cast<std::uint8_t>(SyncReason::ReadOnly); ++i) {
    auto r = static_cast<SyncReason>(i);
    EXPECT_EQ(parse_sync_reason(to_string(r)), r);
  }
  // The round trip would still pass if both directions changed their spelling together, so two
  // names are pinned literally.
  EXPECT_EQ(to_string(SyncReason::MfaRequired), "mfa_required");
  EXPECT_EQ(to_string(SyncReason::ReadOnly), "read_only");
  // Parsing is case-sensitive: "read_only" is a name, "Read_Only" gives nullopt.
  EXPECT_EQ(parse_sync_reason("Read_Only"), std::nullopt);
}

}  // namespace
}  // namespace drive
