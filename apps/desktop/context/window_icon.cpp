/*
 * Draws the window icon as RGBA bytes, row by row from the top, from a few integer shape tests, so
 * no image file has to be loaded.
 */
#include "desktop/context/window_icon.h"

namespace drive::context {

namespace {

using Icon = std::array<std::uint8_t, kIconSize * kIconSize * 4>;

constexpr bool in_circle(int x, int y, int cx, int cy, int r) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// A rounded blue tile with a white cloud.
constexpr bool in_tile(int x, int y) {
  constexpr int r = 7, lo = r, hi = kIconSize - 1 - r;
  // The pixel is clamped to the inner square and must lie within r of that point, which rounds
  // only the corners. From (7, 7), pixel (3, 2) is at 16 + 25 = 41, within 49, while (2, 2) is at
  // 50 and falls outside.
  const int cx = x < lo ? lo : (x > hi ? hi : x);
  const int cy = y < lo ? lo : (y > hi ? hi : y);
  return in_circle(x, y, cx, cy, r);
}

constexpr bool in_cloud(int x, int y) {
  return in_circle(x, y, 12, 18, 5) || in_circle(x, y, 18, 14, 7) || in_circle(x, y, 23, 19, 4) ||
         (y >= 18 && y <= 23 && x >= 12 && x <= 23);
}

constexpr Icon draw() {
  Icon icon{};
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const auto at = static_cast<std::size_t>((y * kIconSize + x) * 4);
      // Skipped pixels keep their zero bytes, so the corners are fully transparent.
      if (!in_tile(x, y)) continue;
      const bool cloud = in_cloud(x, y);
      icon[at + 0] = cloud ? 0xff : 0x1f;
      icon[at + 1] = cloud ? 0xff : 0x6f;
      icon[at + 2] = cloud ? 0xff : 0xe0;
      icon[at + 3] = 0xff;
    }
  }
  return icon;
}

constexpr Icon kIcon = draw();

}  // namespace

const Icon& window_icon() { return kIcon; }

}  // namespace drive::context
