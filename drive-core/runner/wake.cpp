/*
 * Turns wake and exit values into the words used for them, and a raw byte back into a wake.
 */
#include "drive/runner/wake.h"

namespace drive {

std::string_view to_string(Wake wake) {
  switch (wake) {
    case Wake::Remote: return "remote";
    case Wake::Local: return "local";
    case Wake::Retry: return "retry";
    case Wake::Pause: return "pause";
    case Wake::Resume: return "resume";
    case Wake::Shutdown: return "stop";
    case Wake::Confirm: return "confirm";
  }
  return "stop";
}

std::optional<Wake> wake_from_byte(std::uint8_t byte) {
  // Confirm must stay the highest Wake value: a larger byte gives nullopt before the cast can
  // produce a value without an enumerator.
  if (byte > static_cast<std::uint8_t>(Wake::Confirm)) return std::nullopt;
  return static_cast<Wake>(byte);
}

std::string_view to_string(Exit exit) {
  switch (exit) {
    case Exit::Stopped: return "stopped";
    case Exit::Removed: return "removed";
    case Exit::SignedOut: return "signed_out";
  }
  return "stopped";
}

}  // namespace drive
