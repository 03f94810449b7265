// Recursive removal that never follows a symbolic link: every step works
// relative to an open folder, so a link (or a folder swapped for a link
// meanwhile) is unlinked itself, never entered. The one such removal of the
// engine: DiskFs uses it below the drive folder, the local wipe on whole
// drive folders and the state under the data directory.
//
// Any thread; holds nothing between calls. The removal goes on past a
// failure so that as much as possible is gone, then reports the first one as
// Error::Io; items that vanish meanwhile count as removed.
#pragma once

#include <filesystem>
#include <string>

#include "drive/core/result.h"

namespace drive::disk {

// The entry `name` of the folder open as `dirfd`: a folder with everything
// in it, anything else (a link included) by unlinking it.
Status remove_tree_at(int dirfd, const std::string& name);

// Everything in the folder open as `dirfd`; the folder itself stays and the
// descriptor stays open.
Status empty_folder(int dirfd);

// The item at `path`, as remove_tree_at in its parent folder (the parent's
// own path may pass through links; the item itself is never followed).
Status remove_tree(const std::filesystem::path& path);

}  // namespace drive::disk
