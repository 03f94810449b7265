#include "context/app_context.h"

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

}  // namespace
}  // namespace drive::context
