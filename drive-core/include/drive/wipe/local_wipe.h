// The local half of a device wipe: deletes the drives' bound folders (after a
// safety test against deleting too much) and the engine's state under the
// application's data directory, and reports what happened to every path.
//
// Nothing here raises an error: failures land in WipeReport::failed,
// refusals in WipeReport::kept, and a path that does not exist is recorded
// nowhere. No state between calls, no locks; runs on the caller's thread.
#pragma once

#include <filesystem>
#include <vector>

namespace drive {

struct WipeReport {
  std::vector<std::filesystem::path> removed;  // existed and were deleted
  std::vector<std::filesystem::path> failed;   // inspection or deletion failed
  std::vector<std::filesystem::path> kept;     // refused by the safety test

  friend bool operator==(const WipeReport&, const WipeReport&) = default;
};

namespace wipe {

// The sync manager's record in the data directory, the last good copy kept
// beside it, and an unusable one set aside.
inline constexpr const char* kSyncFile = "sync.json";
inline constexpr const char* kSyncCopy = "sync.bak";
inline constexpr const char* kSyncAside = "sync.invalid";

// The folders one of those files names: each binding's "folder", then its
// "copyFolder", then each of "retired", when they are non-empty texts; each
// path once (a trailing separator does not make a new one). A missing or
// unreadable file (a FIFO is not waited on), invalid JSON, or members that
// are not arrays give none.
std::vector<std::filesystem::path> folders_named(const std::filesystem::path& file);

// The folders named by the data directory's "sync.json", then by its last
// good copy, then by one set aside as unusable: every folder this device
// ever synced that the files still know; each path once.
std::vector<std::filesystem::path> bound_folders(const std::filesystem::path& data_dir);

// The safety test: true only for an absolute folder without ".." components,
// at least three names deep, that neither is the data directory nor holds it.
// Repeated separators and "." components are ignored.
bool deletable_folder(const std::filesystem::path& folder, const std::filesystem::path& data_dir);

// Deletes each folder that passes the safety test (the others go to `kept`),
// then the data directory's "stores", "stream-temp" and the three sync
// files above. Every path is attempted.
WipeReport wipe_local_state(const std::filesystem::path& data_dir, const std::vector<std::filesystem::path>& folders);

// Deletes each path in order, with no safety test.
WipeReport remove_paths(const std::vector<std::filesystem::path>& paths);

// Deletes one path without following symbolic links: a directory with all it
// holds (links inside lose only themselves), anything else by unlinking it,
// so a link to a directory loses only the link. Records the outcome.
void remove(const std::filesystem::path& path, WipeReport& report);

}  // namespace wipe
}  // namespace drive
