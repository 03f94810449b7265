// Free space for the user on the file system that holds a path. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace drive::space {

// Blocks available to unprivileged users times the fragment size, for the
// path or its nearest existing ancestor; none when no ancestor exists or
// the query fails.
std::optional<std::uint64_t> available(const std::filesystem::path& path);

}  // namespace drive::space
