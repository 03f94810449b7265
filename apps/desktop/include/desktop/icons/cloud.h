// The cloud every icon of the program is drawn from: the tray's drawing
// (render.cpp) paints it pixel by pixel, the application icon's writer
// (packaging/icon_writer.cpp) gives the same shapes to the icon theme as
// vectors and pixels. Coordinates are in the unit square, y downwards; a
// point is inside a shape when its distance to the shape's segment (a point
// when both ends are equal) is below `outer`.
#pragma once

#include <cstdint>

namespace drive::icons {

struct Rgb {
  std::uint8_t r, g, b;
};

inline constexpr Rgb kBlue{37, 99, 235};
inline constexpr Rgb kGrey{107, 114, 128};

struct Shape {
  float ax, ay, bx, by;  // a point is a segment of length zero
  float outer;
};

// The width of the outline that the signed-out drawing keeps.
inline constexpr float kRim = 0.07f;
inline constexpr Shape kCloud[] = {
    {0.32f, 0.60f, 0.32f, 0.60f, 0.19f},
    {0.52f, 0.46f, 0.52f, 0.46f, 0.24f},
    {0.73f, 0.61f, 0.73f, 0.61f, 0.17f},
    {0.30f, 0.66f, 0.74f, 0.66f, 0.13f},
};

}  // namespace drive::icons
