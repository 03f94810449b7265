// Keychain: the session's entry in the desktop keyring (the freedesktop
// Secret Service on the session bus, through libsecret). The entry is the
// item of the schema "com.brackenvolts.drive" whose string attributes are
// "service" = the application identifier and "account" = the API base URL;
// the secret is UTF-8 text. New items go into the default collection.
//
// The keyring is never asked to prompt: reads do not unlock, and a write or
// removal that would need the user to unlock (or confirm) anything fails at
// once as Refused, so no keyring dialog can hold a call.
//
// Each operation waits at most kKeyringAnswerLimit for the keyring: a
// service that does not answer in time fails the operation as Refused (as
// a locked keyring does). A service that did not answer its opening is
// opened again by the next operation.
//
// Thread-safe: calls from any thread, each blocking until the keyring
// answers or the limit passes.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <variant>

#include <glib.h>

#include "desktop/session/secret_store.h"

namespace drive::desktop {

inline constexpr const char* kAppId = "com.brackenvolts.drive";
// How long one keyring operation may wait for the Secret Service.
inline constexpr std::chrono::seconds kKeyringAnswerLimit{3};

// The classification of a keyring client failure: nobody owns the
// service's name, the service is unknown, the method is unknown or the
// operation is not supported → Unavailable; everything else → Refused.
// The text is the failure's message.
StoreError map(const GError& failure);

class Keychain : public SecretStore {
 public:
  // Connects to the session bus for the entry of `account`; the failure
  // when there is no bus or the service's opening fails (not when it does
  // not answer in time).
  static std::variant<std::unique_ptr<Keychain>, StoreError> open(const std::string& account);
  ~Keychain() override;
  Keychain(const Keychain&) = delete;
  Keychain& operator=(const Keychain&) = delete;

  SecretRead get() override;
  SecretWrite set(const std::string& secret) override;
  SecretWrite remove() override;

 private:
  struct Service;
  Keychain(std::shared_ptr<Service> service, std::string account);
  std::shared_ptr<Service> service_;
  std::string account_;
};

}  // namespace drive::desktop
