// OverlayServer: the desktop side of file-manager badges. Its relay thread
// "overlay-relay" takes batches of changed paths from the shared Overlays,
// looks up each path's state and writes events to every subscriber, one
// line each; it also keeps the page's badge labels and the action callback.
//
// Event lines: compact JSON, members sorted by key bytes, UTF-8 written as
// is, then "\n":
//   {"event":"reset"}
//   {"event":"changed","states":{"<absolute path>":"<state>"|null,...}}  at most 256 paths
//   {"enabled":<bool>,"event":"roots","roots":["<drive folder>",...]}     sorted; empty while off
//   {"event":"labels","labels":{"<key>":"<text>",...}}
// Paths with bytes that are not UTF-8 carry U+FFFD in their place.
//
// No transport exists on this desktop: nothing subscribes, so lines are
// built and written to nobody. A subscriber is a Writer; one whose write or
// flush fails is dropped.
//
// Threads: any. The labels lock and the subscribers lock are never held
// together; a writer is called under the subscribers lock and its own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "drive/core/result.h"
#include "drive/overlay/overlays.h"
#include "drive/core/thread.h"

namespace drive::overlay {

// What a file-manager client may ask for, with the items it concerns.
enum class ActionKind : std::uint8_t { OpenWeb = 0, Show = 1, Conflicts = 2, Include = 3 };
using OverlayActionCallback = std::function<void(ActionKind, const std::vector<Located>&)>;

// A subscriber's byte sink; called under the server's lock for it.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual Status write(std::string_view bytes) = 0;
  virtual Status flush() = 0;
};

class OverlayServer : public std::enable_shared_from_this<OverlayServer> {
 public:
  static constexpr std::size_t kChunk = 256;

  static std::shared_ptr<OverlayServer> create(std::shared_ptr<Overlays> overlays, bool enabled,
                                               OverlayActionCallback action,
                                               ThreadStarter starter = start_thread);

  // Starts "overlay-relay", which sleeps until a batch comes or stop is
  // called; a failed start is ignored.
  void start_relay();
  // Turns one batch into events: roots, then reset, then the changed paths
  // in chunks (only while the switch is on).
  void relay(const Batch& batch);
  // Writes the event's line to every subscriber.
  void broadcast(const nlohmann::json& event);
  nlohmann::json roots_event() const;
  std::vector<std::string> roots() const;
  // Stores the labels; announces them when they differ from the stored ones.
  void set_labels(const std::map<std::string, std::string>& labels);
  // None when the key is missing or its text empty.
  std::optional<std::string> label(const std::string& key) const;
  // Ends relaying and drops every subscriber.
  void stop();

  // The switch as the server sees it; the exchange gives the old value.
  bool enabled() const { return enabled_.load(); }
  bool exchange_enabled(bool enabled) { return enabled_.exchange(enabled); }

  // The transport's half: a new subscriber with the next id.
  std::uint64_t subscribe(std::shared_ptr<Writer> writer);
  const OverlayActionCallback& action() const { return action_; }

  // One event's line.
  static std::string line(const nlohmann::json& event);

 private:
  OverlayServer(std::shared_ptr<Overlays> overlays, bool enabled, OverlayActionCallback action,
                ThreadStarter starter);
  void run();

  struct Subscriber {
    std::uint64_t id;
    std::shared_ptr<Writer> writer;
    std::shared_ptr<std::mutex> mu;
  };

  std::shared_ptr<Overlays> overlays_;
  OverlayActionCallback action_;
  ThreadStarter starter_;
  mutable std::mutex labels_mu_;
  std::map<std::string, std::string> labels_;
  std::mutex subscribers_mu_;
  std::vector<Subscriber> subscribers_;
  std::uint64_t next_id_ = 1;
  std::atomic<bool> enabled_;
  std::atomic<bool> stopped_{false};
};

}  // namespace drive::overlay
