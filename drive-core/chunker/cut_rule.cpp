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
#include <vector>

#include "drive/chunker/gear.h"

namespace drive::chunker {
namespace {

constexpr std::size_t kNotFound = CutRule::kNone;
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

// Calls `hit(a, h)` for each position a in [from, to) whose h matches `mask`,
// in order, until it returns true; returns that position or kNotFound. The
// h handed over agrees with the one-byte h at a on every bit but the top.
template <class Hit>
std::size_t scan_plain(const std::uint8_t* w, std::size_t origin, std::size_t from, std::size_t to,
                       std::uint64_t mask, const Hit& hit) {
  std::uint64_t h = warm_up(w, origin, from);
  const std::uint64_t mask_ls = mask << 1;
  for (std::size_t a = from; a < to; a += 2) {
    h = (h << 2) + GEAR_LS[w[a]];
    if ((h & mask_ls) == 0 && hit(a, h >> 1)) return a;
    h += GEAR[w[a + 1]];
    if ((h & mask) == 0 && hit(a + 1, h)) return a + 1;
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
  // A branch per position, never taken but at a match, costs less than
  // folding the tests into one: the predictor hides it.
  for (std::size_t i = 0; i < kLane; i += 2) {
    h0 = (h0 << 2) + GEAR_LS[p0[i]];
    if ((h0 & mask_ls) == 0) [[unlikely]] return true;
    h0 += GEAR[p0[i + 1]];
    if ((h0 & mask) == 0) [[unlikely]] return true;
    h1 = (h1 << 2) + GEAR_LS[p1[i]];
    if ((h1 & mask_ls) == 0) [[unlikely]] return true;
    h1 += GEAR[p1[i + 1]];
    if ((h1 & mask) == 0) [[unlikely]] return true;
    h2 = (h2 << 2) + GEAR_LS[p2[i]];
    if ((h2 & mask_ls) == 0) [[unlikely]] return true;
    h2 += GEAR[p2[i + 1]];
    if ((h2 & mask) == 0) [[unlikely]] return true;
    h3 = (h3 << 2) + GEAR_LS[p3[i]];
    if ((h3 & mask_ls) == 0) [[unlikely]] return true;
    h3 += GEAR[p3[i + 1]];
    if ((h3 & mask) == 0) [[unlikely]] return true;
  }
  return false;
}

template <class Hit>
std::size_t scan(const std::uint8_t* w, std::size_t origin, std::size_t from, std::size_t to, std::uint64_t mask,
                 const Hit& hit) {
  std::size_t q = from;
  for (; to - q >= kGroup; q += kGroup) {
    if (!group_matches(w, origin, q, mask)) continue;
    const std::size_t p = scan_plain(w, origin, q, q + kGroup, mask, hit);
    if (p != kNotFound) return p;
  }
  return scan_plain(w, origin, q, to, mask, hit);
}

constexpr auto kFirst = [](std::size_t, std::uint64_t) { return true; };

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

CutRule::Search CutRule::search(std::size_t len) const {
  const std::size_t center = std::min(len, avg_);
  const std::size_t limit = std::min(len, max_);
  return Search{2 * (min_ / 2), 2 * (center / 2), 2 * (limit / 2), limit};
}

std::size_t CutRule::first_cut(const std::uint8_t* w, const Search& s, std::size_t to) const {
  to = std::clamp(to, s.start, s.end);
  const std::size_t p = scan(w, s.start, s.start, std::min(s.switch_at, to), mask_s_, kFirst);
  if (p != kNotFound) return p;
  return scan(w, s.start, std::min(s.switch_at, to), to, mask_l_, kFirst);
}

std::size_t CutRule::cut_point(const std::uint8_t* w, std::size_t len) const {
  if (len <= min_) return len;
  const Search s = search(len);
  const std::size_t p = first_cut(w, s, s.end);
  return p != kNone ? p : s.limit;
}

void CutRule::candidates(const std::uint8_t* w, std::size_t origin, std::size_t from, std::size_t to, std::uint64_t base,
                         std::vector<Candidate>& out) const {
  const auto keep = [&](std::size_t p, std::uint64_t h) {
    const bool strict = (h & mask_s_) == 0;
    const bool loose = (h & mask_l_) == 0;
    if (strict || loose) out.push_back(Candidate{base + p, strict, loose});
    return false;
  };
  // Every position meeting either mask meets their intersection.
  const std::size_t even = from + (to - from) / 2 * 2;
  scan(w, origin, from, even, mask_s_ & mask_l_, keep);
  if (even < to) keep(even, (warm_up(w, origin, even) << 1) + GEAR[w[even]]);
}

}  // namespace drive::chunker
