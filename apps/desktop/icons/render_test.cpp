// The drawing's pixels at 32 px, its coverage arithmetic, and a pinned hash
// of every kind in colour and in monochrome, so that any change of a shape,
// a colour or the order of evaluation shows.
#include "desktop/icons/render.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace drive::icons {
namespace {

using Pixel = std::array<int, 4>;

Pixel at(const Image& image, std::uint32_t row, std::uint32_t column) {
  const std::uint8_t* p = &image.bytes[(static_cast<std::size_t>(row) * image.width + column) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(IconRender, KnownPixelsOfEachKind) {
  struct Case {
    IconKind kind;
    bool mono;
    std::uint32_t row, column;
    Pixel expected;
  };
  const Case cases[] = {
      {IconKind::Synced, false, 14, 16, {37, 99, 235, 255}},
      {IconKind::SignedOut, false, 14, 16, {0, 0, 0, 0}},
      {IconKind::Syncing, false, 18, 22, {14, 165, 233, 255}},
      {IconKind::Paused, false, 17, 22, {245, 158, 11, 255}},
      {IconKind::Failing, false, 17, 22, {220, 38, 38, 255}},
      {IconKind::ReadOnly, false, 17, 22, {100, 116, 139, 255}},
      {IconKind::Offline, false, 8, 6, {107, 114, 128, 255}},
      {IconKind::Synced, true, 14, 16, {0, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(at(render(c.kind, 32, c.mono), c.row, c.column), c.expected)
        << "kind " << int(c.kind) << " mono " << c.mono << " at " << c.row << "," << c.column;
  }
  for (IconKind kind : kAllKinds) EXPECT_EQ(at(render(kind, 32, false), 0, 0), (Pixel{0, 0, 0, 0})) << int(kind);
}

TEST(IconRender, SizeAndLayout) {
  const Image empty = render(IconKind::Synced, 0, false);
  EXPECT_TRUE(empty.bytes.empty());
  EXPECT_EQ(empty.width, 0u);
  const Image small = render(IconKind::Paused, 7, true);
  EXPECT_EQ(small.width, 7u);
  EXPECT_EQ(small.height, 7u);
  EXPECT_EQ(small.bytes.size(), 7u * 7u * 4u);
}

// Every alpha is (255 x n) / 16 for a count n of covered samples, and each
// colour is the count-weighted mean of body and badge, rounded down.
// True when a Paused pixel is covered by both badge and body samples; its
// colour must then be their count-weighted mean for its sample count.
bool mixes_badge_and_body(const Pixel& p) {
  const int badge[] = {245, 158, 11};
  const int body[] = {37, 99, 235};
  int n = 1;
  while (255 * n / 16 != p[3]) ++n;
  bool match = false;
  for (int nb = 1; nb < n; ++nb) {
    bool all = true;
    for (std::size_t c = 0; c < 3; ++c) all = all && p[c] == (nb * badge[c] + (n - nb) * body[c]) / n;
    match = match || all;
  }
  if (!match) {
    const bool pure_badge = p[0] == badge[0] && p[1] == badge[1] && p[2] == badge[2];
    const bool pure_body = p[0] == body[0] && p[1] == body[1] && p[2] == body[2];
    EXPECT_TRUE(pure_badge || pure_body) << p[0] << "," << p[1] << "," << p[2] << "," << p[3];
  }
  return match;
}

TEST(IconRender, CoverageGivesOnlySixteenAlphasAndMixedColours) {
  std::set<int> allowed;
  for (int n = 1; n <= 16; ++n) allowed.insert(255 * n / 16);
  EXPECT_EQ(allowed, (std::set<int>{15, 31, 47, 63, 79, 95, 111, 127, 143, 159, 175, 191, 207, 223, 239, 255}));
  std::set<int> seen;
  bool half_body = false;
  bool paused_mix = false;
  for (IconKind kind : kAllKinds) {
    for (std::uint32_t size : {16u, 32u, 48u}) {
      const Image image = render(kind, size, false);
      for (std::uint32_t i = 0; i < size; ++i) {
        for (std::uint32_t j = 0; j < size; ++j) {
          const Pixel p = at(image, i, j);
          if (p[3] == 0) {
            EXPECT_EQ(p, (Pixel{0, 0, 0, 0}));
            continue;
          }
          EXPECT_TRUE(allowed.count(p[3])) << p[3];
          seen.insert(p[3]);
          if (kind == IconKind::Synced && p[3] == 127) half_body = half_body || p == Pixel{37, 99, 235, 127};
          if (kind == IconKind::Paused) paused_mix = mixes_badge_and_body(p) || paused_mix;
        }
      }
    }
  }
  EXPECT_EQ(seen, allowed);
  EXPECT_TRUE(half_body) << "a pixel half covered by the cloud keeps the body colour";
  EXPECT_TRUE(paused_mix) << "no pixel of the pause badge mixes badge and body";
  // 4 badge and 12 body samples of the pause badge, rounded down.
  EXPECT_EQ((4 * 245 + 12 * 37) / 16, 89);
}

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes, std::uint64_t h) {
  for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// The 14 images at 32 px, pinned once they had been looked at.
TEST(IconRender, ImagesArePinned) {
  std::uint64_t h = 14695981039346656037ull;
  for (bool mono : {false, true}) {
    for (IconKind kind : kAllKinds) h = fnv1a(render(kind, 32, mono).bytes, h);
  }
  EXPECT_EQ(h, 866593711701726575ull);
}

}  // namespace
}  // namespace drive::icons
