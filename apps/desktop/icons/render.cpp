/*
 * Draws the tray icons from geometry instead of stored pictures, so one drawing serves every size.
 * Shapes live in a unit square with y pointing down, and a point belongs to a shape when its
 * distance to a centre or line is small enough. For each pixel, render tests 16 points through
 * classify, which asks for the badge first and the cloud second, and turns the two counts into a
 * colour and an alpha. Nothing is kept between calls.
 */
#include "desktop/icons/render.h"

#include <algorithm>
#include <cmath>

#include "desktop/icons/cloud.h"

namespace drive::icons {
namespace {

Rgb body_colour(IconKind kind) {
  return kind == IconKind::Offline || kind == IconKind::SignedOut ? kGrey : kBlue;
}

// Synced and SignedOut have no badge samples, so their colours here carry no weight in the mix.
Rgb badge_colour(IconKind kind) {
  switch (kind) {
    case IconKind::Syncing: return {14, 165, 233};
    case IconKind::Paused: return {245, 158, 11};
    case IconKind::Offline: return kGrey;
    case IconKind::Failing: return {220, 38, 38};
    case IconKind::ReadOnly: return {100, 116, 139};
    case IconKind::Synced: return kBlue;
    case IconKind::SignedOut: return kGrey;
  }
  return kBlue;
}

float point_distance(float x, float y, float px, float py) {
  const float dx = x - px;
  const float dy = y - py;
  return std::sqrt(dx * dx + dy * dy);
}

// Projects the point onto the line and clamps to the ends, which gives strokes round caps. The
// ends must differ, or dd is zero and the division fails.
float segment_distance(float x, float y, float ax, float ay, float bx, float by) {
  const float dx = bx - ax;
  const float dy = by - ay;
  const float dd = dx * dx + dy * dy;
  float t = ((x - ax) * dx + (y - ay) * dy) / dd;
  t = std::clamp(t, 0.0f, 1.0f);
  return point_distance(x, y, ax + t * dx, ay + t * dy);
}

float shape_distance(const Shape& s, float x, float y) {
  // A shape whose ends coincide is a disc; it is handled here to avoid that division by zero.
  if (s.ax == s.bx && s.ay == s.by) return point_distance(x, y, s.ax, s.ay);
  return segment_distance(x, y, s.ax, s.ay, s.bx, s.by);
}

// The cloud is the union of its shapes. With inner set, each one shrinks by kRim, and the band
// between the two results is the outline.
bool inside_cloud(float x, float y, bool inner) {
  for (const Shape& s : kCloud) {
    const float radius = inner ? s.outer - kRim : s.outer;
    if (shape_distance(s, x, y) < radius) return true;
  }
  return false;
}

float offline_bar(float x, float y) { return segment_distance(x, y, 0.16f, 0.22f, 0.86f, 0.86f); }

// Expects l to be the distance from (0.75, 0.73), the badge's centre. Symbols on the discs are
// holes: returning false there leaves them transparent, since classify also clears the cloud
// beneath.
bool badge(IconKind kind, float x, float y, float l) {
  switch (kind) {
    case IconKind::Synced:
    case IconKind::SignedOut: return false;
    // A ring with its upper right quarter left out.
    case IconKind::Syncing: return 0.11f < l && l < 0.2f && !(x > 0.75f && y < 0.73f);
    case IconKind::Paused:
      return l < 0.22f && segment_distance(x, y, 0.70f, 0.66f, 0.70f, 0.80f) > 0.032f &&
             segment_distance(x, y, 0.80f, 0.66f, 0.80f, 0.80f) > 0.032f;
    case IconKind::Offline: return offline_bar(x, y) < 0.04f;
    case IconKind::Failing:
      return l < 0.22f && segment_distance(x, y, 0.75f, 0.63f, 0.75f, 0.74f) > 0.03f &&
             point_distance(x, y, 0.75f, 0.82f) > 0.035f;
    // Cuts a padlock from the disc: a rectangle for the body and the upper part of a ring for the
    // shackle.
    case IconKind::ReadOnly: {
      if (!(l < 0.22f)) return false;
      if (0.67f < x && x < 0.83f && 0.72f < y && y < 0.84f) return false;
      const float k = point_distance(x, y, 0.75f, 0.70f);
      return !(0.03f < k && k < 0.06f && y < 0.72f);
    }
  }
  return false;
}

enum class Sample { Nothing, Body, Badge };

Sample classify(IconKind kind, float x, float y) {
  // The badge is tested before the cloud, so it may reach past the cloud's edge.
  const float l = point_distance(x, y, 0.75f, 0.73f);
  if (badge(kind, x, y, l)) return Sample::Badge;
  if (!inside_cloud(x, y, false)) return Sample::Nothing;
  switch (kind) {
    case IconKind::Synced: return Sample::Body;
    case IconKind::Syncing:
    case IconKind::Paused:
    case IconKind::Failing:
    // Keeps a clear gap around the badge: at l = 0.25 a point is outside the 0.22 disc but within
    // 0.27, so it stays empty.
    case IconKind::ReadOnly: return l < 0.27f ? Sample::Nothing : Sample::Body;
    case IconKind::Offline: return offline_bar(x, y) > 0.085f ? Sample::Body : Sample::Nothing;
    case IconKind::SignedOut: return inside_cloud(x, y, true) ? Sample::Nothing : Sample::Body;
  }
  return Sample::Nothing;
}

// At least one count must be nonzero. For 4 badge and 12 body samples of Paused, green is (4 * 158
// + 12 * 99) / 16 = 113, rounded down.
std::uint8_t mix(unsigned nb, unsigned badge_channel, unsigned nc, unsigned body_channel) {
  return static_cast<std::uint8_t>((nb * badge_channel + nc * body_channel) / (nb + nc));
}

}  // namespace

Image render(IconKind kind, std::uint32_t size, bool monochrome) {
  Image image;
  image.width = size;
  image.height = size;
  // Widening before multiplying keeps large sizes from wrapping at 32 bits. Zero bytes are
  // transparent, and size 0 gives an empty image.
  image.bytes.assign(static_cast<std::size_t>(size) * size * 4, 0);
  const Rgb body = monochrome ? Rgb{0, 0, 0} : body_colour(kind);
  const Rgb mark = monochrome ? Rgb{0, 0, 0} : badge_colour(kind);
  const float extent = static_cast<float>(size);
  for (std::uint32_t i = 0; i < size; ++i) {
    for (std::uint32_t j = 0; j < size; ++j) {
      unsigned nb = 0;
      unsigned nc = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          // Samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel; at size 32, the first in
          // row 14 has y = 14.125 / 32, about 0.441.
          const float y = ((static_cast<float>(sy) + 0.5f) * 0.25f + static_cast<float>(i)) / extent;
          const float x = ((static_cast<float>(sx) + 0.5f) * 0.25f + static_cast<float>(j)) / extent;
          switch (classify(kind, x, y)) {
            case Sample::Badge: ++nb; break;
            case Sample::Body: ++nc; break;
            case Sample::Nothing: break;
          }
        }
      }
      const unsigned n = nb + nc;
      // Leaves the pixel transparent and spares mix a division by zero.
      if (n == 0) continue;
      std::uint8_t* px = &image.bytes[(static_cast<std::size_t>(i) * size + j) * 4];
      px[0] = mix(nb, mark.r, nc, body.r);
      px[1] = mix(nb, mark.g, nc, body.g);
      px[2] = mix(nb, mark.b, nc, body.b);
      // Coverage goes into alpha alone and is not multiplied into the colour: 8 of 16 samples give
      // 127 with the colour at full strength.
      px[3] = static_cast<std::uint8_t>((255u * n) / 16u);
    }
  }
  return image;
}

}  // namespace drive::icons
