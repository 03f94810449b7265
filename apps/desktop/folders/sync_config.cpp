// "sync.json": one JSON object, pretty-printed with two spaces, no line break
// after the closing brace. Members in this order:
//   "version" (u32; missing: 0, current 3), "paused" (false),
//   "bandwidth" ({"upload", "download"}, missing members 0),
//   "bindings" (list, below), "syncNewTeamDrives" (true), "setUp" (list of
//   {"server", "account"}, both required), "overlays" (true),
//   "notifications" ({"conflicts", "errors", "quota", "updates", "server"},
//   each missing: true), "streaming" (false), "streamCacheBytes" (i64, written
//   only when set; null reads as unset), "migration" ({"streaming",
//   "keepCopy"}, both required; written only when set; null reads as unset),
//   "retired" (list of folder texts; written only when not empty).
// A binding: "server", "account", "namespace", "organizationId" (required),
//   "kind" (missing: "personal"), "driveName" (only when set), "folder"
//   (required, UTF-8), "enabled" (true), "kept", "removing", "notice"
//   (false), "copy" (written only when true), "copyFolder" (only when set).
// Unknown members are skipped; a member given twice, a wrong type, a
// missing required member or a binding folder outside the sync root makes
// the whole file unusable.
//
// Every save writes the record to "sync.bak" first, then over "sync.json",
// so one of them always holds the last complete record. A "sync.json" that
// exists but cannot be used is set aside as "sync.invalid" and the record
// is taken from "sync.bak"; only without a usable copy the defaults are
// used.
//
// Version 2 and older are upgraded on load: an empty "kind" becomes
// "personal" and every bound account counts as set up.
#include "desktop/folders/sync_config.h"

#include <algorithm>

#include "drive/core/json.h"
#include "drive/core/owner_only.h"
#include "drive/disk/names.h"
#include "drive/wipe/local_wipe.h"

