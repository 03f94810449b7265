// The rails that keep a drive from reading a lost folder, or a slip of the
// hand, as the user deleting everything. Each holds until the folder reads
// as before or the user confirms with the drive's retry; nothing the user
// meant is lost, it only waits.
//
// The folder rail: a scan whose drive folder has another identity than the
// one last accepted (its disk unmounted, a share gone), or that finds the
// folder empty while the last scan indexed synced items, is not taken in;
// the cycle fails with the rail's text and nothing is planned.
//
// The mass-deletion rail: a plan that would trash more than
// kMassDeletionPercent of the drive's synced items on the service, and at
// least kMassDeletionItems of them, keeps its trash operations queued and
// held; the rest of the plan goes on.
//
// Pure functions and a plain value; the runner thread keeps the holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "drive/core/folder_identity.h"

namespace drive::runner {

inline constexpr std::uint64_t kMassDeletionPercent = 50;
inline constexpr std::uint64_t kMassDeletionItems = 100;

// One rail's hold: its text while it holds; a retry while it holds confirms
// it, and a confirmed hold lets through what it held.
struct RailHold {
  std::optional<std::string> text;
  bool confirmed = false;

  bool holds() const { return text.has_value() && !confirmed; }
  void confirm() {
    if (text) confirmed = true;
  }
};

// Whether a scan must be held. `bound`: the identity last accepted (none
// before the first); `before`, `after`: the folder's identity read before
// and after the walk; `found_nothing`: the walk kept no item;
// `had_synced`: the previous index held an item of the synced tree.
bool folder_suspect(const std::optional<FolderIdentity>& bound, const FolderIdentity& before,
                    const FolderIdentity& after, bool found_nothing, bool had_synced);
std::string folder_hold_text(std::string_view folder);

// Whether trashing `trashed` of `synced` synced items is a mass deletion.
bool mass_deletion(std::uint64_t trashed, std::uint64_t synced);
std::string mass_deletion_text(std::uint64_t trashed, std::uint64_t synced);

}  // namespace drive::runner
