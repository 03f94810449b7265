// Identifiers: 128-bit UUIDs, one distinct type per thing identified. New ids
// are version-7 UUIDs from one process-wide generator (thread-safe), so ids of
// one process strictly increase in creation order. Ids order by their bytes.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "drive/core/result.h"

namespace drive {

using Uuid = std::array<std::uint8_t, 16>;

namespace ids {
// A fresh version-7 UUID (thread-safe).
Uuid generate();
// Parses the hyphenated, plain 32-digit, braced and "urn:uuid:" forms.
Result<Uuid> parse(std::string_view text);
std::string format(const Uuid& bytes);
}  // namespace ids

template <class Tag>
class BasicId {
 public:
  // The default value is a fresh id, never the nil UUID.
  BasicId() : bytes_(ids::generate()) {}
  static BasicId generate() { return BasicId(); }
  static BasicId from_bytes(const Uuid& bytes) { return BasicId(bytes, 0); }
  static Result<BasicId> from_str(std::string_view text) {
    auto parsed = ids::parse(text);
    if (!parsed) return parsed.take_error();
    return from_bytes(*parsed);
  }

  const Uuid& bytes() const { return bytes_; }
  std::string to_string() const { return ids::format(bytes_); }

  // Re-label the same 16 bytes as another id type (the root folder of a
  // drive has the drive's namespace id as its node id).
  template <class Other>
  Other as() const { return Other::from_bytes(bytes_); }

  friend bool operator==(const BasicId&, const BasicId&) = default;
  friend std::strong_ordering operator<=>(const BasicId& a, const BasicId& b) {
    int c = std::memcmp(a.bytes_.data(), b.bytes_.data(), a.bytes_.size());
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
  }
  friend std::ostream& operator<<(std::ostream& os, const BasicId& id) { return os << id.to_string(); }

 private:
  BasicId(const Uuid& bytes, int) : bytes_(bytes) {}
  Uuid bytes_;
};

using NodeId = BasicId<struct NodeIdTag>;
using NamespaceId = BasicId<struct NamespaceIdTag>;
using OpId = BasicId<struct OpIdTag>;
using AccountId = BasicId<struct AccountIdTag>;
using DeviceId = BasicId<struct DeviceIdTag>;
using RevisionId = BasicId<struct RevisionIdTag>;

// The root folder of a drive.
inline NodeId root_of(const NamespaceId& ns) { return ns.as<NodeId>(); }

}  // namespace drive

template <class Tag>
struct std::hash<drive::BasicId<Tag>> {
  std::size_t operator()(const drive::BasicId<Tag>& id) const noexcept {
    std::uint64_t a = 0, b = 0;
    std::memcpy(&a, id.bytes().data(), 8);
    std::memcpy(&b, id.bytes().data() + 8, 8);
    // splitmix64 finaliser over both halves: every input bit reaches the low bits.
    std::uint64_t x = a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::size_t>(x ^ (x >> 31));
  }
};
