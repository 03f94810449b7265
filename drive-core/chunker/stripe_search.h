// The cut search of a file spread over helper threads, each reading the
// stripes it searches by itself. Internal to the file chunker
// (striped_file.h).
//
// Stripe j holds the candidates (CutRule::Candidate) among stream positions
// [j * kStripe, (j + 1) * kStripe) of the file's first `size` bytes; the
// gear hash forgets bytes 64 positions back, so a helper reads only the 64
// bytes before its stripe besides the stripe. Helpers run a bounded number
// of stripes ahead of the last release (at least kAhead, and all that one
// maximum block spans), so memory stays bounded. Owned and
// called by one thread; the helpers live as long as the object.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "cut_rule.h"
#include "drive/core/result.h"

namespace drive::chunker {

class StripeSearch {
 public:
  static constexpr std::size_t kStripe = 1 << 20;

  // Starts `helpers` (at least 1) threads searching `fd` (read with pread
  // only); throws std::system_error when they cannot start. `rule` must
  // outlive it.
  StripeSearch(int fd, std::uint64_t size, const CutRule& rule, std::size_t helpers);
  ~StripeSearch();  // abandons the search and joins the helpers
  StripeSearch(const StripeSearch&) = delete;
  StripeSearch& operator=(const StripeSearch&) = delete;

  // Stripe j's candidates in order, waiting for them; valid until the
  // stripe is released. Error::Io when its read failed; Error::Chunking
  // "changed" when the file ended early. j must not lie below the release.
  Result<const std::vector<CutRule::Candidate>*> stripe(std::uint64_t j);

  // Stripes that end at or before `pos` are needed no more.
  void release_below(std::uint64_t pos);

 private:
  static constexpr std::size_t kAhead = 64;
  struct Slot {
    bool ready = false;
    Status status = ok();
    std::vector<CutRule::Candidate> found;
  };
  void run();
  Status search(std::uint64_t j, std::vector<std::uint8_t>& buf, std::vector<CutRule::Candidate>& found) const;
  void stop();

  const int fd_;
  const std::uint64_t size_;
  const CutRule& rule_;

  std::mutex mutex_;
  std::condition_variable changed_;
  const std::uint64_t ahead_;
  std::vector<Slot> slots_;     // stripe j in slots_[j % ahead_]
  std::uint64_t released_ = 0;  // stripes below it are released
  std::uint64_t next_ = 0;      // the next stripe for a helper to take
  // Wakes cost more than the lock on a busy machine: only sleepers get one.
  std::size_t sleepers_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> helpers_;
};

}  // namespace drive::chunker
