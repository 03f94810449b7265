/*
 * Keeps one secret in the keyring, or in a file when the keyring does not take it. save() removes
 * the file once the keyring has the secret, so a file that is present is taken as newer, and
 * load() prefers it and tries to move it into the keyring. storage_ records where the last
 * operation left things, and its Locked value is what makes retry_due() possible.
 */
#include "desktop/session/vault.h"

#include <glib.h>

#include <cstdio>

#include "desktop/session/keychain.h"

namespace drive::desktop {

namespace fs = std::filesystem;

namespace {
bool is_utf8(const std::string& text) { return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr); }
}  // namespace

std::string_view to_string(Storage storage) {
  switch (storage) {
    case Storage::Keychain: return "keychain";
    case Storage::File: return "file";
    case Storage::Locked: return "locked";
  }
  return "file";
}

// A keychain that does not open is no error for the caller: the vault gets a null keychain_ and
// works with the file alone.
std::unique_ptr<Vault> Vault::open(const std::string& account, fs::path path, SteadyClock steady) {
  auto opened = Keychain::open(account);
  std::unique_ptr<SecretStore> keychain;
  if (auto* failure = std::get_if<StoreError>(&opened)) {
    std::fprintf(stderr, "keychain unavailable, keeping the session in a file: %s\n", debug(*failure).c_str());
  } else {
    keychain = std::move(std::get<std::unique_ptr<Keychain>>(opened));
  }
  return std::make_unique<Vault>(std::move(keychain), std::move(path), std::move(steady));
}

Vault::Vault(std::unique_ptr<SecretStore> keychain, fs::path path, SteadyClock steady, SettingsFs& fs)
    : path_(std::move(path)),
      keychain_(std::move(keychain)),
      steady_(std::move(steady)),
      fs_(fs),
      storage_(keychain_ ? Storage::Keychain : Storage::File) {}

void Vault::set_storage(Storage storage) {
  std::lock_guard lock(storage_mutex_);
  storage_ = storage;
}

Storage Vault::storage() const {
  std::lock_guard lock(storage_mutex_);
  return storage_;
}

std::optional<std::string> Vault::load() {
  {
    std::lock_guard lock(attempt_mutex_);
    // Noted before the read, so the wait in retry_due() counts from the start of the attempt,
    // however long the keyring takes.
    last_attempt_ = steady_();
  }
  std::optional<std::string> file = read_whole(path_, fs_);
  // Empty or non-UTF-8 content counts as no copy, and the keyring is asked instead.
  if (file && (file->empty() || !is_utf8(*file))) file.reset();

  if (file) {
    if (keychain_) {
      // set() returns an error or nothing, so no value means success. The secret is then read back
      // and must match before the file, until then the only sure copy, is removed.
      const bool moved = !keychain_->set(*file).has_value() && [&] {
        SecretRead back = keychain_->get();
        const auto* read = std::get_if<std::optional<std::string>>(&back);
        return read != nullptr && *read == file;
      }();
      if (moved) {
        remove_file(path_, fs_);
        set_storage(Storage::Keychain);
        return file;
      }
    }
    set_storage(Storage::File);
    return file;
  }

  if (!keychain_) {
    set_storage(Storage::File);
    return std::nullopt;
  }
  SecretRead read = keychain_->get();
  // A keyring that answers "no entry" also lands here, with an empty inner optional: that is
  // Keychain storage with nothing in it, not a failure.
  if (auto* found = std::get_if<std::optional<std::string>>(&read)) {
    set_storage(Storage::Keychain);
    return std::move(*found);
  }
  const auto& failure = std::get<StoreError>(read);
  set_storage(failure.kind == StoreError::Kind::Unavailable ? Storage::File : Storage::Locked);
  return std::nullopt;
}

Status Vault::save(const std::string& secret) {
  if (keychain_ && !keychain_->set(secret).has_value()) {
    // An older file left here would win over the new keyring entry at the next load().
    remove_file(path_, fs_);
    set_storage(Storage::Keychain);
    return ok();
  }
  // A failed write returns before storage_ changes.
  DRIVE_TRY(replace(path_, secret, fs_));
  set_storage(Storage::File);
  return ok();
}

void Vault::clear() {
  if (keychain_) {
    (void)keychain_->remove();
    // Moving off Locked makes retry_due() false.
    set_storage(Storage::Keychain);
  }
  remove_file(path_, fs_);
}

bool Vault::retry_due() const {
  if (storage() != Storage::Locked) return false;
  std::lock_guard lock(attempt_mutex_);
  // Due from exactly 10 s: an attempt at 100 s allows the next at 110 s.
  return !last_attempt_ || steady_() - *last_attempt_ >= std::chrono::seconds(10);
}

}  // namespace drive::desktop
