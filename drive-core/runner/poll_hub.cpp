#include "drive/runner/poll_hub.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "drive/runner/error_class.h"
#include "drive/runner/loop_tables.h"
#include "drive/core/thread.h"

namespace drive::runner {

namespace {

using std::chrono::milliseconds;

constexpr Duration kBeat = seconds(kPollSeconds);
// Quiet answers due within this of one read are awaited and read with it,
// so that the drives ask again together and their next answers are due at
// the same moment. A change answered this close to the beat waits for them:
// it is read at most kBeatWindow + kPollGather late.
constexpr Duration kBeatWindow = seconds(1);
// A quiet answer sooner than this was not held.
constexpr Duration kUnheld = milliseconds(500);
constexpr milliseconds kIdleWait = std::chrono::minutes(10);

}  // namespace

struct PollHub::Drive {
  enum class Phase : std::uint8_t { Ready, Asking, AfterChange };

  Drive(HttpRemote r, NamespaceId n, WakeSender w, StopFlag s, ChangeCursor c, std::shared_ptr<Cancel> e)
      : remote(std::move(r)),
        ns(std::move(n)),
        wakes(std::move(w)),
        stop(std::move(s)),
        cursor(std::move(c)),
        ended(std::move(e)) {}

  HttpRemote remote;
  NamespaceId ns;
  WakeSender wakes;
  StopFlag stop;
  ChangeCursor cursor;
  std::shared_ptr<Cancel> ended;
  std::unique_ptr<Cancel::Watch> watch;
  std::uint64_t key = 0;

  Phase phase = Phase::Ready;
  Instant next{};  // Ready: the next poll; AfterChange: the next look
  Instant earliest{};  // AfterChange: no poll before this
  Instant give_up{};
  Instant asked_at{};
  Instant due{};  // Asking: when the service ends a quiet hold
  std::int64_t polled = -1;
  std::uint64_t asked_ticket = 0;
  Duration backoff = kFirstBackoff;
  std::optional<HttpRemote::HeldWait> held;
  std::optional<std::string> fresh_token;
  bool gone = false;

  bool leaving() const { return stop->load() || (ended && ended->fired()); }

