// The cut rule: where the next block ends inside a window of bytes. Internal
// to the chunker. A CutRule is immutable once made; use it from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "drive/core/result.h"

namespace drive::chunker {

class CutRule {
 public:
  // Checks the sizes: 2 <= min < avg < max <= 2^32 - 1 and round(log2(avg))
  // in 1..24; anything else is Error::Chunking. (A minimum below 2 could cut
  // an empty block and never advance.)
  static Result<CutRule> make(std::size_t min, std::size_t avg, std::size_t max);

  std::size_t min() const { return min_; }
  std::size_t avg() const { return avg_; }
  std::size_t max() const { return max_; }
  std::uint64_t strict_mask() const { return mask_s_; }
  std::uint64_t loose_mask() const { return mask_l_; }

  // Length of the block at the front of `window` (`len` bytes, at most
  // max() unless it is the end of the input). Returns 1..len for len > 0.
  std::size_t cut_point(const std::uint8_t* window, std::size_t len) const;

  // A position whose gear hash meets the strict or the loose mask. From 64
  // positions past the start of a block's search the hash no longer depends
  // on where the block began, so such positions can be found ahead of the
  // cuts, in parallel.
  struct Candidate {
    std::uint64_t pos;
    bool strict;
    bool loose;
  };

  // Appends, in order, every position p in [from, to) of `w` whose hash
  // (h = 0 just before `origin`) meets either mask, as base + p. from - origin
  // must be even; bytes from max(origin, from - 64) are read.
  void candidates(const std::uint8_t* w, std::size_t origin, std::size_t from, std::size_t to, std::uint64_t base,
                  std::vector<Candidate>& out) const;

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // The positions a window of `len` (> min()) bytes tests: from `start` to
  // before `end`, with the loose mask from `switch_at` on; `limit` is the
  // cut when none matches.
  struct Search {
    std::size_t start, switch_at, end, limit;
  };
  Search search(std::size_t len) const;

  // The first cut among the positions [s.start, to) of the window (to even,
  // or s.end), hashing from the block's start; kNone when there is none.
  std::size_t first_cut(const std::uint8_t* window, const Search& s, std::size_t to) const;

  // Whether a candidate at window offset `at` (in [s.start, s.end)) cuts.
  static bool cuts(const Candidate& c, std::size_t at, const Search& s) {
    return at < s.switch_at ? c.strict : c.loose;
  }

 private:
  CutRule(std::size_t min, std::size_t avg, std::size_t max, std::uint64_t mask_s, std::uint64_t mask_l)
      : min_(min), avg_(avg), max_(max), mask_s_(mask_s), mask_l_(mask_l) {}

  std::size_t min_;
  std::size_t avg_;
  std::size_t max_;
  std::uint64_t mask_s_;
  std::uint64_t mask_l_;
};

}  // namespace drive::chunker
