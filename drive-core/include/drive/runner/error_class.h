// ErrorClass and runner::classify: how a drive's runner treats a failure of
// a sync cycle or of one operation. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "drive/core/error.h"
#include "drive/runner/sync_reason.h"

namespace drive {

struct ErrorClass {
  // The network or the service is unavailable for now; `text` is the
  // failure's display text.
  struct Offline {
    std::string text;
    friend bool operator==(const Offline&, const Offline&) = default;
  };
  // The drive no longer exists for this account.
  struct Removed {
    friend bool operator==(const Removed&, const Removed&) = default;
  };
  // The session is gone.
  struct SignedOut {
    SyncReason reason;
    friend bool operator==(const SignedOut&, const SignedOut&) = default;
  };
  // The server refuses the account until the user acts.
  struct Blocked {
    SyncReason reason;
    friend bool operator==(const Blocked&, const Blocked&) = default;
  };
  // The server requires a newer client.
  struct UpdateRequired {
    friend bool operator==(const UpdateRequired&, const UpdateRequired&) = default;
  };
  // Anything else; retried with back-off.
  struct Failed {
    std::string text;
    friend bool operator==(const Failed&, const Failed&) = default;
  };

  std::variant<Offline, Removed, SignedOut, Blocked, UpdateRequired, Failed> value;

  template <class T>
  bool is() const { return std::holds_alternative<T>(value); }
  template <class T>
  const T* get_if() const { return std::get_if<T>(&value); }
  friend bool operator==(const ErrorClass&, const ErrorClass&) = default;
};

namespace runner {

// First match wins:
//  1. Error::SignedOut: its code "account_suspended" -> account_suspended,
//     "device_wipe" -> device_wiped, anything else -> device_revoked.
//     A raw HTTP 401 (a gateway's per-transfer token, say) signs out only for
//     the codes "account_suspended", "device_wipe" and "device_revoked";
//     any other raw 401 goes on to the rules below.
//  2. HTTP 404 -> Removed (a cycle's 404 ends the drive only once the
//     drive listing confirms it, runner::listing_confirms_removal).
//  3. a held_reason code -> Blocked.
//  4. HTTP 426 -> UpdateRequired.
//  5. transient -> Offline.
//  6. Anything else -> Failed.
ErrorClass classify(const Error& error);

// The server refusals that hold the drive until the user acts; only HTTP
// errors, matched by their whole code.
std::optional<SyncReason> held_reason(const Error& error);

// A failure that may pass by itself: Error::Offline, or HTTP 408, 429, or 5xx
// other than 507.
bool transient(const Error& error);

}  // namespace runner
}  // namespace drive
