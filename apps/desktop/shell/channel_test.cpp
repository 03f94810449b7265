// The command channel's capability check and the shell commands, and the
// blocking pool's failure path, without a web view.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "fixture_assets.h"
#include "desktop/shell/blocking_pool.h"
#include "desktop/shell/channel.h"
#include "desktop/shell/panic.h"

namespace drive::shell {
namespace {

// Works only for calls answered before serve returns: the callback writes to a local, so a later
// answer would reach a dead variable.
Reply serve(Channel& channel, Call call) {
  std::optional<Reply> got;
  channel.serve(call, [&](Reply r) { got = std::move(r); });
  EXPECT_TRUE(got.has_value());
  return got.value_or(Reply::reject("no reply"));
}

// Built on first use and kept for the whole run, so the reference stays valid for each channel
// made from it.
const context::AppContext& app_context() {
  static const context::AppContext ctx = context::build_context(context::fixture_assets());
  return ctx;
}

// Every call passes the capability check with its Origin header as the
// calling page; only what gets through runs.
TEST(Channel, EveryCallPassesTheCapabilityCheck) {
  Channel channel(app_context());
  int ran = 0;
  channel.set_handler([&](const std::string& name, const json::Json&, Respond respond) {
    // The handler knows two names. Any other own command that passes the check gets false here and
    // so "not found", which tells it apart from a refusal by the capability check.
    if (name != "app_info" && name != "session_token") return false;
    ++ran;
    respond(Reply::resolve("ran"));
    return true;
  });
  const std::string self = "ulo-app://localhost";
  struct Case {
    std::optional<std::string> origin;
    std::string name;
    std::string body;
    std::optional<std::string> rejection;
  };
  // Names are matched exactly, so a capital letter or a trailing space makes an unknown command;
  // the space shows up as a double one in the message. session_token is known to the handler, so
  // its refusal must come from the origin check. A plugin command that is admitted but not
  // implemented is reported by its bare name, as with from_path.
  const std::vector<Case> cases = {
      {self, "app_info", "{}", std::nullopt},
      {"null", "app_info", "{}", "Command app_info not allowed by ACL"},  // a sandboxed preview frame
      {std::nullopt, "app_info", "{}", "Command app_info not allowed by ACL"},
      {"https://evil.example", "app_info", "{}", "Command app_info not allowed by ACL"},
      {"ulo-app://localhost.evil", "app_info", "{}", "Command app_info not allowed by ACL"},
      {ULO_EDITOR_ORIGIN, "session_token", "{}", "Command session_token not allowed by ACL"},
      {self, "App_info", "{}", "Command App_info not found"},
      {self, "sync_statuz", "{}", "Command sync_statuz not found"},
      {self, "app_info ", "{}", "Command app_info  not found"},
      {self, "plugin:notification|notify", "{}", "Command plugin:notification|notify not allowed by ACL"},
      {self, "plugin:image|from_path", R"({"path":"/etc/passwd"})", "Command from_path not found"},
      {self, "plugin:opener|reveal_item_in_dir", R"({"path":"/"})", "Command reveal_item_in_dir not found"},
      {self, "plugin:opener|open_url", R"({"url":"file:///etc/passwd"})", "Not allowed to open url file:///etc/passwd"},
      {"null", "plugin:app|version", "{}", "Command plugin:app|version not allowed by ACL"},
      // Refused before its arguments are read.
      {"null", "app_info", "{", "Command app_info not allowed by ACL"},
  };
  for (const auto& c : cases) {
    Reply r = serve(channel, Call{c.name, c.origin, c.body});
    EXPECT_EQ(r.rejection, c.rejection) << c.name << " from " << c.origin.value_or("(none)");
  }
  // Only the first case may reach the handler's own code, so a refused call that ran anyway would
  // show here even if its reply looked right.
  EXPECT_EQ(ran, 1);
}

TEST(Channel, AnswersTheShellCommands) {
  Channel channel(app_context());
  // The empty body also shows that a call needs no arguments to be served.
  EXPECT_EQ(serve(channel, Call{"plugin:app|version", "ulo-app://localhost", ""}).value, "0.1.0");
  Reply first = serve(channel, Call{"plugin:event|listen", "ulo-app://localhost",
                                    R"({"event":"sync://status","target":{"kind":"Any"},"handler":7})"});
  Reply second = serve(channel, Call{"plugin:event|listen", "ulo-app://localhost", "{}"});
  ASSERT_TRUE(first.value.is_number_unsigned());
  // Each listen call gets its own id, whatever its arguments, since the page files handlers under
  // it.
  EXPECT_NE(first.value, second.value);
  EXPECT_TRUE(serve(channel, Call{"plugin:event|unlisten", "ulo-app://localhost", "{}"}).value.is_null());
  EXPECT_TRUE(serve(channel, Call{"app_info", "ulo-app://localhost", "{"}).rejection.has_value());
}

TEST(Channel, WireFormsOfReplies) {
  EXPECT_EQ(to_wire(Reply::resolve(json::Json{{"a", 1}})).body, R"({"a":1})");
  WireReply rejected = to_wire(Reply::reject("no window"));
  EXPECT_EQ(rejected.status, 400);
  // The quotes are part of the body: a rejection travels as a JSON string.
  EXPECT_EQ(rejected.body, "\"no window\"");
  WireReply raw = to_wire(Reply::resolve(json::Json::binary({0, 1, 255})));
  EXPECT_EQ(raw.mime, "application/octet-stream");
  // The length is given because the bytes start with NUL, which would otherwise end the string at
  // once.
  EXPECT_EQ(raw.body, std::string("\x00\x01\xff", 3));
}

TEST(BlockingPool, APanickingJobReportsAndThePoolGoesOn) {
  // Declared before the pool, so they outlive the worker thread that writes to them.
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> reports;
  std::string failure;
  bool later_ran = false;
  set_panic_hook([&](const std::string& report) {
    std::lock_guard lock(m);
    reports.push_back(report);
  });
  {
    // With one worker the jobs run in turn, so once the second has run, the report and failure
    // text of the first are complete.
    BlockingPool pool(1);
    // The panic report carries its source line, so the submit call must stay directly below this
    // one.
    const int line = __LINE__ + 1;
    pool.submit([] { panic(); }, [&](const std::string& text) {
      std::lock_guard lock(m);
      failure = text;
    });
    pool.submit([&] {
      std::lock_guard lock(m);
      later_ran = true;
      cv.notify_all();
    });
    // Released before the pool is destroyed, as locals go in reverse order; the worker may still
    // need the mutex while the pool waits for it.
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return later_ran; });
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], std::string("panic at ") + __FILE__ + ":" + std::to_string(line));
    EXPECT_EQ(failure, "task panicked: " + reports[0]);
  }
  // The hook refers to locals of this test, so it is removed before they go.
  set_panic_hook({});
}

}  // namespace
}  // namespace drive::shell
