// SharedCursor: what a drive's runner tells its poll thread about the change
// feed. The cursor is the last one the runner pulled to (-1 until one is
// known), a hint for the next long poll. The pull count lets the poll thread
// learn that a pull it asked for is over even when the cursor did not move
// (the feed held only the device's own changes, or the pull found nothing
// new): every pull takes a ticket when it starts and marks it ended when it
// succeeded, and a pull whose ticket is newer than the one read after a
// "changed" answer began after that change was on the service.
//
// Written by the runner thread, read by the poll thread; any thread may call
// every member. No ordering with other data is needed. The poll thread may
// ask to be told of the next ended pull (notify_once) rather than look
// again and again while it waits for one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

namespace drive {

class SharedCursor {
 public:
  explicit SharedCursor(std::int64_t cursor = -1) : cursor_(cursor) {}

  std::int64_t load() const { return cursor_.load(); }
  void store(std::int64_t cursor) { cursor_.store(cursor); }

  // Runner: a pull starts; its ticket.
  std::uint64_t pull_started() { return started_.fetch_add(1) + 1; }
  // Runner: the pull of `ticket` ended well.
  void pull_ended(std::uint64_t ticket) {
    std::uint64_t seen = ended_.load();
    while (seen < ticket && !ended_.compare_exchange_weak(seen, ticket)) {
    }
    std::lock_guard lock(notify_mu_);
    if (notify_) std::exchange(notify_, nullptr)();
  }

  // Poll thread: `notify` runs once, on the runner's thread, when the next
  // pull ends well; a later call replaces it and none clears it. Once this
  // returns, a replaced `notify` is not running and never runs.
  void notify_once(std::function<void()> notify) {
    std::lock_guard lock(notify_mu_);
    notify_ = std::move(notify);
  }

  // Poll thread: the newest ticket handed out so far.
  std::uint64_t last_ticket() const { return started_.load(); }
  // Poll thread: a pull with a ticket newer than `ticket` has ended well.
  bool pulled_after(std::uint64_t ticket) const { return ended_.load() > ticket; }

 private:
  std::atomic<std::int64_t> cursor_;
  std::atomic<std::uint64_t> started_{0};
  std::atomic<std::uint64_t> ended_{0};
  std::mutex notify_mu_;
  std::function<void()> notify_;
};

}  // namespace drive
