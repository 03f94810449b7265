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

}  // namespace drive::fake
