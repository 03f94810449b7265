// Dropped files: paths from a launch's command line that the page lists
// ("drops_take": id, name, size) and then reads once by id ("drop_read").
//
// Stages: an argument; a pending path (`add`: regular files only, links not
// followed; at most 200, no two equal); a readable file under an id
// (`take`); gone after `read`, whether it succeeded or not. Ids are the
// decimal counter "0", "1", … of this process, never reused. Two paths are
// equal when their components are: repeated and trailing separators and "."
// after the first component make no difference; ".." and letter case do.
//
// `read` reads through the file that was handed out: it opens the path
// without following a final symbolic link, and checks and reads that same
// descriptor, so a link swapped in after the drop is refused. Nothing is
// written to disk.
//
// Any thread. Two mutexes, never held together: the pending list and the
// readable map; `take` examines the files under the second, `read` holds it
// only to remove the id.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "desktop/commands/command.h"
#include "desktop/front.h"
#include "drive/core/json.h"

namespace drive::drops {

inline constexpr std::size_t kMaxPending = 200;
inline constexpr std::uint64_t kMaxBytes = 1ull << 30;

struct DroppedFile {
  std::string id;
  std::string name;  // the final component, invalid UTF-8 replaced by U+FFFD
  std::uint64_t size = 0;
  friend bool operator==(const DroppedFile&, const DroppedFile&) = default;
};

// {"id", "name", "size"}.
void to_json(json::Json& j, const DroppedFile& file);

// "Unknown", "TooLarge", "Unreadable".
enum class ReadError { Unknown, TooLarge, Unreadable };
const char* to_string(ReadError error);

// The paths that are regular files themselves (links not followed), in order.
std::vector<std::string> regular_files(const std::vector<std::string>& paths);
bool same_path(const std::string& a, const std::string& b);

class Drops {
 public:
  void add(const std::vector<std::string>& paths);
  std::vector<DroppedFile> take();
  std::variant<std::vector<std::uint8_t>, ReadError> read(const std::string& id);

 private:
  std::mutex pending_mutex_;
  std::vector<std::string> pending_;
  std::atomic<std::uint64_t> next_id_{0};
  std::mutex readable_mutex_;
  std::map<std::string, std::string> readable_;
};

// Keeps the regular files; when some remain, queues them, shows the window
// and sends "app://dropped" (null) to the page, even when all were pending.
void receive_files(Drops& drops, desktop::Front& front, const std::vector<std::string>& paths);

// The commands "drops_take" and "drop_read" (main thread); "drop_read"
// answers with the raw bytes.
const desktop::CommandRows<std::shared_ptr<Drops>>& drop_rows();

}  // namespace drive::drops
