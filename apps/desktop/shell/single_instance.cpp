/*
 * Lets one process per application id own a name on the session bus and passes later launches'
 * arguments to it. `acquire` serves the hand-over object, then asks for the name. The owner starts
 * a thread that runs `on_hand_over` for each message; a launch that finds the name taken forwards
 * its arguments and records the outcome. Without a session bus the launch goes on alone, with no
 * `impl_` behind the guard.
 */
#include "desktop/shell/single_instance.h"

#include <gio/gio.h>
#include <thread>

#include "drive/core/thread_name.h"
#include "desktop/launch/hand_over.h"

namespace drive::shell {

struct SingleInstance::Impl {
  GDBusConnection* connection = nullptr;
  std::string name;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  guint registration = 0;
  HandOver on_hand_over;
  std::thread thread;

  ~Impl() {
    // The loop exists only where the name was won; elsewhere there is no thread to stop. The
    // thread is joined before the object and the context go, since its callbacks use this `Impl`.
    // The guard must therefore not be destroyed from `on_hand_over`, as a thread cannot join
    // itself.
    if (loop != nullptr) {
      // Quit from inside the loop: a quit before the thread has entered it
      // would be lost.
      GSource* quit = g_idle_source_new();
      g_source_set_callback(
          quit, [](gpointer l) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(l));
            return G_SOURCE_REMOVE;
          },
          loop, nullptr);
      g_source_attach(quit, context);
      g_source_unref(quit);
      if (thread.joinable()) thread.join();
      g_main_loop_unref(loop);
    }
    // The session connection is shared within the process, so dropping the reference need not
    // close it; the object has to be removed by name of its registration.
    if (registration != 0) g_dbus_connection_unregister_object(connection, registration);
    if (context != nullptr) g_main_context_unref(context);
    if (connection != nullptr) g_object_unref(connection);
  }
};

std::unique_ptr<SingleInstance> SingleInstance::acquire(const std::string& app_id,
                                                        const std::vector<std::string>& arguments,
                                                        const std::string& working_dir, HandOver on_hand_over) {
  std::unique_ptr<SingleInstance> guard(new SingleInstance());
  auto impl = std::make_unique<Impl>();
  GError* error = nullptr;
  impl->connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (impl->connection == nullptr) {
    // No session bus: this launch runs as an instance of its own.
    g_clear_error(&error);
    return guard;
  }
  const std::string name = launch::guard_bus_name(app_id);
  const std::string path = launch::guard_object_path(app_id);
  // The object is served before the name is taken, so that a launch that
  // finds the name owned always finds the method behind it.
  impl->on_hand_over = std::move(on_hand_over);
  impl->context = g_main_context_new();
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
         GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (g_strcmp0(method, launch::kHandOverMethod) != 0) {
          g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                     "unknown method");
          return;
        }
        auto message = launch::read_hand_over(parameters);
        // Answered before the handler runs, so the other launch does not wait for it. The handler
        // runs on the "single-instance" thread, not the main one.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (self->on_hand_over) self->on_hand_over(std::move(message.arguments), std::move(message.working_dir));
      },
      nullptr, nullptr, {}};
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(launch::hand_over_introspection(), nullptr);
  // GDBus delivers an object's calls to the context that is the thread default at registration.
  // With this private context, a call that arrives before the thread starts waits there until its
  // loop runs.
  g_main_context_push_thread_default(impl->context);
  impl->registration = g_dbus_connection_register_object(
      impl->connection, path.c_str(), g_dbus_node_info_lookup_interface(info, launch::kHandOverInterface), &vtable,
      impl.get(), nullptr, &error);
  g_main_context_pop_thread_default(impl->context);
  g_dbus_node_info_unref(info);
  // GLib needs the error to be null again before the next call uses it.
  g_clear_error(&error);

  GVariant* reply = g_dbus_connection_call_sync(
      impl->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", name.c_str(), 4u /* DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, &error);
  if (reply == nullptr) {
    g_clear_error(&error);
    return guard;
  }
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);

  // An owned name is not queued for: the bus answers 3 (EXISTS), and the code falls through to the
  // forwarding below.
  if (answer == 1 /* PRIMARY_OWNER */ || answer == 4 /* ALREADY_OWNER */) {
    impl->name = name;
    impl->loop = g_main_loop_new(impl->context, FALSE);
    Impl* raw = impl.get();
    impl->thread = std::thread([raw] {
      name_this_thread("single-instance");
      g_main_context_push_thread_default(raw->context);
      g_main_loop_run(raw->loop);
      g_main_context_pop_thread_default(raw->context);
    });
    guard->impl_ = std::move(impl);
    return guard;
  }

  // Another instance serves the hand-over; this one does not.
  if (impl->registration != 0) g_dbus_connection_unregister_object(impl->connection, impl->registration);
  // Zero keeps `~Impl` from unregistering the object a second time.
  impl->registration = 0;
  impl->on_hand_over = nullptr;
  // Taken: hand the arguments over.
  const auto forwarded = launch::forward(impl->connection, app_id, {arguments, working_dir});
  if (forwarded.outcome == launch::Forwarded::Outcome::Taken) {
    guard->outcome_ = Outcome::Forwarded;
  } else {
    guard->outcome_ = Outcome::Failed;
    guard->failure_ = forwarded.failure;
  }
  guard->impl_ = std::move(impl);
  return guard;
}

void SingleInstance::release() {
  // `name` is filled only for the owner, so a guard without a bus or one that forwarded does
  // nothing here. Releasing gives up only the name, so another launch can take it while this
  // process still runs; the thread and the object stay until the guard is destroyed.
  if (outcome_ != Outcome::First || !impl_ || impl_->name.empty()) return;
  GVariant* reply = g_dbus_connection_call_sync(impl_->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ReleaseName",
                                                g_variant_new("(s)", impl_->name.c_str()), G_VARIANT_TYPE("(u)"),
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
}

SingleInstance::~SingleInstance() = default;

}  // namespace drive::shell
