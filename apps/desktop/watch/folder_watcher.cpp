#include "watch/folder_watcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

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

struct FolderWatcher::State {
  int fd = -1;
  Callback callback;
  std::atomic<std::size_t>* watched = nullptr;
  std::unordered_map<int, std::pair<std::string, std::pair<dev_t, ino_t>>> folders;  // wd -> path, identity
  std::set<std::pair<dev_t, ino_t>> seen;
  bool out_of_watches = false;

  ~State() {
    if (fd >= 0) ::close(fd);
  }

  // Watches `path` (already known to be a real folder with `st`); false
  // when the kernel has no watch left.
  bool add(const std::string& path, const struct stat& st) {
    const auto id = std::make_pair(st.st_dev, st.st_ino);
    if (seen.count(id) != 0) return true;
    const int wd = ::inotify_add_watch(fd, path.c_str(), kMask);
    if (wd < 0) {
      if (errno == ENOSPC) out_of_watches = true;
      return errno != ENOSPC;
    }
    auto [it, fresh] = folders.try_emplace(wd, path, id);
    if (!fresh) {
      seen.erase(it->second.second);
      it->second = {path, id};
    }
    seen.insert(id);
    watched->store(folders.size());
    return true;
  }

  // Watches `path` and every real folder below it; links are never followed.
  void walk(const std::string& top) {
    struct stat st {};
    if (::fstatat(AT_FDCWD, top.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return;
    std::vector<std::string> stack;
    if (seen.count({st.st_dev, st.st_ino}) != 0) return;
    if (!add(top, st)) return;
    stack.push_back(top);
    while (!stack.empty()) {
      const std::string dir = std::move(stack.back());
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
        if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
        struct stat cst {};
        if (::fstatat(dfd, e->d_name, &cst, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(cst.st_mode)) continue;
        if (seen.count({cst.st_dev, cst.st_ino}) != 0) continue;
        std::string child = dir + "/" + e->d_name;
        if (!add(child, cst)) {
          ::closedir(d);
          return;
        }
        stack.push_back(std::move(child));
      }
      ::closedir(d);
    }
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
          seen.erase(it->second.second);
          folders.erase(it);
          watched->store(folders.size());
        }
        continue;
      }
      if (it == folders.end()) continue;
      std::string name = ev->len > 0 ? std::string(ev->name) : fs::path(it->second.first).filename().string();
      if ((ev->mask & IN_ISDIR) && (ev->mask & (IN_CREATE | IN_MOVED_TO)) && ev->len > 0)
        walk(it->second.first + "/" + ev->name);
      event.names.push_back(std::move(name));
    }
    if (out_of_watches) {
      out_of_watches = false;
      pathless = true;
    }
    if (pathless) event.names.clear();
    if (pathless || !event.names.empty()) callback(event);
  }
};

Result<std::unique_ptr<FolderWatcher>> FolderWatcher::start(const fs::path& folder, Callback callback,
                                                            const runner::ThreadStarter& starter) {
  std::unique_ptr<FolderWatcher> w(new FolderWatcher());
  w->state_ = std::make_unique<State>();
  State& s = *w->state_;
  s.callback = std::move(callback);
  s.watched = &w->watched_;
  s.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (s.fd < 0) return os_error("inotify");
  struct stat st {};
  if (::fstatat(AT_FDCWD, folder.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return os_error("cannot watch " + folder.string());
  if (!S_ISDIR(st.st_mode)) return Error::io(ENOTDIR, "cannot watch " + folder.string() + ": not a folder");
  s.walk(folder.string());
  if (s.folders.empty()) return Error::io(ENOSPC, "cannot watch " + folder.string() + ": no watch left");
  s.out_of_watches = false;
  w->stop_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (w->stop_fd_ < 0) return os_error("eventfd");
  const int stop_fd = w->stop_fd_;
  State* state = w->state_.get();
  auto thread = starter("sync-watch", [state, stop_fd] {
    alignas(inotify_event) char buf[64 * 1024];
    pollfd fds[2] = {{state->fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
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
