/*
 * Converts path states to text names and back through one table indexed by the enum's value.
 */
#include "drive/overlay/path_state.h"

#include <array>
#include <cstddef>

namespace drive {
namespace {

// The order must match the enum's numeric values, or both conversions give wrong names.
constexpr std::array<std::string_view, 7> kNames = {
    "excluded", "synced", "syncing", "waiting", "read_only", "conflict", "error",
};

}  // namespace

std::string_view to_string(PathState state) { return kNames[static_cast<std::size_t>(state)]; }

std::optional<PathState> parse_path_state(std::string_view text) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == text) return static_cast<PathState>(i);
  }
  return std::nullopt;
}

}  // namespace drive
