/*
 * Decodes minisign keys and signatures and checks package bytes against them with libsodium. Both
 * readers undo two layers of base64: the whole file text first, then single lines inside it.
 * verify compares the key ids, checks the signature over the package, then the global signature
 * that binds the trusted comment to it, and returns the comment only if all of that holds.
 * signed_version_is then compares the version named in such a comment with the one expected.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace drive::update {

namespace {

Error bad(std::string text) { return Error::invalid_value(std::move(text)); }

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  while (!s.empty() && (s.front() == '\n' || s.front() == '\r' || s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  return s;
}

// Decodes strictly: apart from whitespace at both ends, each character must belong to the base64
// text. Four characters make three bytes, and the spare 3 covers the rounding: the 56 characters
// of a key line get room for 45 bytes and yield 42.
std::optional<std::string> base64(std::string_view text) {
  text = trim(text);
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first foreign character and still reports
  // success. Comparing `end` with the end of the text is what refuses such input.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

// Splits at '\n' and drops one '\r' before it, so "a\r\nb\n" gives "a" and "b" with no empty line
// at the end. The views point into `text`, which must outlive them.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

// Reads N bytes from `from` without a check, so callers test the decoded length first.
template <std::size_t N>
void copy(std::array<std::uint8_t, N>& to, std::string_view from) {
  std::memcpy(to.data(), from.data(), N);
}

bool init() {
  // The static runs sodium_init once, even with several threads. It returns 1 when the library was
  // already set up, hence `>= 0`.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

Result<PublicKey> read_public_key(std::string_view base64_file) {
  auto file = base64(base64_file);
  if (!file) return bad("the update key is not base64");
  const auto l = lines(*file);
  if (l.size() < 2) return bad("the update key file has no key line");
  auto raw = base64(l[1]);
  // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key. The substr offsets 2
  // and 10 below rely on this check.
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) return bad("the update key line is not an Ed25519 key");
  PublicKey k;
  copy(k.id, std::string_view(*raw).substr(2, 8));
  copy(k.key, std::string_view(*raw).substr(10, 32));
  return k;
}

Result<Signature> read_signature(std::string_view base64_file) {
  auto file = base64(base64_file);
  if (!file) return bad("the package signature is not base64");
  const auto l = lines(*file);
  if (l.size() < 4) return bad("the package signature file is incomplete");
  auto raw = base64(l[1]);
  // 2 + 8 + 64 = 74 bytes: algorithm, key id, signature.
  if (!raw || raw->size() != 74) return bad("the package signature line is malformed");
  Signature s;
  if (raw->compare(0, 2, "ED") == 0) {
    s.prehashed = true;
  } else if (raw->compare(0, 2, "Ed") != 0) {
    return bad("the package signature uses an unknown algorithm");
  }
  copy(s.key_id, std::string_view(*raw).substr(2, 8));
  copy(s.signature, std::string_view(*raw).substr(10, 64));
  constexpr std::string_view kTrusted = "trusted comment: ";
  // The comment is kept exactly as it follows the prefix, inner and trailing spaces included,
  // because the global signature covers those bytes.
  if (l[2].substr(0, kTrusted.size()) != kTrusted) return bad("the package signature has no trusted comment");
  s.trusted_comment = std::string(l[2].substr(kTrusted.size()));
  auto global = base64(l[3]);
  if (!global || global->size() != 64) return bad("the package signature's global signature is malformed");
  copy(s.global, *global);
  return s;
}

Result<std::string> verify(const PublicKey& key, const Signature& sig, std::string_view bytes) {
  if (!init()) return bad("the signature library cannot start");
  // The id only tells keys apart and proves nothing; testing it first gives a clearer error than a
  // failed signature.
  if (key.id != sig.key_id) return bad("the package was signed with another key");
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  int rc = 0;
  if (sig.prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash_state state;
    // Init and final must name the same length, here 64 bytes. It is part of the BLAKE2b
    // parameters, so another length would give an unrelated digest.
    crypto_generichash_init(&state, nullptr, 0, sizeof digest);
    crypto_generichash_update(&state, data, bytes.size());
    crypto_generichash_final(&state, digest, sizeof digest);
    rc = crypto_sign_verify_detached(sig.signature.data(), digest, sizeof digest, key.key.data());
  } else {
    rc = crypto_sign_verify_detached(sig.signature.data(), data, bytes.size(), key.key.data());
  }
  if (rc != 0) return bad("the package signature does not verify");
  // The signed message is the 64 raw signature bytes followed directly by the comment. A comment
  // taken from another package's signature therefore fails here.
  std::string global_message(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
  global_message += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global.data(), reinterpret_cast<const unsigned char*>(global_message.data()),
                                  global_message.size(), key.key.data()) != 0)
    return bad("the package signature's trusted comment does not verify");
  return sig.trusted_comment;
}

Result<std::string> verify(std::string_view base64_key, std::string_view base64_signature, std::string_view bytes) {
  DRIVE_ASSIGN(const PublicKey key, read_public_key(base64_key));
  DRIVE_ASSIGN(const Signature sig, read_signature(base64_signature));
  return verify(key, sig, bytes);
}

// Walks the tab-separated fields. For "timestamp:1\tversion:1.2.4" the first tab is at 11, so the
// second field starts at 12 and its rest, "1.2.4", is compared. "version:" inside a field does not
// count, only at its start.
Status signed_version_is(std::string_view comment, std::string_view version) {
  constexpr std::string_view kField = "version:";
  int found = 0;
  bool equal = false;
  std::size_t start = 0;
  // `<=` also admits the empty field after a trailing tab, where `start` equals the size and
  // substr is still valid.
  while (start <= comment.size()) {
    const auto tab = comment.find('\t', start);
    const std::string_view f = comment.substr(start, tab == std::string_view::npos ? comment.npos : tab - start);
    if (f.substr(0, kField.size()) == kField) {
      ++found;
      equal = f.substr(kField.size()) == version;
    }
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  // `equal` reflects the last version field seen, which is enough because two or more fields are
  // refused whatever they say.
  if (found != 1 || !equal) return bad("the package is not signed as version " + std::string(version));
  return ok();
}

}  // namespace drive::update
