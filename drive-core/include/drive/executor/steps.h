// Small pieces every operation of the executor shares: the sentences with
// which an operation declines to run (kept as its last error), and tests on
// errors and paths. Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "drive/core/error.h"
#include "drive/core/result.h"
#include "drive/disk/disk_fs.h"

namespace drive::executor {

namespace text {
// Deferred until something arrives.
inline constexpr std::string_view kWaitFolder = "waiting for the folder";
inline constexpr std::string_view kWaitFolderOnDisk = "waiting for the folder on disk";
inline constexpr std::string_view kWaitFolderOnServer = "waiting for the folder to reach the server";
inline constexpr std::string_view kNotOnServer = "file is not on the server";
// The disk no longer matches the plan.
inline constexpr std::string_view kItemGone = "item is gone";
inline constexpr std::string_view kRenamedGone = "renamed item is gone";
inline constexpr std::string_view kAdoptedMoved = "adopted item moved";
inline constexpr std::string_view kMovedBeforeDownload = "file moved before download";
inline constexpr std::string_view kConflictingGone = "conflicting file is gone";
inline constexpr std::string_view kCopyGone = "conflicted copy is gone";
inline constexpr std::string_view kFileGone = "file is gone";
inline constexpr std::string_view kExistsAtPath = "something already exists at that path";
inline constexpr std::string_view kExistsAtNewPath = "something already exists at the new path";
inline constexpr std::string_view kChangedSincePlanned = "changed on this device since it was planned";
inline constexpr std::string_view kChangedSinceDelete = "changed on this device since the delete was planned";
// What a removal leaves on disk because no scan ever indexes it.
inline constexpr std::string_view kKeptOnDisk = "kept on disk, not synced";
inline constexpr std::string_view kChangedOnService = "changed on the service since the delete was planned";
inline constexpr std::string_view kFileChanged = "file changed on this device";
inline constexpr std::string_view kFileAppeared = "a file appeared at that path";
inline constexpr std::string_view kLocalCopyChanged = "local copy changed during download";
inline constexpr std::string_view kVanished = "file vanished after it was written";
inline constexpr std::string_view kMovedBeforeUpload = "file moved before upload";
inline constexpr std::string_view kChangedAfterScan = "file changed after it was scanned";
inline constexpr std::string_view kChangedDuringUpload = "file changed during upload";
// Failures.
inline constexpr std::string_view kNoParent = "item without parent";
inline constexpr std::string_view kIntoItself = "cannot move a folder into itself";
inline constexpr std::string_view kUploadPanicked = "upload worker panicked";
inline constexpr std::string_view kDownloadPanicked = "download worker panicked";
}  // namespace text

// An Error::Io saying the target of a non-replacing rename or a folder
// removal is taken.
bool occupied(const Error& error);
bool http_status(const Error& error, std::uint16_t status);
bool http_code(const Error& error, std::string_view code);

}  // namespace drive::executor
