// The tray as a desktop's tray host sees it: a StatusNotifierWatcher
// stand-in on the private bus records the item's registration; the test
// reads the item's properties and its menu over com.canonical.dbusmenu,
// and clicks through Event(id, "clicked") into the real sync manager and
// quit. GTK runs on an Xvfb display; the test thread pumps the main loop.
#include "app/app_fixture.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include "app/label_command.h"
#include "app/lifecycle.h"
#include "app/tray_host.h"
#include "app/tray_steps.h"
#include "app/x_server.h"
#include "desktop/text/text.h"
#include "fixture_assets.h"
#include "desktop/shell/shell.h"
#include "desktop/tray/indicator.h"
#include "desktop/update/phase.h"

namespace drive::app::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Runs the default main context on the calling thread until `done` holds, for at most 120 seconds.
// The condition is tested before each turn and may itself pump, as one that calls item_property
// does; the outer deadline is then looked at only after the inner wait returns. Iterations do not
// block, and the 2 ms sleep keeps an idle loop from spinning.
template <class F>
bool pump_until(F done) {
  const auto until = Clock::now() + std::chrono::seconds(120);
  while (!done()) {
    if (Clock::now() > until) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Runs everything the main loop has ready now.
void drain() {
  // Nothing is waited for, so a message still on its way from the bus can be missed; use
  // pump_until where a result has to arrive.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Built on the first call and kept until the program ends, so it outlives each Shell made from it.
const context::AppContext& shell_context() {
  static const context::AppContext ctx = context::build_context(context::fixture_assets());
  return ctx;
}

// GDBus checks incoming calls against this description before the handler sees them, so the
// argument types have to match what a client sends. The summary is the fourth input of Notify,
// index 3 counting from zero.
constexpr const char* kNotificationsXml =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "</interface></node>";

// A notification server stand-in that holds every Notify call unanswered
// until the test lets it go, so the sender's thread stays inside its call.
struct HeldNotifications {
  // Set from the main loop once the bus has granted the name; a test waits for it before causing
  // an alert.
  bool named = false;
  std::vector<std::string> summaries;
  // One slot only: a second Notify before `release` would overwrite the first invocation, which
  // would then stay unanswered.
  GDBusMethodInvocation* held = nullptr;

  // The object is registered before the name is requested, so a client that sees the name also
  // finds the object behind it. Handlers run on the thread that pumps the main loop, which is why
  // the fields need no lock.
  void serve(GDBusConnection* bus) {
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kNotificationsXml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
            GDBusMethodInvocation* invocation, gpointer data) {
          auto* self = static_cast<HeldNotifications*>(data);
          // Answered at once, so a sender that asks for capabilities first is not stopped before
          // it reaches Notify.
          if (std::string(method) == "GetCapabilities") {
            const gchar* caps[] = {"body", nullptr};
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
            return;
          }
          const gchar* summary = nullptr;
          // "&s" borrows the text from `params`; the vector keeps its own copy.
          g_variant_get_child(params, 3, "&s", &summary);
          self->summaries.emplace_back(summary);
          self->held = invocation;
        },
        nullptr, nullptr, {}};
    registration = g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", info->interfaces[0],
                                                     &vtable, this, nullptr, nullptr);
    // The registration holds its own reference to the interface description, so the parsed node
    // can go.
    g_dbus_node_info_unref(info);
    owner = g_bus_own_name_on_connection(
        bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, gpointer data) { static_cast<HeldNotifications*>(data)->named = true; },
        nullptr, this, nullptr);
  }
  // Answers the held call.
  void release() {
    if (held == nullptr) return;
    // Answering gives the invocation away, so the slot is emptied in the same step and a second
    // `release` does nothing. The 1 is the notification id the sender receives.
    g_dbus_method_invocation_return_value(std::exchange(held, nullptr), g_variant_new("(u)", 1u));
  }
  // Answers a call still held before the name and the object go, so no sender is left waiting for
  // a reply.
  void stop(GDBusConnection* bus) {
    release();
    if (owner != 0) g_bus_unown_name(owner);
    if (registration != 0) g_dbus_connection_unregister_object(bus, registration);
  }
  guint registration = 0;
  guint owner = 0;
};

// The defaults matter: a dbusmenu server may leave out properties that have their default value,
// so an entry without "enabled" counts as enabled and one without "type" as an ordinary item.
struct MenuEntry {
  int id = 0;
  std::string label;
  bool enabled = true;
  bool separator = false;
};

