/*
 * Sends overlay state to subscribers as JSON events, one per line. A relay thread waits for
 * batches from the shared Overlays and turns them into roots, reset and changed events; label
 * changes are broadcast from the caller's thread. Subscribers and labels have a mutex each, while
 * the enabled and stopped flags are atomics. stop() ends the relay and drops the subscribers.
 */
#include "desktop/overlay/overlay_server.h"

#include <algorithm>

#include "drive/core/utf8.h"

namespace drive::overlay {

namespace {

std::string text(const std::filesystem::path& p) { return lossy_utf8(p.native()); }

}  // namespace

OverlayServer::OverlayServer(std::shared_ptr<Overlays> overlays, bool enabled, OverlayActionCallback action,
                             ThreadStarter starter)
    : overlays_(std::move(overlays)), action_(std::move(action)), starter_(std::move(starter)), enabled_(enabled) {}

std::shared_ptr<OverlayServer> OverlayServer::create(std::shared_ptr<Overlays> overlays, bool enabled,
                                                     OverlayActionCallback action, ThreadStarter starter) {
  return std::shared_ptr<OverlayServer>(
      new OverlayServer(std::move(overlays), enabled, std::move(action), std::move(starter)));
}

void OverlayServer::start_relay() {
  // The thread holds its own reference, so the server outlives the detached relay loop.
  auto self = shared_from_this();
  auto thread = starter_("overlay-relay", [self] { self->run(); });
  if (thread.ok()) thread->detach();
}

void OverlayServer::run() {
  // No time-out: a timed wait would wake this thread for nothing while the
  // program sits idle; stop releases the wait instead.
  while (!stopped_.load()) {
    // An empty result is no error; the loop just looks at the stop flag again.
    if (auto batch = overlays_->next_batch(Duration::max())) relay(*batch);
  }
}

void OverlayServer::relay(const Batch& batch) {
  if (batch.roots) broadcast(roots_event());
  if (batch.reset) broadcast(nlohmann::json{{"event", "reset"}});
  if (batch.paths.empty() || !enabled_.load()) return;
  for (std::size_t at = 0; at < batch.paths.size(); at += kChunk) {
    // Long batches are cut into events of at most kChunk paths, and the last one takes what
    // remains.
    const std::size_t end = std::min(batch.paths.size(), at + kChunk);
    // Read once per chunk, so one event never mixes both settings. If overlays are switched off
    // midway, the remaining paths are sent as null, the same as a path without a state.
    const bool on = enabled_.load();
    nlohmann::json states = nlohmann::json::object();
    for (std::size_t i = at; i < end; ++i) {
      std::optional<PathState> state = on ? overlays_->lookup(batch.paths[i]) : std::nullopt;
      states[text(batch.paths[i])] = state ? nlohmann::json(std::string(to_string(*state))) : nlohmann::json(nullptr);
    }
    broadcast(nlohmann::json{{"event", "changed"}, {"states", std::move(states)}});
  }
}

std::string OverlayServer::line(const nlohmann::json& event) {
  // Texts are valid UTF-8 by construction; a stray invalid byte becomes
  // U+FFFD rather than dropping the event.
  return event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

void OverlayServer::broadcast(const nlohmann::json& event) {
  const std::string bytes = line(event);
  std::lock_guard lock(subscribers_mu_);
  // A subscriber whose write or flush fails is removed right here. The list stays locked while
  // writing, so broadcasts go out one after another and a slow writer holds up the rest.
  std::erase_if(subscribers_, [&](const Subscriber& s) {
    std::lock_guard own(*s.mu);
    return !s.writer->write(bytes).ok() || !s.writer->flush().ok();
  });
}

std::vector<std::string> OverlayServer::roots() const {
  std::vector<std::string> out;
  // While disabled, the event still goes out but with an empty list. Sorting below makes the order
  // independent of how Overlays keeps its roots.
  if (!enabled_.load()) return out;
  for (const auto& r : overlays_->roots()) out.push_back(text(r));
  std::sort(out.begin(), out.end());
  return out;
}

nlohmann::json OverlayServer::roots_event() const {
  return nlohmann::json{{"event", "roots"}, {"roots", roots()}, {"enabled", enabled_.load()}};
}

void OverlayServer::set_labels(const std::map<std::string, std::string>& labels) {
  nlohmann::json copy;
  {
    std::lock_guard lock(labels_mu_);
    const bool same = labels_ == labels;
    labels_ = labels;
    // Unchanged labels cause no event. Otherwise a copy is broadcast after the label lock is
    // released, so label() is not held up by slow writers.
    if (same) return;
    copy = labels_;
  }
  broadcast(nlohmann::json{{"event", "labels"}, {"labels", std::move(copy)}});
}

std::optional<std::string> OverlayServer::label(const std::string& key) const {
  std::lock_guard lock(labels_mu_);
  auto it = labels_.find(key);
  // An empty label counts as absent, so callers have one case to handle.
  if (it == labels_.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

void OverlayServer::stop() {
  // The flag is set before the waiting relay is released; the other way round, it could wake, see
  // no stop and wait again.
  stopped_.store(true);
  overlays_->release_consumer();
  std::vector<Subscriber> dropped;
  {
    std::lock_guard lock(subscribers_mu_);
    // Swapped out under the lock but destroyed after it, so closing writers does not hold up other
    // users of the list.
    dropped.swap(subscribers_);
  }
}

std::uint64_t OverlayServer::subscribe(std::shared_ptr<Writer> writer) {
  std::lock_guard lock(subscribers_mu_);
  // Ids are given out under the lock and count upwards, so a removed subscriber's id is not used
  // again.
  const std::uint64_t id = next_id_++;
  subscribers_.push_back(Subscriber{id, std::move(writer), std::make_shared<std::mutex>()});
  return id;
}

}  // namespace drive::overlay
