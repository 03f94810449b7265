// Deletes a directory and everything in it without ever following a symbolic
// link: every step works relative to an open directory, so a link (or a
// directory swapped for a link meanwhile) is unlinked, never entered.
// Internal to the wipe.
#pragma once

#include <filesystem>

namespace drive::wipe {

// 0 on success, else the errno of the first failure; the deletion goes on
// past failures so as much as possible is gone.
int remove_tree(const std::filesystem::path& dir);

}  // namespace drive::wipe
