// ProviderServer: the registry of file-provider domains, one Entry per
// streaming drive, the two callbacks through which a file-provider service
// would reach the application, and a debounced refresh signal.
//
// No file-provider service exists on this desktop: nothing registers an
// entry, so lookups find nothing and a signal pass only does its
// bookkeeping. `notify` is where a pass would tell the service; tests use it
// to watch the passes.
//
// Every member may be called from any thread; no lock is held across calls
// out (callbacks, notify) and no two of the server's locks are held at once.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "drive/core/clock.h"
#include "drive/core/ids.h"
#include "drive/core/thread.h"

namespace drive {
class StreamDrive;
}

namespace drive::provider {

struct Entry {
  std::string domain;
  std::string name;
  std::shared_ptr<StreamDrive> stream;
  NamespaceId namespace_id;
};

enum class FinderAction : std::uint8_t { Keep = 0, Unkeep = 1, Evict = 2, Share = 3, OpenWeb = 4, Show = 5 };

struct ActionItem {
  NodeId node;
  std::optional<NodeId> parent;
  bool folder = false;
};

using MaterializedCallback = std::function<void(const std::string&)>;
using ProviderActionCallback =
    std::function<void(FinderAction, const NamespaceId&, const std::vector<ActionItem>&)>;

class ProviderServer : public std::enable_shared_from_this<ProviderServer> {
 public:
  static constexpr Duration kDebounce = std::chrono::milliseconds(250);
  // Called once per signalled domain per pass, with its entry or none.
  using Notify = std::function<void(const std::string& domain, const std::shared_ptr<Entry>&)>;

  static std::shared_ptr<ProviderServer> create(std::filesystem::path dir,
                                                std::shared_ptr<Clock> clock = Clock::system(),
                                                ThreadStarter starter = start_thread);

  const std::filesystem::path& dir() const { return dir_; }
  std::shared_ptr<Entry> entry(const std::string& domain) const;
  std::shared_ptr<Entry> by_namespace(const std::string& ns) const;
  std::shared_ptr<Entry> remove(const std::string& domain);
  std::vector<std::shared_ptr<Entry>> entries() const;
  // Files a domain under its key, replacing one of the same key: the
  // provider service's half, which nothing on this desktop calls.
  void add(std::shared_ptr<Entry> entry);

  // Asks for a refresh of `domain`; signals within 250 ms share one pass
  // on the thread "provider-signal", each domain once.
  void signal(const std::string& domain);

  void on_materialized(MaterializedCallback callback);
  void on_action(ProviderActionCallback callback);
  // The provider service's half of the two callbacks: each calls the one
  // registered, if any, outside the server's locks.
  void materialized(const std::string& text);
  void act(FinderAction action, const NamespaceId& ns, const std::vector<ActionItem>& items);
  // Set by the quit worker; nothing reads it here.
  std::atomic<bool> closing{false};

  void set_notify(Notify notify);

 private:
  ProviderServer(std::filesystem::path dir, std::shared_ptr<Clock> clock, ThreadStarter starter);
  void pass();

  std::filesystem::path dir_;
  std::shared_ptr<Clock> clock_;
  ThreadStarter starter_;
  mutable std::shared_mutex entries_mu_;
  std::map<std::string, std::shared_ptr<Entry>> entries_;
  std::mutex materialized_mu_;
  MaterializedCallback materialized_;
  std::mutex action_mu_;
  ProviderActionCallback action_;
  std::mutex pending_mu_;
  std::set<std::string> pending_;
  std::atomic<bool> scheduled_{false};
  std::mutex notify_mu_;
  Notify notify_;
};

namespace fp {
// The application-group directory below the home directory.
std::filesystem::path group_dir(const std::filesystem::path& home);
}  // namespace fp

}  // namespace drive::provider
