// What the service keeps for the account sections of settings: a pending
// e-mail change and the one-shot links that undo a change or revoke a
// sign-in, the two-step set-up in progress and the recovery codes, the
// passkey list (shown only while the passkeys feature is on), privacy and
// link defaults, and each organization's subscription with its invoices.
// Guarded by the service's state lock, like the rest of State.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/json.h"
#include "fake_service/controls.h"

namespace drive::fake {

struct Passkey {
  std::string id;
  std::string name;
  std::int64_t created_ms = 0;
};

struct UndoEmail {
  AccountId account;
  std::string previous;
};

struct AlertedSignIn {
  AccountId account;
  DeviceId device;
};

struct Invoice {
  std::string id;
  std::string number;
  std::int64_t amount = 0;  // cents
  std::int64_t issued_ms = 0;
};

struct Subscription {
  std::string plan = "team";
  int seats = 10;
  bool cancel_at_period_end = false;
  std::vector<Invoice> invoices;
};

struct AccountSettings {
  std::map<AccountId, std::string> pending_email;
  std::map<std::string, UndoEmail, std::less<>> undo_tokens;
  std::map<std::string, AlertedSignIn, std::less<>> alert_tokens;
  std::map<AccountId, std::string> totp_pending;  // the secret handed out, not yet confirmed
  std::map<AccountId, std::vector<std::string>> recovery_codes;
  std::map<AccountId, std::vector<Passkey>> passkeys;
  // Accounts that see the passkeys feature on (per account, so that tests
  // running side by side do not change each other's features).
  std::set<AccountId> passkeys_feature;
  std::map<AccountId, json::Json> privacy;
  std::map<AccountId, json::Json> sharing_defaults;
  std::map<AccountId, json::Json> file_preferences;
  std::map<AccountId, bool> sign_in_alerts;
  std::map<OrganizationId, Subscription> subscriptions;

  static constexpr std::int64_t kSeatPriceCents = 800;
  static constexpr std::int64_t kBusinessSeatPriceCents = 1500;
};

}  // namespace drive::fake
