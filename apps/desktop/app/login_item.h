// Launch at login through the freedesktop autostart mechanism: the entry
// $XDG_CONFIG_HOME/autostart/com.brackenvolts.drive.desktop (XDG_CONFIG_HOME
// defaulting to ~/.config) whose Exec is the quoted executable ($APPIMAGE
// when set, else the program's front, launch/program_path.h) followed by
// " --hidden". Registered means the entry exists. Failures are their display texts. Main thread.
//
// apply_default: the first-run default, which switches launch at login on
// once and records that in the preferences; later starts only query.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "desktop/session/prefs.h"
#include "drive/core/result.h"

namespace drive::app {

class LoginItem {
 public:
  virtual ~LoginItem() = default;
  virtual Result<bool> is_enabled() = 0;
  virtual Status set(bool enabled) = 0;
};

class AutostartEntry final : public LoginItem {
 public:
  // The entry for `executable` in `autostart_dir`.
  AutostartEntry(std::filesystem::path autostart_dir, std::string executable);
  // This program's entry in the user's autostart folder.
  static AutostartEntry for_this_program();

  Result<bool> is_enabled() override;
  Status set(bool enabled) override;

  const std::filesystem::path& path() const { return path_; }
  // The desktop entry's text.
  std::string entry() const;

 private:
  std::filesystem::path dir_;
  std::filesystem::path path_;
  std::string executable_;
};

namespace login {
Result<bool> apply_default(LoginItem& item, desktop::Prefs& prefs);
// True when some argument, the program path included, is exactly "--hidden".
bool started_hidden(const std::vector<std::string>& arguments);
}  // namespace login

// The command "launch_at_login_set": set, mark defaulted, answer the state.
Result<bool> launch_at_login_set(LoginItem& item, desktop::Prefs& prefs, bool enabled);

}  // namespace drive::app
