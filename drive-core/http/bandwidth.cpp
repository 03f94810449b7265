/*
 * Shares upload and download capacity between names and measures what each one moves. Callers ask
 * acquire() for permission to move some bytes, may be granted fewer, and report traffic through
 * record(), from which speed() is computed. Each direction has a lane with a queue of names and
 * the time of its next grant. One mutex guards all of this, and changes that could let a waiter
 * proceed or give up wake all waiters.
 */
#include "drive/http/bandwidth.h"

#include <algorithm>

namespace drive {

namespace {

constexpr std::uint64_t kMinWaitUs = 1'000;
constexpr std::uint64_t kMaxWaitUs = 100'000;
constexpr std::uint64_t kBucketMs = 250;
constexpr std::uint64_t kWindowMs = 2'000;

constexpr std::size_t lane_of(Direction d) { return d == Direction::Upload ? 0 : 1; }

}  // namespace

namespace bandwidth {

bool due(std::int64_t limit, std::uint64_t now_us, std::uint64_t next_us) {
  return limit == 0 || now_us >= next_us;
}

// A grant is at most a tenth of a second's worth, and at least 1 byte so that tiny limits still
// progress. At limit 1000, 100 bytes cost 100,000 us, rounded up when inexact. If now is 1,000,000
// and next_us is 950,000, the next grant is due at 1,050,000. After a long idle time it is due at
// once, but idle time earns no more than that one grant.
Grant grant(std::int64_t limit, std::uint64_t wanted, std::uint64_t now_us, std::uint64_t next_us) {
  if (limit <= 0) return {std::min(wanted, kMaxUnlimitedGrant), now_us};
  auto per_second = static_cast<std::uint64_t>(limit);
  std::uint64_t bytes = std::max<std::uint64_t>(per_second / 10, 1);
  bytes = std::min({bytes, wanted, kMaxGrant});
  std::uint64_t cost = (bytes * 1'000'000 + per_second - 1) / per_second;
  std::uint64_t earliest = now_us > cost ? now_us - cost : 0;
  return {bytes, std::max(next_us, earliest) + cost};
}

}  // namespace bandwidth

Bandwidth::Bandwidth()
    : Bandwidth([started = std::chrono::steady_clock::now()] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started);
      }) {}

Bandwidth::Bandwidth(Clock clock) : clock_(std::move(clock)) {}

std::uint64_t Bandwidth::now_us() const {
  // A negative reading would turn into a huge unsigned time, so it counts as 0.
  auto ns = clock_().count();
  return ns < 0 ? 0 : static_cast<std::uint64_t>(ns) / 1'000;
}

std::uint64_t Bandwidth::now_ms() const {
  auto ns = clock_().count();
  return ns < 0 ? 0 : static_cast<std::uint64_t>(ns) / 1'000'000;
}

// A name stays queued while other threads still wait under it; the last one to leave removes it.
void Bandwidth::Lane::leave(const std::string& name) {
  auto it = waiters.find(name);
  if (it == waiters.end()) return;
  if (--it->second > 0) return;
  waiters.erase(it);
  std::erase(queue, name);
}

Result<std::uint64_t> Bandwidth::acquire(const std::string& name, Direction direction, std::uint64_t wanted) {
  std::unique_lock lock(mutex_);
  Lane& lane = lanes_[lane_of(direction)];
  auto& count = lane.waiters[name];
  // A name is queued once however many threads wait under it, so turns are shared by name, not by
  // thread.
  if (count == 0) lane.queue.push_back(name);
  ++count;

  for (;;) {
    if (paused_ || inactive_.contains(name)) {
      lane.leave(name);
      lock.unlock();
      changed_.notify_all();
      return Error::io(0, "sync paused");
    }
    const std::int64_t limit = direction == Direction::Upload ? limits_.upload : limits_.download;
    const std::uint64_t now = now_us();
    if (!lane.queue.empty() && lane.queue.front() == name && bandwidth::due(limit, now, lane.next_us)) {
      auto g = bandwidth::grant(limit, std::max<std::uint64_t>(wanted, 1), now, lane.next_us);
      lane.next_us = g.next_us;
      // Moving to the back comes before leave(), so a name with more waiters lets the others go
      // first.
      lane.queue.push_back(std::move(lane.queue.front()));
      lane.queue.pop_front();
      lane.leave(name);
      lock.unlock();
      changed_.notify_all();
      return g.bytes;
    }
    std::uint64_t wait = lane.next_us > now ? lane.next_us - now : 0;
    // The lower bound prevents spinning when the lane is due but another name is in front; the
    // upper one rechecks at least every 100 ms.
    wait = std::clamp(wait, kMinWaitUs, kMaxWaitUs);
    changed_.wait_for(lock, std::chrono::microseconds(wait));
  }
}

void Bandwidth::record(const std::string& name, Direction direction, std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  Meter& meter = meters_[name];
  meter.totals[lane_of(direction)] += bytes;
  const std::uint64_t now = now_ms();
  // Traffic in one direction within a 250 ms bucket is merged: 510 and 740 ms share bucket 2,
  // while 760 ms starts bucket 3.
  if (!meter.samples.empty() && meter.samples.back().direction == direction &&
      meter.samples.back().at_ms / kBucketMs == now / kBucketMs) {
    meter.samples.back().bytes += bytes;
  } else {
    meter.samples.push_back({now, direction, bytes});
  }
  while (!meter.samples.empty() && meter.samples.front().at_ms + kWindowMs < now) meter.samples.pop_front();
}

Speed Bandwidth::speed(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = meters_.find(name);
  if (it == meters_.end()) return {};
  const Meter& meter = it->second;
  const std::uint64_t now = now_ms();
  std::uint64_t recent[2] = {0, 0};
  for (const Sample& s : meter.samples) {
    // Old samples are removed only by record(), so a name gone quiet must be filtered here.
    if (now <= s.at_ms + kWindowMs) recent[lane_of(s.direction)] += s.bytes;
  }
  const std::uint64_t elapsed = std::max<std::uint64_t>(now, 1);
  // The window is two seconds long, hence the halving. The averages instead run from the clock's
  // zero.
  auto per_second = [](std::uint64_t v) { return static_cast<std::int64_t>(v / 2); };
  auto average = [&](std::uint64_t total) { return static_cast<std::int64_t>(total * 1000 / elapsed); };
  return Speed{per_second(recent[0]), per_second(recent[1]), average(meter.totals[0]), average(meter.totals[1])};
}

void Bandwidth::set_active(const std::string& name, bool active) {
  {
    std::lock_guard lock(mutex_);
    if (active) {
      inactive_.erase(name);
    } else {
      inactive_.insert(name);
    }
  }
  changed_.notify_all();
}

bool Bandwidth::refuses(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return paused_ || inactive_.contains(name);
}

void Bandwidth::pause(bool paused) {
  {
    std::lock_guard lock(mutex_);
    paused_ = paused;
  }
  changed_.notify_all();
}

Status Bandwidth::set_limits(Limits limits) {
  DRIVE_ASSIGN(Limits valid, Limits::validate(limits.upload, limits.download));
  {
    std::lock_guard lock(mutex_);
    limits_ = valid;
    // Waiting time built up under the old limits is dropped, so a raised limit takes effect at
    // once.
    for (Lane& lane : lanes_) lane.next_us = 0;
  }
  changed_.notify_all();
  return {};
}

}  // namespace drive
