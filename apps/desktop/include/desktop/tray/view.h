// What the tray shows apart from its drawing, computed from a sync status,
// the page's labels and the version of a ready update: the state text, one
// line per listed drive, the tooltip, the optional conflict and refused
// items, the update item, and the drawing's kind. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "desktop/icons/icon_kind.h"
#include "desktop/sync/sync_status.h"
#include "desktop/tray/labels.h"

namespace drive::tray {

struct FolderLine {
  std::string id;     // the drive's namespace id
  std::string label;  // its filled "folder" label
  friend bool operator==(const FolderLine&, const FolderLine&) = default;
};

struct TrayView {
  std::string status;
  std::vector<FolderLine> lines;  // sorted by label, stable
  std::string update;
  std::string tooltip;
  std::optional<std::string> conflicts;
  std::optional<std::string> refused;
  bool paused = false;
  bool ready = false;
  icons::IconKind kind = icons::IconKind::Syncing;
  friend bool operator==(const TrayView&, const TrayView&) = default;
};

// The drawing for a status: by the overall state; a pause (or "not
// synced") caused by read-only drives draws the padlock.
icons::IconKind kind_of(const sync::SyncStatus& status);

TrayView view(const sync::SyncStatus& status, const TrayLabels& labels, const std::optional<std::string>& ready);

// Everything of a status that `view` reads, so that a caller can tell
// without building a view that it would come out the same.
struct ViewInputs {
  struct Drive {
    NamespaceId id;
    std::string organization_name;
    std::string kind;
    std::optional<std::string> drive_name;
    std::string folder;
    SyncState state = SyncState::Starting;
    std::optional<SyncReason> reason;
    bool removing = false;
    std::uint32_t conflicts = 0;
    std::uint64_t refused = 0;
    std::int64_t up = 0;
    std::int64_t down = 0;
  };
  SyncState state = SyncState::Starting;
  std::optional<SyncReason> reason;
  bool paused = false;
  std::optional<std::string> ready;
  std::vector<Drive> drives;

  static ViewInputs of(const sync::SyncStatus& status, const std::optional<std::string>& ready);
  // True when `view` of these arguments reads exactly these inputs.
  bool same(const sync::SyncStatus& status, const std::optional<std::string>& ready) const;
};

}  // namespace drive::tray
