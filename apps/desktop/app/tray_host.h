// Tests and benchmarks: a desktop's tray host as a program's tray icon
// sees it, a StatusNotifierWatcher stand-in on the session bus that records
// who registered which item path, and how often. Served on the thread
// default main context of the thread that calls serve; that thread pumps it.
#pragma once

#include <gio/gio.h>

#include <string>

namespace drive::app::testing {

inline constexpr const char* kWatcherXml =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "</interface></node>";

// GLib receives this object by address, so it must not be moved or destroyed while the
// registration stands. Only the latest sender and path are kept while the count grows: two items
// registering leave the second one's path and a count of 2.
struct Watcher {
  std::string sender;
  std::string path;
  int registrations = 0;

  void serve(GDBusConnection* bus) {
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const gchar* from, const gchar*, const gchar*, const gchar* method,
            GVariant* params, GDBusMethodInvocation* invocation, gpointer self) {
          if (std::string(method) == "RegisterStatusNotifierItem") {
            const gchar* item = nullptr;
            // "&s" borrows the string from the parameters, which last only for this call; the
            // assignment to path makes the copy that is kept.
            g_variant_get(params, "(&s)", &item);
            static_cast<Watcher*>(self)->sender = from;
            static_cast<Watcher*>(self)->path = item;
            ++static_cast<Watcher*>(self)->registrations;
          }
          // Sent for the host method too, which records nothing: a caller left without a reply
          // would wait until its timeout.
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
            gpointer self) -> GVariant* {
          const std::string p = property;
          if (p == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
          if (p == "ProtocolVersion") return g_variant_new_int32(0);
          const gchar* none[] = {nullptr};
          auto* w = static_cast<Watcher*>(self);
          const gchar* one[] = {w->path.c_str(), nullptr};
          // Before a registration the list is empty; afterwards it holds the one path, without the
          // sender. The -1 tells GLib to count up to the null entry.
          return g_variant_new_strv(w->path.empty() ? none : one, -1);
        },
        nullptr,
        {}};
    registration = g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", info->interfaces[0], &vtable,
                                                     this, nullptr, nullptr);
    // The registration holds its own reference to the interface description, so this one can go.
    g_dbus_node_info_unref(info);
    // The name is requested after the object is in place, so a client that sees the name appear
    // finds something to call.
    owner = g_bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                         nullptr, nullptr, nullptr);
  }
  // Ids from GLib for undoing the two steps of serve; zero means not yet served, or for the
  // registration that it failed.
  guint registration = 0;
  guint owner = 0;
};

}  // namespace drive::app::testing
