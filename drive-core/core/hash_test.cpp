/*
 * Checks digests against fixed BLAKE3 values, hashing in pieces against hashing at once, and
 * strict parsing of hex text.
 */
#include "drive/core/hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drive {
namespace {

TEST(ContentHash, KnownDigests) {
  EXPECT_EQ(ContentHash::of(std::string_view("")).to_hex(),
            "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
  EXPECT_EQ(ContentHash::of(std::string_view("abc")).to_hex(),
            "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
}

TEST(ContentHash, HasherOverPiecesEqualsOneShot) {
  // The length is no multiple of the 65537-byte step: 47 full pieces are followed by one of 65506
  // bytes, so the shorter tail is covered too.
  std::string data(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131) % 251);
  Hasher h;
  for (std::size_t at = 0; at < data.size(); at += 65537) h.update(data.data() + at, std::min<std::size_t>(65537, data.size() - at));
  EXPECT_EQ(h.finalize(), ContentHash::of(data));
  // After a reset nothing of the earlier input may remain, so the digest must be that of empty
  // input.
  h.reset();
  EXPECT_EQ(h.finalize(), ContentHash::of(std::string_view("")));
}

TEST(ContentHash, HexRoundTripAndRefusals) {
  ContentHash h = ContentHash::of(std::string_view("abc"));
  auto back = ContentHash::from_hex(h.to_hex());
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, h);

  const std::string good = h.to_hex();
  std::string upper = good;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string with_g = good;
  with_g[10] = 'g';
  // Each entry has one flaw: wrong length, uppercase, or a foreign character. The last two still
  // have 64 characters, so the length check alone cannot catch them.
  const std::vector<std::string> bad = {good.substr(0, 63), good + "0", upper, with_g, "", " " + good.substr(1),
                                        good.substr(0, 63) + "\n"};
  for (const auto& text : bad) {
    auto parsed = ContentHash::from_hex(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_TRUE(parsed.error().is(ErrorKind::InvalidHash));
    EXPECT_EQ(parsed.error().to_string(), "invalid hash: " + text);
  }
}

}  // namespace
}  // namespace drive
