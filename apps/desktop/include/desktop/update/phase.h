// The update's phase and the status snapshot published as "update://status".
//
// UpdateStatus JSON, compact, members in this order: "currentVersion",
// "channel", "lastCheckedAt" (ms since the epoch, or null), "phase" (the
// tag), then the phase's own members: "downloading" and "installing":
// "version"; "ready": "version", "notes", "required", "rollback"; "manual":
// "version", "required"; "failed": "message".
//
// Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/session/preferences.h"
#include "drive/core/json.h"

namespace drive::update {

struct Phase {
  enum class Tag : std::uint8_t { Disabled, Idle, Checking, UpToDate, Downloading, Ready, Manual, Installing, Failed };
  Tag tag = Tag::Idle;
  std::string version;
  std::string notes;
  bool required = false;
  bool rollback = false;
  std::string message;

  static Phase of(Tag t) { return Phase{t, {}, {}, false, false, {}}; }
  static Phase downloading(std::string v) { return Phase{Tag::Downloading, std::move(v), {}, false, false, {}}; }
  static Phase installing(std::string v) { return Phase{Tag::Installing, std::move(v), {}, false, false, {}}; }
  static Phase manual(std::string v, bool required) { return Phase{Tag::Manual, std::move(v), {}, required, false, {}}; }
  static Phase ready(std::string v, std::string notes, bool required, bool rollback) {
    return Phase{Tag::Ready, std::move(v), std::move(notes), required, rollback, {}};
  }
  static Phase failed(std::string message) { return Phase{Tag::Failed, {}, {}, false, false, std::move(message)}; }
  friend bool operator==(const Phase&, const Phase&) = default;
};

// "disabled", "idle", "checking", "upToDate", "downloading", "ready",
// "manual", "installing", "failed".
std::string_view to_string(Phase::Tag tag);

struct UpdateStatus {
  std::string current_version;
  desktop::Channel channel = desktop::Channel::Stable;
  std::optional<std::int64_t> last_checked_at;
  Phase phase;
};

void to_json(json::Json& j, const UpdateStatus& status);

}  // namespace drive::update
