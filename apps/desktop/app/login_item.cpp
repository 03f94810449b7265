/*
 * Writes, removes and checks the autostart entry through which the desktop session starts the
 * program at login. The state lives in two places: the entry file says whether launch at login is
 * on, and a flag in the preferences says whether the first-run default or a choice has been made.
 * Both functions that change the setting call set first, record the flag only once that has
 * succeeded, and then answer from the file rather than from the value asked for.
 */
#include "app/login_item.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "app/environment.h"
#include "desktop/launch/desktop_entry.h"
#include "desktop/launch/program_path.h"

namespace drive::app {
namespace {

Error failure(const std::filesystem::path& path, int code) {
  return Error::io(code, path.string() + ": " + std::strerror(code));
}

std::string this_executable() {
  const auto exe = launch::entry_program();
  return exe.empty() ? std::string(launch::kFrontName) : exe.string();
}

}  // namespace

AutostartEntry::AutostartEntry(std::filesystem::path autostart_dir, std::string executable)
    : dir_(std::move(autostart_dir)),
      path_(dir_ / "com.brackenvolts.drive.desktop"),
      executable_(std::move(executable)) {}

AutostartEntry AutostartEntry::for_this_program() {
  auto config = environment("XDG_CONFIG_HOME");
  // A relative or empty XDG_CONFIG_HOME is passed over, as the base directory specification asks.
  std::filesystem::path base = config && !config->empty() && config->front() == '/'
                                   ? std::filesystem::path(*config)
                                   : std::filesystem::path(environment("HOME").value_or("/")) / ".config";
  auto image = environment("APPIMAGE");
  return AutostartEntry(base / "autostart", image ? *image : this_executable());
}

std::string AutostartEntry::entry() const {
  return "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Ulo Drive\nExec=" + launch::exec_program(executable_) +
         " --hidden\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

Result<bool> AutostartEntry::is_enabled() {
  struct stat st {};
  // stat follows links, so a link to a regular file counts as on and a directory of this name as
  // off.
  if (::stat(path_.c_str(), &st) == 0) return S_ISREG(st.st_mode);
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return failure(path_, errno);
}

Status AutostartEntry::set(bool enabled) {
  if (!enabled) {
    // An entry that is already gone counts as success, so switching off twice is fine.
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) return failure(path_, errno);
    return ok();
  }
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec) return failure(dir_, ec.value());
  // The text goes to a neighbour in the same folder and is renamed into place, so a reader finds
  // the old entry or the whole new one.
  const std::filesystem::path tmp = path_.string() + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return failure(tmp, errno);
  const std::string text = entry();
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  int code = written ? 0 : errno;
  ::close(fd);
  if (!written || ::rename(tmp.c_str(), path_.c_str()) != 0) {
    // Taken before the unlink below, which may overwrite errno.
    if (written) code = errno;
    ::unlink(tmp.c_str());
    return failure(path_, code);
  }
  return ok();
}

namespace login {

Result<bool> apply_default(LoginItem& item, desktop::Prefs& prefs) {
  // The flag decides, not the entry's existence; otherwise a user's choice of off would be undone
  // at the next start.
  if (!prefs.get().launch_at_login_defaulted) {
    Status set = item.set(true);
    if (!set) return set.error();
    prefs.update(desktop::LoginDefaulted{});
  }
  return item.is_enabled();
}

bool started_hidden(const std::vector<std::string>& arguments) {
  for (const auto& a : arguments)
    if (a == "--hidden") return true;
  return false;
}

}  // namespace login

Result<bool> launch_at_login_set(LoginItem& item, desktop::Prefs& prefs, bool enabled) {
  Status set = item.set(enabled);
  if (!set) return set.error();
  prefs.update(desktop::LoginDefaulted{});
  return item.is_enabled();
}

}  // namespace drive::app
