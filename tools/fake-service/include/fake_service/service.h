// FakeService: the drive service's HTTP API and block gateway, in memory,
// served on 127.0.0.1 at a free port. Tests start it in-process, seed
// accounts and drives, change the tree as another device would, script
// faults and read counters. Every member is thread-safe; stop() (also run by
// the destructor) returns promptly even while long polls are held.
//
// Failures of the seeding and helper calls are Error::Http values carrying
// the status and code the service would answer over HTTP.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drive/core/hash.h"
#include "drive/core/ids.h"
#include "drive/core/remote_node.h"
#include "drive/core/result.h"
#include "fake_service/controls.h"

namespace drive::fake {

class FakeService {
 public:
  // Binds 127.0.0.1 on a free port and serves on background threads.
  static Result<std::unique_ptr<FakeService>> start(Options options = {});
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // Ends serving: held requests are answered or dropped, threads joined.
  void stop();
  // "http://127.0.0.1:{port}", also the block gateway's URL unless the
  // gateway has a port of its own.
  const std::string& address() const;
  std::uint16_t port() const;
  // The URL the service hands out as "gatewayUrl".
  const std::string& gateway_address() const;

  // Seeding.
  SeededAccount seed(std::string_view email = "ada@example.test");
  // The state file of `--state` (src/state_file.h): its text now, and a
  // service that holds nothing yet filled from it, with the seeded device
  // signed in anew. A malformed text changes nothing.
  Result<std::string> state_text(const SeededAccount& seeded) const;
  std::string state_fingerprint() const;
  Result<SeededAccount> load_state(std::string_view text);
  AccountId add_account(std::string email, std::string name);
  DeviceId add_device(const AccountId& account, std::string name);
  Tokens sign_in(const AccountId& account, const DeviceId& device);
  OrganizationId add_organization(std::string name, bool mfa_enrollment_required = false);
  // kind "personal" or "team"; the drive starts with its root folder only.
  NamespaceId add_drive(const OrganizationId& org, std::string kind, std::string name);
  // role "owner", "editor" or "viewer" (read only).
  void grant(const NamespaceId& ns, const AccountId& account, std::string role);
  // Takes the account's access to the drive away: its calls on the drive
  // are answered 404 "not_found" from now on.
  void revoke_access(const NamespaceId& ns, const AccountId& account);

  // Sessions.
  void advance_clock(std::chrono::milliseconds by);
  void revoke_device(const DeviceId& device);
  void order_wipe(const DeviceId& device);
  WipeState wipe_state(const DeviceId& device) const;
  // Every wipe confirmation handled so far, oldest first.
  std::vector<WipeConfirmation> wipe_confirmations() const;
  void suspend_account(const AccountId& account);

  // Changes made by another device of the drive's owner; each one enters
  // the change feed with that device's id.
  Result<ApiNode> remote_create_folder(const NamespaceId& ns, const DeviceId& by, const NodeId& parent,
                                       std::string name);
  // Creates the file, or gives the live file of that name new content.
  Result<ApiNode> remote_write_file(const NamespaceId& ns, const DeviceId& by, const NodeId& parent,
                                    std::string name, std::string_view content);
  Result<ApiNode> remote_move(const NamespaceId& ns, const DeviceId& by, const NodeId& id,
                              std::optional<NodeId> parent, std::optional<std::string> name);
  Status remote_trash(const NamespaceId& ns, const DeviceId& by, const NodeId& id);
  Result<ApiNode> remote_restore(const NamespaceId& ns, const DeviceId& by, const NodeId& id);
  // Removes the node and its subtree for good ("purge" entries).
  Status remote_purge(const NamespaceId& ns, const DeviceId& by, const NodeId& id);

  // Desktop updates. "/v1/desktop/update" answers 204 until an answer is
  // set (none again: 204); "/v1/desktop/packages/{name}" serves the bytes
  // put there; "/v1/desktop/redirect/{name}" answers `status` with
  // "Location: {location}". Statuses and faults come through `inject`.
  void set_update_answer(std::optional<Served> answer);
  void put_package(std::string name, std::string bytes);
  void set_redirect(std::string name, std::string location, int status = 302);
  // The request target (path and query) of the last update request.
  std::string last_update_target() const;

  // Inspection.
  std::optional<ApiNode> node(const NamespaceId& ns, const NodeId& id) const;
  std::int64_t cursor(const NamespaceId& ns) const;
  bool has_block(const NamespaceId& ns, const ContentHash& hash) const;
  Counters counters() const;

  // Faults.
  void inject(Endpoint endpoint, Fault fault, int times = 1);
  void clear_faults();
  // Cursors below `seq` are answered 410 from now on.
  void expire_cursors(const NamespaceId& ns, std::int64_t seq);
  void set_case_insensitive(bool on);
  // The block vanishes from the drive's store.
  void lose_block(const NamespaceId& ns, const ContentHash& hash);
  // The next `count` block PUTs are acknowledged but keep nothing.
  void lose_next_block_puts(int count);
  // The next `count` block GETs answer with one byte flipped.
  void corrupt_next_block_gets(int count);
  void set_long_poll_limit(std::chrono::milliseconds limit);
  // Requests to the endpoint wait (counted, before any fault or handler)
  // until `release` or the end of serving.
  void hold(Endpoint endpoint);
  void release(Endpoint endpoint);
  // How many requests wait at the endpoint's hold now.
  std::size_t held(Endpoint endpoint) const;

 private:
  struct Impl;
  explicit FakeService(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace drive::fake
