// Opens the vault in a process that has no session bus, saves a secret and
// prints where it went. The vault test runs it (a process of its own, since
// a bus connection, once made, outlives everything in a process).
//   vault_open_probe <session.json path>
#include <cstdio>
#include <cstdlib>

#include "desktop/session/vault.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  auto vault = drive::desktop::Vault::open("http://127.0.0.1:9", argv[1]);
  const auto opened = drive::desktop::to_string(vault->storage());
  const bool saved = vault->save("probe secret").ok();
  std::printf("%.*s %s %.*s\n", static_cast<int>(opened.size()), opened.data(), saved ? "saved" : "failed",
              static_cast<int>(to_string(vault->storage()).size()), to_string(vault->storage()).data());
  return 0;
}
