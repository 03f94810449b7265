/*
 * Runs a gnome-keyring-daemon as a child process and drives it over the session bus with blocking
 * GLib calls. Starting it turns a private main context until the bus name appears, the child ends
 * or a timer fires. Locking and unlocking look up the default collection first and read its state
 * back before returning. D-Bus failures are thrown as std::runtime_error, while the two
 * secret-tool helpers report failure through their return values.
 */
#include "desktop/testing/keyring.h"

#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "desktop/testing/scratch.h"

namespace drive::desktop::testing {
namespace {

constexpr const char* kPassword = "desktop-test-password";
constexpr const char* kName = "org.freedesktop.secrets";
constexpr const char* kService = "/org/freedesktop/secrets";
constexpr const char* kServiceIface = "org.freedesktop.Secret.Service";

// Holds one reference to the session bus connection for a scope. GLib shares that connection
// within the process, so lock() calling locked(), which makes its own BusRef, still uses the same
// one.
struct BusRef {
  GDBusConnection* bus = nullptr;
  BusRef() {
    GError* error = nullptr;
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
      std::string text = error->message;
      g_error_free(error);
      throw std::runtime_error("no session bus: " + text);
    }
  }
  ~BusRef() { g_object_unref(bus); }
};

// Makes one blocking method call, waiting up to 30 seconds. A floating `args` is consumed here,
// and the caller must unref the reply; a null `reply_type` accepts a reply of any type.
GVariant* call(GDBusConnection* bus, const char* path, const char* iface, const char* method, GVariant* args,
               const char* reply_type) {
  GError* error = nullptr;
  // Without auto-start the bus launches nothing for an unowned name, so the call fails when no
  // daemon runs.
  GVariant* reply = g_dbus_connection_call_sync(bus, kName, path, iface, method, args,
                                                reply_type ? G_VARIANT_TYPE(reply_type) : nullptr,
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, 30000, nullptr, &error);
  if (reply == nullptr) {
    std::string text = error->message;
    g_error_free(error);
    throw std::runtime_error(std::string(method) + " failed: " + text);
  }
  return reply;
}

std::string default_collection(GDBusConnection* bus) {
  GVariant* reply = call(bus, kService, kServiceIface, "ReadAlias", g_variant_new("(s)", "default"), "(o)");
  const gchar* path = nullptr;
  g_variant_get(reply, "(&o)", &path);
  std::string out = path;
  g_variant_unref(reply);
  // A Secret Service answers the root path for an alias bound to no collection.
  if (out == "/") throw std::runtime_error("the keyring has no default collection");
  return out;
}

// Where the daemon keeps its collections.
std::filesystem::path keyrings_dir() {
  const char* data = std::getenv("XDG_DATA_HOME");
  return std::filesystem::path(data != nullptr ? data : "") / "keyrings";
}

// Set by callbacks that run inside g_main_context_iteration on the starting thread, so plain bools
// are enough.
struct Watch {
  bool appeared = false;
  bool ended = false;
  bool timed_out = false;
};

}  // namespace

