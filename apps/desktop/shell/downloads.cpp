/*
 * Steers WebKit downloads into the user's folder under names that are reserved on disk first. Each
 * download gets a Reserved record when it starts; choosing the destination fills in its path, and
 * a failure uses that path to remove a reservation that is still empty. The record is freed when
 * the download object goes away, so both signal handlers can rely on it.
 */
#include "shell/downloads.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "drive/planner/names.h"

namespace drive::shell {
namespace {

// The file reserved for one download, removed again when it fails.
struct Reserved {
  // Empty until a file has been reserved, so a download cancelled before that has nothing to
  // remove.
  std::string path;
};

void on_failed(WebKitDownload*, GError* error, gpointer data) {
  const auto* reserved = static_cast<Reserved*>(data);
  if (reserved->path.empty()) return;
  // Only the empty reservation goes; whatever WebKit wrote is its own to clean.
  GStatBuf st{};
  // lstat does not follow links, so a link now standing at this path fails the regular-file test
  // and stays.
  if (g_lstat(reserved->path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
    (void)g_unlink(reserved->path.c_str());
  if (error != nullptr && !g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
    std::fprintf(stderr, "download failed: %s\n", error->message);
    std::fflush(stderr);
  }
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* reserved = static_cast<Reserved*>(data);
  const auto name = download_name(suggested != nullptr ? suggested : "");
  if (!name) {
    // Returning TRUE tells WebKit the signal is handled, so it does not choose a destination of
    // its own.
    webkit_download_cancel(download);
    return TRUE;
  }
  const auto path = reserve_download(download_folder(), *name);
  if (!path) {
    std::fprintf(stderr, "download refused: %s\n", path.error().to_string().c_str());
    std::fflush(stderr);
    webkit_download_cancel(download);
    return TRUE;
  }
  reserved->path = path->string();
  gchar* uri = g_filename_to_uri(reserved->path.c_str(), nullptr, nullptr);
  // The reservation itself is the file to replace.
  webkit_download_set_allow_overwrite(download, TRUE);
  // This call takes a file URI, not a plain path.
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void on_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  auto* reserved = new Reserved();
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), reserved);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), reserved);
  // Runs when the download is disposed of, whether it finished or failed, so the record needs no
  // other owner.
  g_object_weak_ref(G_OBJECT(download), [](gpointer data, GObject*) { delete static_cast<Reserved*>(data); },
                    reserved);
}

}  // namespace

std::optional<std::string> download_name(std::string_view offered) {
  const auto slash = offered.rfind('/');
  std::string name(slash == std::string_view::npos ? offered : offered.substr(slash + 1));
  // Comes before the checks below, or ".", NUL, "." would pass them and then turn into "..". A
  // name of nothing but NUL ends up empty and is refused.
  std::erase(name, '\0');
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

Result<std::filesystem::path> reserve_download(const std::filesystem::path& folder, std::string_view name) {
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    // Kept at once, because building the message may change errno.
    const int code = errno;
    return Error::io(code, "cannot create the download folder " + folder.string() + ": " + std::strerror(code));
  }
  // Asking whether a name is taken creates it when it is not.
  const auto taken = [&folder](const std::string& candidate) -> Result<bool> {
    const auto path = folder / candidate;
    // O_EXCL makes the test and the creation one step and fails on an existing link, even a
    // dangling one, so two callers cannot both get the same name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return false;
    }
    const int code = errno;
    if (code == EEXIST) return true;
    return Error::io(code, "cannot create " + path.string() + ": " + std::strerror(code));
  };
  // A candidate reported as free already exists as an empty file, so the search has to end at the
  // first one.
  DRIVE_ASSIGN(auto chosen, planner::free_name(name, taken));
  return folder / chosen;
}

std::filesystem::path download_folder() {
  // GLib gives null when no such folder is configured.
  if (const gchar* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); xdg != nullptr && *xdg != '\0')
    return xdg;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

void connect_downloads(WebKitWebContext* web) { g_signal_connect(web, "download-started", G_CALLBACK(on_started), nullptr); }

}  // namespace drive::shell
