/*
 * Puts a tray icon on the session bus as a StatusNotifierItem, with its menu served by
 * libdbusmenu. The constructor sets up the menu and asks for the bus without waiting; `on_bus`
 * then exports the item and watches for the tray host, and `on_host` registers the item with each
 * host that appears. `set_icon` and `set_title` store the new value in Shown and send a bare
 * signal, after which the host reads the property again. Until the item is exported they only
 * store.
 */
#include "tray/status_item.h"

#include <libdbusmenu-glib/server.h>
#include <libdbusmenu-gtk/parser.h>

namespace drive::tray {

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
// Used by the menu server and by the Menu property; a host finds the menu only while both agree.
constexpr const char* kMenuPath = "/MenuBar";
// Must stay equal to the interface name in `kItemXml`, or the signals would go out under an
// interface the item does not declare.
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

// No Activate method: hosts then open the menu on a left click.
constexpr const char* kItemXml =
    "<node><interface name='org.kde.StatusNotifierItem'>"
    "<property name='Id' type='s' access='read'/>"
    "<property name='Category' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='Title' type='s' access='read'/>"
    "<property name='IconName' type='s' access='read'/>"
    "<property name='IconThemePath' type='s' access='read'/>"
    "<property name='AttentionIconName' type='s' access='read'/>"
    "<property name='Menu' type='o' access='read'/>"
    "<method name='Scroll'><arg type='i' direction='in'/><arg type='s' direction='in'/></method>"
    "<method name='SecondaryActivate'><arg type='i' direction='in'/><arg type='i' direction='in'/></method>"
    "<signal name='NewTitle'/>"
    "<signal name='NewIcon'/>"
    "</interface></node>";

GDBusInterfaceInfo* item_interface() {
  // Parsed on first use and kept for the life of the process, because the returned interface
  // belongs to the node.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  return node->interfaces[0];
}

// Each appearance of the host (a new owner of its name) is told the item's
// path; it takes the sender as the item's bus name.
void on_host(GDBusConnection* bus, const gchar*, const gchar* owner, gpointer) {
  // Addressed to the owner's unique name, so the call goes to the very host that just appeared.
  // The callback takes nothing from the item, which may be gone when the reply comes.
  g_dbus_connection_call(bus, owner, "/StatusNotifierWatcher", kWatcherName, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", kItemPath), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         +[](GObject* source, GAsyncResult* result, gpointer) {
                           GError* error = nullptr;
                           // The call ends with either a reply or an error, and whichever comes
                           // has to be released here.
                           GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                           if (reply != nullptr) g_variant_unref(reply);
                           if (error == nullptr) return;
                           g_warning("the tray host refused the tray icon: %s", error->message);
                           g_error_free(error);
                         },
                         nullptr);
}

}  // namespace

// Shared by the item and its bus registration, so a property read that is still under way finds
// its values even while the item is being destroyed.
struct StatusItem::Shown {
  std::string id;
  std::string theme_path;
  std::string icon;
  std::string title;
};

StatusItem::StatusItem(const std::string& id, const std::string& theme_path, GtkMenu* menu)
    : shown_(std::make_shared<Shown>(Shown{id, theme_path, {}, {}})), cancel_(g_cancellable_new()) {
  DbusmenuServer* server = dbusmenu_server_new(kMenuPath);
  DbusmenuMenuitem* root = dbusmenu_gtk_parse_menu_structure(GTK_WIDGET(menu));
  dbusmenu_server_set_root(server, root);
  // The server keeps its own reference to the root, so ours is dropped.
  g_object_unref(root);
  menu_server_ = G_OBJECT(server);
  g_bus_get(G_BUS_TYPE_SESSION, cancel_,
            +[](GObject*, GAsyncResult* result, gpointer self) {
              GError* error = nullptr;
              GDBusConnection* bus = g_bus_get_finish(result, &error);
              if (bus != nullptr) {
                // Passes on the reference from g_bus_get_finish; `on_bus` stores it and the
                // destructor releases it.
                static_cast<StatusItem*>(self)->on_bus(bus);
                return;
              }
              // Cancelled: the item is gone, and `self` with it.
              if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
                g_warning("the tray icon has no session bus: %s", error->message);
              g_error_free(error);
            },
            this);
}

StatusItem::~StatusItem() {
  // Comes first, so that a bus request still pending ends as cancelled and its callback leaves the
  // item alone.
  g_cancellable_cancel(cancel_);
  g_object_unref(cancel_);
  // The ids stay 0 when the bus never came or the export failed. Watch and export are undone while
  // the connection is still held, and its reference goes after them.
  if (watch_ != 0) g_bus_unwatch_name(watch_);
  if (registration_ != 0) g_dbus_connection_unregister_object(bus_, registration_);
  if (bus_ != nullptr) g_object_unref(bus_);
  g_object_unref(menu_server_);
}

void StatusItem::on_bus(GDBusConnection* bus) {
  bus_ = bus;
  static const GDBusInterfaceVTable vtable = {
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
          GDBusMethodInvocation* invocation, gpointer) {
        // Scrolling and the middle click do nothing.
        g_dbus_method_invocation_return_value(invocation, nullptr);
      },
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
          gpointer data) -> GVariant* {
        // `data` is the heap-held shared pointer handed over at registration, not the StatusItem.
        const Shown& shown = **static_cast<std::shared_ptr<Shown>*>(data);
        const std::string name = property;
        if (name == "Id") return g_variant_new_string(shown.id.c_str());
        if (name == "Category") return g_variant_new_string("ApplicationStatus");
        if (name == "Status") return g_variant_new_string("Active");
        if (name == "Title") return g_variant_new_string(shown.title.c_str());
        if (name == "IconName") return g_variant_new_string(shown.icon.c_str());
        if (name == "IconThemePath") return g_variant_new_string(shown.theme_path.c_str());
        if (name == "Menu") return g_variant_new_object_path(kMenuPath);
        // Of the declared properties only AttentionIconName gets here, and it is a string too.
        return g_variant_new_string("");
      },
      nullptr,
      {}};
  GError* error = nullptr;
  registration_ = g_dbus_connection_register_object(
      bus, kItemPath, item_interface(), &vtable, new std::shared_ptr<Shown>(shown_),
      [](gpointer data) { delete static_cast<std::shared_ptr<Shown>*>(data); }, &error);
  // With the id at 0 no host is watched and `emit` stays silent, so the program runs on without an
  // icon.
  if (registration_ == 0) {
    g_warning("the tray icon could not be put on the bus: %s", error->message);
    g_error_free(error);
    return;
  }
  // Watched only now, on this connection: the host's appearance always
  // finds the item exported.
  watch_ = g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, on_host, nullptr,
                                          nullptr, nullptr);
}

void StatusItem::emit(const char* signal) {
  // Nothing is lost before the export: a host that comes later reads the values as they are then.
  if (registration_ != 0)
    g_dbus_connection_emit_signal(bus_, nullptr, kItemPath, kItemInterface, signal, nullptr, nullptr);
}

void StatusItem::set_icon(const std::string& name) {
  // Stored before the signal, since the host may ask for the name as soon as it hears of the
  // change.
  shown_->icon = name;
  emit("NewIcon");
}

void StatusItem::set_title(const std::string& title) {
  shown_->title = title;
  emit("NewTitle");
}

}  // namespace drive::tray
