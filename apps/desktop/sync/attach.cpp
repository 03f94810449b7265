// Attaching the account: list its drives, bind each to a folder, and start
// one runner with a folder watcher per drive that is set up and turned on.
// A bound drive the service no longer lists gets a runner, which finds out
// whether it is gone, until one has reported it removed.
#include <system_error>

#include "drive/core/utf8.h"
#include "drive/http/http_transport.h"
#include "desktop/folders/naming.h"
#include "sync/drive_steps.h"
#include "desktop/sync/sync_manager.h"

namespace drive::sync {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPlaceholderDevice = "Ulo Zivud Oriraru";

Planned from_binding(const folders::Binding& b, const NamespaceId& ns) {
  Planned p;
  p.organization_id = b.organization_id;
  p.organization_name = folders::last_component(b.folder);
  p.kind = b.kind;
  p.drive_name = b.drive_name;
  p.namespace_id = ns;
  return p;
}

Error io_error(const std::string& what, const std::error_code& ec) {
  return Error::io(ec.value(), what + ": " + ec.message());
}

}  // namespace

Planned plan_entry(const ApiNamespace& ns, const std::vector<ApiOrganization>& organizations) {
  Planned p;
  p.organization_id = ns.organization_id.to_string();
  p.organization_name = ns.name;
  for (const auto& o : organizations) {
    if (o.id == ns.organization_id) {
      p.organization_name = o.name;
      break;
    }
  }
  p.kind = ns.kind;
  p.role = ns.role;
  if (ns.kind != "personal") p.drive_name = ns.name;
  p.namespace_id = ns.id;
  return p;
}

std::string device_label(const Result<std::optional<ApiDevice>>& device, const std::function<std::string()>& fallback) {
  if (device.ok() && device->has_value() && !(*device)->name.empty() && (*device)->name != kPlaceholderDevice)
    return (*device)->name;
  return fallback();
}

Status SyncManager::attach(std::uint64_t g) {
  std::lock_guard attach_lock(attach_mu_);
  auto account = session_->account();
  if (!account) return ok();
  const std::string account_id = account->user_id;
  const std::string server = session_->api_base();

  DRIVE_ASSIGN(HttpTransport plain, HttpTransport::make());
  auto transport = std::make_shared<HttpTransport>(HttpTransport::with_bandwidth(std::move(plain), bandwidth_));
  auto remote = std::make_shared<HttpRemote>(HttpRemote::with_transport(server, transport, session_->credentials()));
  // One hub for all attaches: a hub of its own per attach would put the
  // drives it starts on a beat apart from the running ones, and wake for each.
  if (poll_hub_ == nullptr) poll_hub_ = runner::PollHub::start(*remote);
  DRIVE_ASSIGN(auto listed, remote->list_namespaces());
  DRIVE_ASSIGN(auto organizations, remote->list_organizations());
  // Cleaned like every name that reaches a file name: the label goes into
  // conflicted-copy names.
  const std::string label = folders::sanitize(device_label(remote->current_device(), starters_.hostname));
  const bool paused_now = paused();
  bandwidth_->pause(paused_now);

  std::vector<Planned> plan;
  for (const auto& ns : listed) plan.push_back(plan_entry(ns, organizations));
  const bool streaming = settings_.read([&](const folders::SyncConfig& config) {
    for (const auto& b : config.bindings) {
      if (b.server != server || b.account != account_id) continue;
      const bool listed_now = std::any_of(plan.begin(), plan.end(), [&](const Planned& p) {
        return p.namespace_id.to_string() == b.namespace_id;
      });
      if (listed_now) continue;
      auto ns = NamespaceId::from_str(b.namespace_id);
      if (ns.ok()) plan.push_back(from_binding(b, *ns));
    }
    return config.streaming && (!config.migration || config.migration->streaming);
  });

  std::optional<Error> failure;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const Planned& entry = plan[i];
    const bool from_listing = i < listed.size();
    const std::string ns = entry.namespace_id.to_string();
    const DriveCheck check = run_.check_drive(g, ns, from_listing);
    if (check == DriveCheck::Superseded) return ok();
    if (check == DriveCheck::Skip) continue;
    folders::Binding binding;
    bool created = false;
    bool set_up = false;
    Status bound = settings_.edit([&](folders::SyncConfig& config) -> Status {
      binding = config.bind(root_, folders::DriveDescription{server, account_id, ns, entry.organization_id,
                                                             entry.organization_name, entry.kind, entry.drive_name},
                            &created);
      DRIVE_TRY(settings_.save(config));
      set_up = config.is_set_up(binding.server, binding.account);
      return ok();
    });
    DRIVE_TRY(bound);
    if (created) {
      // A store left from an earlier binding of this drive (a reset
      // "sync.json") describes another folder: syncing from it would read
      // the new, empty folder as everything deleted.
      auto found = identity(account_id, ns);
      std::error_code ec;
      if (found.ok() && fs::exists(found->second, ec)) (void)Store::destroy(found->second);
    }
    if (!set_up || !(binding.enabled || binding.removing) || streaming) {
      NamespaceStatus st = not_synced(binding, entry.organization_name);
      if (!run_.set_status(g, ns, std::move(st))) return ok();
      emit();
      continue;
    }
    // A drive that cannot start fails on its own, with its error in its
    // status: the drives after it still start.
    Status started = start_runner(g, account_id, entry, binding, label, remote, paused_now);
    if (!started.ok() && !failure) failure = started.take_error();
  }
  enforce_cache();
  if (failure) return std::move(*failure);
  return ok();
}

