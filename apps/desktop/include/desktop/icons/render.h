// The tray icon's drawing: a cloud, with a badge at its lower right for
// most kinds, painted by 4 x 4 supersampling of shapes in the unit square.
// A pure function of its arguments: same bytes on every build (the file is
// compiled without floating-point contraction). Any thread; never fails.
//
// The image: size x size pixels, rows top to bottom, four bytes per pixel
// (red, green, blue, alpha), colours not premultiplied; a pixel no shape
// covers is (0, 0, 0, 0). Monochrome paints every shape black, so only the
// alpha tells them apart. A size of 0 gives an empty image.
#pragma once

#include <cstdint>
#include <vector>

#include "desktop/icons/icon_kind.h"

namespace drive::icons {

struct Image {
  std::vector<std::uint8_t> bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

Image render(IconKind kind, std::uint32_t size, bool monochrome);

}  // namespace drive::icons
