/*
 * Compares each status with the last one seen for the same drive and produces alerts for what got
 * worse, and also turns an alert into its title and body. `observe` keeps one Seen per drive id in
 * `baselines_`, and `update_ready` keeps the last announced version in `announced_`. Watch takes
 * no lock itself, so callers on several threads must serialize their calls.
 */
#include "desktop/alerts/watch.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "desktop/text/text.h"
#include "drive/core/utf8.h"
#include "drive/runner/runner_config.h"
#include "desktop/folders/naming.h"

namespace drive::alerts {
namespace {

// Reduces a drive to what the alerts compare. Both quota reasons give the same flag, so a change
// from one to the other is no news.
Seen seen_of(const NamespaceStatus& drive) {
  Seen s;
  s.conflicts = drive.stats.total.conflicts;
  for (const auto& e : drive.errors) s.error_paths.insert(e.path);
  s.in_error = drive.state == SyncState::Error;
  s.quota = drive.reason == SyncReason::QuotaExceeded || drive.reason == SyncReason::MemberQuotaExceeded;
  return s;
}

}  // namespace

// The result is the stem of the text keys: "errors" leads to "errorsTitle" and "errorsBody".
const char* kind_key(Alert::Kind kind) {
  switch (kind) {
    case Alert::Kind::Conflict: return "conflict";
    case Alert::Kind::Errors: return "errors";
    case Alert::Kind::Quota: return "quota";
    case Alert::Kind::Update: return "update";
  }
  return "";
}

std::string display_name(const NamespaceStatus& drive) {
  std::string folder = drive.folder;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  // Trailing slashes had to go first, as "/home/u/Docs/" would otherwise have an empty last part.
  // "/" ends up empty and falls through to the name built from the organization and drive.
  const std::string last = std::filesystem::path(folder).filename().native();
  if (!last.empty() && last != "..") return lossy_utf8(last);
  return folders::folder_name(drive.organization_name, drive.kind, drive.drive_name);
}

std::optional<std::pair<std::string, std::string>> Alert::text(const std::map<std::string, std::string>& texts) const {
  text::Values values;
  if (kind == Kind::Update) {
    values = {{"version", text::isolate(subject)}};
  } else {
    values = {{"drive", text::isolate(subject)}};
    // Quota alerts have no meaningful count, so a "{count}" in their texts is left as it stands.
    if (kind != Kind::Quota) values.emplace_back("count", std::to_string(count));
  }
  const std::string key = kind_key(kind);
  auto title = texts.find(key + "Title");
  // A missing or empty title or body gives no text at all, and the caller then skips the alert.
  if (title == texts.end() || title->second.empty()) return std::nullopt;
  auto body = texts.find(key + "Body");
  if (body == texts.end() || body->second.empty()) return std::nullopt;
  return std::pair{text::fill(title->second, values), text::fill(body->second, values)};
}

std::vector<Alert> Watch::observe(const sync::SyncStatus& status) {
  std::vector<Alert> alerts;
  if (status.state == SyncState::SignedOut) {
    // After signing out, the same drives count as new, so their existing conflicts and errors are
    // not announced at the next sign-in.
    baselines_.clear();
    return alerts;
  }
  for (const auto& drive : status.namespaces) {
    const std::string id = drive.namespace_id.to_string();
    if (drive.state == SyncState::Removed || drive.state == SyncState::NotSynced) {
      baselines_.erase(id);
      continue;
    }
    Seen now = seen_of(drive);
    auto it = baselines_.find(id);
    if (it == baselines_.end()) {
      // A first sighting only sets the baseline. Drives absent from a status are not touched and
      // keep theirs.
      baselines_.emplace(id, std::move(now));
      continue;
    }
    // The new state is stored before the comparison, so it becomes the baseline whether or not
    // anything is announced. `after` refers into the map, which does not change again in this
    // pass.
    const Seen before = std::exchange(it->second, std::move(now));
    const Seen& after = it->second;
    const std::string name = display_name(drive);
    if (after.conflicts > before.conflicts)
      alerts.push_back({Alert::Kind::Conflict, name, after.conflicts - before.conflicts});
    const bool new_path = std::any_of(after.error_paths.begin(), after.error_paths.end(),
                                      [&](const std::string& p) { return before.error_paths.count(p) == 0; });
    // A new path or entry into the error state gives one alert, even when both happen at once.
    if (new_path || (after.in_error && !before.in_error)) {
      const auto n = static_cast<std::int64_t>(after.error_paths.size());
      // An error state without any path still counts as one.
      alerts.push_back({Alert::Kind::Errors, name, n == 0 ? 1 : n});
    }
    if (after.quota && !before.quota) alerts.push_back({Alert::Kind::Quota, name, 0});
  }
  return alerts;
}

std::optional<Alert> Watch::update_ready(const std::optional<std::string>& version) {
  if (!version) {
    // Forgetting the version lets the same one be announced again when it is next ready.
    announced_.reset();
    return std::nullopt;
  }
  if (announced_ == version) return std::nullopt;
  announced_ = version;
  return Alert{Alert::Kind::Update, *version, 0};
}

}  // namespace drive::alerts
