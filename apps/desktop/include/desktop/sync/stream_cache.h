// StreamCache: the streaming drives' caches, held by the provider server's
// entries, with the cache limit's enforcement and the two per-item actions
// of the file provider (keep downloaded, remove download), each on a
// one-shot thread. No provider entry exists on this desktop, so enforcement
// finds no cache and the actions return at once; evicting an item is a
// domain operation this desktop lacks, which the page hears as
// "provider.evict".
//
// No lock of its own (the provider server guards its entries) and no call
// into another part of the sync manager; its threads hold what they use.
// Any thread may call; failures reach the page as "native-error" codes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "drive/core/clock.h"
#include "drive/core/ids.h"
#include "drive/core/thread.h"
#include "desktop/provider/provider_server.h"
#include "desktop/sync/session.h"

namespace drive::sync {

// Tells the page of a failure it shows by `code` ("native-error").
void report_native(AppHandle& app, const std::string& code);

class StreamCache {
 public:
  StreamCache(std::shared_ptr<provider::ProviderServer> provider, std::shared_ptr<AppHandle> app,
              ThreadStarter thread, std::shared_ptr<Clock> clock);

  // The bytes the entries' caches hold and the number of entries; none
  // without entries.
  std::optional<std::pair<std::int64_t, std::uint32_t>> usage() const;
  // Starts "stream-cache", which brings the caches down to `limit` bytes.
  void enforce(std::int64_t limit) const;
  void keep_downloaded(const std::string& ns, const NodeId& node, bool keep) const;
  void remove_download(const std::string& ns, const NodeId& node) const;

 private:
  std::shared_ptr<provider::ProviderServer> provider_;
  std::shared_ptr<AppHandle> app_;
  ThreadStarter thread_;
  std::shared_ptr<Clock> clock_;
};

}  // namespace drive::sync
