/*
 * Hands a launch's arguments and working directory to an already running instance over the session
 * bus. The sender packs them into a D-Bus call on a name and object path derived from the
 * application id, and the receiver unpacks the same (ass) shape. The result tells a taken message
 * from a missing instance and from other failures.
 */
#include "desktop/launch/hand_over.h"

#include <unistd.h>

namespace drive::launch {
namespace {

// D-Bus strings must be valid UTF-8, while arguments and paths may hold arbitrary bytes; invalid
// ones are replaced, so such a path does not survive unchanged.
std::string lossy(const std::string& text) {
  gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

// The bus's own answers when nobody owns a name that cannot be activated.
bool no_owner(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

}  // namespace

std::string guard_bus_name(const std::string& app_id) { return app_id + ".SingleInstance"; }

// Object path elements allow only letters, digits and underscores, so org.my-app gives
// /org/my_app/SingleInstance.
std::string guard_object_path(const std::string& app_id) {
  std::string path = "/" + guard_bus_name(app_id);
  for (char& c : path) {
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return path;
}

const char* hand_over_introspection() {
  return "<node><interface name='org.SingleInstance.DBus'>"
         "<method name='ExecuteCallback'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
         "</interface></node>";
}

GVariant* hand_over_parameters(const HandOverMessage& message) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const auto& a : message.arguments) g_variant_builder_add(&builder, "s", lossy(a).c_str());
  // Building the tuple consumes the builder's contents, so no separate clear is needed; the result
  // is a floating reference that the call taking it sinks.
  return g_variant_new("(ass)", &builder, lossy(message.working_dir).c_str());
}

HandOverMessage read_hand_over(GVariant* parameters) {
  HandOverMessage message;
  GVariantIter* iter = nullptr;
  const gchar* cwd = nullptr;
  // The & form borrows the string from the parameters, so it must be copied into the message while
  // they are alive; the iterator is owned here and freed below.
  g_variant_get(parameters, "(as&s)", &iter, &cwd);
  const gchar* arg = nullptr;
  while (g_variant_iter_next(iter, "&s", &arg)) message.arguments.emplace_back(arg);
  g_variant_iter_free(iter);
  message.working_dir = cwd != nullptr ? cwd : "";
  return message;
}

std::string current_working_dir() {
  char buffer[4096];
  // A failure, including a path too long for the buffer, yields an empty string.
  return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

Forwarded forward(GDBusConnection* connection, const std::string& app_id, const HandOverMessage& message) {
  Forwarded result;
  GError* error = nullptr;
  // Blocks until a reply, an error or the timeout; the no-auto-start flag keeps the bus from
  // launching a service just to receive the message.
  GVariant* done = g_dbus_connection_call_sync(connection, guard_bus_name(app_id).c_str(),
                                               guard_object_path(app_id).c_str(), kHandOverInterface, kHandOverMethod,
                                               hand_over_parameters(message), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                               kForwardTimeoutMs, nullptr, &error);
  // Any reply counts as taken; its content is not read.
  if (done != nullptr) {
    g_variant_unref(done);
    result.outcome = Forwarded::Outcome::Taken;
  } else if (no_owner(error)) {
    result.outcome = Forwarded::Outcome::NoInstance;
    result.failure = error->message;
  } else {
    result.outcome = Forwarded::Outcome::Failed;
    result.failure = error != nullptr ? error->message : "unknown failure";
  }
  g_clear_error(&error);
  return result;
}

Forwarded forward(const std::string& app_id, const HandOverMessage& message) {
  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // Without a session bus no call is made and the result keeps its defaults.
  if (connection == nullptr) return {};
  Forwarded result = forward(connection, app_id, message);
  // The bus connection is shared within the process; this drops only the reference taken above.
  g_object_unref(connection);
  return result;
}

std::string forward_failure(const std::string& why) {
  return "failed to build Ulo Drive: failed to forward arguments to the running instance: " + why;
}

}  // namespace drive::launch
