#include "desktop/context/policy.h"

#include <gtest/gtest.h>

#include "fixture_assets.h"

namespace drive::context {
namespace {

const Addresses kAddresses{"https://api.example", "https://blocks.example", "https://office.example"};

// The served page's header for the fixture page, whole. "frame-src" names
// the gateway after the editor: an archive download is a form post into a
// hidden frame, and the frame's navigation to the gateway needs it.
TEST(Policy, GoldenHeaderOfTheFixturePage) {
  EXPECT_EQ(policy_header(policy_text(kAddresses), fixture_assets(), "/index.html"),
            "default-src 'self'; "
            "script-src 'self' 'wasm-unsafe-eval' "
            "'sha256-J4KvjeKNuC5s9oWgIOC+LPDs6RfHaLax3bjSlc8UULA=' "
            "'sha256-fWjmuRF6CZM2QBz0h53yyRuiMtu6c/iJf6B9/yxX2TA=' "
            "'sha256-fQUfC11s05Edb4o78f9K0XSrvt8w7oiFtOT1eMEEHMA='; "
            "style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: blob: https://blocks.example; "
            "font-src 'self' data:; "
            "connect-src 'self' https://api.example https://blocks.example ipc:; "
            "media-src 'self' blob: https://blocks.example; "
            "worker-src 'self' blob:; "
            "manifest-src 'self'; "
            "frame-src https://office.example https://blocks.example; "
            "object-src 'none'; "
            "base-uri 'self'; "
            "form-action 'self' https://blocks.example https://office.example; "
            "frame-ancestors 'none'");
}

TEST(Policy, HashesGoIntoScriptSrcOnly) {
  const std::string shell_wide = "'sha256-J4KvjeKNuC5s9oWgIOC+LPDs6RfHaLax3bjSlc8UULA=' "
                                 "'sha256-fWjmuRF6CZM2QBz0h53yyRuiMtu6c/iJf6B9/yxX2TA='";
  // Another page gets the shell-wide hashes only.
  EXPECT_EQ(policy_header("default-src 'self';  style-src   'unsafe-inline' ;", fixture_assets(), "/other.html"),
            "default-src 'self'; style-src 'unsafe-inline'; script-src 'self' " + shell_wide);
  // "'self'" is added when missing, kept once when present.
  EXPECT_EQ(policy_header("script-src 'wasm-unsafe-eval'", fixture_assets(), "/x.html"),
            "script-src 'wasm-unsafe-eval' 'self' " + shell_wide);
  EXPECT_EQ(policy_header("script-src 'self'", AssetTable{}, "/index.html"), "script-src 'self'");
}

}  // namespace
}  // namespace drive::context