// Puts the real tray, sync manager and updater on a private session bus and talks to the item as a
// host would. The item and the test share one process and one main loop, so a blocking call from
// the test thread would stop the loop that has to answer it; each exchange is therefore
// asynchronous and pumped.
class TrayBusTest : public AppTest {
 public:
  static void SetUpTestSuite() {
    // The server comes first because GTK finds its display through the DISPLAY variable that
    // `start` sets.
    ASSERT_TRUE(display().start()) << "Xvfb did not start";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  // GTK keeps its display for the whole program.
  static XServer& display() {
    static XServer server;
    return server;
  }

  void SetUp() override {
    AppTest::SetUp();
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    // The watcher is up before install_tray here, so the item finds a host at once; with
    // `host_at_start` false the test brings the host up itself.
    if (host_at_start) watcher.serve(bus);
    shell = std::make_unique<shell::Shell>(shell_context(), false);
    // Keeps the code that quit asks for, so a test can read it.
    shell->set_exit_handler([this](int code) {
      exit_code = code;
      return false;
    });
    core = open();
    ASSERT_TRUE(core);
    // CoreState has to be managed before install_tray, which adds its listeners only when it finds
    // one.
    shell->state().manage(core);
    shell->state().manage(life);
    ASSERT_TRUE(install_tray(*shell));
    ASSERT_TRUE(install_app_menu(*shell));
    if (host_at_start) {
      ASSERT_TRUE(pump_until([&] { return !watcher.path.empty(); })) << "the item never registered";
    }
  }
  // A null bus means SetUp stopped early and there is nothing to undo. The watcher leaves first,
  // then the shell and the core; the drain after them runs callbacks that are still queued here
  // and not in the next test, and the connection goes last.
  void TearDown() override {
    if (bus == nullptr) return;
    if (watcher.owner != 0) g_bus_unown_name(watcher.owner);
    if (watcher.registration != 0) g_dbus_connection_unregister_object(bus, watcher.registration);
    shell.reset();
    core.reset();
    drain();
    g_object_unref(bus);
  }

  // The reply, or null with the error in `error`.
  GVariant* ask(const std::string& path, const char* interface, const char* method, GVariant* params,
                std::string& error) {
    // Lives on the stack while the callback writes to it through a pointer. The timeout of -1 is
    // GDBus's default, far shorter than pump_until's limit, so an unanswered call ends in an error
    // while `reply` still exists.
    struct Reply {
      bool done = false;
      GVariant* value = nullptr;
      std::string error;
    } reply;
    g_dbus_connection_call(
        bus, watcher.sender.c_str(), path.c_str(), interface, method, params, nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* r = static_cast<Reply*>(data);
          GError* failure = nullptr;
          r->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failure);
          if (failure != nullptr) {
            r->error = failure->message;
            g_error_free(failure);
          }
          r->done = true;
        },
        &reply);
    EXPECT_TRUE(pump_until([&] { return reply.done; }));
    error = reply.error;
    return reply.value;
  }
  // For calls that must succeed: a null reply is recorded as a failure but does not end the test,
  // so callers still check for null. The caller owns the returned value.
  GVariant* call(const std::string& path, const char* interface, const char* method, GVariant* params) {
    std::string error;
    GVariant* value = ask(path, interface, method, params, error);
    EXPECT_NE(value, nullptr) << method << ": " << error;
    return value;
  }

  std::string item_property(const char* name) {
    // Get wraps the property in a variant inside a tuple, hence two values to unpack and to
    // release. After a failed call the empty string only lets the test go on; the failure is
    // already recorded.
    GVariant* reply = call(watcher.path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (reply == nullptr) return {};
    GVariant* inner = nullptr;
    g_variant_get(reply, "(v)", &inner);
    std::string text = g_variant_get_string(inner, nullptr);  // "s" and "o" alike
    g_variant_unref(inner);
    g_variant_unref(reply);
    return text;
  }

  // The menu's revision and its top-level entries.
  std::pair<unsigned, std::vector<MenuEntry>> layout() {
    const std::string menu = item_property("Menu");
    // The menu object does not answer until it is exported: ask until it
    // answers.
    GVariant* reply = nullptr;
    std::string error;
    EXPECT_TRUE(pump_until([&] {
      // Arguments: parent 0 is the root, depth -1 is the whole tree, and an empty name list asks
      // for all properties. They are built anew for each try because the call consumes them.
      reply = ask(menu, "com.canonical.dbusmenu", "GetLayout",
                  g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), error);
      return reply != nullptr;
    })) << "GetLayout: " << error;
    std::pair<unsigned, std::vector<MenuEntry>> out{0, {}};
    if (reply == nullptr) return out;
    GVariant* root = nullptr;
    guint32 revision = 0;
    g_variant_get(reply, "(u@(ia{sv}av))", &revision, &root);
    out.first = revision;
    // The root is a triple of id, properties and children; index 2 is the children, each boxed in
    // a variant of its own.
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      MenuEntry entry;
      GVariant* props = nullptr;
      g_variant_get(child, "(i@a{sv}@av)", &entry.id, &props, nullptr);
      const gchar* text = nullptr;
      // The text is borrowed from `props`, so it is copied into the entry before `props` is
      // released below.
      if (g_variant_lookup(props, "label", "&s", &text)) entry.label = text;
      gboolean enabled = TRUE;
      if (g_variant_lookup(props, "enabled", "b", &enabled)) entry.enabled = enabled;
      const gchar* type = nullptr;
      if (g_variant_lookup(props, "type", "&s", &type)) entry.separator = std::string(type) == "separator";
      gboolean visible = TRUE;
      // A missing property leaves the variable at TRUE. Hidden entries are left out of the result,
      // so the counts in the tests are of visible rows.
      g_variant_lookup(props, "visible", "b", &visible);
      if (visible) out.second.push_back(entry);
      g_variant_unref(props);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(reply);
    return out;
  }

  // The reply only says that the event was delivered; what the click does is seen by pumping for
  // its effect afterwards.
  void click(int id) {
    GVariant* reply = call(item_property("Menu"), "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    if (reply != nullptr) g_variant_unref(reply);
  }

  // Reads the layout anew each time, because a rebuilt menu may give its entries other ids.
  // Returns the first match, or -1 when there is none, which makes `>= 0` the test for presence.
  int id_of(const std::string& label) {
    for (const auto& e : layout().second)
      if (e.label == label) return e.id;
    return -1;
  }

  // Calls the command directly on the test thread, with the labels wrapped under "labels" as its
  // argument body.
  desktop::Reply send_labels(const json::Json& labels) {
    const json::Json body{{"labels", labels}};
    desktop::Args args("tray_set_labels", body);
    return tray_set_labels(shell.get(), args);
  }

  // The underscore in "_Pause" is there to be escaped: a menu label would otherwise read it as a
  // mnemonic mark. The set has no texts for synced, conflicts or alerts; the alert test adds
  // those.
  static json::Json labels() {
    return {{"tooltip", "Ulo"},     {"starting", "Starting"},    {"paused", "Paused"},     {"pause", "_Pause"},
            {"resume", "Resume"},   {"openFolder", "Open"},      {"openApp", "Show"},      {"choose", "Choose"},
            {"checkUpdates", "Check"}, {"quit", "Quit"}};
  }

  std::string folder() const {
    // The state holds the icon under its interface type, so the cast is needed to reach the
    // folder. Another kind of icon, or none, gives an empty string.
    auto icon = std::dynamic_pointer_cast<tray::Indicator>(shell->state().get<tray::TrayIcon>());
    return icon ? icon->folder() : std::string();
  }
  std::vector<std::string> pngs() const {
    std::vector<std::string> names;
    // Lists everything in the folder, in no set order, so comparisons by position make sense only
    // while it holds a single file.
    for (const auto& e : std::filesystem::directory_iterator(folder())) names.push_back(e.path().filename());
    return names;
  }

  // Read during SetUp, so a derived fixture has to set it in its constructor.
  bool host_at_start = true;
  GDBusConnection* bus = nullptr;
  Watcher watcher;
  std::unique_ptr<shell::Shell> shell;
  std::shared_ptr<CoreState> core;
  // The same object the shell manages, which lets the quit test read its flags.
  std::shared_ptr<Lifecycle> life = std::make_shared<Lifecycle>();
  std::optional<int> exit_code;
};

