// The desktop's handler of the program's URL schemes.
//
// `register_schemes` makes the program the handler: the hidden entry
// "{executable file name}-handler.desktop" in $XDG_DATA_HOME/applications
// (~/.local/share/applications without it), whose Exec line is the quoted
// executable followed by " %u" so that the launcher passes the link on. The
// executable is $APPIMAGE when set (a mounted image's own path vanishes with
// the process), else the program's front (launch/program_path.h: the file
// users start, which forwards a later launch). An existing entry only gets
// the MIME types added and its Exec line set. Then "update-desktop-database"
// on the folder and "xdg-mime default" for each type run; when either is
// missing or fails, registration goes on. Failure: the entry cannot be
// written (Error::Io).
//
// The argument rule: a launch carries a link only when exactly one argument
// follows the program path and it parses as a URL (g_uri_parse) of one of
// the schemes. `take_arguments` applies it; a link becomes the current one
// and is announced to the listeners as the internal event
// "deep-link://new-url": a JSON array holding the link's normalized text.
//
// Any thread; listeners run on the announcing thread, outside the lock.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "drive/core/result.h"

namespace drive::links {

inline constexpr const char* kNewUrl = "deep-link://new-url";

class LinkHandler {
 public:
  using Listener = std::function<void(const std::string& payload)>;

  explicit LinkHandler(std::vector<std::string> schemes) : schemes_(std::move(schemes)) {}

  Status register_schemes() const;

  // The normalized link of a launch's arguments (program path first).
  std::optional<std::string> link_of(const std::vector<std::string>& arguments) const;
  void take_arguments(const std::vector<std::string>& arguments);

  void listen(Listener listener);
  // The links of the launch that started the program (none or one).
  std::vector<std::string> current() const;

 private:
  std::vector<std::string> schemes_;
  mutable std::mutex mutex_;
  std::vector<std::string> current_;
  std::vector<Listener> listeners_;
};

// The executable the entry starts, its file's entry name, and its Exec line.
std::filesystem::path handler_executable();
std::string handler_entry_name(const std::filesystem::path& executable);
std::string exec_line(const std::filesystem::path& executable);

}  // namespace drive::links
