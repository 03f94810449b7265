// WipeMarker: the record of a device wipe in progress, kept as "wipe.json" in
// the application's data directory so the wipe resumes after a crash or a
// restart until the server has been told that the data is gone.
//
// File format: one compact JSON object (no white space, no trailing newline)
//   {"server":"<base url>","refreshToken":"<token>","startedAt":<ms>,"stage":"started"}
// with the members in this order; "stage" is "started", "acknowledged" or
// "deleted". Reading accepts any member order and ignores unknown members;
// all four are required. The file holds a refresh token: it is owner-only
// (0600) and its content never goes into error texts.
//
// Saving writes "wipe.json.tmp" beside it, flushes it to disk and renames it
// over "wipe.json", so a reader sees the old or the new marker, never a torn
// one. No locks; call from one thread at a time per data directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "drive/core/json.h"
#include "drive/core/result.h"

namespace drive {

// How far a wipe has come; stages only move forward.
enum class WipeStage : std::uint8_t { Started = 0, Acknowledged = 1, Deleted = 2 };

std::string_view to_string(WipeStage stage);

struct WipeMarker {
  std::string server;
  std::string refresh_token;
  std::int64_t started_at = 0;  // ms since the Unix epoch
  WipeStage stage = WipeStage::Started;

  // The marker in `data_dir`; none when it is missing, unreadable or not a
  // valid marker. Never fails.
  static std::optional<WipeMarker> load(const std::filesystem::path& data_dir);

  // Creates `data_dir` if needed and replaces the marker atomically.
  // Error::Io for file-system failures (a failed write or flush leaves the
  // temporary file behind), Error::Serialization when encoding fails.
  Status save(const std::filesystem::path& data_dir) const;

  // Deletes the marker; every failure, a missing file included, is ignored.
  static void remove(const std::filesystem::path& data_dir);

  // Raises the stage to `to` when that is later (never lowers it), then saves
  // in every case and returns what save returns.
  Status advance(const std::filesystem::path& data_dir, WipeStage to);

  friend bool operator==(const WipeMarker&, const WipeMarker&) = default;
};

void to_json(json::Json& j, WipeStage stage);
void to_json(json::Json& j, const WipeMarker& marker);
WipeStage drive_read(const json::Json& j, std::type_identity<WipeStage>);
WipeMarker drive_read(const json::Json& j, std::type_identity<WipeMarker>);

}  // namespace drive
