// Alerts reaching a notification server on the private bus: the
// notification_daemon template of python-dbusmock records every call. The
// server present (plain bodies, or escaped ones when it lists
// "body-markup"), failing, and absent.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <mutex>

#include "desktop/alerts/alerts.h"
#include "desktop/testing/process.h"
#include "desktop/testing/scratch.h"

namespace drive::alerts {
namespace {

using desktop::testing::Child;
using desktop::testing::run;

// Records emitted events so that the tests can count the warnings of failed sends. The mutex lets
// `emit` and `seen` be called from different threads, and `seen` returns a copy for the same
// reason.
class Events final : public sync::AppHandle {
 public:
  Status emit(const std::string& event, const json::Json& payload) override {
    std::lock_guard lock(mutex_);
    // The payload is kept as dumped JSON, so a string keeps its quotes and a warning reads:
    // native-warning "notification.show".
    seen_.push_back(event + " " + payload.dump());
    return ok();
  }
  bool has_main_window() const override { return true; }
  [[noreturn]] void fatal(const std::string& message) override { throw std::runtime_error(message); }
  std::vector<std::string> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> seen_;
};

// The two fields of a Notify call the tests compare, with equality and a stream operator so that a
// failed expectation prints readable values.
struct Notified {
  std::string title;
  std::string body;
  friend bool operator==(const Notified&, const Notified&) = default;
};
std::ostream& operator<<(std::ostream& os, const Notified& n) { return os << n.title << " / " << n.body; }

const NamespaceId kDrive = NamespaceId::from_bytes(Uuid{7});

// A status with one drive and no errors or quota reason. Its state is Syncing, so the conflict
// count alone can raise an alert unless a test adds more.
sync::SyncStatus conflicts(std::int64_t n) {
  sync::SyncStatus s;
  s.state = SyncState::Syncing;
  NamespaceStatus d;
  d.namespace_id = kDrive;
  d.folder = "/home/u/Docs";
  d.state = SyncState::Syncing;
  d.stats.total.conflicts = n;
  s.namespaces.push_back(d);
  return s;
}

// Holds the mock server, the recorded events and the switches for one test. A test picks its
// server by calling `serve`, with or without "body-markup", or leaves it out to have none. `hub`
// then builds the real Alerts and DesktopNotifier on top, and `notified` asks the mock what
// arrived.
class NotifierTest : public ::testing::Test {
 public:
  // Starts the mock with these capabilities and waits for its name.
  void serve(const std::string& capabilities) {
    server_ = std::make_unique<Child>(
        std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon", "-p",
                                 json::Json{{"capabilities", capabilities}}.dump()},
        "", (dir_ / "mock.log").string());
    // Starting the process does not mean the name is taken yet; without this wait the first alert
    // could find no server.
    auto waited = run({"gdbus", "wait", "--session", "--timeout", "120", "org.freedesktop.Notifications"});
    ASSERT_EQ(waited.status, 0) << waited.err << desktop::testing::read_text(dir_ / "mock.log");
  }
  // Replaces the mock's Notify by one that fails.
  void fail_notify() {
    // The signature has to match the arguments DesktopNotifier sends, so that its call reaches
    // this method and gets the raised error.
    auto added = run({"gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications", "--object-path",
                      "/org/freedesktop/Notifications", "--method", "org.freedesktop.DBus.Mock.AddMethod",
                      "org.freedesktop.Notifications", "Notify", "susssasa{sv}i", "u",
                      "raise dbus.exceptions.DBusException('refused', name='org.freedesktop.Notifications.Refused')"});
    ASSERT_EQ(added.status, 0) << added.err;
  }
  // The Notify calls the mock recorded, in order.
  std::vector<Notified> notified() {
    std::vector<Notified> out;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    EXPECT_NE(bus, nullptr);
    if (bus == nullptr) return out;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                  "org.freedesktop.DBus.Mock", "GetCalls", nullptr,
                                                  G_VARIANT_TYPE("(a(tsav))"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                                                  &error);
    g_object_unref(bus);
    EXPECT_NE(reply, nullptr) << (error != nullptr ? error->message : "");
    if (reply == nullptr) return out;
    // The reply wraps one array of calls, each made of a timestamp, a method name and an array of
    // boxed arguments.
    GVariant* calls = g_variant_get_child_value(reply, 0);
    for (gsize i = 0; i < g_variant_n_children(calls); ++i) {
      GVariant* call = g_variant_get_child_value(calls, i);
      const gchar* method = nullptr;
      GVariant* args = nullptr;
      guint64 when = 0;
      // `method` is borrowed from `call`, while `args` is a new reference, so only `args` is
      // released, and `call` must outlive the comparison.
      g_variant_get(call, "(t&s@av)", &when, &method, &args);
      // The mock also records other calls, such as the question for its capabilities, and these
      // are passed over.
      if (std::string(method) == "Notify") {
        // Each argument is a variant inside the array, so it is unboxed once before its string is
        // read; the string is copied before both are released.
        auto text = [&](gsize k) {
          GVariant* boxed = g_variant_get_child_value(args, k);
          GVariant* inner = g_variant_get_variant(boxed);
          std::string s = g_variant_get_string(inner, nullptr);
          g_variant_unref(inner);
          g_variant_unref(boxed);
          return s;
        };
        // The arguments follow "susssasa{sv}i": application name, replaced id, icon, title, body.
        // Counting from 0, the title is 3 and the body 4.
        out.push_back({text(3), text(4)});
      }
      g_variant_unref(args);
      g_variant_unref(call);
    }
    g_variant_unref(calls);
    g_variant_unref(reply);
    return out;
  }

