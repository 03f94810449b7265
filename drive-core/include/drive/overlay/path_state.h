// PathState: the sync badge of one path of a drive folder, in order of
// severity (when two sources disagree, the larger wins). The names below are
// its text form. Plain value.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>

namespace drive {

enum class PathState : std::uint8_t {
  Excluded = 0,  // under an excluded folder
  Synced = 1,
  Syncing = 2,   // an operation runs or is due now
  Waiting = 3,   // an operation is held back or due later
  ReadOnly = 4,  // a local change cannot go up: the drive is read-only
  Conflict = 5,
  Error = 6,
};

// "excluded", "synced", "syncing", "waiting", "read_only", "conflict", "error".
std::string_view to_string(PathState state);
std::optional<PathState> parse_path_state(std::string_view text);
inline std::ostream& operator<<(std::ostream& os, PathState s) { return os << to_string(s); }

inline PathState most_severe(PathState a, PathState b) { return a < b ? b : a; }

}  // namespace drive
