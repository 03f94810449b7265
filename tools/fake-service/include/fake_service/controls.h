// The records through which tests steer the in-memory service: the names of
// its endpoints, scripted faults, counters, and the seeded account. Plain
// values.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "drive/core/ids.h"
#include "drive/core/remote_node.h"

namespace drive::fake {

using OrganizationId = BasicId<struct OrganizationIdTag>;

// One entry per route of the API and of the block gateway.
enum class Endpoint : std::uint8_t {
  Me,             // GET /v1/me
  Devices,        // GET /v1/me/devices
  Namespaces,     // GET /v1/namespaces
  Organizations,  // GET /v1/organizations
  Refresh,        // POST /v1/auth/refresh
  DeviceWipe,     // POST /v1/auth/device-wipe
  Snapshot,       // GET .../snapshot
  Children,       // GET .../nodes/{}/children
  GetNode,        // GET .../nodes/{}
  UpdateNode,     // PATCH .../nodes/{}
  TrashNode,      // DELETE .../nodes/{}
  RestoreNode,    // POST .../nodes/{}/restore
  CreateFolder,   // POST .../folders
  Changes,        // GET .../changes
  Wait,           // GET .../changes/wait
  MissingBlocks,  // POST .../blocks/missing
  Commit,         // POST .../revisions
  Manifest,       // GET .../revisions/{}/manifest
  Conflicts,      // GET .../conflicts
  GetBlock,       // GET /v1/blocks/{}/{}
  PutBlock,       // PUT /v1/blocks/{}/{}
  DesktopUpdate,  // GET /v1/desktop/update
  Package,        // GET /v1/desktop/packages/{}
  Redirect,       // GET /v1/desktop/redirect/{}
};
inline constexpr std::size_t kEndpointCount = 24;

std::string_view to_string(Endpoint endpoint);

// An error answer: the status and the error body's members. An empty code
// or detail leaves the member out of the body.
struct Answer {
  std::uint16_t status = 500;
  std::string code;
  std::string detail;
  std::optional<ApiNode> current;
};

// What happens to a request once its handler has run.
enum class AfterApply : std::uint8_t {
  Reply,  // the normal answer
  Drop,   // the change stays, the connection ends without a usable reply
  Fail,   // the change stays, the client gets 500 "internal_server_error"
};

// One scripted fault of one endpoint, used by exactly one request.
struct Fault {
  // Set: answered with this after the delay; the request is not handled.
  std::optional<Answer> answer;
  std::chrono::milliseconds delay{0};
  AfterApply after = AfterApply::Reply;

  static Fault reply(Answer a) { Fault f; f.answer = std::move(a); return f; }
  static Fault delayed(std::chrono::milliseconds d) { Fault f; f.delay = d; return f; }
  static Fault drop_reply() { Fault f; f.after = AfterApply::Drop; return f; }
  static Fault fail_after_apply() { Fault f; f.after = AfterApply::Fail; return f; }
};

// A scripted answer of the desktop update routes: the status, the body
// (JSON unless `content_type` says otherwise) and, when set, a "Location".
struct Served {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::string location;
};

struct Counters {
  std::uint64_t connections = 0;  // TCP connections accepted
  std::array<std::uint64_t, kEndpointCount> requests{};
  std::uint64_t block_bytes_received = 0;  // bodies of accepted block PUTs
  std::uint64_t block_bytes_sent = 0;      // bodies of block GET answers

  std::uint64_t requests_to(Endpoint e) const { return requests[static_cast<std::size_t>(e)]; }
};

// A session as the refresh call hands it out.
struct Tokens {
  std::string access_token;
  std::string refresh_token;
  std::int64_t expires_in = 0;  // seconds
};

enum class WipeState : std::uint8_t { None, Ordered, Acknowledged, Done };

// One device-wipe confirmation that reached the service's handler (scripted
// fault answers never do): the device of its refresh token (nil when the
// token is unknown), the status word sent and the HTTP status answered.
struct WipeConfirmation {
  DeviceId device;
  std::string status;
  std::uint16_t answered = 0;
};

// The standard test account: this device and a second one of the same
// account, one organization, a personal and a team drive (owner of both),
// and a signed-in session of this device.
struct SeededAccount {
  AccountId account;
  DeviceId device;
  DeviceId other_device;
  OrganizationId organization;
  NamespaceId personal;
  NamespaceId team;
  Tokens tokens;
  // The password that signs the account in through /v1/auth/login.
  std::string password;
};

struct Options {
  std::chrono::seconds access_lifetime{3600};
  std::chrono::seconds refresh_lifetime{30 * 24 * 3600};
  // The longest the long poll holds a request, whatever the client asks.
  std::chrono::milliseconds long_poll_limit{60000};
  // Server threads: each held long poll occupies one.
  std::size_t threads = 16;
  // 0: a free port.
  std::uint16_t port = 0;
  // Serves the /__control/ routes page tests steer the service with.
  bool control = false;
  // Where editor sessions send the page (the office editor stand-in's
  // origin); empty keeps the default.
  std::string editor_origin;
  // Serves the block gateway (blocks, archive downloads, preview bytes) on a
  // server of its own at this loopback port (0: a free one), as the real
  // service does; unset, the API server is also the gateway.
  std::optional<std::uint16_t> gateway_port;
};

}  // namespace drive::fake
