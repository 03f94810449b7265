/*
 * Sends a notification over the session bus by a blocking D-Bus call to the desktop's notification
 * server. Before that, `show` finds out whether the server reads bodies as markup, since such a
 * server needs the body escaped and a plain one would display the escapes. The answer is kept in
 * `markup_` under `mutex_`. Each call waits at most five seconds, and a failure comes back as a
 * Status.
 */
#include "desktop/alerts/notifier.h"

#include <gio/gio.h>

namespace drive::alerts {
namespace {

constexpr int kTimeoutMs = 5000;
constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

// Takes ownership of `error` and frees it once its message has been copied; null is accepted.
Status bus_failure(GError* error) {
  Status s = Error::io(0, std::string("notification: ") + (error != nullptr ? error->message : "unknown failure"));
  if (error != nullptr) g_error_free(error);
  return s;
}

// Whether the server lists "body-markup"; nothing when it did not answer.
std::optional<bool> lists_markup(GDBusConnection* bus) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, kName, kPath, kName, "GetCapabilities", nullptr,
                                                G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr,
                                                &error);
  if (reply == nullptr) {
    g_error_free(error);
    return std::nullopt;
  }
  bool markup = false;
  GVariantIter* caps = nullptr;
  const char* cap = nullptr;
  // "&s" in the loop below lends a pointer into the reply instead of copying, so each string is
  // compared before the reply is released.
  g_variant_get(reply, "(as)", &caps);
  while (g_variant_iter_next(caps, "&s", &cap)) markup = markup || std::string(cap) == "body-markup";
  g_variant_iter_free(caps);
  g_variant_unref(reply);
  return markup;
}

}  // namespace

Status DesktopNotifier::show(const std::string& title, const std::string& body) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) return bus_failure(error);
  bool markup = false;
  {
    // The lock is held across the capability call, so threads arriving together wait for one
    // answer instead of each asking.
    std::lock_guard lock(mutex_);
    // Only an answer is kept: a server that starts later is asked again.
    if (!markup_) markup_ = lists_markup(bus);
    // Without an answer the body goes out unescaped, as for a plain server.
    markup = markup_.value_or(false);
  }
  gchar* escaped = markup ? g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size())) : nullptr;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // Takes over both builders, which stay empty, and copies the strings, so `escaped` can be freed
  // next. The 0 replaces no earlier notification, and -1 leaves the expiry to the server.
  GVariant* args = g_variant_new("(susssasa{sv}i)", "Ulo Drive", 0u, "", title.c_str(),
                                 escaped != nullptr ? escaped : body.c_str(), &actions, &hints, -1);
  g_free(escaped);
  // Consumes the floating `args`, so there is no unref for it. With auto start off, the call fails
  // when no server owns the name.
  GVariant* reply = g_dbus_connection_call_sync(bus, kName, kPath, kName, "Notify", args, G_VARIANT_TYPE("(u)"),
                                                G_DBUS_CALL_FLAGS_NO_AUTO_START, kTimeoutMs, nullptr, &error);
  g_object_unref(bus);
  if (reply == nullptr) return bus_failure(error);
  g_variant_unref(reply);
  return ok();
}

}  // namespace drive::alerts
