// minisign signatures, checked with libsodium.
//
// Public key: the base64 text of the two-line key file; its second line is
// base64 of "Ed", the 8-byte key id and the 32-byte Ed25519 key.
// Signature: the base64 text of the four-line signature file:
//   untrusted comment: ...
//   base64 of the algorithm ("Ed": over the bytes; "ED": over their
//     BLAKE2b-512), the 8-byte key id and the 64-byte signature
//   trusted comment: {comment}
//   base64 of the 64-byte global signature over signature || comment
// The key ids must match; both signatures must verify.
//
// Pure; any thread. Failures are Error::InvalidValue with a short text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "drive/core/result.h"

namespace drive::update {

struct PublicKey {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED"
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global{};
};

Result<PublicKey> read_public_key(std::string_view base64_file);
Result<Signature> read_signature(std::string_view base64_file);

// Checks `bytes` against the signature; the verified trusted comment.
Result<std::string> verify(const PublicKey& key, const Signature& signature, std::string_view bytes);

// Key and signature as base64 file texts, then verify.
Result<std::string> verify(std::string_view base64_key, std::string_view base64_signature, std::string_view bytes);

// Releases name their version in the trusted comment as one tab-separated
// field "version:{v}". Fails unless exactly one such field exists and equals
// `version` byte for byte, so that an unsigned offer cannot relabel an older
// signed package.
Status signed_version_is(std::string_view trusted_comment, std::string_view version);

}  // namespace drive::update
