// TrayIcon: the desktop's tray icon as the tray drives it. Implementations
// apply each change later, on the main loop, in the order of the calls;
// none of them waits. A change that cannot be applied is dropped. Any thread.
#pragma once

#include <string>
#include <vector>

#include "desktop/icons/render.h"
#include "desktop/tray/menu.h"

namespace drive::tray {

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual void set_image(icons::Image image) = 0;
  virtual void set_menu(std::vector<MenuItem> items) = 0;
  virtual void set_tooltip(std::string text) = 0;
};

}  // namespace drive::tray