std::unique_ptr<KeyringDaemon> KeyringDaemon::start() {
  BusRef ref;
  // Must be read before the launch: once the daemon has made this folder, it can't be told from
  // one that was there earlier.
  const bool fresh = !std::filesystem::exists(keyrings_dir());
  GMainContext* context = g_main_context_new();
  // The name watch reports to the context that is thread-default when it is made, so the push
  // comes first.
  g_main_context_push_thread_default(context);
  Watch watch;
  const guint id = g_bus_watch_name_on_connection(
      ref.bus, kName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer data) { static_cast<Watch*>(data)->appeared = true; },
      nullptr, &watch, nullptr);

  const std::string log = (test_root().empty() ? std::string("/tmp") : test_root().string()) + "/keyring.log";
  auto child = std::make_unique<Child>(
      std::vector<std::string>{"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
      kPassword, log);

  // The daemon owns its name once the login collection is unlocked; a
  // daemon that dies or a very long wait ends the wait too.
  GSource* child_watch = g_child_watch_source_new(child->pid());
  GChildWatchFunc on_end = [](GPid, gint, gpointer data) { static_cast<Watch*>(data)->ended = true; };
  // A child watch takes a GChildWatchFunc through the generic slot.
  g_source_set_callback(child_watch, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(on_end)), &watch,
                        nullptr);
  g_source_attach(child_watch, context);
  GSource* limit = g_timeout_source_new_seconds(120);
  g_source_set_callback(limit, +[](gpointer data) -> gboolean {
                          static_cast<Watch*>(data)->timed_out = true;
                          return G_SOURCE_REMOVE;
                        },
                        &watch, nullptr);
  g_source_attach(limit, context);
  while (!watch.appeared && !watch.ended && !watch.timed_out) g_main_context_iteration(context, TRUE);
  // Destroying an expired timer again does nothing; the unref drops the reference from its
  // creation. The callbacks point at the local `watch`, so all are detached before it goes out of
  // scope.
  g_source_destroy(limit);
  g_source_unref(limit);
  g_source_destroy(child_watch);
  g_source_unref(child_watch);
  g_bus_unwatch_name(id);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  // On this throw `child` is destroyed on the way out, which ends a daemon that is merely slow.
  if (!watch.appeared) throw std::runtime_error("gnome-keyring-daemon did not come up; see " + log);
  return std::unique_ptr<KeyringDaemon>(new KeyringDaemon(std::move(child), fresh));
}

KeyringDaemon::~KeyringDaemon() {
  // The daemon must be gone before its folder is removed, or it could still write there.
  child_.reset();
  // The next test's daemon finds no entry of this one.
  std::error_code ignored;
  if (fresh_) std::filesystem::remove_all(keyrings_dir(), ignored);
}

void KeyringDaemon::lock() {
  BusRef ref;
  const std::string collection = default_collection(ref.bus);
  const char* paths[] = {collection.c_str()};
  // The reply can carry a prompt instead of a completed lock, so it is dropped and the state read
  // back decides.
  GVariant* reply = call(ref.bus, kService, kServiceIface, "Lock",
                         g_variant_new("(@ao)", g_variant_new_objv(paths, 1)), "(aoo)");
  g_variant_unref(reply);
  if (!locked()) throw std::runtime_error("the default collection did not lock");
}

void KeyringDaemon::unlock() {
  BusRef ref;
  const std::string collection = default_collection(ref.bus);
  // A `plain` session carries secrets unencrypted, so the password goes below as raw bytes with an
  // empty parameter array.
  GVariant* opened = call(ref.bus, kService, kServiceIface, "OpenSession",
                          g_variant_new("(sv)", "plain", g_variant_new_string("")), "(vo)");
  GVariant* output = nullptr;
  const gchar* session = nullptr;
  g_variant_get(opened, "(v&o)", &output, &session);
  const std::string session_path = session;
  g_variant_unref(output);
  g_variant_unref(opened);
  // The daemon's own entry point for unlocking with a known password.
  GVariant* secret = g_variant_new("(o@ay@ays)", session_path.c_str(),
                                   g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                                   g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, kPassword, strlen(kPassword), 1),
                                   "text/plain");
  GVariant* reply = call(ref.bus, kService, "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                         "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", collection.c_str(), secret),
                         nullptr);
  g_variant_unref(reply);
  if (locked()) throw std::runtime_error("the default collection did not unlock");
}

bool KeyringDaemon::locked() const {
  BusRef ref;
  const std::string collection = default_collection(ref.bus);
  GVariant* reply = call(ref.bus, collection.c_str(), "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), "(v)");
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  const bool out = g_variant_get_boolean(value) != FALSE;
  g_variant_unref(value);
  g_variant_unref(reply);
  return out;
}

std::optional<std::string> secret_tool_lookup(const std::string& service, const std::string& account) {
  auto done = run({"secret-tool", "lookup", "service", service, "account", account});
  // A status of -1, when the tool could not run, also gives nullopt, so a missing tool looks like
  // a missing secret.
  if (done.status != 0) return std::nullopt;
  return done.out;
}

bool secret_tool_store(const std::string& service, const std::string& account, const std::string& secret) {
  // The secret goes through standard input, which keeps it out of the argument list.
  auto done = run({"secret-tool", "store", "--label=test", "service", service, "account", account}, secret);
  return done.status == 0;
}

}  // namespace drive::desktop::testing
