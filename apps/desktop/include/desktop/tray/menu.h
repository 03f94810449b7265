// The tray menu built from a view and the labels, whole on every rebuild:
// the disabled state line, one line per drive ("folder:" and its id), the
// actions, the update item and quit, with two separators. Pure.
#pragma once

#include <string>
#include <vector>

#include "desktop/tray/labels.h"
#include "desktop/tray/view.h"

namespace drive::tray {

struct MenuItem {
  std::string id;  // empty for a separator
  std::string text;
  bool enabled = true;
  bool separator() const { return id.empty(); }
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

std::vector<MenuItem> menu_items(const TrayView& view, const TrayLabels& labels);

}  // namespace drive::tray
