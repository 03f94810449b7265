/*
 * Computes 32-byte BLAKE3 digests, either piece by piece through Hasher or in one call through
 * ContentHash::of, and converts them to and from 64 lowercase hex digits.
 */
#include "drive/core/hash.h"

#include <blake3.h>

namespace drive {

// Defined here so that users of the header need not include blake3.h.
struct Hasher::State {
  blake3_hasher hasher;
};

Hasher::Hasher() : state_(std::make_unique<State>()) { blake3_hasher_init(&state_->hasher); }
// The destructor and moves are defaulted here because unique_ptr needs State complete to delete
// it.
Hasher::~Hasher() = default;
Hasher::Hasher(Hasher&&) noexcept = default;
Hasher& Hasher::operator=(Hasher&&) noexcept = default;

void Hasher::update(std::span<const std::byte> data) { blake3_hasher_update(&state_->hasher, data.data(), data.size()); }
void Hasher::update(const void* data, std::size_t size) { blake3_hasher_update(&state_->hasher, data, size); }
void Hasher::reset() { blake3_hasher_reset(&state_->hasher); }

// Leaves the hasher's state unchanged, so more data may be added afterwards and finalized again.
ContentHash Hasher::finalize() const {
  ContentHash::Bytes out{};
  blake3_hasher_finalize(&state_->hasher, out.data(), out.size());
  return ContentHash(out);
}

ContentHash ContentHash::of(std::span<const std::byte> data) {
  Hasher h;
  h.update(data);
  return h.finalize();
}

ContentHash ContentHash::of(std::string_view data) {
  Hasher h;
  h.update(data.data(), data.size());
  return h.finalize();
}

Result<ContentHash> ContentHash::from_hex(std::string_view text) {
  // Uppercase digits are refused too, so each hash has exactly one accepted spelling.
  if (text.size() != 64) return Error::invalid_hash(std::string(text));
  Bytes out{};
  for (std::size_t i = 0; i < 64; ++i) {
    char c = text[i];
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else return Error::invalid_hash(std::string(text));
    // The even digit sets the high half and the odd one is merged in: "6f" stores 0x60, then 0x6f.
    out[i / 2] = static_cast<std::uint8_t>(i % 2 == 0 ? v << 4 : out[i / 2] | v);
  }
  return ContentHash(out);
}

std::string ContentHash::to_hex() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s(64, '0');
  for (std::size_t i = 0; i < 32; ++i) {
    s[2 * i] = kHex[bytes_[i] >> 4];
    s[2 * i + 1] = kHex[bytes_[i] & 0x0f];
  }
  return s;
}

}  // namespace drive
