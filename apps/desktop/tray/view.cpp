/*
 * Turns a sync status and the labels into what the tray shows: an icon kind, a state text, sorted
 * folder lines, count texts and a tooltip. Building that view fills and sorts text, so ViewInputs
 * keeps the values it depends on, and a caller can compare them with the next status first. Both
 * paths share the refused count and must cover the same fields: one that only the view reads would
 * change without the tray noticing.
 */
#include "desktop/tray/view.h"

#include <algorithm>
#include <filesystem>

#include "desktop/text/text.h"
#include "desktop/folders/naming.h"

namespace drive::tray {
namespace {

using text::fill;
using text::isolate;
using text::size;

using icons::IconKind;

// The text is returned by reference into the labels, so they must outlive its use. The return
// after the switch covers a value outside the enum.
const std::string& state_label(SyncState state, const TrayLabels& l) {
  switch (state) {
    case SyncState::Starting: return l.starting;
    case SyncState::UpToDate: return l.synced;
    case SyncState::Syncing: return l.syncing;
    case SyncState::Paused: return l.paused;
    case SyncState::Offline: return l.offline;
    case SyncState::Error: return l.error;
    case SyncState::Removed:
    case SyncState::SignedOut: return l.signed_out;
    case SyncState::NotSynced: return l.not_synced;
  }
  return l.starting;
}

// These two reasons replace the state text, update required even in the offline state; with
// another reason, or none, the state decides.
const std::string& reason_label(const std::optional<SyncReason>& reason, SyncState state, const TrayLabels& l) {
  if (reason == SyncReason::UpdateRequired) return l.update_required;
  if (reason == SyncReason::ReadOnly) return l.read_only;
  return state_label(state, l);
}

// Removal wins over reason and state: a drive still syncing while it is removed reads as removing.
const std::string& drive_state(const NamespaceStatus& drive, const TrayLabels& l) {
  if (drive.removing) return l.removing;
  return reason_label(drive.reason, drive.state, l);
}

// The folder's last component, as text; none when the path ends in no
// name (empty, the root, ".", or ".." at its end). Repeated separators, a
// trailing one and "." components name nothing.
std::optional<std::string> folder_leaf(const std::string& folder) {
  std::string_view last;
  std::size_t from = 0;
  while (from <= folder.size()) {
    std::size_t to = folder.find('/', from);
    if (to == std::string::npos) to = folder.size();
    std::string_view part(folder.data() + from, to - from);
    if (!part.empty() && part != ".") last = part;
    from = to + 1;
  }
  // A final ".." replaces the name before it, so "/home/u/.." yields none rather than "u", and the
  // caller falls back to the drive's own name.
  if (last.empty() || last == "..") return std::nullopt;
  return folders::last_component(std::filesystem::path(std::string(last)));
}

// Only these two messages count; a file with another error, such as "unreadable", adds nothing.
std::uint64_t refused_files(const NamespaceStatus& drive) {
  std::uint64_t n = 0;
  for (const FileError& e : drive.errors) n += e.message == "too_large" || e.message == "not_allowed";
  return n;
}

// Compares against the live status without building a second ViewInputs. The refused count stands
// last, so the error list is walked only when all other fields agree.
bool same_drive(const ViewInputs::Drive& a, const NamespaceStatus& b) {
  return a.id == b.namespace_id && a.state == b.state && a.reason == b.reason && a.removing == b.removing &&
         a.conflicts == b.conflicts && a.up == b.stats.today.upload_bytes && a.down == b.stats.today.download_bytes &&
         a.folder == b.folder && a.organization_name == b.organization_name && a.kind == b.kind &&
         a.drive_name == b.drive_name && a.refused == refused_files(b);
}

}  // namespace

// The braces fill the fields by position, so the order here must follow the struct's.
ViewInputs ViewInputs::of(const sync::SyncStatus& status, const std::optional<std::string>& ready) {
  ViewInputs in{status.state, status.reason, status.paused, ready, {}};
  in.drives.reserve(status.namespaces.size());
  for (const NamespaceStatus& d : status.namespaces) {
    in.drives.push_back({d.namespace_id, d.organization_name, d.kind, d.drive_name, d.folder, d.state, d.reason,
                         d.removing, d.conflicts, refused_files(d), d.stats.today.upload_bytes,
                         d.stats.today.download_bytes});
  }
  return in;
}

bool ViewInputs::same(const sync::SyncStatus& status, const std::optional<std::string>& next_ready) const {
  if (state != status.state || reason != status.reason || paused != status.paused || ready != next_ready ||
      drives.size() != status.namespaces.size())
    return false;
  // The size check above keeps the index in range. Drives are matched by position, so a reordered
  // list counts as changed.
  for (std::size_t i = 0; i < drives.size(); ++i)
    if (!same_drive(drives[i], status.namespaces[i])) return false;
  return true;
}

IconKind kind_of(const sync::SyncStatus& status) {
  switch (status.state) {
    case SyncState::Starting:
    case SyncState::Syncing: return IconKind::Syncing;
    case SyncState::UpToDate: return IconKind::Synced;
    case SyncState::Offline: return IconKind::Offline;
    case SyncState::Error: return IconKind::Failing;
    case SyncState::Removed:
    case SyncState::SignedOut: return IconKind::SignedOut;
    case SyncState::Paused:
    case SyncState::NotSynced: break;
  }
  // Holds for an empty list too. One drive that is neither read-only nor up to date, say still
  // syncing, turns the icon to Paused.
  const bool read_only =
      status.reason == SyncReason::ReadOnly &&
      std::all_of(status.namespaces.begin(), status.namespaces.end(), [](const NamespaceStatus& d) {
        return d.reason == SyncReason::ReadOnly || d.state == SyncState::UpToDate;
      });
  return read_only ? IconKind::ReadOnly : IconKind::Paused;
}

TrayView view(const sync::SyncStatus& status, const TrayLabels& labels, const std::optional<std::string>& ready) {
  TrayView v;
  v.kind = kind_of(status);
  v.status = reason_label(status.reason, status.state, labels);

  std::uint64_t conflicts = 0;
  std::uint64_t refused = 0;
  std::int64_t up = 0;
  std::int64_t down = 0;
  for (const NamespaceStatus& drive : status.namespaces) {
    conflicts += drive.conflicts;
    refused += refused_files(drive);
    up += drive.stats.today.upload_bytes;
    down += drive.stats.today.download_bytes;
    // The totals above already include a removed drive; only its line is left out.
    if (drive.state == SyncState::Removed) continue;
    std::string name = folder_leaf(drive.folder)
                           .value_or(folders::folder_name(drive.organization_name, drive.kind, drive.drive_name));
    v.lines.push_back({drive.namespace_id.to_string(),
                       fill(labels.folder, {{"name", isolate(name)}, {"state", drive_state(drive, labels)}})});
  }
  // Compares the whole filled label byte by byte. Equal labels keep the order of the status, so
  // the same status gives the same view each time.
  std::stable_sort(v.lines.begin(), v.lines.end(),
                   [](const FolderLine& a, const FolderLine& b) { return a.label < b.label; });

  std::string head = labels.tooltip.empty() ? v.status : labels.tooltip + " \xE2\x80\x93 " + v.status;
  const std::string stats = fill(labels.stats, {{"up", isolate(size(up))}, {"down", isolate(size(down))}});
  v.tooltip = stats.empty() ? head : head + "\n" + stats;

  // With an empty label the conflicts text is still present, as an empty string, whereas the
  // refused text below is left out.
  if (conflicts > 0) v.conflicts = fill(labels.conflicts, {{"count", std::to_string(conflicts)}});
  if (refused > 0 && !labels.refused.empty()) v.refused = fill(labels.refused, {{"count", std::to_string(refused)}});
  v.update = ready ? fill(labels.restart_to_update, {{"version", isolate(*ready)}}) : labels.check_updates;
  v.paused = status.paused;
  v.ready = ready.has_value();
  return v;
}

}  // namespace drive::tray
