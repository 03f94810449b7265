// FakeService's seeding, session controls, the changes of another device
// and the inspection calls: each one is a short critical section on the
// model, reusing the operations the HTTP routes use.
#include "content_ops.h"
#include "drive/core/http_error.h"
#include "node_ops.h"
#include "service_impl.h"

namespace drive::fake {

namespace {

// Content the other device writes travels in blocks of this size.
constexpr std::size_t kHelperBlock = 1u << 20;

// Gives an in-process caller the refusal an HTTP client would have received. The current node is
// converted only when the refusal carries one.
Error to_error(const Refusal& r) {
  HttpError e;
  e.status = r.status;
  e.code = r.code;
  e.detail = r.detail;
  if (r.current) e.current = RemoteNode::from(*r.current);
  return Error::http(std::move(e));
}

// Takes the outcome by value so that its content can be moved out instead of copied.
template <class T>
Result<T> to_result(Outcome<T> outcome) {
  if (!outcome) return to_error(outcome.refusal());
  return std::move(*outcome);
}

// For operations that succeed without a node to hand back, such as trash and purge.
Status to_status(const Outcome<Done>& outcome) {
  if (!outcome) return to_error(outcome.refusal());
  return ok();
}

// The drive and the acting device, for a change made by that device.
Outcome<Drive*> acting(State& state, const NamespaceId& ns, const DeviceId& by, Actor* actor) {
  // The device determines the account, so callers pass only a device id. The actor is left
  // untouched for an unknown device but is already filled in if open_drive then refuses. The
  // caller must hold state.mutex, and keep it while using the returned drive.
  const Device* d = state.accounts.device(by);
  if (d == nullptr) return refuse(404, "not_found", "no such device");
  *actor = Actor{d->account, by};
  return open_drive(state, ns, d->account, true);
}

}  // namespace

// Each helper called here locks state.mutex itself, so seed() must not hold it across them. Only
// the password, which has no helper, is written under a lock of its own. Later steps need ids from
// earlier ones: the grants take both drive and account, and sign_in takes the device.
SeededAccount FakeService::seed(std::string_view email) {
  SeededAccount s;
  s.account = add_account(std::string(email), "Ada Lovelace");
  s.device = add_device(s.account, "This computer");
  s.other_device = add_device(s.account, "Other computer");
  s.organization = add_organization("Example Org");
  s.personal = add_drive(s.organization, "personal", "My Drive");
  s.team = add_drive(s.organization, "team", "Team Drive");
  grant(s.personal, s.account, "owner");
  grant(s.team, s.account, "owner");
  s.tokens = sign_in(s.account, s.device);
  s.password = "ulo-drive-demo";
  {
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.page.passwords[s.account] = s.password;
  }
  return s;
}

AccountId FakeService::add_account(std::string email, std::string name) {
  std::lock_guard lock(impl_->state.mutex);
  return impl_->state.accounts.add_account(std::move(email), std::move(name));
}

DeviceId FakeService::add_device(const AccountId& account, std::string name) {
  std::lock_guard lock(impl_->state.mutex);
  return impl_->state.accounts.add_device(account, std::move(name));
}

// The sign-in time comes from the model's now(), not from a clock the caller supplies.
Tokens FakeService::sign_in(const AccountId& account, const DeviceId& device) {
  std::lock_guard lock(impl_->state.mutex);
  return impl_->state.accounts.sign_in(Principal{account, device}, impl_->state.now()).tokens;
}

OrganizationId FakeService::add_organization(std::string name, bool mfa_enrollment_required) {
  std::lock_guard lock(impl_->state.mutex);
  return impl_->state.drives.add_organization(std::move(name), mfa_enrollment_required);
}

NamespaceId FakeService::add_drive(const OrganizationId& org, std::string kind, std::string name) {
  std::lock_guard lock(impl_->state.mutex);
  // Only the id leaves the critical section. The drive reference that add_drive returns must not
  // be used without the lock.
  return impl_->state.drives.add_drive(org, std::move(kind), std::move(name), impl_->state.now()).id;
}

void FakeService::grant(const NamespaceId& ns, const AccountId& account, std::string role) {
  std::lock_guard lock(impl_->state.mutex);
  // An unknown drive is ignored silently, and an existing role is overwritten.
  if (Drive* d = impl_->state.drives.find(ns)) d->roles[account] = std::move(role);
}

void FakeService::advance_clock(std::chrono::milliseconds by) {
  std::lock_guard lock(impl_->state.mutex);
  // Calls add up: two of 500 ms move the offset by 1000.
  impl_->state.clock_offset_ms += by.count();
}

void FakeService::revoke_device(const DeviceId& device) {
  std::lock_guard lock(impl_->state.mutex);
  if (Device* d = impl_->state.accounts.device(device)) d->revoked = true;
}

void FakeService::order_wipe(const DeviceId& device) {
  std::lock_guard lock(impl_->state.mutex);
  Device* d = impl_->state.accounts.device(device);
  // Only None moves to Ordered, so repeating the order cannot set back a wipe that has gone
  // further.
  if (d != nullptr && d->wipe == WipeState::None) d->wipe = WipeState::Ordered;
}

WipeState FakeService::wipe_state(const DeviceId& device) const {
  std::lock_guard lock(impl_->state.mutex);
  const Device* d = impl_->state.accounts.device(device);
  // An unknown device reads the same as one with no wipe ordered.
  return d == nullptr ? WipeState::None : d->wipe;
}

std::vector<WipeConfirmation> FakeService::wipe_confirmations() const {
  std::lock_guard lock(impl_->state.mutex);
  return impl_->state.wipe_confirmations;
}

void FakeService::hold(Endpoint endpoint) {
  std::lock_guard lock(impl_->state.mutex);
  // holds has one slot per endpoint, indexed by the enum's value, and the flag stays up until
  // release() clears it.
  impl_->state.holds[static_cast<std::size_t>(endpoint)] = true;
}

void FakeService::release(Endpoint endpoint) {
  {
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.holds[static_cast<std::size_t>(endpoint)] = false;
  }
  // Notifying after the lock is dropped keeps woken handlers from blocking on it at once. The
  // condition is shared with stop(), so all waiters are woken.
  impl_->state.changed.notify_all();
}

std::size_t FakeService::held(Endpoint endpoint) const {
  std::lock_guard lock(impl_->state.mutex);
  // A test can poll this count to learn that a request has reached the hold before it calls
  // release().
  return impl_->state.waiting[static_cast<std::size_t>(endpoint)];
}

void FakeService::suspend_account(const AccountId& account) {
  std::lock_guard lock(impl_->state.mutex);
  if (Account* a = impl_->state.accounts.account(account)) a->suspended = true;
}

Result<ApiNode> FakeService::remote_create_folder(const NamespaceId& ns, const DeviceId& by, const NodeId& parent,
                                                  std::string name) {
  State& state = impl_->state;
  std::lock_guard lock(state.mutex);
  Actor actor;
  auto d = acting(state, ns, by, &actor);
  if (!d) return to_error(d.refusal());
  // create_folder needs somewhere to report this, but the caller here is not told.
  bool created = false;
  return to_result(create_folder(state, **d, actor, NodeId(), parent, name, &created));
}

Result<ApiNode> FakeService::remote_write_file(const NamespaceId& ns, const DeviceId& by, const NodeId& parent,
                                               std::string name, std::string_view content) {
  State& state = impl_->state;
  std::lock_guard lock(state.mutex);
  Actor actor;
  auto d = acting(state, ns, by, &actor);
  if (!d) return to_error(d.refusal());
  Drive& drive = **d;
  CommitRequest c;
  c.node = NodeId();
  // If a file already holds the name in this parent, the write becomes a new revision of that
  // file. If a folder holds it, node and base stay unset here and the outcome is left to
  // commit_revision.
  if (const Node* h = drive.tree.holder(parent, name, std::nullopt, state.case_insensitive);
      h != nullptr && !h->is_folder()) {
    c.node = h->id;
    // The base is read under the same lock as the commit, so no other write can slip in between
    // and make it stale.
    c.base = h->revision;
  }
  c.upload_session = state.uploads.open_session(drive.id, state.now());
  c.parent = parent;
  // The name is moved only now because holder() above still had to read it.
  c.name = std::move(name);
  c.size = content.size();
  c.content_hash = ContentHash::of(content);
  c.mime_type = "application/octet-stream";
  // 2.5 MiB of content gives offsets 0, 1048576 and 2097152, the last piece being 0.5 MiB because
  // substr stops at the end. Empty content yields no blocks.
  for (std::size_t at = 0; at < content.size(); at += kHelperBlock) {
    std::string_view piece = content.substr(at, kHelperBlock);
    ContentHash h = ContentHash::of(piece);
    // Blocks are keyed by their hash, so equal pieces are stored once, while c.blocks still lists
    // each occurrence in file order. They are stored directly, before the commit that refers to
    // them.
    drive.blocks.insert_or_assign(h, std::string(piece));
    c.blocks.push_back(h);
  }
  bool created = false;
  return to_result(commit_revision(state, drive, actor, c, &created));
}

Result<ApiNode> FakeService::remote_move(const NamespaceId& ns, const DeviceId& by, const NodeId& id,
                                         std::optional<NodeId> parent, std::optional<std::string> name) {
  State& state = impl_->state;
  std::lock_guard lock(state.mutex);
  Actor actor;
  auto d = acting(state, ns, by, &actor);
  if (!d) return to_error(d.refusal());
  // nullopt stands where the PATCH route passes the client's ifVersion, so this move states no
  // expected version.
  return to_result(update_node(state, **d, actor, id, std::nullopt, name, parent));
}

Status FakeService::remote_trash(const NamespaceId& ns, const DeviceId& by, const NodeId& id) {
  State& state = impl_->state;
  std::lock_guard lock(state.mutex);
  Actor actor;
  auto d = acting(state, ns, by, &actor);
  if (!d) return to_error(d.refusal());
  // As with the move, no expected version is given, whereas the DELETE route passes one.
  return to_status(trash_node(state, **d, actor, id, std::nullopt));
}

Result<ApiNode> FakeService::remote_restore(const NamespaceId& ns, const DeviceId& by, const NodeId& id) {
  State& state = impl_->state;
  std::lock_guard lock(state.mutex);
  Actor actor;
  auto d = acting(state, ns, by, &actor);
  if (!d) return to_error(d.refusal());
  return to_result(restore_node(state, **d, actor, id));
}

Status FakeService::remote_purge(const NamespaceId& ns, const DeviceId& by, const NodeId& id) {
  State& state = impl_->state;
  std::lock_guard lock(state.mutex);
  Actor actor;
  auto d = acting(state, ns, by, &actor);
  if (!d) return to_error(d.refusal());
  return to_status(purge_node(state, **d, actor, id));
}

// Takes no account or device and looks the drive up directly, without the access check that the
// remote changes get from open_drive. Trashed nodes are returned too; nullopt means that the drive
// or the node is unknown.
std::optional<ApiNode> FakeService::node(const NamespaceId& ns, const NodeId& id) const {
  std::lock_guard lock(impl_->state.mutex);
  const Drive* d = impl_->state.drives.find(ns);
  const Node* n = d == nullptr ? nullptr : d->tree.find(id);
  if (n == nullptr) return std::nullopt;
  return api_node(*d, *n);
}

std::int64_t FakeService::cursor(const NamespaceId& ns) const {
  std::lock_guard lock(impl_->state.mutex);
  const Drive* d = impl_->state.drives.find(ns);
  // An unknown drive reads as 0 instead of failing.
  return d == nullptr ? 0 : d->feed.head();
}

bool FakeService::has_block(const NamespaceId& ns, const ContentHash& hash) const {
  std::lock_guard lock(impl_->state.mutex);
  const Drive* d = impl_->state.drives.find(ns);
  return d != nullptr && d->blocks.count(hash) != 0;
}

void FakeService::expire_cursors(const NamespaceId& ns, std::int64_t seq) {
  std::lock_guard lock(impl_->state.mutex);
  if (Drive* d = impl_->state.drives.find(ns)) d->feed.expire_before(seq);
}

void FakeService::set_case_insensitive(bool on) {
  std::lock_guard lock(impl_->state.mutex);
  impl_->state.case_insensitive = on;
}

// Removes only the stored bytes. Nodes whose content lists this hash are left as they are, so the
// drive then refers to a block it does not have.
void FakeService::lose_block(const NamespaceId& ns, const ContentHash& hash) {
  std::lock_guard lock(impl_->state.mutex);
  if (Drive* d = impl_->state.drives.find(ns)) d->blocks.erase(hash);
}

// Replaces the limit that start() took from the options.
void FakeService::set_long_poll_limit(std::chrono::milliseconds limit) {
  std::lock_guard lock(impl_->state.mutex);
  impl_->state.long_poll_limit_ms = limit.count();
}

}  // namespace drive::fake
