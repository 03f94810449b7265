// The cut search runs the gear hash two bytes per step: the first byte of a
// pair goes in pre-shifted (GEAR_LS) and is tested against the mask shifted
// alike. Masks never use the top bit, so this finds the same positions as the
// one-byte-per-step rule.
//
// Long ranges are searched in groups of four interleaved lanes, which keeps
// the CPU busy where one chain of shifts and adds would stall it. This is
// exact because h at position p only depends on the 64 bytes up to p (older
// bytes are shifted out): a lane that starts 64 bytes early computes the same
// values as the one chain from the block's start. A group only answers
// "somewhere in here"; the plain loop then finds the first position.

#include "cut_rule.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "drive/chunker/gear.h"

namespace drive::chunker {
namespace {

constexpr std::size_t kNotFound = std::numeric_limits<std::size_t>::max();
constexpr std::size_t kLane = 4096;         // positions per lane, even
constexpr std::size_t kGroup = 4 * kLane;
constexpr std::size_t kHistory = 64;        // bytes that determine h

// h just before position `from`, hashing from `origin` (where h starts at 0).
// All positions are even.
inline std::uint64_t warm_up(const std::uint8_t* w, std::size_t origin, std::size_t from) {
  std::uint64_t h = 0;
  for (std::size_t a = std::max(origin, from >= kHistory ? from - kHistory : 0); a < from; a += 2) {
    h = (h << 2) + GEAR_LS[w[a]] + GEAR[w[a + 1]];
  }
  return h;
}

// First position in [from, to) whose h matches `mask`, or kNotFound.
std::size_t scan_plain(const std::uint8_t* w, std::size_t origin, std::size_t from, std::size_t to,
                       std::uint64_t mask) {
  std::uint64_t h = warm_up(w, origin, from);
  const std::uint64_t mask_ls = mask << 1;
  for (std::size_t a = from; a < to; a += 2) {
    h = (h << 2) + GEAR_LS[w[a]];
    if ((h & mask_ls) == 0) return a;
    h += GEAR[w[a + 1]];
    if ((h & mask) == 0) return a + 1;
  }
  return kNotFound;
}

// Whether any position in [from, from + kGroup) matches `mask`.
bool group_matches(const std::uint8_t* w, std::size_t origin, std::size_t from, std::uint64_t mask) {
  const std::uint8_t* p0 = w + from;
  const std::uint8_t* p1 = p0 + kLane;
  const std::uint8_t* p2 = p1 + kLane;
  const std::uint8_t* p3 = p2 + kLane;
  std::uint64_t h0 = warm_up(w, origin, from);
  std::uint64_t h1 = warm_up(w, origin, from + kLane);
  std::uint64_t h2 = warm_up(w, origin, from + 2 * kLane);
  std::uint64_t h3 = warm_up(w, origin, from + 3 * kLane);
  const std::uint64_t mask_ls = mask << 1;
  // x & mask < 2^63, so it is 0 exactly when x & mask - 1 has its top bit set:
  // one OR-chain and one branch per step instead of eight.
  for (std::size_t i = 0; i < kLane; i += 2) {
    h0 = (h0 << 2) + GEAR_LS[p0[i]];
    h1 = (h1 << 2) + GEAR_LS[p1[i]];
    h2 = (h2 << 2) + GEAR_LS[p2[i]];
    h3 = (h3 << 2) + GEAR_LS[p3[i]];
    std::uint64_t zero = ((h0 & mask_ls) - 1) | ((h1 & mask_ls) - 1) | ((h2 & mask_ls) - 1) | ((h3 & mask_ls) - 1);
    h0 += GEAR[p0[i + 1]];
    h1 += GEAR[p1[i + 1]];
    h2 += GEAR[p2[i + 1]];
    h3 += GEAR[p3[i + 1]];
    zero |= ((h0 & mask) - 1) | ((h1 & mask) - 1) | ((h2 & mask) - 1) | ((h3 & mask) - 1);
    if (zero >> 63) return true;
  }
  return false;
}

std::size_t scan(const std::uint8_t* w, std::size_t origin, std::size_t from, std::size_t to, std::uint64_t mask) {
  std::size_t q = from;
  for (; to - q >= kGroup; q += kGroup) {
    if (group_matches(w, origin, q, mask)) return scan_plain(w, origin, q, q + kGroup, mask);
  }
  return scan_plain(w, origin, q, to, mask);
}

}  // namespace

Result<CutRule> CutRule::make(std::size_t min, std::size_t avg, std::size_t max) {
  auto sizes = [&] {
    return " (min " + std::to_string(min) + ", avg " + std::to_string(avg) + ", max " + std::to_string(max) + ")";
  };
  if (min < 2 || !(min < avg && avg < max)) {
    return Error::chunking("block sizes must satisfy 2 <= min < avg < max" + sizes());
  }
  if (max > std::numeric_limits<std::uint32_t>::max()) {
    return Error::chunking("maximum block size exceeds 32 bits" + sizes());
  }
  // log2 of an integer is never exactly halfway, so rounding is unambiguous.
  const double bits = std::round(std::log2(static_cast<double>(avg)));
  if (bits < 1.0 || bits > 24.0) {
    return Error::chunking("average block size out of range" + sizes());
  }
  const auto b = static_cast<std::size_t>(bits);
  return CutRule(min, avg, max, MASKS[b + 1], MASKS[b - 1]);
}

std::size_t CutRule::cut_point(const std::uint8_t* w, std::size_t len) const {
  if (len <= min_) return len;
  const std::size_t center = std::min(len, avg_);
  const std::size_t limit = std::min(len, max_);
  const std::size_t origin = 2 * (min_ / 2);
  const std::size_t switch_at = 2 * (center / 2);
  const std::size_t end = 2 * (limit / 2);

  std::size_t p = scan(w, origin, origin, switch_at, mask_s_);
  if (p != kNotFound) return p;
  p = scan(w, origin, switch_at, end, mask_l_);
  return p != kNotFound ? p : limit;
}

}  // namespace drive::chunker
