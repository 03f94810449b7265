/*
 * Makes token texts from std::random_device. random_token appends 64 hex digits to the prefix,
 * eight for each of eight 32-bit words; access_token puts such a text and an expiry into JSON and
 * encodes it as the middle part of a JWT.
 */
#include "tokens.h"

#include <cstdint>
#include <random>

namespace drive::fake {

std::string random_token(std::string_view prefix) {
  static constexpr char kHex[] = "0123456789abcdef";
  static std::random_device source;
  std::string out(prefix);
  for (int i = 0; i < 8; ++i) {
    std::uint32_t word = source();
    for (int n = 0; n < 8; ++n) {
      out.push_back(kHex[word & 0xfu]);
      word >>= 4;
    }
  }
  return out;
}

namespace {

std::string base64url(std::string_view in) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    // The casts to uint8_t keep bytes above 0x7f from being sign-extended over their neighbours.
    std::uint32_t n = (std::uint32_t(std::uint8_t(in[i])) << 16) | (std::uint32_t(std::uint8_t(in[i + 1])) << 8) |
                      std::uint8_t(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(n >> s) & 63u]);
  }
  // Leftover bytes get no '=' padding: the single byte "M" (0x4D) becomes 0x4D0000, indexes 19 and
  // 16, hence "TQ".
  if (i + 1 == in.size()) {
    std::uint32_t n = std::uint32_t(std::uint8_t(in[i])) << 16;
    out.push_back(kAlphabet[(n >> 18) & 63u]);
    out.push_back(kAlphabet[(n >> 12) & 63u]);
  } else if (i + 2 == in.size()) {
    std::uint32_t n = (std::uint32_t(std::uint8_t(in[i])) << 16) | (std::uint32_t(std::uint8_t(in[i + 1])) << 8);
    out.push_back(kAlphabet[(n >> 18) & 63u]);
    out.push_back(kAlphabet[(n >> 12) & 63u]);
    out.push_back(kAlphabet[(n >> 6) & 63u]);
  }
  return out;
}

}  // namespace

std::string access_token(std::int64_t expires_ms) {
  // The division drops part seconds: 1999 ms becomes 1.
  std::string payload = "{\"exp\":" + std::to_string(expires_ms / 1000) + ",\"jti\":\"" + random_token("") + "\"}";
  // The closing dot leaves the signature part empty.
  return base64url(R"({"alg":"none","typ":"JWT"})") + "." + base64url(payload) + ".";
}

}  // namespace drive::fake
