// The binding operations of SyncConfig: choosing a drive's folder, the flags
// of its life, and the accounts that finished setup.
#include <algorithm>
#include <set>

#include "desktop/folders/naming.h"
#include "desktop/folders/sync_config.h"

namespace drive::folders {

namespace fs = std::filesystem;

namespace {

// Nothing there, or an empty directory. A symbolic link (even a dangling
// one) is something: a drive folder is never bound to a link.
bool free_on_disk(const fs::path& p) {
  std::error_code ec;
  // The link itself is examined, not its target, so a dangling link has a type of its own and is
  // not taken for a missing path.
  const auto st = fs::symlink_status(p, ec);
  if (ec || st.type() == fs::file_type::not_found) return true;
  return st.type() == fs::file_type::directory && empty_dir(p);
}

}  // namespace

// The pointer leads into `bindings`: a later bind may move the elements and a release shifts them,
// so it must not be kept across either.
const Binding* SyncConfig::find(const std::string& server, const std::string& account, const std::string& ns) const {
  for (const auto& b : bindings)
    if (b.server == server && b.account == account && b.namespace_id == ns) return &b;
  return nullptr;
}

bool SyncConfig::is_set_up(const std::string& server, const std::string& account) const {
  return std::find(set_up.begin(), set_up.end(), Account{server, account}) != set_up.end();
}

// Gives the first of "base", "base (2)", "base (3)" and so on that no binding holds and that is
// free on disk. A bound folder counts as used even when it is missing on disk. `disregard` lifts
// only the binding's claim; the disk is still checked. Nothing is created here.
fs::path SyncConfig::free_folder(const fs::path& root, const std::string& base,
                                 const std::optional<fs::path>& disregard) const {
  // Paths order and compare component by component.
  std::set<fs::path> bound;
  for (const auto& b : bindings)
    if (!(disregard && b.folder == *disregard)) bound.insert(b.folder);
  for (std::uint64_t n = 1;; ++n) {
    // With " (2)", 4 of the 255 bytes are taken and 251 are left for the base: 85 characters of 3
    // bytes are cut to 83, which is 249 bytes.
    const std::string suffix = n == 1 ? "" : " (" + std::to_string(n) + ")";
    // Base and suffix together stay within one file name's 255 bytes.
    const fs::path candidate = root / (cut_bytes(base, kMaxComponentBytes - suffix.size()) + suffix);
    if (bound.count(candidate) == 0 && free_on_disk(candidate)) return candidate;
  }
}

// A drive that is already bound keeps its folder and flags, even if its organization has a new
// name; only a team drive's name is refreshed. The caller gets a copy, so changing it does not
// change the record.
Binding SyncConfig::bind(const fs::path& root, const DriveDescription& d, bool* created) {
  for (auto& b : bindings) {
    if (b.server == d.server && b.account == d.account && b.namespace_id == d.namespace_id) {
      if (b.kind == "team") b.drive_name = d.drive_name;
      if (created) *created = false;
      return b;
    }
  }
  Binding b;
  b.server = d.server;
  b.account = d.account;
  b.namespace_id = d.namespace_id;
  b.organization_id = d.organization_id;
  b.kind = d.kind;
  b.drive_name = d.drive_name;
  b.folder = free_folder(root, drive_folder_name(d.organization_name, d.kind, d.drive_name));
  const bool set = is_set_up(d.server, d.account);
  // Before setup is finished every drive starts on and without a notice. Afterwards a new team
  // drive follows the setting, other kinds start on, and all carry a notice.
  b.enabled = (d.kind == "team" && set) ? sync_new_team_drives : true;
  b.notice = set;
  bindings.push_back(b);
  if (created) *created = true;
  return b;
}

std::optional<Binding> SyncConfig::turn_on(const fs::path& root, const std::string& server,
                                           const std::string& account, const std::string& ns) {
  for (auto& b : bindings) {
    if (b.server != server || b.account != account || b.namespace_id != ns) continue;
    std::error_code ec;
    const auto st = fs::symlink_status(b.folder, ec);
    // Worked out before the directory test below, which overwrites `ec`.
    const bool nothing = ec || st.type() == fs::file_type::not_found;
    // A folder still the drive's own (on, kept, or being emptied) stays: its
    // store describes it, and a new folder would read as everything gone.
    const bool own = b.enabled || b.kept || b.removing;
    const bool stays = (own && fs::is_directory(b.folder, ec)) || nothing || empty_dir(b.folder);
    if (!stays) {
      std::string base = last_component(b.folder);
      if (base.empty()) base = "Ulo Drive";
      // Reached when something other than an empty folder is there, such as files left after a
      // removal ended. "Acme" then becomes "Acme (2)", or "Acme (3)" if the second is bound.
      b.folder = free_folder(root, base, b.folder);
    }
    b.enabled = true;
    b.kept = b.removing = b.notice = false;
    return b;
  }
  return std::nullopt;
}

// Changes flags only and deletes no files. With `discard` the binding stays, marked as being
// emptied, until it is released or turned on again.
std::optional<Binding> SyncConfig::turn_off(const std::string& server, const std::string& account,
                                            const std::string& ns, bool discard) {
  for (auto& b : bindings) {
    if (b.server != server || b.account != account || b.namespace_id != ns) continue;
    b.enabled = false;
    b.notice = false;
    if (discard) {
      b.kept = false;
      b.removing = true;
    } else {
      std::error_code ec;
      b.removing = false;
      // Kept only if something is at the folder's path. The status call must stand left of the &&,
      // since it sets the `ec` read on the right.
      b.kept = fs::symlink_status(b.folder, ec).type() != fs::file_type::not_found && !ec;
    }
    return b;
  }
  return std::nullopt;
}

void SyncConfig::release(const std::string& server, const std::string& account, const std::string& ns) {
  std::erase_if(bindings, [&](const Binding& b) {
    return b.server == server && b.account == account && b.namespace_id == ns;
  });
}

// Without a list every notice of the account is cleared; an empty list clears none. The result
// tells whether anything changed.
bool SyncConfig::dismiss(const std::string& server, const std::string& account,
                         const std::optional<std::vector<std::string>>& namespaces) {
  bool changed = false;
  for (auto& b : bindings) {
    if (b.server != server || b.account != account || !b.notice) continue;
    if (namespaces && std::find(namespaces->begin(), namespaces->end(), b.namespace_id) == namespaces->end())
      continue;
    b.notice = false;
    changed = true;
  }
  return changed;
}

void SyncConfig::finish_setup(const std::string& server, const std::string& account) {
  if (!is_set_up(server, account)) set_up.push_back(Account{server, account});
}

}  // namespace drive::folders