TEST_F(TrayBusTest, TheItemShowsItsDrawingAndAfterTheLabelsItsTitleAndMenu) {
  // Before the labels: the drawing only, from a private folder.
  const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
  ASSERT_NE(runtime_dir, nullptr);
  const std::string runtime = runtime_dir;
  EXPECT_EQ(folder().rfind(runtime + "/", 0), 0u) << folder();
  struct stat st {};
  ASSERT_EQ(::stat(folder().c_str(), &st), 0);
  // The mask drops the file type bits, leaving owner-only access.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The property carries the name without its extension and the folder has the file with it. Both
  // are compared in one condition because a redraw may still be under way.
  EXPECT_TRUE(pump_until([&] { return pngs().size() == 1 && item_property("IconName") + ".png" == pngs()[0]; }));
  EXPECT_EQ(item_property("IconThemePath"), folder());
  // No tooltip of ours yet (the indicator falls back to the program name).
  EXPECT_EQ(item_property("Title").find("Ulo"), std::string::npos);
  EXPECT_TRUE(layout().second.empty());

  ASSERT_TRUE(send_labels(labels()).resolved());
  ASSERT_TRUE(pump_until([&] { return item_property("Title") == "Ulo \xE2\x80\x93 Starting"; }));
  // Seven texts and two separators make nine rows.
  ASSERT_TRUE(pump_until([&] { return layout().second.size() == 9; }));
  auto [revision, entries] = layout();
  std::vector<std::tuple<std::string, bool, bool>> seen;
  std::set<int> ids;
  for (const auto& e : entries) {
    seen.emplace_back(e.label, e.enabled, e.separator);
    ids.insert(e.id);
  }
  // The status row is disabled because it only informs. "_Pause" arrives as "__Pause", the doubled
  // underscore standing for one that is shown.
  EXPECT_EQ(seen, (std::vector<std::tuple<std::string, bool, bool>>{{"Starting", false, false},
                                                                    {"", true, true},
                                                                    {"__Pause", true, false},
                                                                    {"Open", true, false},
                                                                    {"Show", true, false},
                                                                    {"Choose", true, false},
                                                                    {"", true, true},
                                                                    {"Check", true, false},
                                                                    {"Quit", true, false}}));
  // The set drops duplicates, so equal sizes mean that no two rows share an id, separators
  // included.
  EXPECT_EQ(ids.size(), entries.size());

  // The same status again, by both listeners' roads: nothing is rebuilt.
  refresh_tray(*shell);
  core->sync->emit();
  drain();
  // The revision rises when the layout changes, so an equal number shows that the menu was left
  // alone.
  EXPECT_EQ(layout().first, revision);

  // Labels that differ rebuild the menu.
  json::Json other = labels();
  // One changed text is enough to make the labels differ.
  other["quit"] = "Exit";
  ASSERT_TRUE(send_labels(other).resolved());
  EXPECT_TRUE(pump_until([&] { return id_of("Exit") >= 0; }));
  EXPECT_GT(layout().first, revision);
  // A reading failure reaches nobody.
  EXPECT_FALSE(send_labels(json::Json{{"quit", 5}}).resolved());
  drain();
  EXPECT_GE(id_of("Exit"), 0);
  // However often its menu and drawing changed, the item registered once.
  EXPECT_EQ(watcher.registrations, 1);
}

