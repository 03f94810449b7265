// The one-byte messages that steer a drive's runner (Wake) and how its thread
// ended (Exit). The byte values are fixed. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>

namespace drive {

enum class Wake : std::uint8_t {
  Remote = 0,  // the service changed: cycle now
  Local = 1,   // the folder changed: rescan, after the local-change debounce
  Retry = 2,   // lift holds, make everything due, cycle now
  Pause = 3,
  Resume = 4,
  Shutdown = 5,  // end the runner
  // The user's retry: Retry, and go ahead with what the deletion rails
  // hold. Other callers that only want everything due send Retry.
  Confirm = 6,
};

enum class Exit : std::uint8_t {
  Stopped = 0,    // Wake::Shutdown, the stop flag, or every sender gone
  Removed = 1,    // the drive is gone on the service
  SignedOut = 2,  // the service refused the session
};

// "remote", "local", "retry", "pause", "resume", "stop".
std::string_view to_string(Wake wake);
// The message of one byte; nothing for a byte above 5.
std::optional<Wake> wake_from_byte(std::uint8_t byte);
// "stopped", "removed", "signed_out".
std::string_view to_string(Exit exit);

inline std::ostream& operator<<(std::ostream& os, Wake wake) { return os << to_string(wake); }
inline std::ostream& operator<<(std::ostream& os, Exit exit) { return os << to_string(exit); }

}  // namespace drive
