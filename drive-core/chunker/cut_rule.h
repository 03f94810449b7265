// The cut rule: where the next block ends inside a window of bytes. Internal
// to the chunker. A CutRule is immutable once made; use it from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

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
