/*
 * Starts named threads and shortens names to kThreadNameMax characters, since a long name must be
 * cut before the thread gives it to itself. A start that fails comes back as an Error.
 */
#include "drive/core/thread.h"

#include <system_error>

namespace drive {

std::string kernel_name(std::string_view prefix, std::string_view id) {
  if (prefix.size() + id.size() <= kThreadNameMax) return std::string(prefix) + std::string(id);
  if (prefix.size() >= kThreadNameMax) return std::string(prefix.substr(0, kThreadNameMax));
  // The id keeps its end: with a limit of 15, a prefix of 6 leaves room for its last 9 characters.
  std::size_t keep = kThreadNameMax - prefix.size();
  return std::string(prefix) + std::string(id.substr(id.size() - keep));
}

Result<std::thread> start_thread(const std::string& name, ThreadBody body) {
  std::string short_name = name.size() > kThreadNameMax ? name.substr(0, kThreadNameMax) : name;
  try {
    return std::thread([short_name, body = std::move(body)]() mutable {
      name_this_thread(short_name);
      try {
        body();
      } catch (...) {
        // A failed body ends only its own thread.
      }
      // Frees what the body captured, even after a throw.
      body = nullptr;
    });
  } catch (const std::system_error& e) {
    return Error::io(e.code().value(), "cannot start thread " + name + ": " + e.code().message());
  } catch (const std::bad_alloc&) {
    return Error::io(0, "cannot start thread " + name + ": out of memory");
  }
}

}  // namespace drive
