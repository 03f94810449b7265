/*
 * Keeps organizations and drives in two maps that are linked only by the organization id stored in
 * each drive. Access is read from the drives' role maps: the account's drives come first, and its
 * organizations are derived from those.
 */
#include "drives.h"

#include <set>

namespace drive::fake {

OrganizationId Drives::add_organization(std::string name, bool mfa_enrollment_required) {
  Organization o;
  o.name = std::move(name);
  o.mfa_enrollment_required = mfa_enrollment_required;
  // Copied out before `o` is moved, as both the map key and the result need it.
  OrganizationId id = o.id;
  organizations_.emplace(id, std::move(o));
  return id;
}

// Sums revision sizes, not blocks, so shared content counts each time: two 10-byte revisions with
// the same block add up to 20.
std::int64_t stored_bytes(const Drive& d) {
  std::int64_t total = 0;
  for (const auto& [id, r] : d.revisions) total += r.size;
  return total;
}

const Organization* Drives::organization(const OrganizationId& id) const {
  auto it = organizations_.find(id);
  return it == organizations_.end() ? nullptr : &it->second;
}

Drive& Drives::add_drive(const OrganizationId& org, std::string kind, std::string name, std::int64_t now) {
  NamespaceId ns;
  auto d = std::make_unique<Drive>(ns, now);
  d->kind = std::move(kind);
  d->name = std::move(name);
  d->organization = org;
  // The map owns the drive through a unique_ptr; the reference stays good while the entry exists.
  return *drives_.emplace(ns, std::move(d)).first->second;
}

Drive* Drives::find(const NamespaceId& ns) {
  auto it = drives_.find(ns);
  return it == drives_.end() ? nullptr : it->second.get();
}

const Drive* Drives::find(const NamespaceId& ns) const {
  auto it = drives_.find(ns);
  return it == drives_.end() ? nullptr : it->second.get();
}

std::vector<const Drive*> Drives::reachable(const AccountId& account) const {
  std::vector<const Drive*> out;
  for (const auto& [id, d] : drives_)
    if (d->roles.count(account) != 0) out.push_back(d.get());
  return out;
}

std::vector<Drive*> Drives::in_organization(const OrganizationId& org) {
  std::vector<Drive*> out;
  for (const auto& [id, d] : drives_)
    if (d->organization == org) out.push_back(d.get());
  return out;
}

std::vector<const Organization*> Drives::organizations_of(const AccountId& account) const {
  // The set removes duplicates and gives the id order: three drives of one organization yield one
  // entry.
  std::set<OrganizationId> ids;
  for (const Drive* d : reachable(account)) ids.insert(d->organization);
  std::vector<const Organization*> out;
  // add_drive does not check its organization id, so an unknown one is skipped here.
  for (const auto& id : ids)
    if (const Organization* o = organization(id)) out.push_back(o);
  return out;
}

}  // namespace drive::fake
