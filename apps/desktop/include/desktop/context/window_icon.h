// The default window icon: 32 by 32 pixels, 4 bytes a pixel in R, G, B, A
// order, rows from top to bottom. Built into the program; any thread.
#pragma once

#include <array>
#include <cstdint>

namespace drive::context {

inline constexpr int kIconSize = 32;

const std::array<std::uint8_t, kIconSize * kIconSize * 4>& window_icon();

}  // namespace drive::context
