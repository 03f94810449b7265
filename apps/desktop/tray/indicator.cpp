/*
 * Shows a tray icon with a menu and lets its owner change them from other threads. `install`
 * builds the GTK objects directly, so it must run on the main thread; the setters and the
 * destructor only queue tasks that hold the shared Gtk state. Images reach the tray as PNG files
 * in a private folder, which the StatusItem gives out as its icon theme path. A chosen menu entry
 * comes back through `on_menu` with its id.
 */
#include "desktop/tray/indicator.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <cerrno>
#include <cstring>

#include "tray/status_item.h"

namespace drive::tray {

// Main-thread state; touched only by queued tasks and `install`.
struct Indicator::Gtk {
  // The one menu, exported once; a change replaces its entries.
  GtkWidget* menu = nullptr;
  std::unique_ptr<StatusItem> bus_item;
  std::string folder;
  std::string current_file;
  std::uint64_t serial = 0;
  MenuHandler on_menu;

  // The item goes before the menu it exports. The icon file goes before the folder, because
  // g_rmdir removes only an empty one.
  ~Gtk() {
    bus_item.reset();
    if (menu != nullptr) {
      gtk_widget_destroy(menu);
      g_object_unref(menu);
    }
    if (!current_file.empty()) g_unlink(current_file.c_str());
    if (!folder.empty()) g_rmdir(folder.c_str());
  }

  void show(const icons::Image& image) {
    // An image without width leaves the present icon in place.
    if (image.width == 0) return;
    // Each image gets a new name, "icon-1", then "icon-2", so a changed picture is also a changed
    // name for the host.
    const std::string name = "icon-" + std::to_string(++serial);
    const std::string file = folder + "/" + name + ".png";
    if (!write_png(image, file)) {
      // A failed save may leave part of a file behind; the old icon stays in use.
      g_unlink(file.c_str());
      return;
    }
    bus_item->set_icon(name);
    // The old file goes only after the new name is set, so the name on offer has its file
    // throughout.
    if (!current_file.empty()) g_unlink(current_file.c_str());
    current_file = file;
  }

  void replace_menu(const std::vector<MenuItem>& items) {
    // GTK returns a fresh list here, so destroying the children does not disturb the walk; only
    // the list itself is left to free.
    GList* old = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* l = old; l != nullptr; l = l->next) gtk_widget_destroy(GTK_WIDGET(l->data));
    g_list_free(old);
    for (const MenuItem& item : items) {
      GtkWidget* widget = nullptr;
      if (item.separator()) {
        widget = gtk_separator_menu_item_new();
      } else {
        // A label without mnemonic: the menu export escapes its "_" itself.
        widget = gtk_menu_item_new_with_label(item.text.c_str());
        gtk_widget_set_sensitive(widget, item.enabled);
        // The widget owns this copy of the id and frees it, since `items` may be gone by the time
        // the entry is chosen.
        g_object_set_data_full(G_OBJECT(widget), "drive-id", g_strdup(item.id.c_str()), g_free);
        g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* w, gpointer self) {
                           const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(w), "drive-id"));
                           auto* gtk = static_cast<Gtk*>(self);
                           if (id != nullptr && gtk->on_menu) gtk->on_menu(id);
                         }),
                         this);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
    gtk_widget_show_all(menu);
  }
};

bool write_png(const icons::Image& image, const std::string& file) {
  // The pixbuf borrows the image's bytes, so it must be released before the image goes. It expects
  // four bytes a pixel and rows without padding: a 22-pixel row takes 88 bytes.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(image.bytes.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               static_cast<int>(image.width), static_cast<int>(image.height),
                                               static_cast<int>(image.width * 4), nullptr, nullptr);
  const gboolean saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  return saved != FALSE;
}

Result<std::shared_ptr<Indicator>> Indicator::install(const std::string& id, icons::Image first,
                                                      MenuHandler on_menu) {
  std::string pattern = std::string(g_get_user_runtime_dir()) + "/ulo-drive-tray-XXXXXX";
  if (g_mkdtemp_full(pattern.data(), 0700) == nullptr) {
    // errno is saved at once, because building the message could change it.
    const int code = errno;
    return Error::io(code, "the tray icon folder could not be made: " + std::string(std::strerror(code)));
  }
  std::shared_ptr<Indicator> self(new Indicator());
  self->queue_ = MainQueue::create();
  self->folder_ = pattern;
  self->gtk_ = std::make_shared<Gtk>();
  Gtk& gtk = *self->gtk_;
  gtk.folder = pattern;
  gtk.on_menu = std::move(on_menu);
  gtk.menu = gtk_menu_new();
  // A new widget's reference is floating; sinking it makes it ours, and ~Gtk gives it back.
  g_object_ref_sink(gtk.menu);
  gtk.bus_item = std::make_unique<StatusItem>(id, pattern, GTK_MENU(gtk.menu));
  // The first image is shown before the bus is reached, so that the item
  // registers with a name it can show.
  gtk.show(first);
  return self;
}

Indicator::~Indicator() {
  // The GTK objects go on the main loop, after every change still queued.
  queue_->push([gtk = std::move(gtk_)]() mutable { gtk.reset(); });
}

// The task holds its own share of the Gtk state and not the Indicator, so it can still run after
// the Indicator is gone.
void Indicator::set_image(icons::Image image) {
  queue_->push([gtk = gtk_, image = std::move(image)] { gtk->show(image); });
}

void Indicator::set_menu(std::vector<MenuItem> items) {
  queue_->push([gtk = gtk_, items = std::move(items)] { gtk->replace_menu(items); });
}

void Indicator::set_tooltip(std::string text) {
  queue_->push([gtk = gtk_, text = std::move(text)] { gtk->bus_item->set_title(text); });
}

}  // namespace drive::tray
