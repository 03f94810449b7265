// What the service keeps for the page's own calls: passwords, locked
// accounts, second-step challenges, verified addresses, the public status,
// scripted answers by path, the request log and the origins the page is
// served from (CORS). Guarded by the service's state lock, like the rest of
// State.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drive/core/ids.h"
#include "drive/core/json.h"

namespace drive::fake {

struct Challenge {
  AccountId account;
  std::int64_t expires_ms = 0;
  std::int64_t email_sent_ms = -1;
  json::Json device;
};

// One scripted answer for requests to exactly `path` (and `method` when not
// empty; and, when `account` is set, only for that account's bearer
// tokens, so parallel tests do not take each other's), used `times` times.
struct PathFault {
  std::optional<AccountId> account;
  std::string method;
  std::string path;
  int status = 500;
  json::Json body;
  std::map<std::string, std::string> headers;
  int times = 1;
};

// What the devices screen shows of a device beyond its name: set at
// sign-in, "last seen" on every authorized request, the wipe's times.
struct DeviceInfo {
  std::string platform = "linux";
  std::string app_version;
  std::int64_t created_ms = 0;
  std::int64_t last_seen_ms = -1;
  std::int64_t wipe_requested_ms = -1;
  std::int64_t wipe_completed_ms = -1;
};

// One sign-in attempt of the account's history, newest last.
struct SignInRecord {
  std::string id;
  AccountId account;
  DeviceId device;
  std::string outcome;
  std::string method;
  std::string device_name;
  std::string platform;
  std::string app_version;
  std::int64_t at_ms = 0;
};

struct LoggedRequest {
  std::uint64_t seq = 0;
  std::string method;
  std::string path;
  std::string query;
  bool authorized = false;
};

struct PageModel {
  std::map<AccountId, std::string> passwords;
  std::set<AccountId> locked;
  std::map<AccountId, std::vector<std::string>> mfa_methods;
  std::set<AccountId> unverified_email;
  std::map<std::string, Challenge, std::less<>> challenges;
  json::Json public_status = json::Json{{"incidents", json::Json::array()}, {"maintenances", json::Json::array()}};
  std::vector<PathFault> path_faults;
  std::deque<LoggedRequest> log;
  std::uint64_t next_seq = 1;
  std::set<std::string, std::less<>> origins;
  // Archives waiting for the gateway's form post, by their token: the file
  // name and the (path, bytes) entries.
  struct Archive {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;
  };
  std::map<std::string, Archive, std::less<>> archives;
  std::map<DeviceId, DeviceInfo> devices;
  std::vector<SignInRecord> sign_ins;

  // The code every second step and e-mail verification accepts.
  static constexpr const char* kCode = "246810";
  // The request log's length: enough that a test counting its own requests
  // still finds them while a whole browser suite shares the service.
  static constexpr std::size_t kLogLimit = 200000;
};

}  // namespace drive::fake