  std::shared_ptr<Alerts> hub() {
    auto alerts = std::make_shared<Alerts>(events, std::make_shared<DesktopNotifier>());
    // The source reads the fixture's member each time it is called, so a test can flip a switch
    // after the hub has been built.
    alerts->attach([this] { return switches; });
    // The body holds markup characters on purpose, so that plain and escaped delivery differ.
    alerts->set_texts({{"conflictTitle", "Conflicts in {drive}"}, {"conflictBody", "{count} <b>new</b> & more"}});
    return alerts;
  }

  desktop::testing::ScratchDir dir_;
  std::unique_ptr<Child> server_;
  std::shared_ptr<Events> events = std::make_shared<Events>();
  folders::Switches switches;
};

const std::string kDocs = "\u2068Docs\u2069";

TEST_F(NotifierTest, AlertsAndNoticesReachAPlainServerAsTheyAre) {
  serve("body");
  auto alerts = hub();
  // The first status only sets the baseline of 1; the next one, with 3, announces 2.
  alerts->on_status(conflicts(1));
  alerts->on_status(conflicts(3));
  switches.conflicts = false;
  alerts->on_status(conflicts(4));  // switched off: lost
  switches.conflicts = true;
  // The watch took 4 as its baseline while the switch was off, so the same count raises nothing
  // now. That leaves one conflict alert and one notice in the record.
  alerts->on_status(conflicts(4));
  EXPECT_TRUE(alerts->show_notice("n1", "Maintenance", "Tonight <i>at</i> 2"));
  EXPECT_FALSE(alerts->show_notice("n1", "Maintenance", "again"));
  EXPECT_EQ(notified(), (std::vector<Notified>{{"Conflicts in " + kDocs, "2 <b>new</b> & more"},
                                               {"Maintenance", "Tonight <i>at</i> 2"}}));
  EXPECT_TRUE(events->seen().empty());
}

TEST_F(NotifierTest, AMarkupServerGetsEscapedBodiesAndPlainTitles) {
  serve("body body-markup");
  auto alerts = hub();
  // Only the body is escaped, whether it comes from a notice or from a filled template; the title
  // keeps its angle brackets.
  EXPECT_TRUE(alerts->show_notice("n1", "<Title>", "a<b>&c"));
  alerts->on_status(conflicts(0));
  alerts->on_status(conflicts(2));
  EXPECT_EQ(notified(), (std::vector<Notified>{{"<Title>", "a&lt;b&gt;&amp;c"},
                                               {"Conflicts in " + kDocs, "2 &lt;b&gt;new&lt;/b&gt; &amp; more"}}));
}

TEST_F(NotifierTest, AFailingServerWarnsThePageOncePerAlert) {
  serve("body");
  fail_notify();
  auto alerts = hub();
  // Quota texts are needed here as well, since an alert without a title or body is skipped before
  // it is sent and would raise no warning.
  alerts->set_texts({{"conflictTitle", "c"}, {"conflictBody", "c"}, {"quotaTitle", "q"}, {"quotaBody", "q"}});
  auto start = conflicts(0);
  alerts->on_status(start);
  auto full = conflicts(1);
  // The state stays Syncing, so this adds a quota alert but no errors alert.
  full.namespaces[0].reason = SyncReason::QuotaExceeded;
  alerts->on_status(full);  // two alerts, both tried
  EXPECT_FALSE(alerts->show_notice("n1", "t", "b"));
  // One warning each for the conflict, the quota alert and the notice.
  EXPECT_EQ(events->seen(), std::vector<std::string>(3, "native-warning \"notification.show\""));
}

// The capabilities are asked again until a server answers them.
TEST_F(NotifierTest, AServerThatStartsAfterTheFirstAlertGetsEscapedBodies) {
  // The same hub, and with it the same notifier, is used before and after the server starts; a new
  // one would have no earlier failure to recover from.
  auto alerts = hub();
  EXPECT_FALSE(alerts->show_notice("n1", "t", "before"));
  serve("body body-markup");
  // A fresh id is needed, because "n1" was recorded although its send failed.
  EXPECT_TRUE(alerts->show_notice("n2", "t", "a<b>&c"));
  EXPECT_EQ(notified(), (std::vector<Notified>{{"t", "a&lt;b&gt;&amp;c"}}));
}

TEST_F(NotifierTest, WithoutAServerEachAlertWarns) {
  auto alerts = hub();
  alerts->on_status(conflicts(0));
  alerts->on_status(conflicts(5));
  EXPECT_FALSE(alerts->show_notice("n1", "t", "b"));
  // The first status is only a baseline, so the warnings come from the rise to 5 and from the
  // notice.
  EXPECT_EQ(events->seen(), std::vector<std::string>(2, "native-warning \"notification.show\""));
}

}  // namespace
}  // namespace drive::alerts
