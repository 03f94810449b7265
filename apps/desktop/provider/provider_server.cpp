/*
 * Keeps a registry of entries by domain and gathers bursts of signals into one notification per
 * domain. signal records the domain and starts a thread, which sleeps for the debounce, takes the
 * recorded set and calls the notify callback for each domain in it. Callbacks are copied out under
 * their own mutexes and called with no lock held, so they may call back into the server.
 */
#include "desktop/provider/provider_server.h"

namespace drive::provider {

std::filesystem::path fp::group_dir(const std::filesystem::path& home) {
  return home / "Library" / "Group Containers" / "group.com.brackenvolts.drive";
}

ProviderServer::ProviderServer(std::filesystem::path dir, std::shared_ptr<Clock> clock, ThreadStarter starter)
    : dir_(std::move(dir)), clock_(std::move(clock)), starter_(std::move(starter)) {}

std::shared_ptr<ProviderServer> ProviderServer::create(std::filesystem::path dir, std::shared_ptr<Clock> clock,
                                                       ThreadStarter starter) {
  return std::shared_ptr<ProviderServer>(new ProviderServer(std::move(dir), std::move(clock), std::move(starter)));
}

std::shared_ptr<Entry> ProviderServer::entry(const std::string& domain) const {
  std::shared_lock lock(entries_mu_);
  auto it = entries_.find(domain);
  return it == entries_.end() ? nullptr : it->second;
}

// The registry is keyed by domain, so this scans it and returns the first entry with a matching
// namespace.
std::shared_ptr<Entry> ProviderServer::by_namespace(const std::string& ns) const {
  std::shared_lock lock(entries_mu_);
  for (const auto& [key, e] : entries_)
    if (e->namespace_id.to_string() == ns) return e;
  return nullptr;
}

std::shared_ptr<Entry> ProviderServer::remove(const std::string& domain) {
  std::unique_lock lock(entries_mu_);
  auto it = entries_.find(domain);
  if (it == entries_.end()) return nullptr;
  auto e = std::move(it->second);
  entries_.erase(it);
  return e;
}

std::vector<std::shared_ptr<Entry>> ProviderServer::entries() const {
  std::shared_lock lock(entries_mu_);
  std::vector<std::shared_ptr<Entry>> out;
  for (const auto& [key, e] : entries_) out.push_back(e);
  return out;
}

void ProviderServer::add(std::shared_ptr<Entry> entry) {
  std::unique_lock lock(entries_mu_);
  // Replaces an entry already stored under the domain. std::move is only a cast here, so
  // entry->domain is still readable.
  entries_[entry->domain] = std::move(entry);
}

void ProviderServer::signal(const std::string& domain) {
  {
    std::lock_guard lock(pending_mu_);
    pending_.insert(domain);
  }
  // The domain is recorded before this check, so a burst needs one thread: later signals find the
  // flag set and leave their domain for that pass.
  if (scheduled_.exchange(true)) return;
  // The thread is detached, so it holds its own reference to keep the server alive until the pass
  // ends.
  auto self = shared_from_this();
  auto started = starter_("provider-signal", [self] { self->pass(); });
  if (started.ok()) {
    started->detach();
  } else {
    // No thread started: the domain stays pending, and the cleared flag lets the next signal try
    // again.
    scheduled_.store(false);
  }
}

void ProviderServer::pass() {
  clock_->sleep_for(kDebounce);
  // Cleared before the set is taken: a later signal joins this pass or
  // starts the next one, never neither.
  scheduled_.store(false);
  std::set<std::string> taken;
  {
    std::lock_guard lock(pending_mu_);
    taken.swap(pending_);
  }
  Notify notify;
  {
    std::lock_guard lock(notify_mu_);
    notify = notify_;
  }
  for (const auto& domain : taken) {
    // Looked up after the debounce, so a domain removed meanwhile is notified with a null entry.
    auto e = entry(domain);
    if (notify) notify(domain, e);
  }
}

void ProviderServer::on_materialized(MaterializedCallback callback) {
  std::lock_guard lock(materialized_mu_);
  materialized_ = std::move(callback);
}

void ProviderServer::on_action(ProviderActionCallback callback) {
  std::lock_guard lock(action_mu_);
  action_ = std::move(callback);
}

void ProviderServer::materialized(const std::string& text) {
  MaterializedCallback callback;
  {
    std::lock_guard lock(materialized_mu_);
    callback = materialized_;
  }
  if (callback) callback(text);
}

void ProviderServer::act(FinderAction action, const NamespaceId& ns, const std::vector<ActionItem>& items) {
  ProviderActionCallback callback;
  {
    std::lock_guard lock(action_mu_);
    callback = action_;
  }
  if (callback) callback(action, ns, items);
}

void ProviderServer::set_notify(Notify notify) {
  std::lock_guard lock(notify_mu_);
  notify_ = std::move(notify);
}

}  // namespace drive::provider
