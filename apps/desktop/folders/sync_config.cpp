// "sync.json": one JSON object, pretty-printed with two spaces, no line break
// after the closing brace. Members in this order:
//   "version" (u32; missing: 0, current 3), "paused" (false),
//   "bandwidth" ({"upload", "download"}, missing members 0),
//   "bindings" (list, below), "syncNewTeamDrives" (true), "setUp" (list of
//   {"server", "account"}, both required), "overlays" (true),
//   "notifications" ({"conflicts", "errors", "quota", "updates", "server"},
//   each missing: true), "streaming" (false), "streamCacheBytes" (i64, written
//   only when set; null reads as unset), "migration" ({"streaming",
//   "keepCopy"}, both required; written only when set; null reads as unset).
// A binding: "server", "account", "namespace", "organizationId" (required),
//   "kind" (missing: "personal"), "driveName" (only when set), "folder"
//   (required, UTF-8), "enabled" (true), "kept", "removing", "notice"
//   (false), "copy" (written only when true), "copyFolder" (only when set).
// Unknown members are skipped; a member given twice, a wrong type or a
// missing required member makes the whole file unusable.
//
// Version 2 and older are upgraded on load: an empty "kind" becomes
// "personal" and every bound account counts as set up.
#include "folders/sync_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "drive/core/json.h"
#include "drive/core/owner_only.h"
#include "drive/disk/names.h"

namespace drive::folders {

namespace fs = std::filesystem;
using json::Json;

namespace {

Binding read_binding(const Json& j) {
  json::Object o(j, "struct Binding");
  Binding b;
  b.server = o.req<std::string>("server");
  b.account = o.req<std::string>("account");
  b.namespace_id = o.req<std::string>("namespace");
  b.organization_id = o.req<std::string>("organizationId");
  b.kind = o.def<std::string>("kind", "personal");
  b.drive_name = o.opt<std::string>("driveName");
  b.folder = o.req<std::string>("folder");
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

SyncConfig read_config(const Json& j) {
  json::Object o(j, "struct SyncConfig");
  SyncConfig c;
  c.version = o.def<std::uint32_t>("version", 0);
  c.paused = o.def<bool>("paused", false);
  c.bandwidth = o.def<Limits>("bandwidth", Limits{});
  if (const Json* list = o.find("bindings")) {
    if (!list->is_array()) json::wrong_type(*list, "a sequence");
    for (const auto& item : *list) c.bindings.push_back(read_binding(item));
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
  return c;
}

bool utf8_path(const fs::path& p) { return disk::is_utf8(p.native()); }

Status io_error(const std::string& what, const fs::path& path, int code) {
  return Error::io(code, what + " " + path.string() + ": " + std::strerror(code));
}

// Writes `bytes` to `path` (created or truncated) and flushes them to disk.
Status write_flushed(const fs::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return io_error("cannot create", path, errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return io_error("cannot write", path, e);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const int e = errno;
    ::close(fd);
    return io_error("cannot flush", path, e);
  }
  if (::close(fd) != 0) return io_error("cannot close", path, errno);
  return ok();
}

Status flush_dir(const fs::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return io_error("cannot open", dir, errno);
  const int rc = ::fsync(fd);
  const int e = errno;
  ::close(fd);
  if (rc != 0) return io_error("cannot flush", dir, e);
  return ok();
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

SyncConfig::Loaded SyncConfig::load(const fs::path& path) {
  Loaded out;
  std::error_code ec;
  const auto st = fs::symlink_status(path, ec);
  if (ec || st.type() == fs::file_type::not_found) return out;  // nothing there: the defaults

  std::optional<SyncConfig> read;
  {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in && fs::is_regular_file(path, ec)) {
      bytes << in.rdbuf();
      if (!in.bad()) {
        auto parsed = json::parse(bytes.str());
        if (parsed) {
          auto config = json::guard([&] { return read_config(*parsed); });
          if (config) read = std::move(*config);
        }
      }
    }
  }
  if (read) {
    out.config = std::move(*read);
    out.config.migrate();
    return out;
  }
  // Kept aside rather than overwritten: a reset file must not turn every
  // synced drive into an empty, freshly bound one without a trace.
  fs::path aside = path;
  aside.replace_filename("sync.invalid");
  fs::rename(path, aside, ec);
  if (ec) out.may_save = false;
  return out;
}

Result<std::string> SyncConfig::encode() const {
  for (const auto& b : bindings) {
    if (!utf8_path(b.folder) || (b.copy_folder && !utf8_path(*b.copy_folder)))
      return Error::serialization("path contains invalid UTF-8 characters");
  }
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
    return j.dump(2);
  } catch (const nlohmann::json::exception& e) {
    return Error::serialization(std::string("cannot write sync configuration (") + std::to_string(e.id) + ")");
  }
}

Status SyncConfig::save(const fs::path& path) const {
  DRIVE_ASSIGN(std::string bytes, encode());
  const fs::path dir = path.parent_path();
  if (!dir.empty()) DRIVE_TRY(make_owner_only_dirs(dir));
  fs::path tmp = path;
  tmp.replace_extension("tmp");
  // The user's alone before a byte is in it; the write keeps the mode.
  DRIVE_TRY(make_owner_only_file(tmp));
  DRIVE_TRY(write_flushed(tmp, bytes));
  if (::rename(tmp.c_str(), path.c_str()) != 0) return io_error("cannot rename", tmp, errno);
  return flush_dir(dir);
}

}  // namespace drive::folders