// A desktop whose tray host comes up after the program, then restarts: the
// item registers at each of the host's appearances, with what it shows.
class TrayLateHostTest : public TrayBusTest {
 public:
  // Set here because SetUp runs after the constructor and already acts on it.
  TrayLateHostTest() { host_at_start = false; }
};

TEST_F(TrayLateHostTest, TheItemRegistersWhenTheHostComesAndAgainWhenItComesBack) {
  ASSERT_TRUE(send_labels(labels()).resolved());
  // Lets the tray take up the labels while no host exists, so the first registration already has a
  // title and a menu behind it.
  drain();
  watcher.serve(bus);
  ASSERT_TRUE(pump_until([&] { return watcher.registrations == 1; })) << "the item never registered";
  EXPECT_TRUE(pump_until([&] { return item_property("Title") == "Ulo \xE2\x80\x93 Starting"; }));
  EXPECT_EQ(item_property("IconName") + ".png", pngs().at(0));
  EXPECT_TRUE(pump_until([&] { return id_of("Quit") >= 0; }));

  // The host goes away and a new one takes its name.
  g_bus_unown_name(std::exchange(watcher.owner, 0));
  // Only the name changes hands. The watcher object stays registered on the connection, so the
  // item's second registration reaches the same counter.
  watcher.owner = g_bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(pump_until([&] { return watcher.registrations == 2; })) << "the item did not register again";
  EXPECT_TRUE(pump_until([&] { return id_of("Quit") >= 0; }));
}

TEST_F(TrayBusTest, PauseFromTheMenuPausesSyncAndRedrawsUnderANewName) {
  ASSERT_TRUE(send_labels(labels()).resolved());
  ASSERT_TRUE(pump_until([&] { return id_of("__Pause") >= 0; }));
  // Waits for a single drawing, so that the name read next is not one about to be replaced.
  ASSERT_TRUE(pump_until([&] { return pngs().size() == 1; }));
  const std::string before = item_property("IconName");
  ASSERT_FALSE(before.empty());

  // The click runs on_menu, which calls set_paused(true); the status listener then refreshes the
  // tray. The title and the "Resume" entry are waited for separately because each reaches the bus
  // on its own.
  click(id_of("__Pause"));
  ASSERT_TRUE(pump_until([&] { return core->sync->paused(); }));
  ASSERT_TRUE(pump_until([&] { return item_property("Title") == "Ulo \xE2\x80\x93 Paused"; }));
  EXPECT_TRUE(pump_until([&] { return id_of("Resume") >= 0; }));
  const std::string after = item_property("IconName");
  // A host may keep a drawing it has loaded under a name, so a changed picture needs a new one.
  EXPECT_NE(after, before);
  EXPECT_EQ(pngs(), std::vector<std::string>{after + ".png"}) << "the old drawing is removed";

  click(id_of("Resume"));
  EXPECT_TRUE(pump_until([&] { return !core->sync->paused(); }));
}