namespace drive::folders {

namespace fs = std::filesystem;
using json::Json;

namespace {

// Absolute and strictly below `root`, with no "." or ".." on the way.
bool under_root(const fs::path& folder, const fs::path& root) {
  if (!folder.is_absolute()) return false;
  for (const auto& part : folder)
    if (part == "." || part == "..") return false;
  const fs::path rel = folder.lexically_relative(root);
  return !rel.empty() && rel != "." && *rel.begin() != "..";
}

Binding read_binding(const Json& j, const fs::path& root) {
  json::Object o(j, "struct Binding");
  Binding b;
  b.server = o.req<std::string>("server");
  b.account = o.req<std::string>("account");
  b.namespace_id = o.req<std::string>("namespace");
  b.organization_id = o.req<std::string>("organizationId");
  b.kind = o.def<std::string>("kind", "personal");
  b.drive_name = o.opt<std::string>("driveName");
  b.folder = o.req<std::string>("folder");
  if (!under_root(b.folder, root)) json::fail("binding folder outside the sync root");
  b.enabled = o.def<bool>("enabled", true);
  b.kept = o.def<bool>("kept", false);
  b.removing = o.def<bool>("removing", false);
  b.notice = o.def<bool>("notice", false);
  b.copy = o.def<bool>("copy", false);
  if (auto c = o.opt<std::string>("copyFolder")) b.copy_folder = fs::path(*c);
  return b;
}

Account read_account(const Json& j) {
  json::Object o(j, "struct Account");
  return Account{o.req<std::string>("server"), o.req<std::string>("account")};
}

SyncConfig read_config(const Json& j, const fs::path& root) {
  json::Object o(j, "struct SyncConfig");
  SyncConfig c;
  c.version = o.def<std::uint32_t>("version", 0);
  c.paused = o.def<bool>("paused", false);
  c.bandwidth = o.def<Limits>("bandwidth", Limits{});
  if (const Json* list = o.find("bindings")) {
    if (!list->is_array()) json::wrong_type(*list, "a sequence");
    for (const auto& item : *list) c.bindings.push_back(read_binding(item, root));
  }
  c.sync_new_team_drives = o.def<bool>("syncNewTeamDrives", true);
  if (const Json* list = o.find("setUp")) {
    if (!list->is_array()) json::wrong_type(*list, "a sequence");
    for (const auto& item : *list) c.set_up.push_back(read_account(item));
  }
  c.overlays = o.def<bool>("overlays", true);
  if (const Json* s = o.find("notifications")) c.notifications = json::get<Switches>(*s);
  c.streaming = o.def<bool>("streaming", false);
  c.stream_cache_bytes = o.opt<std::int64_t>("streamCacheBytes");
  if (const Json* m = o.find("migration"); m != nullptr && !m->is_null()) {
    json::Object mo(*m, "struct Migration");
    c.migration = Migration{mo.req<bool>("streaming"), mo.req<bool>("keepCopy")};
  }
  if (const Json* list = o.find("retired")) {
    if (!list->is_array()) json::wrong_type(*list, "a sequence");
    for (const auto& item : *list) c.retired.emplace_back(json::as_string(item));
  }
  return c;
}

bool utf8_path(const fs::path& p) { return disk::is_utf8(p.native()); }

// The record in `bytes`; none when they are not a usable file.
std::optional<SyncConfig> parse(const std::string& bytes, const fs::path& root) {
  auto parsed = json::parse(bytes);
  if (!parsed) return std::nullopt;
  auto config = json::guard([&] { return read_config(*parsed, root); });
  if (!config) return std::nullopt;
  config->migrate();
  return std::move(*config);
}

// The record in the file at `path`; none when it cannot be read or used.
std::optional<SyncConfig> read_file(const fs::path& path, const fs::path& root, desktop::SettingsFs& fs) {
  auto bytes = desktop::read_whole(path, fs);
  if (!bytes) return std::nullopt;
  return parse(*bytes, root);
}

}  // namespace

Switches drive_read(const Json& j, std::type_identity<Switches>) {
  Switches s;
  bool* members[] = {&s.conflicts, &s.errors, &s.quota, &s.updates, &s.server};
  if (j.is_array()) {
    if (j.size() > 5)
      json::fail("invalid length " + std::to_string(j.size()) + ", expected struct Switches with at most 5 elements");
    for (std::size_t i = 0; i < j.size(); ++i) *members[i] = json::as_bool(j[i]);
    return s;
  }
  json::Object o(j, "struct Switches");
  const char* names[] = {"conflicts", "errors", "quota", "updates", "server"};
  for (std::size_t i = 0; i < 5; ++i) *members[i] = o.def<bool>(names[i], true);
  return s;
}

void to_json(Json& j, const Switches& s) {
  j = Json{{"conflicts", s.conflicts}, {"errors", s.errors}, {"quota", s.quota}, {"updates", s.updates}, {"server", s.server}};
}

void SyncConfig::migrate() {
  if (version > 2) return;
  for (auto& b : bindings)
    if (b.kind.empty()) b.kind = "personal";
  for (const auto& b : bindings) {
    Account a{b.server, b.account};
    if (std::find(set_up.begin(), set_up.end(), a) == set_up.end()) set_up.push_back(a);
  }
  version = kVersion;
}

SyncConfig::Loaded SyncConfig::load(const fs::path& path, const fs::path& root, desktop::SettingsFs& fs) {
  Loaded out;
  std::error_code ec;
  const auto st = fs::symlink_status(path, ec);
  if (ec || st.type() == fs::file_type::not_found) return out;  // nothing there: the defaults
  if (auto read = read_file(path, root, fs)) {
    out.config = std::move(*read);
    return out;
  }
  // Kept aside rather than overwritten: a reset file must not turn every
  // synced drive into an empty, freshly bound one without a trace.
  const fs::path dir = path.parent_path();
  fs::rename(path, dir / wipe::kSyncAside, ec);
  const bool aside = !ec;
  auto copy = read_file(dir / wipe::kSyncCopy, root, fs);
  if (copy) out.config = std::move(*copy);
  if (aside) out.config.retire(wipe::folders_named(dir / wipe::kSyncAside));
  if (!aside) {
    // Nothing may be written over it: the next save would destroy it.
    out.may_save = false;
    out.problem = std::string(wipe::kSyncFile) + " cannot be used and could not be set aside; changes are not saved";
  } else if (!copy) {
    out.problem = std::string(wipe::kSyncFile) + " could not be used and no good copy was kept; sync was set up afresh";
  }
  return out;
}

void SyncConfig::retire(const std::vector<fs::path>& folders) {
  for (const auto& f : folders) {
    const bool bound = std::any_of(bindings.begin(), bindings.end(), [&](const Binding& b) {
      return b.folder == f || b.copy_folder == f;
    });
    if (!bound && std::find(retired.begin(), retired.end(), f) == retired.end()) retired.push_back(f);
  }
}

Result<std::string> SyncConfig::encode() const {
  for (const auto& b : bindings) {
    if (!utf8_path(b.folder) || (b.copy_folder && !utf8_path(*b.copy_folder)))
      return Error::serialization("path contains invalid UTF-8 characters");
  }
  for (const auto& f : retired)
    if (!utf8_path(f)) return Error::serialization("path contains invalid UTF-8 characters");
  try {
    Json j = Json::object();
    j["version"] = version;
    j["paused"] = paused;
    j["bandwidth"] = bandwidth;
    j["bindings"] = Json::array();
    for (const auto& b : bindings) {
      Json o = Json::object();
      o["server"] = b.server;
      o["account"] = b.account;
      o["namespace"] = b.namespace_id;
      o["organizationId"] = b.organization_id;
      o["kind"] = b.kind;
      if (b.drive_name) o["driveName"] = *b.drive_name;
      o["folder"] = b.folder.native();
      o["enabled"] = b.enabled;
      o["kept"] = b.kept;
      o["removing"] = b.removing;
      o["notice"] = b.notice;
      if (b.copy) o["copy"] = true;
      if (b.copy_folder) o["copyFolder"] = b.copy_folder->native();
      j["bindings"].push_back(std::move(o));
    }
    j["syncNewTeamDrives"] = sync_new_team_drives;
    j["setUp"] = Json::array();
    for (const auto& a : set_up) j["setUp"].push_back(Json{{"server", a.server}, {"account", a.account}});
    j["overlays"] = overlays;
    j["notifications"] = notifications;
    j["streaming"] = streaming;
    if (stream_cache_bytes) j["streamCacheBytes"] = *stream_cache_bytes;
    if (migration) j["migration"] = Json{{"streaming", migration->streaming}, {"keepCopy", migration->keep_copy}};
    if (!retired.empty()) {
      j["retired"] = Json::array();
      for (const auto& f : retired) j["retired"].push_back(f.native());
    }
    return j.dump(2);
  } catch (const nlohmann::json::exception& e) {
    return Error::serialization(std::string("cannot write sync configuration (") + std::to_string(e.id) + ")");
  }
}

Status SyncConfig::save(const fs::path& path, desktop::SettingsFs& fs) const {
  DRIVE_ASSIGN(std::string bytes, encode());
  const fs::path dir = path.parent_path();
  if (!dir.empty()) DRIVE_TRY(make_owner_only_dirs(dir));
  DRIVE_TRY(desktop::replace(dir / wipe::kSyncCopy, bytes, fs));
  DRIVE_TRY(desktop::replace(path, bytes, fs));
  return desktop::flush_folder(dir, fs);
}

}  // namespace drive::folders
