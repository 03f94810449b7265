#include "desktop/watch/folder_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "drive/disk/names.h"

namespace drive::watch {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

Error os_error(const std::string& what) {
  const int e = errno;
  return Error::io(e, what + ": " + std::strerror(e));
}

}  // namespace

// Each watched folder is kept as its parent's watch and its own name, not as
// a full path: a folder moved within the tree keeps its watch and takes its
// new place, and every folder below it follows without a change.
struct FolderWatcher::State {
  struct Folder {
    int parent = -1;   // the watch of the folder above; -1 for the drive folder
    std::string name;  // the name in the parent; the drive folder's full path
  };

  int fd = -1;
  Callback callback;
  WatchOptions options;
  std::string root;  // the drive folder's path
  std::atomic<std::size_t>* watched = nullptr;
  std::unordered_map<int, Folder> folders;  // by watch descriptor
  bool out_of_watches = false;  // in this read (or walk)
  bool short_of_watches = false;  // until a walk watched every folder

  ~State() {
    if (fd >= 0) ::close(fd);
  }

  // The folder's path through its parents; empty when a parent is gone.
  std::string path_of(int wd) const {
    std::vector<const std::string*> parts;
    for (auto it = folders.find(wd); it != folders.end() && parts.size() <= folders.size();
         it = folders.find(it->second.parent)) {
      parts.push_back(&it->second.name);
      if (it->second.parent < 0) {
        std::string out;
        for (auto p = parts.rbegin(); p != parts.rend(); ++p) {
          if (!out.empty()) out += '/';
          out += **p;
        }
        return out;
      }
    }
    return {};
  }

  // Watches the real folder at `path`; its watch, or -1. The kernel hands
  // back the same watch for a folder (device and inode) it watches already:
  // `fresh` is false then, and a folder `moved` in takes its new place.
  int add(const std::string& path, int parent, const char* name, bool moved, bool& fresh) {
    fresh = false;
    const int wd = options.add_watch(fd, path.c_str(), kMask);
    if (wd < 0) {
      if (errno == ENOSPC) out_of_watches = short_of_watches = true;
      return -1;
    }
    auto [it, inserted] = folders.try_emplace(wd, Folder{parent, name});
    if (!inserted && moved && it->second.parent >= 0 && wd != parent) it->second = Folder{parent, name};
    fresh = inserted;
    watched->store(folders.size());
    return wd;
  }

  // The path below the drive folder of `full` (one of its paths).
  std::string_view rel(std::string_view full) const {
    return full.size() > root.size() ? full.substr(root.size() + 1) : std::string_view();
  }

