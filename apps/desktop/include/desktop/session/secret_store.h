// SecretStore: the interface of a secret back end holding one entry's
// secret text. Keychain (keychain.h) is the one implementation; tests script
// others. Implementations must accept calls from any thread; calls block
// until the back end answers.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "desktop/session/store_error.h"

namespace drive::desktop {

// The stored secret, nothing when none is stored, or the failure.
using SecretRead = std::variant<std::optional<std::string>, StoreError>;
// Nothing on success.
using SecretWrite = std::optional<StoreError>;

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual SecretRead get() = 0;
  virtual SecretWrite set(const std::string& secret) = 0;
  // No entry is a success.
  virtual SecretWrite remove() = 0;
};

}  // namespace drive::desktop
