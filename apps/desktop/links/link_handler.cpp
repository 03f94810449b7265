/*
 * Makes the program the desktop's handler for its URL schemes and picks such links out of program
 * arguments. register_schemes() writes or updates a desktop entry in the user's applications
 * folder, then asks the desktop's tools to use it. take_arguments() remembers a link as the
 * current one and passes it to the listeners as a JSON array holding one text. A listener added
 * afterwards is not told of it and has to read current(). One mutex guards both the listeners and
 * the current link.
 */
#include "desktop/links/link_handler.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "drive/core/json.h"
#include "desktop/launch/desktop_entry.h"
#include "desktop/launch/program_path.h"

namespace drive::links {
namespace fs = std::filesystem;

namespace {

fs::path applications_dir() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // The XDG base directory rules say a relative path here is to be ignored, so only an absolute
  // one counts.
  if (data != nullptr && data[0] == '/') return fs::path(data) / "applications";
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : "") / ".local" / "share" / "applications";
}

Status write_entry(const fs::path& path, const std::string& text) {
  // The text goes into a neighbour in the same folder and is renamed over the entry, so a reader
  // finds either the old entry or the full new one.
  const fs::path temporary = path.string() + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Error::io_from_errno(errno);
  std::size_t done = 0;
  // write() may take fewer bytes than asked for, so the loop goes on from what was done; an
  // interrupted call is simply repeated.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved at once, because close() and unlink() may overwrite errno.
      const int e = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      return Error::io_from_errno(e);
    }
    done += static_cast<std::size_t>(n);
  }
  // close() comes first since it can still report a failed write, and in that case the old entry
  // is not replaced.
  if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(temporary.c_str());
    return Error::io_from_errno(e);
  }
  return ok();
}

// An existing entry keeps its lines; the MIME types are added to its
// "MimeType=" line (one is appended when there is none) and its "Exec=" line
// is replaced.
std::string updated_entry(const std::string& existing, const std::string& exec, const std::vector<std::string>& types) {
  std::istringstream in(existing);
  std::string out;
  std::string line;
  bool has_exec = false;
  bool has_mime = false;
  while (std::getline(in, line)) {
    if (line.rfind("Exec=", 0) == 0) {
      line = "Exec=" + exec;
      has_exec = true;
    } else if (line.rfind("MimeType=", 0) == 0) {
      has_mime = true;
      for (const auto& t : types) {
        // Looking for the type with its delimiters keeps a longer type that merely contains it
        // from counting as a match.
        if (line.find("=" + t + ";") == std::string::npos && line.find(";" + t + ";") == std::string::npos) {
          // "MimeType=text/plain" needs a separator before the new type, whereas a bare
          // "MimeType=" must not start its list with one.
          if (line.back() != ';' && line.back() != '=') line += ';';
          line += t + ";";
        }
      }
    }
    out += line + "\n";
  }
  if (!has_exec) out += "Exec=" + exec + "\n";
  if (!has_mime) {
    out += "MimeType=";
    for (const auto& t : types) out += t + ";";
    out += "\n";
  }
  return out;
}

// Runs a desktop program and waits for it; its output and its failure
// (missing, non-zero exit) are dropped.
void run_quietly(const std::vector<std::string>& argv) {
  std::vector<gchar*> args;
  for (const auto& a : argv) args.push_back(const_cast<gchar*>(a.c_str()));
  args.push_back(nullptr);
  GError* error = nullptr;
  gint status = 0;
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                              G_SPAWN_STDERR_TO_DEV_NULL);
  // False means the program could not be started or waited for. A non-zero exit only lands in
  // `status`, which is not looked at.
  if (!g_spawn_sync(nullptr, args.data(), nullptr, flags, nullptr, nullptr, nullptr, nullptr, &status, &error))
    g_error_free(error);
}

}  // namespace

