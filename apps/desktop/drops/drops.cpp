/*
 * Holds files dropped on the window until the page asks for them. receive_files() filters the
 * paths, stores them as pending and signals the page; take() turns the pending paths into ids the
 * page may use, and read() gives up the bytes for one id, once. The page gets ids and names, not
 * paths. Pending and readable entries have a mutex each, and the two are not held together.
 */
#include "desktop/drops/drops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "drive/core/regular_file.h"
#include "drive/core/utf8.h"

namespace drive::drops {
namespace {

// The components that decide equality; a leading "/" is a component.
std::vector<std::string_view> components(std::string_view path) {
  // The pieces are views into path, so they must not outlive it. "/a//b/./c/" gives "/", "a", "b",
  // "c". A "." that comes first is kept, so "./a" differs from "a", and ".." is not resolved.
  std::vector<std::string_view> out;
  if (!path.empty() && path.front() == '/') out.push_back("/");
  std::size_t from = 0;
  while (from <= path.size()) {
    const std::size_t end = std::min(path.find('/', from), path.size());
    const std::string_view piece = path.substr(from, end - from);
    from = end + 1;
    if (piece.empty()) continue;
    if (piece == "." && !out.empty()) continue;
    out.push_back(piece);
  }
  return out;
}

std::string final_component(const std::string& path) {
  auto parts = components(path);
  // Such paths have no file name of their own, and take() leaves them out.
  if (parts.empty() || parts.back() == "/" || parts.back() == "." || parts.back() == "..") return {};
  return std::string(parts.back());
}

}  // namespace

void to_json(json::Json& j, const DroppedFile& file) {
  j = json::Json{{"id", file.id}, {"name", file.name}, {"size", file.size}};
}

const char* to_string(ReadError error) {
  switch (error) {
    case ReadError::Unknown: return "Unknown";
    case ReadError::TooLarge: return "TooLarge";
    case ReadError::Unreadable: return "Unreadable";
  }
  return "";
}

// Compares the text only and does not ask the file system, so two links to one file count as
// different.
bool same_path(const std::string& a, const std::string& b) { return components(a) == components(b); }

std::vector<std::string> regular_files(const std::vector<std::string>& paths) {
  std::vector<std::string> kept;
  for (const auto& p : paths) {
    struct stat st {};
    // lstat() looks at the link itself, so a link to a regular file is refused along with folders
    // and paths that cannot be examined.
    if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) kept.push_back(p);
  }
  return kept;
}

void Drops::add(const std::vector<std::string>& paths) {
  std::lock_guard lock(pending_mutex_);
  for (const auto& p : paths) {
    // Once the list is full the remaining paths are dropped without an error.
    if (pending_.size() >= kMaxPending) break;
    if (std::any_of(pending_.begin(), pending_.end(), [&](const std::string& q) { return same_path(p, q); })) continue;
    pending_.push_back(p);
  }
}

std::vector<DroppedFile> Drops::take() {
  std::vector<std::string> taken;
  {
    std::lock_guard lock(pending_mutex_);
    // Swapping empties the pending list in one step, so a drop arriving meanwhile goes to the next
    // take and no path is handed out twice.
    taken.swap(pending_);
  }
  std::vector<DroppedFile> out;
  std::lock_guard lock(readable_mutex_);
  for (auto& path : taken) {
    // Links were refused when the path was dropped; one swapped in since is
    // not followed.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::string name = final_component(path);
    if (name.empty()) continue;
    // The id is drawn after the checks, so skipped files use none up.
    std::string id = std::to_string(next_id_.fetch_add(1));
    readable_[id] = std::move(path);
    // The name is repaired for JSON, which needs valid UTF-8, while the stored path keeps its
    // exact bytes for opening.
    out.push_back({std::move(id), lossy_utf8(name), static_cast<std::uint64_t>(st.st_size)});
  }
  return out;
}

std::variant<std::vector<std::uint8_t>, ReadError> Drops::read(const std::string& id) {
  std::string path;
  {
    std::lock_guard lock(readable_mutex_);
    auto it = readable_.find(id);
    if (it == readable_.end()) return ReadError::Unknown;
    path = std::move(it->second);
    // The id is spent before the file is opened, so a second read gives Unknown even if the first
    // one failed.
    readable_.erase(it);
  }
  // On the main thread: a FIFO swapped in since the take must not hold it.
  const int fd = ::open(path.c_str(), kReadNoBlock | O_NOFOLLOW);
  if (fd < 0) return ReadError::Unreadable;
  auto admitted = admit_regular(fd);
  if (!admitted) {
    ::close(fd);
    return ReadError::Unreadable;
  }
  const struct stat& st = *admitted;
  // Checked before the buffer is allocated; a file of exactly kMaxBytes is still accepted.
  if (static_cast<std::uint64_t>(st.st_size) > kMaxBytes) {
    ::close(fd);
    return ReadError::TooLarge;
  }
  // The size is the descriptor's now; a file that grows while it is read
  // is read to its end, and refused once past the limit.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  bool failed = false;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 means the file became shorter since its size was taken. That is no failure:
      // the bytes read so far are the result.
      failed = n < 0;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  bool large = false;
  // Runs only if the expected size was reached, and reads on until the end of the file, an error
  // or the limit. A file that did not grow leaves at the first read, which returns 0.
  while (!failed && !large && done == static_cast<std::size_t>(st.st_size)) {
    std::uint8_t more[65536];
    const ssize_t n = ::read(fd, more, sizeof more);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed = n < 0;
      break;
    }
    // Tested before the insert, so bytes never grows past kMaxBytes.
    large = bytes.size() + static_cast<std::size_t>(n) > kMaxBytes;
    if (!large) bytes.insert(bytes.end(), more, more + n);
    done = static_cast<std::size_t>(st.st_size);
  }
  ::close(fd);
  if (failed) return ReadError::Unreadable;
  if (large) return ReadError::TooLarge;
  return bytes;
}

void receive_files(Drops& drops, desktop::Front& front, const std::vector<std::string>& paths) {
  auto kept = regular_files(paths);
  if (kept.empty()) return;
  // The paths must be pending before the event goes out, or a page that answers it at once with
  // drops_take would find nothing.
  drops.add(kept);
  front.show_main();
  (void)front.emit("app://dropped", nullptr);
}

const desktop::CommandRows<std::shared_ptr<Drops>>& drop_rows() {
  using desktop::Args;
  using desktop::Reply;
  using desktop::Runs;
  using Context = std::shared_ptr<Drops>;
  static const desktop::CommandRows<Context> rows = {
      {"drops_take", Runs::Main,
       [](const Context& drops, Args&) {
         // Starts as an array so that an empty take is sent as [] and not as null.
         json::Json out = json::Json::array();
         for (const auto& f : drops->take()) out.push_back(f);
         return Reply::resolve(std::move(out));
       }},
      {"drop_read", Runs::Main,
       [](const Context& drops, Args& a) {
         auto id = a.need<std::string>("id");
         // The id may only be dereferenced after this check.
         if (a.failed()) return a.rejection();
         auto read = drops->read(*id);
         // The page receives the bare error name, such as "TooLarge", so these texts are part of
         // the interface with it.
         if (auto* failed = std::get_if<ReadError>(&read)) return Reply::reject(to_string(*failed));
         return Reply::resolve(json::Json::binary(std::get<std::vector<std::uint8_t>>(std::move(read))));
       }},
  };
  return rows;
}

}  // namespace drive::drops
