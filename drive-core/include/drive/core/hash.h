// ContentHash: the BLAKE3-256 digest that names file content and blocks.
// Text form is 64 lowercase hex digits. Plain value; Hasher is single-threaded.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "drive/core/result.h"

namespace drive {

class ContentHash {
 public:
  using Bytes = std::array<std::uint8_t, 32>;

  ContentHash() : bytes_{} {}
  explicit ContentHash(const Bytes& bytes) : bytes_(bytes) {}

  static ContentHash of(std::span<const std::byte> data);
  static ContentHash of(std::string_view data);
  // Exactly 64 characters of 0-9 / a-f; anything else is Error::InvalidHash.
  static Result<ContentHash> from_hex(std::string_view text);

  std::string to_hex() const;
  const Bytes& bytes() const { return bytes_; }

  friend bool operator==(const ContentHash&, const ContentHash&) = default;
  // Byte order. Written out because not every standard library defines <=>
  // for std::array yet.
  friend std::strong_ordering operator<=>(const ContentHash& a, const ContentHash& b) {
    return std::memcmp(a.bytes_.data(), b.bytes_.data(), a.bytes_.size()) <=> 0;
  }
  friend std::ostream& operator<<(std::ostream& os, const ContentHash& h) { return os << h.to_hex(); }

 private:
  Bytes bytes_;
};

// Incremental BLAKE3 over a stream of bytes.
class Hasher {
 public:
  Hasher();
  ~Hasher();
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;
  Hasher(Hasher&&) noexcept;
  Hasher& operator=(Hasher&&) noexcept;

  void update(std::span<const std::byte> data);
  void update(const void* data, std::size_t size);
  ContentHash finalize() const;
  void reset();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace drive

template <>
struct std::hash<drive::ContentHash> {
  std::size_t operator()(const drive::ContentHash& h) const noexcept {
    std::size_t v = 0;
    std::memcpy(&v, h.bytes().data(), sizeof v);
    return v;
  }
};
