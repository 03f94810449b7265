/*
 * Keeps accounts, devices and token grants in ordered maps and decides whether a presented token
 * still counts. Both sign_in and refresh mint through issue, which files one grant per token under
 * a shared family number; authenticate and refresh look the grant up, then check the device's
 * state, the revoked families and the expiry. Tokens are cut off by marking them (an earlier
 * expiry, a spent flag, a revoked family) and not by erasing them, so a dead token can still be
 * told from an unknown one.
 */
#include "accounts.h"

#include <algorithm>
#include <cctype>

#include "tokens.h"

namespace drive::fake {

AccountId Accounts::add_account(std::string email, std::string name) {
  Account a;
  a.email = std::move(email);
  a.name = std::move(name);
  AccountId id = a.id;
  accounts_.emplace(id, std::move(a));
  return id;
}

DeviceId Accounts::add_device(const AccountId& account, std::string name) {
  Device d;
  d.account = account;
  d.name = std::move(name);
  DeviceId id = d.id;
  devices_.emplace(id, std::move(d));
  return id;
}

Account* Accounts::account(const AccountId& id) {
  auto it = accounts_.find(id);
  return it == accounts_.end() ? nullptr : &it->second;
}

Device* Accounts::device(const DeviceId& id) {
  auto it = devices_.find(id);
  return it == devices_.end() ? nullptr : &it->second;
}

const Device* Accounts::device(const DeviceId& id) const {
  auto it = devices_.find(id);
  return it == devices_.end() ? nullptr : &it->second;
}

std::vector<const Device*> Accounts::devices_of(const AccountId& account) const {
  std::vector<const Device*> out;
  for (const auto& [id, d] : devices_)
    if (d.account == account) out.push_back(&d);
  return out;
}

const Account* Accounts::find_email(std::string_view email) const {
  auto lower = [](std::string_view v) {
    std::string out(v);
    // std::tolower is undefined for negative values, which a plain char may hold for non-ASCII
    // bytes, hence the cast.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  std::string wanted = lower(email);
  for (const auto& [id, a] : accounts_)
    if (lower(a.email) == wanted) return &a;
  return nullptr;
}

// Taking the minimum keeps a token that has already expired from being extended. Since
// authenticate refuses at now >= expires_ms, the cut holds from this very millisecond. Refresh
// grants are untouched, so clients can still renew.
void Accounts::expire_access(const AccountId& account, std::int64_t now) {
  for (auto& [token, g] : access_)
    if (g.principal.account == account) g.expires_ms = std::min(g.expires_ms, now);
}

// Families are found through the access grants, but revoking one also stops its refresh tokens,
// because issue gives both the same family.
void Accounts::end_sessions(const DeviceId& device) {
  for (const auto& [token, g] : access_)
    if (g.principal.device == device) revoked_families_.insert(g.family);
}

// Grants store absolute expiry times, so new lifetimes apply only to tokens issued afterwards.
void Accounts::set_lifetimes(std::int64_t access_ms, std::int64_t refresh_ms) {
  access_ms_ = access_ms;
  refresh_ms_ = refresh_ms;
}

Issued Accounts::issue(const Principal& who, std::uint64_t family, std::int64_t now) {
  Issued out;
  out.principal = who;
  out.tokens.access_token = access_token(now + access_ms_);
  out.tokens.refresh_token = random_token("rt_");
  out.tokens.expires_in = access_ms_ / 1000;
  access_.emplace(out.tokens.access_token, Grant{who, family, now + access_ms_, false});
  refresh_.emplace(out.tokens.refresh_token, Grant{who, family, now + refresh_ms_, false});
  return out;
}

Issued Accounts::sign_in(const Principal& who, std::int64_t now) { return issue(who, next_family_++, now); }

// The account and device states that refuse every token of a device.
Outcome<Done> Accounts::usable(const Principal& who) const {
  auto a = accounts_.find(who.account);
  if (a != accounts_.end() && a->second.suspended) return refuse(401, "account_suspended", "account suspended");
  const Device* d = device(who.device);
  // An unknown device gets the same answer as a revoked one, and revocation is reported ahead of a
  // pending wipe.
  if (d == nullptr || d->revoked) return refuse(401, "device_revoked", "device signed out");
  if (d->wipe != WipeState::None) return refuse(401, "device_wipe", "device wipe ordered");
  return Done{};
}

Outcome<Principal> Accounts::authenticate(std::string_view access_token, std::int64_t now) const {
  auto it = access_.find(access_token);
  if (it == access_.end()) return refuse(401, "invalid_token", "unknown access token");
  const Grant& g = it->second;
  auto state = usable(g.principal);
  if (!state) return state.refusal();
  if (revoked_families_.count(g.family) != 0) return refuse(401, "invalid_token", "session revoked");
  if (now >= g.expires_ms) return refuse(401, "token_expired", "access token expired");
  return g.principal;
}

Outcome<Issued> Accounts::refresh(std::string_view refresh_token, std::int64_t now) {
  auto it = refresh_.find(refresh_token);
  if (it == refresh_.end()) return refuse(401, "invalid_grant", "unknown refresh token");
  Grant& g = it->second;
  auto state = usable(g.principal);
  if (!state) return state.refusal();
  if (revoked_families_.count(g.family) != 0) return refuse(401, "invalid_grant", "session revoked");
  // Tested before expiry, so replaying a spent token revokes the family even when that token is
  // long out of date.
  if (g.spent) {
    revoked_families_.insert(g.family);
    return refuse(401, "refresh_token_reused", "refresh token already used; session revoked");
  }
  if (now >= g.expires_ms) return refuse(401, "invalid_grant", "refresh token expired");
  g.spent = true;
  // The reference g stays valid while issue adds to the same map, since std::map insertion does
  // not move existing entries.
  return issue(g.principal, g.family, now);
}

// Skips the state, family and expiry checks on purpose: a device under a wipe order would fail
// them.
Outcome<Device*> Accounts::device_of_refresh(std::string_view refresh_token) {
  auto it = refresh_.find(refresh_token);
  Device* d = it == refresh_.end() ? nullptr : device(it->second.principal.device);
  if (d == nullptr) return refuse(401, "invalid_grant", "unknown refresh token");
  return d;
}

}  // namespace drive::fake
