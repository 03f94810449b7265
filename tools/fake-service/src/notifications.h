// What the service keeps for the notification centre, per account: the
// notifications, the delivery preferences with their locked channels, the
// live stream's event log and the one-click unsubscribe tokens; per
// organization: the announcements and whether it may send them. Guarded by
// the service's state lock, like the rest of State.
//
// The stream log: every event the account's open streams send, numbered
// from 1 (the number is the event's "id:"); a stream opened with
// "Last-Event-ID" N first sends the logged events after N, one opened
// without it only events logged later. Ending the streams bumps
// `generation`, which closes every stream opened before.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/json.h"

namespace drive::fake {

struct StoredNotification {
  std::string id;
  std::string event;
  std::string type;  // the preference type it is delivered under
  std::string organization;  // empty: addressed to the user outside any organization
  std::string namespace_id;
  std::int64_t created_ms = 0;
  bool read = false;
  bool archived = false;
  json::Json data = json::Json::object();
};

struct LoggedEvent {
  std::uint64_t seq = 0;
  std::string name;
  std::string data;
};

struct TypeSetting {
  std::string type;
  bool in_app = true;
  bool email = true;
  bool push = true;
  std::vector<std::string> locked;
};

struct Inbox {
  std::vector<StoredNotification> items;  // oldest first
  std::vector<TypeSetting> settings;
  std::vector<LoggedEvent> events;
  std::uint64_t generation = 0;
  std::uint64_t last_seq() const { return events.empty() ? 0 : events.back().seq; }
};

struct Broadcast {
  std::string id;
  std::string title;
  std::string body;
  std::string audience;
  std::int64_t expires_ms = 0;
  std::int64_t created_ms = 0;
  std::string created_by;
  std::int64_t recipients = 0;
  std::int64_t ended_ms = -1;
};

struct NotificationsModel {
  std::map<AccountId, Inbox> inboxes;
  std::map<std::string, std::vector<Broadcast>, std::less<>> broadcasts;  // by organization id
  std::map<std::string, bool, std::less<>> cannot_send;                   // organizations without announcements
  std::map<std::string, std::pair<AccountId, std::string>, std::less<>> unsubscribe;  // token -> account, type
};

// The types every account starts with; "organization_security" has its
// e-mail and in-app channels locked on.
std::vector<TypeSetting> default_settings();

}  // namespace drive::fake
