/*
 * Helpers take stripe numbers from next_ under the mutex, read and search without it, then publish
 * the candidates or the error in slots_[j % ahead_]. The calling thread collects them with
 * stripe() and, through release_below(), moves the bound that lets helpers take further stripes.
 * Both sides sleep on one condition variable.
 */
#include "stripe_search.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "drive/core/thread_name.h"

namespace drive::chunker {
namespace {

constexpr std::size_t kHistory = 64;

}  // namespace

// ahead_ allows for a block that starts late in a stripe: with a 100 MiB maximum it is 102, while
// with 8 MiB the sum is 10 and kAhead's 64 wins.
StripeSearch::StripeSearch(int fd, std::uint64_t size, const CutRule& rule, std::size_t helpers)
    : fd_(fd),
      size_(size),
      rule_(rule),
      // A block's search may reach this far past the release; a slot must
      // never be asked for before its stripe was taken.
      ahead_(std::max<std::uint64_t>(kAhead, rule.max() / kStripe + 2)),
      slots_(static_cast<std::size_t>(ahead_)) {
  try {
    for (std::size_t k = 0; k < helpers; ++k) helpers_.emplace_back([this] {
        name_this_thread("chunk-search");
        run();
      });
  } catch (const std::system_error&) {
    // The destructor does not run when a constructor throws, and destroying a joinable thread ends
    // the process, so the helpers already started are joined here.
    stop();
    throw;
  }
}

StripeSearch::~StripeSearch() { stop(); }

void StripeSearch::stop() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, or a helper that has just tested its condition could fall asleep after
    // the notify and miss it.
    stopping_ = true;
  }
  changed_.notify_all();
  for (auto& t : helpers_) t.join();
  helpers_.clear();
}

Status StripeSearch::search(std::uint64_t j, std::vector<std::uint8_t>& buf,
                            std::vector<CutRule::Candidate>& found) const {
  const std::uint64_t begin = j * kStripe;
  const std::uint64_t end = std::min(size_, begin + kStripe);
  // Stripe 1 begins at 1048576 and reads from 1048512. begin - from is 0 or 64, even as
  // candidates() requires.
  const std::uint64_t from = begin >= kHistory ? begin - kHistory : 0;
  const auto len = static_cast<std::size_t>(end - from);
  buf.resize(len);
  for (std::size_t got = 0; got < len;) {
    const ssize_t n = ::pread(fd_, buf.data() + got, len - got, static_cast<off_t>(from + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::io_from_errno(errno);
    if (n == 0) return Error::chunking("changed");
    got += static_cast<std::size_t>(n);
  }
  // The hash starts at 0 at the file's start, or 64 bytes before the stripe.
  rule_.candidates(buf.data(), 0, static_cast<std::size_t>(begin - from), len, from, found);
  return ok();
}

void StripeSearch::run() {
  std::vector<std::uint8_t> buf;
  std::vector<CutRule::Candidate> found;
  for (;;) {
    std::uint64_t j = 0;
    {
      // Stripes go to whichever helper is free, so one that loses its CPU
      // holds up a single stripe, not every third one.
      std::unique_lock lock(mutex_);
      ++sleepers_;
      changed_.wait(lock, [&] { return stopping_ || next_ * kStripe >= size_ || next_ < released_ + ahead_; });
      --sleepers_;
      if (stopping_ || next_ * kStripe >= size_) return;
      j = next_++;
    }
    found.clear();
    Status status = search(j, buf, found);
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      Slot& slot = slots_[j % ahead_];
      slot.found.swap(found);
      slot.status = std::move(status);
      slot.ready = true;
      wake = sleepers_ > 0;
    }
    // Helpers and the caller wait for different conditions, so waking just one could pick the
    // wrong thread.
    if (wake) changed_.notify_all();
  }
}

Result<const std::vector<CutRule::Candidate>*> StripeSearch::stripe(std::uint64_t j) {
  std::unique_lock lock(mutex_);
  Slot& slot = slots_[j % ahead_];
  ++sleepers_;
  changed_.wait(lock, [&] { return slot.ready; });
  --sleepers_;
  if (!slot.status.ok()) return slot.status.error();
  return &slot.found;
}

void StripeSearch::release_below(std::uint64_t pos) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    // With pos at 2.5 MiB, stripes 0 and 1 are released and stripe 2 stays.
    for (; (released_ + 1) * kStripe <= pos; ++released_) slots_[released_ % ahead_].ready = false;
    wake = sleepers_ > 0;
  }
  if (wake) changed_.notify_all();
}

}  // namespace drive::chunker
