// A real gnome-keyring-daemon (secrets component only) on the test's private
// session bus, in the three states the desktop meets:
//   working  KeyringDaemon::start(): the login collection created and
//            unlocked with a password given on standard input; it is the
//            default collection;
//   locked   then lock(): the default collection locked over D-Bus (and
//            unlock() opens it again with the password, no prompt);
//   absent   no KeyringDaemon at all: the bus has no owner of
//            org.freedesktop.secrets and, under the launcher, nothing can
//            be started on demand.
// The keyring's files live in XDG_DATA_HOME, fresh per launcher run; a daemon
// that found none removes its own when it ends, so every test leaves the
// keyring as it found it. Use from the test's main thread; one daemon per
// test.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "desktop/testing/process.h"

namespace drive::desktop::testing {

class KeyringDaemon {
 public:
  // Starts the daemon and returns once it owns its bus name (the login
  // collection is unlocked by then). Throws when it cannot start.
  static std::unique_ptr<KeyringDaemon> start();
  ~KeyringDaemon();

  void lock();
  void unlock();
  bool locked() const;

 private:
  KeyringDaemon(std::unique_ptr<Child> child, bool fresh) : child_(std::move(child)), fresh_(fresh) {}
  std::unique_ptr<Child> child_;
  // There were no keyring files before this daemon: it removes its own.
  bool fresh_;
};

// `secret-tool` with the two attributes "service" and "account".
std::optional<std::string> secret_tool_lookup(const std::string& service, const std::string& account);
bool secret_tool_store(const std::string& service, const std::string& account, const std::string& secret);

}  // namespace drive::desktop::testing