  void failed(const Error& error, Instant now) {
    Duration sleep = backoff;
    if (!transient(error)) {
      if (!wakes.send(Wake::Remote)) gone = true;
      sleep = kPollNonTransientSleep;
    }
    next = now + sleep;
    backoff = next_poll_backoff(backoff);
    phase = Phase::Ready;
  }
};

std::shared_ptr<PollHub> PollHub::start(const HttpRemote& remote, std::shared_ptr<Clock> clock) {
  auto held = remote.hold_many();
  if (held == nullptr) return nullptr;
  auto hub = std::make_shared<PollHub>(std::move(held), std::move(clock));
  auto thread = start_thread("sync-poll-hub", [raw = hub.get()] { raw->run(); });
  if (!thread) return nullptr;
  hub->thread_ = std::move(*thread);
  return hub;
}

PollHub::PollHub(std::unique_ptr<HeldExchanges> held, std::shared_ptr<Clock> clock)
    : held_(std::move(held)), clock_(std::move(clock)) {}

PollHub::~PollHub() {
  {
    std::lock_guard lock(mu_);
    quit_ = true;
  }
  wake();
  if (thread_.joinable()) thread_.join();
}

void PollHub::wake() {
  {
    std::lock_guard lock(mu_);
    woken_ = true;
  }
  woken_cv_.notify_all();
  held_->wake();
}

void PollHub::sleep_until(Instant until) {
  std::unique_lock lock(mu_);
  while (!woken_ && clock_->now() < until) clock_->wait_until(woken_cv_, lock, until);
}

void PollHub::add(HttpRemote remote, NamespaceId ns, WakeSender wakes, StopFlag stop, ChangeCursor cursor,
                  std::shared_ptr<Cancel> ended) {
  auto d = std::make_unique<Drive>(std::move(remote), std::move(ns), std::move(wakes), std::move(stop),
                                   std::move(cursor), std::move(ended));
  {
    std::lock_guard lock(mu_);
    incoming_.push_back(std::move(d));
  }
  wake();
}

void PollHub::run() {
  std::vector<std::unique_ptr<Drive>> drives;
  std::uint64_t next_key = 0;
  // The beats are counted from the hub's start.
  const Instant origin = clock_->now();
  auto next_beat = [origin](Instant now) {
    const auto into = (now - origin) % kBeat;
    Instant beat = now - into + kBeat;
    if (beat - now < kFirstBackoff) beat += kBeat;
    return beat;
  };
  HeldExchanges& held = *held_;

  for (;;) {
    std::vector<std::unique_ptr<Drive>> added;
    {
      std::lock_guard lock(mu_);
      if (quit_) break;
      woken_ = false;
      added.swap(incoming_);
    }
    // A watch of a cancel already fired wakes at once, so none is made under mu_.
    for (auto& d : added) {
      d->key = ++next_key;
      if (d->ended) d->watch = std::make_unique<Cancel::Watch>(d->ended.get(), [this] { wake(); });
      drives.push_back(std::move(d));
    }

    Instant now = clock_->now();
    std::optional<Instant> soonest;
    for (auto& dp : drives) {
      Drive& d = *dp;
      if (d.leaving()) d.gone = true;
      if (d.gone) continue;
      if (d.phase == Drive::Phase::AfterChange && now >= d.earliest) {
        // Until the runner has pulled, another poll would only answer
        // "changed" again; a pull that moved nothing ends the wait too, and
        // so does the longest back-off, should the runner never pull. The
        // runner's next ended pull wakes the hub, so that it does not look
        // again and again meanwhile: armed first, then looked at, so that a
        // pull ending in between is not missed.
        auto pulled = [&] {
          return d.cursor->load() != d.polled || d.cursor->pulled_after(d.asked_ticket) || now >= d.give_up;
        };
        if (!pulled()) d.cursor->notify_once([this] { wake(); });
        if (pulled()) {
          d.cursor->notify_once(nullptr);
          d.phase = Drive::Phase::Ready;
          d.next = now;
        } else {
          d.next = d.give_up;
        }
      }
      if (d.phase == Drive::Phase::Ready && now >= d.next) {
        d.polled = d.cursor->load();
        if (d.polled < 0) {
          d.next = now + kPollNoCursor;
        } else {
          const auto secs = std::chrono::ceil<seconds>(next_beat(now) - now).count();
          const auto timeout = static_cast<std::uint32_t>(std::clamp<std::int64_t>(secs, 1, kPollSeconds));
          d.due = now + seconds(timeout);
          auto wait = d.remote.held_wait(d.ns, d.polled, timeout, std::move(d.fresh_token));
          d.fresh_token.reset();
          if (!wait) {
            d.failed(wait.error(), now);
          } else {
            d.held = std::move(*wait);
            d.asked_at = now;
            d.phase = Drive::Phase::Asking;
            held.start(d.key, d.held->request);
          }
        }
      }
      if (d.gone) continue;
      if (d.phase != Drive::Phase::Asking && (!soonest || d.next < *soonest)) soonest = d.next;
    }
    for (auto& dp : drives) {
      if (dp->gone && dp->phase == Drive::Phase::Asking) held.drop(dp->key);
      if (dp->gone) dp->cursor->notify_once(nullptr);
    }
    std::erase_if(drives, [](const auto& dp) { return dp->gone; });

    milliseconds wait = kIdleWait;
    if (soonest) wait = std::max(milliseconds(0), std::chrono::ceil<milliseconds>(*soonest - now));
    HeldExchanges::Ended ended = held.wait(wait);
    // Quiet answers due on this same beat arrive within moments of each
    // other, and one answer may come in pieces (head, then body). Whatever
    // wakes the thread near the beat, those already in are read at once and
    // the rest after one sleep until they are due, so that a beat costs the
    // same wake-ups for ten drives as for one. Both choices below are made
    // for the moment of the wake, so that no gather sleeps without its look.
    const Instant woke = clock_->now();
    auto last_due = [&]() -> std::optional<Instant> {
      std::optional<Instant> last;
      for (const auto& dp : drives) {
        const Drive& d = *dp;
        if (d.phase != Drive::Phase::Asking || d.due > woke + kBeatWindow || d.due + kBeatWindow < woke) continue;
        if (std::any_of(ended.begin(), ended.end(), [&](const auto& e) { return e.first == d.key; })) continue;
        if (!last || d.due > *last) last = d.due;
      }
      return last;
    };
    if (last_due()) {
      for (auto& e : held.wait(milliseconds(0))) ended.push_back(std::move(e));
    }
    if (const auto last = last_due()) {
      sleep_until(std::max(*last, woke) + kPollGather);
      for (auto& e : held.wait(milliseconds(0))) ended.push_back(std::move(e));
    }

    now = clock_->now();
    for (auto& [key, response] : ended) {
      auto it = std::find_if(drives.begin(), drives.end(), [key = key](const auto& dp) { return dp->key == key; });
      if (it == drives.end()) continue;
      Drive& d = **it;
      if (d.phase != Drive::Phase::Asking || !d.held) continue;
      auto answer = d.remote.held_wait_answer(*d.held, std::move(response));
      d.held.reset();
      d.phase = Drive::Phase::Ready;
      d.next = now;
      if (!answer) {
        d.failed(answer.error(), now);
        continue;
      }
      if (!answer->wait) {
        d.fresh_token = std::move(answer->fresh_token);
        continue;
      }
      d.backoff = kFirstBackoff;
      if (!answer->wait->changed) {
        // One answered at once is paced, so that such a service is no spin.
        if (now - d.asked_at < kUnheld) d.next = now + kPollAfterQuiet;
        continue;
      }
      d.asked_ticket = d.cursor->last_ticket();
      if (!d.wakes.send(Wake::Remote)) {
        d.gone = true;
        continue;
      }
      d.phase = Drive::Phase::AfterChange;
      d.next = now + kPollAfterChange;
      d.earliest = d.next;
      d.give_up = d.next + kMaxBackoff;
    }
  }
  for (auto& dp : drives) {
    if (dp->phase == Drive::Phase::Asking) held.drop(dp->key);
    dp->cursor->notify_once(nullptr);
  }
}

}  // namespace drive::runner