fs::path handler_executable() {
  // The AppImage runtime sets this to the image file. The executable inside runs from a temporary
  // mount that is gone after exit, so an entry naming it would soon point nowhere.
  const char* image = std::getenv("APPIMAGE");
  if (image != nullptr && image[0] != '\0') return image;
  return launch::entry_program();
}

std::string handler_entry_name(const fs::path& executable) {
  return executable.filename().string() + "-handler.desktop";
}

// The `%u` stands outside the program's quoting, because launchers replace it with a single URL
// and field codes do not belong in quoted arguments.
std::string exec_line(const fs::path& executable) { return launch::exec_program(executable.string()) + " %u"; }

Status LinkHandler::register_schemes() const {
  const fs::path executable = handler_executable();
  // An empty path would otherwise give an entry named only "-handler.desktop" with no program to
  // start.
  if (executable.empty()) return Error::io(ENOENT, "the program's own path cannot be read");
  const fs::path folder = applications_dir();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Error::io(ec.value(), "cannot create " + folder.string() + ": " + ec.message());
  const std::string name = handler_entry_name(executable);
  const fs::path entry = folder / name;
  std::vector<std::string> types;
  for (const auto& s : schemes_) types.push_back("x-scheme-handler/" + s);

  std::string text;
  std::ifstream existing(entry, std::ios::binary);
  if (existing) {
    std::ostringstream content;
    content << existing.rdbuf();
    text = updated_entry(content.str(), exec_line(executable), types);
  } else {
    text = "[Desktop Entry]\nType=Application\nName=" + launch::entry_string(executable.filename().string()) +
           "\nExec=" + exec_line(executable) + "\nTerminal=false\nMimeType=";
    for (const auto& t : types) text += t + ";";
    text += "\nNoDisplay=true\n";
  }
  existing.close();
  if (auto written = write_entry(entry, text); !written)
    return Error::io(written.error().io_code(), "cannot write " + entry.string() + ": " + written.error().text());

  // The entry has to be on disk before these tools look for it. Their results do not matter: once
  // the entry is written, registration counts as done.
  run_quietly({"update-desktop-database", folder.string()});
  for (const auto& t : types) run_quietly({"xdg-mime", "default", name, t});
  return ok();
}

std::optional<std::string> LinkHandler::link_of(const std::vector<std::string>& arguments) const {
  // A link counts only as the sole argument after the program name, the form the entry's `%u`
  // produces. Any further option makes it an ordinary start.
  if (arguments.size() != 2) return std::nullopt;
  GError* error = nullptr;
  // The flag keeps percent escapes as they are. A plain path or words without a scheme fail to
  // parse and give no link.
  GUri* uri = g_uri_parse(arguments[1].c_str(), G_URI_FLAGS_ENCODED, &error);
  if (uri == nullptr) {
    g_error_free(error);
    return std::nullopt;
  }
  std::optional<std::string> link;
  const std::string scheme = g_uri_get_scheme(uri);
  for (const auto& s : schemes_) {
    if (g_ascii_strcasecmp(s.c_str(), scheme.c_str()) == 0) {
      // The link is written out again from the parsed URI rather than copied from the argument;
      // GLib hands over the string, so it is freed here.
      gchar* text = g_uri_to_string(uri);
      link = text;
      g_free(text);
      break;
    }
  }
  g_uri_unref(uri);
  return link;
}

void LinkHandler::take_arguments(const std::vector<std::string>& arguments) {
  auto link = link_of(arguments);
  if (!link) return;
  std::vector<Listener> listeners;
  {
    std::lock_guard lock(mutex_);
    current_ = {*link};
    // Listeners are copied and then called without the lock, so one of them may call current() or
    // listen() without a deadlock.
    listeners = listeners_;
  }
  const std::string payload = json::Json::array({*link}).dump();
  for (const auto& listener : listeners) listener(payload);
}

void LinkHandler::listen(Listener listener) {
  std::lock_guard lock(mutex_);
  listeners_.push_back(std::move(listener));
}

std::vector<std::string> LinkHandler::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

}  // namespace drive::links
