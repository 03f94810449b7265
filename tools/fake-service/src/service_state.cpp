/*
 * Saves and restores the service through StateFile, holding the state mutex for each StateFile
 * call; load_state lets go of it when its lambda returns, before sign_in supplies the tokens that
 * a loaded account lacks.
 */
#include "service_impl.h"
#include "state_file.h"

namespace drive::fake {

Result<std::string> FakeService::state_text(const SeededAccount& seeded) const {
  std::lock_guard lock(impl_->state.mutex);
  return StateFile::write(impl_->state, seeded);
}

std::string FakeService::state_fingerprint() const {
  std::lock_guard lock(impl_->state.mutex);
  return StateFile::fingerprint(impl_->state);
}

Result<SeededAccount> FakeService::load_state(std::string_view text) {
  Result<SeededAccount> seeded = [&]() -> Result<SeededAccount> {
    std::lock_guard lock(impl_->state.mutex);
    return StateFile::read(text, impl_->state);
  }();
  if (seeded) seeded->tokens = sign_in(seeded->account, seeded->device);
  return seeded;
}

}  // namespace drive::fake
