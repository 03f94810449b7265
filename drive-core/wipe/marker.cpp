/*
 * Keeps the progress of a wipe in one JSON file in the data folder, so that a later run can read
 * it back. Saving turns the marker into JSON, writes that to a temporary file beside the target
 * and renames it into place, so a reader finds either the old marker or the new one. Loading
 * treats a missing, unreadable or malformed file alike and gives no marker. Advancing changes the
 * stage in memory first and then saves the whole marker.
 */
#include "drive/wipe/marker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "drive/core/owner_only.h"

namespace drive {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMarkerName = "wipe.json";

// Writes `text` to a new owner-only file at `path` and flushes it to disk.
// Whatever stood there is unlinked first: a stale file, a hard link to
// another file (never written through) or a symbolic link (never followed,
// and never in the way of later saves).
Status write_private(const fs::path& path, const std::string& text) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Error::io_from_errno(errno);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnlyFile);
  if (fd < 0) return Error::io_from_errno(errno);
  // Copies errno before closing, because close may overwrite the code that is to be reported.
  auto fail = [fd] {
    const int code = errno;
    ::close(fd);
    return Error::io_from_errno(code);
  };
  // The mode given to open is reduced by the umask; this sets the exact bits while the file is
  // still empty.
  if (::fchmod(fd, kOwnerOnlyFile) != 0) return fail();
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail();
    // A write may take only part of the text, so the next round goes on from `done`.
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail();
  if (::close(fd) != 0) return Error::io_from_errno(errno);
  return ok();
}

}  // namespace

std::string_view to_string(WipeStage stage) {
  switch (stage) {
    case WipeStage::Started: return "started";
    case WipeStage::Acknowledged: return "acknowledged";
    case WipeStage::Deleted: return "deleted";
  }
  return "started";
}

void to_json(json::Json& j, WipeStage stage) { j = std::string(to_string(stage)); }

void to_json(json::Json& j, const WipeMarker& marker) {
  j = json::Json::object();
  j["server"] = marker.server;
  j["refreshToken"] = marker.refresh_token;
  j["startedAt"] = marker.started_at;
  j["stage"] = marker.stage;
}

WipeStage drive_read(const json::Json& j, std::type_identity<WipeStage>) {
  const std::string text = json::as_string(j);
  // Compares with the spellings used for writing, so both directions stay in step; case matters.
  for (WipeStage s : {WipeStage::Started, WipeStage::Acknowledged, WipeStage::Deleted}) {
    if (text == to_string(s)) return s;
  }
  json::fail("unknown variant, expected one of `started`, `acknowledged`, `deleted`");
}

WipeMarker drive_read(const json::Json& j, std::type_identity<WipeMarker>) {
  json::Object o(j, "struct WipeMarker");
  return WipeMarker{o.req<std::string>("server"), o.req<std::string>("refreshToken"),
                    o.req<std::int64_t>("startedAt"), o.req<WipeStage>("stage")};
}

std::optional<WipeMarker> WipeMarker::load(const fs::path& data_dir) {
  std::ifstream in(data_dir / kMarkerName, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  auto marker = json::read<WipeMarker>(text.str());
  if (!marker) return std::nullopt;
  return std::move(marker).value();
}

Status WipeMarker::save(const fs::path& data_dir) const {
  DRIVE_TRY(make_owner_only_dirs(data_dir));
  const fs::path target = data_dir / kMarkerName;
  const fs::path temp = data_dir / (std::string(kMarkerName) + ".tmp");
  DRIVE_ASSIGN(const std::string text, json::write(*this));
  DRIVE_TRY(write_private(temp, text));
  if (::rename(temp.c_str(), target.c_str()) != 0) return Error::io_from_errno(errno);
  return ok();
}

void WipeMarker::remove(const fs::path& data_dir) { ::unlink((data_dir / kMarkerName).c_str()); }

Status WipeMarker::advance(const fs::path& data_dir, WipeStage to) {
  // Relies on the enumerators being declared in order of progress. A lower or equal stage changes
  // nothing here, yet the save still runs and replaces a lost or damaged file.
  if (to > stage) stage = to;
  return save(data_dir);
}

}  // namespace drive
