// Removing an account's access to a drive, as an administrator would.
#include "service_impl.h"

namespace drive::fake {

void FakeService::revoke_access(const NamespaceId& ns, const AccountId& account) {
  std::lock_guard lock(impl_->state.mutex);
  if (Drive* d = impl_->state.drives.find(ns)) d->roles.erase(account);
}

}  // namespace drive::fake
