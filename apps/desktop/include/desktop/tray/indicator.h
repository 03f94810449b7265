// The tray icon: a StatusNotifierItem with a dbusmenu menu on the session
// bus (`StatusItem`), registered with the desktop's tray host whenever the
// host appears. Every change is queued to the main loop in call order:
//   - image: written as a PNG under a new name for every change (hosts cache
//     icons by name) in a private 0700 folder under $XDG_RUNTIME_DIR, given
//     as theme path and icon name; the previous file is deleted;
//   - menu: the entries of the one GtkMenu replaced (the menu is exported
//     once and never registers the item again); its items have no
//     mnemonics, so the
//     menu export sends every "_" doubled (the menu protocol reads a single
//     one as a mnemonic); activating an item calls the menu handler with its
//     id on the main thread;
//   - tooltip: the item's title, the nearest it has.
// The item reports no left click (hosts open the menu); the menu's
// "open-app" serves.
//
// `install` on the main thread after gtk_init; the folder it cannot make is
// its failure. The icon folder is removed when the object goes.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "drive/core/result.h"
#include "desktop/tray/main_queue.h"
#include "desktop/tray/tray_icon.h"

namespace drive::tray {

using MenuHandler = std::function<void(const std::string& id)>;

class Indicator final : public TrayIcon {
 public:
  static Result<std::shared_ptr<Indicator>> install(const std::string& id, icons::Image first, MenuHandler on_menu);
  ~Indicator() override;

  void set_image(icons::Image image) override;
  void set_menu(std::vector<MenuItem> items) override;
  void set_tooltip(std::string text) override;

  // The folder of the icon files (tests).
  const std::string& folder() const { return folder_; }

  struct Gtk;

 private:
  Indicator() = default;

  std::shared_ptr<MainQueue> queue_;
  std::string folder_;
  std::shared_ptr<Gtk> gtk_;
};

// Writes the image as a PNG file (any thread); false when it cannot.
bool write_png(const icons::Image& image, const std::string& file);

}  // namespace drive::tray
