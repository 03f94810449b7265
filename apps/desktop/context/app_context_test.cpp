#include "desktop/context/app_context.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

#include "fixture_assets.h"

namespace drive::context {
namespace {

TEST(AppContext, ServesItsAssetsUnderItsPolicyAndOrigin) {
  const AppContext ctx = build_context(fixture_assets());
  const Served page = ctx.serve("/");
  ASSERT_EQ(page.status, 200);
  bool policy = false;
  for (const auto& [name, value] : page.headers) {
    if (name == "Access-Control-Allow-Origin") {
      EXPECT_EQ(value, ctx.asset_origin);
    }
    if (name == "Content-Security-Policy") {
      policy = true;
      EXPECT_NE(value.find("connect-src 'self' " + ctx.addresses.api + " " + ctx.addresses.gateway + " ipc:"),
                std::string::npos);
    }
  }
  EXPECT_TRUE(policy);
  EXPECT_EQ(ctx.check({"plugin:app|version", "main", "main", ctx.asset_origin + "/index.html"}).route,
            Checked::Route::Shell);
  EXPECT_EQ(ctx.check({"app_info", "main", "main", ULO_EDITOR_ORIGIN "/doc"}).route, Checked::Route::Refused);
}

std::string base64_decoded(const std::string& text) {
  std::string out(text.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return {};
  out.resize(static_cast<std::size_t>(n));
  // EVP_DecodeBlock counts the "=" padding as zero bytes.
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) out.pop_back();
  return out;
}

// A build that sets the updater's key: the base64 of a minisign public-key
// file, two lines: a comment, then "Ed", the 8-byte key id and 32 bytes.
TEST(AppContext, TheUpdaterKeyIsAMinisignPublicKeyFile) {
  const AppContext ctx = build_context(fixture_assets());
  EXPECT_EQ(ctx.updater_pubkey, DRIVE_UPDATE_PUBLIC_KEY);
  if (ctx.updater_pubkey.empty()) GTEST_SKIP() << "this build sets no updater key (updates disabled)";
  EXPECT_EQ(ctx.updater_pubkey.size(), 152u);
  const std::string file = base64_decoded(ctx.updater_pubkey);
  const auto first = file.find('\n');
  ASSERT_NE(first, std::string::npos);
  ASSERT_EQ(file.back(), '\n');
  ASSERT_EQ(file.find('\n', first + 1), file.size() - 1);  // exactly two lines
  const std::string key = base64_decoded(file.substr(first + 1, file.size() - first - 2));
  ASSERT_EQ(key.size(), 42u);
  EXPECT_EQ(key.substr(0, 2), "Ed");
  // The comment names the key id: its 8 bytes as a little-endian number in hex.
  std::string id;
  for (std::size_t i = 9; i >= 2; --i) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    id += kHex[static_cast<unsigned char>(key[i]) >> 4];
    id += kHex[static_cast<unsigned char>(key[i]) & 15];
  }
  EXPECT_EQ(file.substr(first - 16, 16), id);
}

}  // namespace
}  // namespace drive::context
