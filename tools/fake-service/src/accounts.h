// Accounts, their devices and their sessions. A sign-in opens a token
// family: one access token and one refresh token. Each refresh spends its
// refresh token and hands out a new pair in the same family; presenting a
// spent refresh token again revokes the whole family (a stolen token is
// worth one use at most). Access tokens stay valid until they expire.
//
// Refusal codes, all with status 401: "unauthorized" (no bearer token),
// "invalid_token", "token_expired", "invalid_grant", "refresh_token_reused",
// and the sign-out codes "account_suspended", "device_wipe" (a wipe is
// ordered or done) and "device_revoked".
//
// Not thread-safe: the service's state lock guards every call. Times are the
// service clock's milliseconds.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "drive/core/ids.h"
#include "fake_service/controls.h"
#include "outcome.h"

namespace drive::fake {

struct Account {
  AccountId id;
  std::string email;
  std::string name;
  bool suspended = false;
};

struct Device {
  DeviceId id;
  AccountId account;
  std::string name;
  bool revoked = false;
  WipeState wipe = WipeState::None;
};

struct Principal {
  AccountId account;
  DeviceId device;
};

struct Issued {
  Tokens tokens;
  Principal principal;
};

class Accounts {
 public:
  AccountId add_account(std::string email, std::string name);
  DeviceId add_device(const AccountId& account, std::string name);
  Account* account(const AccountId& id);
  Device* device(const DeviceId& id);
  const Device* device(const DeviceId& id) const;
  std::vector<const Device*> devices_of(const AccountId& account) const;
  // The account of an e-mail address, compared without letter case.
  const Account* find_email(std::string_view email) const;
  // Every access token of the account stops working now.
  void expire_access(const AccountId& account, std::int64_t now);
  // Every token of the device's sessions stops working (sign-out).
  void end_sessions(const DeviceId& device);

  void set_lifetimes(std::int64_t access_ms, std::int64_t refresh_ms);
  Issued sign_in(const Principal& who, std::int64_t now);
  Outcome<Principal> authenticate(std::string_view access_token, std::int64_t now) const;
  Outcome<Issued> refresh(std::string_view refresh_token, std::int64_t now);
  // The device a refresh token was ever issued to, spent or not, for the
  // wipe confirmation (the client keeps the token it had when refused).
  Outcome<Device*> device_of_refresh(std::string_view refresh_token);

 private:
  friend struct StateAccess;
  struct Grant {
    Principal principal;
    std::uint64_t family = 0;
    std::int64_t expires_ms = 0;
    bool spent = false;
  };
  Outcome<Done> usable(const Principal& who) const;
  Issued issue(const Principal& who, std::uint64_t family, std::int64_t now);

  std::map<AccountId, Account> accounts_;
  std::map<DeviceId, Device> devices_;
  std::map<std::string, Grant, std::less<>> access_;
  std::map<std::string, Grant, std::less<>> refresh_;
  std::set<std::uint64_t> revoked_families_;
  std::uint64_t next_family_ = 1;
  std::int64_t access_ms_ = 3600 * 1000;
  std::int64_t refresh_ms_ = 30LL * 24 * 3600 * 1000;
};

}  // namespace drive::fake
