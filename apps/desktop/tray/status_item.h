// The tray icon's item on the session bus: an org.kde.StatusNotifierItem at
// "/StatusNotifierItem" whose "Menu" is a GtkMenu exported over
// com.canonical.dbusmenu at "/MenuBar", and its registration with the
// desktop's tray host (org.kde.StatusNotifierWatcher).
//
// The host's name is watched on the connection the item is exported on, and
// only once that connection is in hand: so whenever the host is there (at
// start, later, again after it restarted) the item registers, once per
// appearance. Without a session bus the item stays unexported and says so
// once on standard error; nothing is retried.
//
// Main thread only, after gtk_init; changes are sent as the item's change
// signals. The menu's entries may change at any time: the export follows
// the GtkMenu's children.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace drive::tray {

class StatusItem {
 public:
  // `menu` outlives the item; `theme_path` is the folder the icon names are
  // looked up in.
  StatusItem(const std::string& id, const std::string& theme_path, GtkMenu* menu);
  ~StatusItem();
  StatusItem(const StatusItem&) = delete;
  StatusItem& operator=(const StatusItem&) = delete;

  void set_icon(const std::string& name);
  void set_title(const std::string& title);

  struct Shown;

 private:
  void on_bus(GDBusConnection* bus);
  void emit(const char* signal);

  std::shared_ptr<Shown> shown_;
  GCancellable* cancel_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0;
  guint watch_ = 0;
  GObject* menu_server_ = nullptr;
};

}  // namespace drive::tray
