/*
 * Makes, parses and prints UUIDs. New ids follow the version 7 layout: a 48-bit millisecond time,
 * a 42-bit counter and 32 random bits. One mutex-guarded generator for the process hands out
 * rising time and counter pairs, while random bits come from a pool in each thread.
 */
#include "drive/core/ids.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "drive/core/time.h"

namespace drive::ids {
namespace {

void random_bytes(void* out, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(out);
  while (size > 0) {
    // getrandom may deliver fewer bytes than asked for, so the loop continues with the rest.
    ssize_t n = getrandom(p, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::abort();  // no entropy source: nothing sensible to continue with
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Ids are made in bulk (a scan builds one per file): draw the random bits
// from a per-thread pool refilled in one system call, not one call per id.
class RandomPool {
 public:
  void take(void* out, std::size_t size) {
    // A request that does not fit drops the remainder and refills: with 1022 bytes used, asking
    // for 4 starts a new pool. Requests must not exceed the pool's 1024 bytes.
    if (size > sizeof pool_ - used_) {
      random_bytes(pool_, sizeof pool_);
      used_ = 0;
    }
    std::memcpy(out, pool_ + used_, size);
    std::memset(pool_ + used_, 0, size);  // never hand out the same bits twice
    used_ += size;
  }

 private:
  std::uint8_t pool_[1024] = {};
  // Starts as fully used, so the first take() fills the pool.
  std::size_t used_ = sizeof pool_;
};

void pooled_random(void* out, std::size_t size) {
  thread_local RandomPool pool;
  pool.take(out, size);
}

std::uint64_t random_u64() {
  std::uint64_t v = 0;
  pooled_random(&v, sizeof v);
  return v;
}

constexpr std::uint64_t kCounterMax = (std::uint64_t{1} << 42) - 1;

struct Generator {
  std::mutex mutex;
  std::uint64_t last_ms = 0;
  std::uint64_t counter = 0;

  // Returns the (time stamp, counter) pair of the next id.
  std::pair<std::uint64_t, std::uint64_t> next() {
    auto clock = static_cast<std::uint64_t>(now_ms());
    std::lock_guard lock(mutex);
    if (clock > last_ms) {
      last_ms = clock;
      // Seeding only 41 of the 42 bits leaves at least 2^41 increments before the counter runs
      // out.
      counter = random_u64() & ((std::uint64_t{1} << 41) - 1);
    } else if (counter == kCounterMax) {
      // An exhausted counter borrows the next millisecond, so the stamp may run ahead of the
      // clock.
      ++last_ms;
      counter = random_u64() & ((std::uint64_t{1} << 41) - 1);
    } else {
      // Also taken when the clock has gone backwards: the old stamp is kept and the pairs still
      // rise.
      ++counter;
    }
    return {last_ms, counter};
  }
};

Generator& generator() {
  static Generator g;
  return g;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool parse_hyphenated(std::string_view t, Uuid& out) {
  if (t.size() != 36) return false;
  std::size_t byte = 0;
  for (std::size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (t[i] != '-') return false;
      ++i;
      continue;
    }
    // The groups between hyphens have even lengths, so a pair never straddles a hyphen and i + 1
    // stays below 36.
    int hi = hex_value(t[i]), lo = hex_value(t[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[byte++] = static_cast<std::uint8_t>(hi << 4 | lo);
    i += 2;
  }
  return byte == 16;
}

bool parse_plain(std::string_view t, Uuid& out) {
  if (t.size() != 32) return false;
  for (std::size_t i = 0; i < 16; ++i) {
    int hi = hex_value(t[2 * i]), lo = hex_value(t[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return true;
}

}  // namespace

Uuid generate() {
  auto [ms, counter] = generator().next();
  Uuid b{};
  // Big-endian, so comparing ids byte by byte compares their times first.
  for (int i = 0; i < 6; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(ms >> (40 - 8 * i));
  // The version and variant bits split the counter: 4 bits go here, 8 in the next byte, 6 beside
  // the variant, then 24 in the last three, 42 in all.
  b[6] = static_cast<std::uint8_t>(0x70 | ((counter >> 38) & 0x0f));
  b[7] = static_cast<std::uint8_t>(counter >> 30);
  b[8] = static_cast<std::uint8_t>(0x80 | ((counter >> 24) & 0x3f));
  b[9] = static_cast<std::uint8_t>(counter >> 16);
  b[10] = static_cast<std::uint8_t>(counter >> 8);
  b[11] = static_cast<std::uint8_t>(counter);
  pooled_random(&b[12], 4);
  return b;
}

// The length selects the form: hyphenated, plain, braced, or with a lowercase "urn:uuid:" prefix
// (9 + 36 = 45). Digits may be of either case, and version bits are not checked.
Result<Uuid> parse(std::string_view text) {
  Uuid out{};
  std::string_view t = text;
  bool ok = false;
  if (t.size() == 36) {
    ok = parse_hyphenated(t, out);
  } else if (t.size() == 32) {
    ok = parse_plain(t, out);
  } else if (t.size() == 38 && t.front() == '{' && t.back() == '}') {
    ok = parse_hyphenated(t.substr(1, 36), out);
  } else if (t.size() == 45 && t.substr(0, 9) == "urn:uuid:") {
    ok = parse_hyphenated(t.substr(9), out);
  }
  if (!ok) return Error::invalid_id(std::string(text));
  return out;
}

std::string format(const Uuid& b) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  s.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    // Hyphens go before these bytes, giving groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
    s.push_back(kHex[b[i] >> 4]);
    s.push_back(kHex[b[i] & 0x0f]);
  }
  return s;
}

}  // namespace drive::ids