TEST_F(TrayBusTest, QuitFromTheMenuAsksToExitWithZero) {
  ASSERT_TRUE(send_labels(labels()).resolved());
  ASSERT_TRUE(pump_until([&] { return id_of("Quit") >= 0; }));
  click(id_of("Quit"));
  // The code arrives through the exit handler set in SetUp, after on_menu has found the managed
  // Lifecycle.
  ASSERT_TRUE(pump_until([&] { return exit_code.has_value(); }));
  EXPECT_EQ(*exit_code, 0);
  EXPECT_TRUE(life->quitting);
  EXPECT_TRUE(life->exiting);
}

// The tray's refresh is registered before the alert hub's listeners, on
// both roads: while the alert's Notify call is held unanswered, the tray
// already shows the change the alert is about.
TEST_F(TrayBusTest, TheTrayShowsAChangeBeforeTheAlertAboutItIsSent) {
  HeldNotifications server;
  server.serve(bus);
  ASSERT_TRUE(pump_until([&] { return server.named; }));
  json::Json texts = labels();
  // Adds the texts that the two changes below need, both for the menu rows and for the
  // notifications.
  texts["synced"] = "Synced";
  texts["conflicts"] = "{count} conflicts";
  texts["restartToUpdate"] = "Restart for {version}";
  texts["notifications"] = {{"conflictTitle", "New conflicts"}, {"conflictBody", "{count} in {drive}"},
                            {"updateTitle", "Update ready"},    {"updateBody", "{version}"}};
  ASSERT_TRUE(send_labels(texts).resolved());

  // The drive's first status sets the alert baseline and shows nothing.
  StatusSink sink = core->sync->sink(seeded.personal.to_string(), std::make_shared<std::atomic<std::uint64_t>>(0));
  NamespaceStatus drive;
  drive.namespace_id = seeded.personal;
  drive.folder = (dir / "Docs").string();
  drive.state = SyncState::UpToDate;
  sink(drive);
  // Waiting for the title makes sure the baseline has gone through before the conflicts are
  // published.
  ASSERT_TRUE(pump_until([&] { return item_property("Title") == "Ulo \xE2\x80\x93 Synced"; }));
  EXPECT_TRUE(server.summaries.empty());

  // One way a change reaches the listeners: `change` publishes it, `item` is the menu row it must
  // produce and `summary` the title of the alert.
  struct Road {
    const char* name;
    std::function<void()> change;
    std::string item;
    std::string summary;
  };
  const std::vector<Road> roads = {
      {"a runner's status with new conflicts",
       [&] {
         // Starts from the baseline status and changes the counts only, so 2 against the earlier
         // value is what is new, and "{count} conflicts" becomes "2 conflicts".
         NamespaceStatus conflicted = drive;
         conflicted.conflicts = 2;
         conflicted.stats.total.conflicts = 2;
         sink(conflicted);
       },
       "2 conflicts", "New conflicts"},
      {"an update becoming ready", [&] { core->updater->set(update::Phase::ready("2.0.0", "", false, false)); },
       "Restart for " + text::isolate("2.0.0"), "Update ready"},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    // The publisher needs its own thread: it stays inside Notify until answered, and the answer
    // comes from the main loop that this thread pumps.
    std::thread publisher(road.change);
    const bool asked = pump_until([&] { return server.held != nullptr; });
    if (asked) {
      // Whatever the tray was handed before the alert is applied now; the
      // publisher cannot hand it more while its Notify is held.
      drain();
      // A check that does not return early, since leaving with the publisher unjoined would end
      // the whole program.
      EXPECT_GE(id_of(road.item), 0) << "the alert was sent before the tray showed the change";
      EXPECT_EQ(server.summaries.back(), road.summary);
      server.release();
    }
    // Joined before the assertion below for the same reason, and after `release`, without which
    // the publisher would still be waiting for its reply.
    publisher.join();
    ASSERT_TRUE(asked) << "no Notify arrived";
  }
  server.stop(bus);
}

}  // namespace
}  // namespace drive::app::testing
