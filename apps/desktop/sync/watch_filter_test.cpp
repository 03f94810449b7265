/*
 * Feeds hand-made events to the callback from watch() and checks whether a wake reaches a fresh
 * channel, with cases on both sides of the prefix length.
 */
#include "sync/watch_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drive::sync {
namespace {

TEST(WatchCallback, TemporaryNames) {
  struct Case {
    std::vector<std::string> names;
    bool wakes;
  };
  const std::vector<Case> cases = {
      {{".ulodrive-0190.tmp"}, false},
      {{".ulodrive-"}, false},                       // the prefix alone: 10 bytes
      {{".ulodrive"}, true},                         // 9 bytes
      {{".ulodrive-a", "notes.txt"}, true},          // mixed
      {{".ulodrive-a", ".ulodrive-b"}, false},
      {{std::string(".ulodrive-\xff")}, true},       // not UTF-8
      {{}, true},                                    // no path
  };
  for (const auto& c : cases) {
    auto [tx, rx] = wake_channel();
    // The callback sends before it returns, so try_recv needs no wait, and an empty channel means
    // the event was filtered.
    watch(tx)(watch::Event{c.names});
    EXPECT_EQ(rx.try_recv().got(), c.wakes) << (c.names.empty() ? "(none)" : c.names[0]);
  }
}

}  // namespace
}  // namespace drive::sync