Status SyncManager::start_runner(std::uint64_t g, const std::string& account, const Planned& entry,
                                 const folders::Binding& binding, const std::string& label,
                                 const std::shared_ptr<HttpRemote>& remote, bool paused_now) {
  const std::string ns = entry.namespace_id.to_string();
  StoreIdentity id;
  id.server = session_->api_base();
  DRIVE_ASSIGN(id.account, AccountId::from_str(account));
  id.namespace_id = entry.namespace_id;
  bandwidth_->set_active(ns, true);
  const fs::path db_path = data_dir_ / "stores" / store::file_name(id);
  auto cell = std::make_shared<std::atomic<std::uint64_t>>(g);
  StatusSink status_sink = sink(ns, cell);

  RunnerConfig config;
  config.identity = id;
  config.store_path = db_path;
  config.folder = binding.folder;
  config.label = label;
  config.organization_id = entry.organization_id;
  config.organization_name = entry.organization_name;
  config.kind = entry.kind;
  config.drive_name = entry.drive_name;
  config.overlays = overlays_;
  config.mode = RunnerMode::Mirror;
  config.poll_hub = poll_hub_;
  auto link = std::make_shared<WatchLink>();
  config.watch = link;

  // The drive's status when it cannot start: "error" with the reason.
  const NamespaceStatus unstarted = initial_status(config);
  const auto stopped_by = [&](std::string message) {
    NamespaceStatus st = unstarted;
    st.state = SyncState::Error;
    st.message = std::move(message);
    if (run_.set_status(g, ns, std::move(st))) emit();
  };
  const auto failed = [&](Error e) -> Status {
    stopped_by(e.to_string());
    return e;
  };

  auto opened = open_store_file(db_path, id);
  if (!opened) return failed(opened.take_error());
  Store store = std::move(*opened);
  std::error_code ec;
  if (fs::symlink_status(binding.folder, ec).type() == fs::file_type::not_found) {
    // A drive that has synced before and lost its folder is not started:
    // an empty new folder would read as every file deleted.
    auto synced = store.has_synced_items();
    if (!synced) return failed(synced.take_error());
    if (*synced) {
      stopped_by("drive folder is missing: " + lossy_utf8(binding.folder.native()));
      return ok();
    }
  }
  fs::create_directories(binding.folder, ec);
  if (ec || !fs::is_directory(binding.folder, ec))
    return failed(io_error("cannot create " + binding.folder.string(),
                           ec ? ec : std::make_error_code(std::errc::not_a_directory)));

  auto spawned = starters_.runner(std::move(config), std::move(store), *remote, std::move(status_sink), paused_now);
  if (!spawned) return failed(spawned.take_error());
  RunnerHandle handle = std::move(*spawned);
  std::unique_ptr<watch::FolderWatcher> watcher;
  if (auto w = starters_.watcher(binding.folder, handle.sender(), link); w.ok()) watcher = std::move(*w);
  // The runner's first scan may have run before the watch was in place: a
  // change in between would wait for the periodic scan. Look once more.
  if (watcher) (void)handle.wake(Wake::Local);

  std::optional<Running> late = run_.file_runner(g, ns, Running{cell, std::move(watcher), std::move(handle)});
  if (late) {
    (void)std::move(late->handle).stop();
    late.reset();
  }
  return ok();
}

}  // namespace drive::sync
