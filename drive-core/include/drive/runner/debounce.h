// The local-change debounce of a runner: after the first Wake::Local the
// runner keeps receiving until the folder has been quiet for one second, but
// never longer than five seconds from that first message. Further
// Wake::Local and Wake::Remote messages are absorbed; any other message ends
// the debounce and is handed back for the runner to handle at once.
//
// Runs on the runner thread (it reads the receiver); time is the channel's
// clock.
#pragma once

#include <chrono>

#include "drive/core/clock.h"
#include "drive/runner/wake_channel.h"

namespace drive::runner {

inline constexpr Duration kLocalQuiet = std::chrono::seconds(1);
inline constexpr Duration kLocalWindow = std::chrono::seconds(5);

enum class DebounceEnd : std::uint8_t {
  Settled,       // quiet for a second, or the window is used up: cycle now
  Interrupted,   // another message arrived: handle `wake`
  Disconnected,  // every sender is gone: the runner ends
};

struct Debounced {
  DebounceEnd end = DebounceEnd::Settled;
  Wake wake = Wake::Local;  // the interrupting message
};

// `first` is when the first Wake::Local was taken from the channel.
Debounced debounce_local(WakeReceiver& wakes, Instant first);

// The same, counted from now.
Debounced debounce_local(WakeReceiver& wakes);

}  // namespace drive::runner