  // Whether the item at `full` is one the runner placed there itself.
  bool own(const std::string& full, bool use_up) const {
    struct stat st {};
    if (::fstatat(AT_FDCWD, full.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    auto& placements = options.link->placements;
    const auto inode = static_cast<std::uint64_t>(st.st_ino);
    return use_up ? placements.claim(rel(full), inode) : placements.holds(rel(full), inode);
  }

  // Watches `top` and every real folder below it not watched yet (with
  // `all`, looks below folders watched already too, for the ones missing);
  // links are never followed. With `own_only`, true when something below
  // `top` is not an own placement.
  bool walk(const std::string& top, int parent, const char* name, bool moved, bool all = false,
            bool own_only = false) {
    struct stat st {};
    if (::fstatat(AT_FDCWD, top.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return false;
    bool fresh = false;
    bool foreign = false;
    const int top_wd = add(top, parent, name, moved, fresh);
    if (top_wd < 0 || (!fresh && !all)) return false;
    std::unordered_set<int> seen{top_wd};
    std::vector<std::pair<int, std::string>> stack;
    stack.emplace_back(top_wd, top);
    while (!stack.empty()) {
      auto [wd, dir] = std::move(stack.back());
      stack.pop_back();
      const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (dfd < 0) continue;
      DIR* d = ::fdopendir(dfd);
      if (d == nullptr) {
        ::close(dfd);
        continue;
      }
      while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        std::string child = dir + "/" + e->d_name;
        // Temporary files are the transfers' own; the scan never takes them.
        if (own_only && !foreign && !std::string_view(e->d_name).starts_with(disk::kTempPrefix) &&
            !own(child, false))
          foreign = true;
        if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
        struct stat cst {};
        if (::fstatat(dfd, e->d_name, &cst, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(cst.st_mode)) continue;
        const int child_wd = add(child, wd, e->d_name, false, fresh);
        if (child_wd < 0 && out_of_watches) {
          ::closedir(d);
          return true;
        }
        if (child_wd >= 0 && (fresh || all) && seen.insert(child_wd).second) stack.emplace_back(child_wd, std::move(child));
      }
      ::closedir(d);
    }
    return foreign;
  }

  // Tries again to watch every folder; out of watches, the flag stays up.
  void retry() {
    out_of_watches = false;
    walk(root, -1, root.c_str(), false, true);
    if (!out_of_watches) short_of_watches = false;
    out_of_watches = false;
    tell_link();
    callback(Event{});
  }

  void tell_link() const {
    if (options.link) options.link->short_of_watches.store(short_of_watches);
  }

  // One read's worth of events: new folders watched, then one call.
  void handle(const char* buf, ssize_t len) {
    Event event;
    bool pathless = false;
    for (const char* p = buf; p < buf + len;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(p);
      p += sizeof(inotify_event) + ev->len;
      if (ev->mask & IN_Q_OVERFLOW) {
        pathless = true;
        continue;
      }
      auto it = folders.find(ev->wd);
      if (ev->mask & IN_IGNORED) {
        if (it != folders.end()) {
          folders.erase(it);
          watched->store(folders.size());
        }
        continue;
      }
      if (it == folders.end()) continue;
      std::string name = ev->len > 0 ? std::string(ev->name)
                         : it->second.parent < 0 ? fs::path(it->second.name).filename().string()
                                                 : it->second.name;
      const bool appeared = (ev->mask & (IN_CREATE | IN_MOVED_TO)) != 0 && ev->len > 0;
      const std::string at = appeared ? path_of(ev->wd) : std::string();
      const std::string full = at.empty() ? std::string() : at + "/" + ev->name;
      bool placed = options.link && !full.empty() && own(full, true);
      if ((ev->mask & IN_ISDIR) && !full.empty()) {
        if (walk(full, ev->wd, ev->name, (ev->mask & IN_MOVED_TO) != 0, false, placed)) placed = false;
      }
      if (!placed) event.names.push_back(std::move(name));
    }
    if (out_of_watches) {
      out_of_watches = false;
      pathless = true;
      tell_link();
    }
    if (pathless) event.names.clear();
    if (pathless || !event.names.empty()) callback(event);
  }
};

Result<std::unique_ptr<FolderWatcher>> FolderWatcher::start(const fs::path& folder, Callback callback,
                                                            const ThreadStarter& starter,
                                                            WatchOptions options) {
  std::unique_ptr<FolderWatcher> w(new FolderWatcher());
  w->state_ = std::make_unique<State>();
  State& s = *w->state_;
  s.callback = std::move(callback);
  s.options = std::move(options);
  if (!s.options.add_watch) s.options.add_watch = [](int fd, const char* path, std::uint32_t mask) {
    return ::inotify_add_watch(fd, path, mask);
  };
  s.root = folder.string();
  s.watched = &w->watched_;
  s.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (s.fd < 0) return os_error("inotify");
  struct stat st {};
  if (::fstatat(AT_FDCWD, folder.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return os_error("cannot watch " + folder.string());
  if (!S_ISDIR(st.st_mode)) return Error::io(ENOTDIR, "cannot watch " + folder.string() + ": not a folder");
  s.walk(s.root, -1, s.root.c_str(), false);
  // Out of watches with a link: started short, trying again from the top.
  if (s.folders.empty() && !(s.short_of_watches && s.options.link))
    return Error::io(ENOSPC, "cannot watch " + folder.string() + ": no watch left");
  s.out_of_watches = false;
  s.tell_link();
  w->stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (w->stop_fd_ < 0) return os_error("eventfd");
  const int stop_fd = w->stop_fd_;
  State* state = w->state_.get();
  auto thread = starter("sync-watch", [state, stop_fd] {
    alignas(inotify_event) char buf[64 * 1024];
    pollfd fds[2] = {{state->fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    // Started short of watches: the runner rescans now and then.
    if (state->short_of_watches) state->callback(Event{});
    const auto retry_ms = std::chrono::duration_cast<std::chrono::milliseconds>(state->options.retry).count();
    for (;;) {
      const int got = ::poll(fds, 2, state->short_of_watches ? static_cast<int>(retry_ms) : -1);
      if (got < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (got == 0) {
        state->retry();
        continue;
      }
      if (fds[1].revents != 0) return;
      if (fds[0].revents & POLLIN) {
        const ssize_t n = ::read(state->fd, buf, sizeof buf);
        if (n > 0) state->handle(buf, n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR) return;
      }
    }
  });
  if (!thread.ok()) {
    ::close(w->stop_fd_);
    w->stop_fd_ = -1;
    return thread.take_error();
  }
  w->thread_ = std::move(*thread);
  return w;
}

FolderWatcher::~FolderWatcher() {
  if (stop_fd_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(stop_fd_, &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
  if (stop_fd_ >= 0) ::close(stop_fd_);
}

}  // namespace drive::watch
