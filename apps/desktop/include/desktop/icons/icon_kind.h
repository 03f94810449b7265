// IconKind: the one-byte kind of the tray drawing. The values are part of
// the contract (the drawing is chosen by them).
#pragma once

#include <cstdint>

namespace drive::icons {

enum class IconKind : std::uint8_t {
  Synced = 0,
  Syncing = 1,
  Paused = 2,
  Offline = 3,
  Failing = 4,
  ReadOnly = 5,
  SignedOut = 6,
};

inline constexpr IconKind kAllKinds[] = {IconKind::Synced,  IconKind::Syncing,  IconKind::Paused,   IconKind::Offline,
                                         IconKind::Failing, IconKind::ReadOnly, IconKind::SignedOut};

}  // namespace drive::icons
