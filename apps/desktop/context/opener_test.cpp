/*
 * Tests the opener scope, the glob matcher behind it and the open_url command. The scope and
 * refusal tests use the standard capability table and start no program, while the last test runs a
 * real child process, a scripted xdg-open found through PATH, and reads back what it received.
 */
#include "desktop/context/opener.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "context/glob.h"
#include "desktop/testing/scratch.h"
#include "desktop/testing/watchdog.h"

namespace drive::context {
namespace {

const PluginScope& opener_scope() {
  // Both objects are built on the first call and then shared by the tests, so a test that changes
  // the scope must copy it.
  static const CapabilityTable table = CapabilityTable::standard();
  static const PluginScope scope = table.scope("opener", {});
  return scope;
}

TEST(Opener, ScopeAdmitsMailTelAndWebAddressesOnly) {
  struct Case {
    std::string url;
    bool with_app;
    bool allowed;
  };
  const Case cases[] = {
      {"mailto:someone@example.com", false, true},
      {"tel:+44 20 7946 0000", false, true},
      {"https://example.com/a/b/c?d=e#f", false, true},  // "*" crosses "/"
      {"http://127.0.0.1:8080/", false, true},
      {"https://", false, true},
      {"https://example.com/", true, false},  // an application named
      {"file:///etc/passwd", false, false},
      {"javascript:alert(1)", false, false},
      {"ftp://example.com/", false, false},
      {"https:/example.com", false, false},
      {"HTTPS://example.com", false, false},  // patterns are case-sensitive
      {" https://example.com", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(opener_allows(opener_scope(), c.url, c.with_app), c.allowed) << c.url;
  }
  PluginScope denying = opener_scope();
  // Deny is checked before allow: the standard scope accepts this https address until the entry is
  // added, and other hosts stay allowed.
  denying.deny.push_back(json::Json{{"url", "https://blocked.example/*"}});
  EXPECT_FALSE(opener_allows(denying, "https://blocked.example/x", false));
  EXPECT_TRUE(opener_allows(denying, "https://fine.example/x", false));
}

TEST(Opener, Globs) {
  EXPECT_TRUE(glob_match("*", ""));
  EXPECT_TRUE(glob_match("a*b*c", "a/x/b//c"));
  EXPECT_TRUE(glob_match("a**", "a"));
  // The star can take "/x/" up to the b, but the c is left over and no later b exists to retry
  // from.
  EXPECT_FALSE(glob_match("a*b", "a/x/bc"));
  EXPECT_FALSE(glob_match("main", "main2"));
  // Thirty stars over 10000 characters would explode in a matcher that tries every split; keeping
  // just the latest star as the retry point keeps it quick.
  EXPECT_TRUE(glob_match(std::string(30, '*') + "x", std::string(10000, 'a') + "x"));
}

TEST(Opener, RefusalsNameTheUrlAndTheApplication) {
  struct Case {
    json::Json args;
    std::string rejection;
  };
  const Case cases[] = {
      {{{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd"},
      {{{"url", "https://example.com/"}, {"with", "firefox"}}, "Not allowed to open url https://example.com/ with firefox"},
      {{{"url", "file:///x"}, {"with", "gimp"}}, "Not allowed to open url file:///x with gimp"},
      {json::Json::object(), "command plugin:opener|open_url is missing the required argument \"url\""},
      {{{"url", 5}}, ""},  // a wrong type is the argument error (its text is the reader's)
  };
  for (const Case& c : cases) {
    const desktop::Reply reply = open_url(c.args, opener_scope());
    ASSERT_FALSE(reply.resolved()) << c.args.dump();
    // An empty expectation checks the refusal alone, not its text.
    if (!c.rejection.empty()) {
      EXPECT_EQ(*reply.rejection, c.rejection);
    }
  }
}

// A recording "xdg-open" first on PATH writes its arguments, one a line,
// into a FIFO the test reads: the read returns once it ran.
TEST(Opener, HandsTheUrlToXdgOpenAsOneArgument) {
  desktop::testing::Watchdog watchdog;
  desktop::testing::ScratchDir dir;
  const auto fifo = dir / "opened";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto bin = dir / "bin";
  std::filesystem::create_directories(bin);
  desktop::testing::write_text(bin / "xdg-open",
                               "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + fifo.string() + "'\n");
  std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
  // Copied into a string because setenv may invalidate the pointer getenv returned.
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);

  // Shell syntax in the URL would split it or create a file called pwned if a shell interpreted
  // it; passed as one argument it arrives unchanged.
  const std::string url = "https://example.com/a b;$(touch pwned)&c='d'";
  const desktop::Reply reply = open_url(json::Json{{"url", url}, {"with", nullptr}}, opener_scope());
  ::setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(reply.resolved()) << *reply.rejection;
  EXPECT_TRUE(reply.value.is_null());

  // Opening a FIFO for reading blocks until a writer opens it, so this line waits for the script,
  // whose own open waits for this one.
  std::ifstream in(fifo);
  std::string count, got;
  std::getline(in, count);
  std::getline(in, got);
  EXPECT_EQ(count, "1");
  EXPECT_EQ(got, url);
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

}  // namespace
}  // namespace drive::context
