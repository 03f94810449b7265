/*
 * Checks the routing of command calls against the standard table, then grant matching and scope
 * joining against a small table built by hand. The check helper serves the first two tests. The
 * last one calls resolve and scope directly, so it can use denials, remote grants and command
 * scopes that standard() does not add.
 */
#include "desktop/context/capability_table.h"

#include <gtest/gtest.h>

namespace drive::context {
namespace {

// Has no trailing slash or path, since call_origin compares it whole with the origin of the page.
constexpr std::string_view kOrigin = "ulo-app://localhost";
const std::string kPage = "ulo-app://localhost/index.html";

// Uses one label for both window and webview. The table is static because the returned grants
// point into it and are read after this call.
Checked check(const std::string& name, const std::string& page = kPage, const std::string& window = "main") {
  static const CapabilityTable table = CapabilityTable::standard();
  return table.check({name, window, window, page}, kOrigin);
}

TEST(CapabilityCheck, RoutesAndRejections) {
  using Route = Checked::Route;
  // rejection is the exact expected text, empty when the call passes.
  struct Case {
    std::string name;
    std::string page;
    std::string window;
    Route route;
    std::string rejection;
  };
  // A local machine address, but its scheme and host differ from kOrigin, so it counts as remote.
  const std::string editor = "http://127.0.0.1:17803/doc";
  const Case cases[] = {
      // Own commands pass without a grant for the page of the asset origin;
      // a name the command table does not know is its "not found".
      {"sync_status", kPage, "main", Route::Own, ""},
      {"sync_statuz", kPage, "main", Route::Own, ""},
      {"sync_status", kPage, "other", Route::Own, ""},
      // The four shell commands that have handlers.
      {"plugin:event|listen", kPage, "main", Route::Shell, ""},
      {"plugin:event|unlisten", kPage, "main", Route::Shell, ""},
      {"plugin:app|version", kPage, "main", Route::Shell, ""},
      {"plugin:opener|open_url", kPage, "main", Route::Shell, ""},
      // Granted, but nothing answers them.
      {"plugin:image|from_path", kPage, "main", Route::Refused, "Command from_path not found"},
      {"plugin:opener|reveal_item_in_dir", kPage, "main", Route::Refused, "Command reveal_item_in_dir not found"},
      {"plugin:webview|internal_toggle_devtools", kPage, "main", Route::Refused,
       "Command internal_toggle_devtools not found"},
      {"plugin:app|name|extra", kPage, "main", Route::Refused, "Command plugin:app|name|extra not allowed by ACL"},
      // Services reached only through own commands; window changes.
      {"plugin:notification|notify", kPage, "main", Route::Refused,
       "Command plugin:notification|notify not allowed by ACL"},
      {"plugin:updater|check", kPage, "main", Route::Refused, "Command plugin:updater|check not allowed by ACL"},
      {"plugin:window|close", kPage, "main", Route::Refused, "Command plugin:window|close not allowed by ACL"},
      {"plugin:window|set_title", kPage, "main", Route::Refused, "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:event", kPage, "main", Route::Refused, "Command plugin:event not allowed by ACL"},
      // Another window.
      {"plugin:app|version", kPage, "other", Route::Refused, "Command plugin:app|version not allowed by ACL"},
      // Pages of any other origin, own or shell command.
      {"session_token", editor, "main", Route::Refused, "Command session_token not allowed by ACL"},
      {"plugin:event|listen", editor, "main", Route::Refused, "Command plugin:event|listen not allowed by ACL"},
      {"sync_status", "null", "main", Route::Refused, "Command sync_status not allowed by ACL"},
      {"sync_status", "", "main", Route::Refused, "Command sync_status not allowed by ACL"},
      {"sync_status", "ulo-app://localhost.example/", "main", Route::Refused,
       "Command sync_status not allowed by ACL"},
      {"sync_status", "https://localhost/", "main", Route::Refused, "Command sync_status not allowed by ACL"},
      // The Origin header form of the asset origin, and letter case.
      {"sync_status", "ulo-app://localhost", "main", Route::Own, ""},
      {"sync_status", "ULO-APP://LOCALHOST/x", "main", Route::Own, ""},
  };
  for (const Case& c : cases) {
    // Names the failing row, as the loop runs on after a failed EXPECT.
    SCOPED_TRACE(c.name + " from " + c.page + " in " + c.window);
    const Checked got = check(c.name, c.page, c.window);
    EXPECT_EQ(got.route, c.route);
    EXPECT_EQ(got.rejection, c.rejection);
  }
}

// Follows plugin:opener|open_url through the split at the bar and back to its single grant in the
// table.
TEST(CapabilityCheck, ShellCommandsCarryTheirPartsAndGrants) {
  const Checked got = check("plugin:opener|open_url");
  EXPECT_EQ(got.plugin, "opener");
  EXPECT_EQ(got.command, "open_url");
  // ASSERT, since the lines below index grants[0].
  ASSERT_EQ(got.grants.size(), 1u);
  EXPECT_TRUE(got.grants[0]->local);
  EXPECT_EQ(got.grants[0]->windows, std::vector<std::string>{"main"});
}

// The resolve steps over a table of its own: a denial wins, remote grants
// match by URL glob, webview patterns are tried before window patterns,
// and scopes join deny lists, then allow lists.
TEST(CapabilityResolve, DenialsRemoteGrantsAndScopes) {
  CapabilityTable t;
  // The first grant is for remote pages and points to command scope 7; the second is local and
  // reaches window main through the glob ma*.
  t.allowed["plugin:x|a"] = {CommandGrant{false, "https://editor.example/*", {"main"}, {}, 7},
                             CommandGrant{true, {}, {"ma*"}, {}, std::nullopt}};
  // The window pattern cannot match main, so it takes a webview such as view-1 to satisfy this
  // grant.
  t.allowed["plugin:x|b"] = {CommandGrant{true, {}, {"nope"}, {"view-*"}, std::nullopt}};
  // Has no label patterns, because a denial is matched by origin alone.
  t.denied["plugin:x|a"] = {CommandGrant{false, "https://editor.example/evil/*", {}, {}, std::nullopt}};
  // PluginScope takes allow first, then deny: c is allowed and d denied.
  t.command_scopes[7] = PluginScope{{json::Json{{"url", "c"}}}, {json::Json{{"url", "d"}}}};
  t.plugin_scopes["x"] = PluginScope{{json::Json{{"url", "a"}}}, {json::Json{{"url", "b"}}}};

  const CallOrigin local{true, "ulo-app://localhost/"};
  const CallOrigin editor{false, "https://editor.example/doc/1"};
  const CallOrigin evil{false, "https://editor.example/evil/1"};
  const CallOrigin other{false, "https://other.example/"};

  // Just the remote grant fits; the local one is left out although its ma* matches the window.
  auto remote = t.resolve("plugin:x|a", "main", "main", editor);
  ASSERT_TRUE(remote.has_value());
  ASSERT_EQ(remote->size(), 1u);
  EXPECT_FALSE((*remote)[0]->local);
  // This URL fits the allowing glob as well, so the refusal comes from the denial.
  EXPECT_FALSE(t.resolve("plugin:x|a", "main", "main", evil).has_value());
  // No denial fits here; the refusal comes from the lack of a matching grant.
  EXPECT_FALSE(t.resolve("plugin:x|a", "main", "main", other).has_value());
  auto home = t.resolve("plugin:x|a", "main", "main", local);
  ASSERT_TRUE(home.has_value());
  EXPECT_TRUE((*home)[0]->local);
  EXPECT_TRUE(t.resolve("plugin:x|b", "main", "view-1", local).has_value());
  EXPECT_FALSE(t.resolve("plugin:x|b", "main", "main", local).has_value());

  // remote holds the grant with scope id 7, so a and b from the plugin's scope come before c and d
  // from the command scope.
  const PluginScope joined = t.scope("x", *remote);
  EXPECT_EQ(joined.deny, (std::vector<json::Json>{json::Json{{"url", "b"}}, json::Json{{"url", "d"}}}));
  EXPECT_EQ(joined.allow, (std::vector<json::Json>{json::Json{{"url", "a"}}, json::Json{{"url", "c"}}}));
}

}  // namespace
}  // namespace drive::context
