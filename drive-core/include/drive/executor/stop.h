// Stop: the failure value of one executed operation or block worker. Its
// deferral (Stop::Defer) puts the operation back into the queue for a later
// attempt instead of failing it; Stop::Reject carries the store changes that
// record the corrected facts; Stop::Error carries the failure.
//
// The store change type belongs to the engine; BasicStop takes it as a
// parameter, and the engine side names the concrete `Stop`.
// Plain values: may be returned from block workers to the joining thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "drive/core/error.h"

namespace drive {

struct StopDefer {
  // Recorded as the operation's last error.
  std::string message;
  // How long the operation waits before its next attempt.
  std::uint64_t delay_ms = 0;
  // The disk no longer matches the plan: rescan before planning again.
  bool changed = false;
  friend bool operator==(const StopDefer&, const StopDefer&) = default;
};

template <class Outcome>
struct BasicStop {
  using Defer = StopDefer;
  struct Reject {
    Outcome outcome;
    // Why: the service's refusal as the error shows it, kept as the
    // operation's last error when the facts change nothing.
    std::string reason = "rejected";
  };
  struct Error {
    drive::Error error;
  };

  std::variant<Defer, Reject, Error> value;

  BasicStop(Defer d) : value(std::move(d)) {}  // NOLINT: implicit on purpose
  BasicStop(Reject r) : value(std::move(r)) {}  // NOLINT
  BasicStop(Error e) : value(std::move(e)) {}  // NOLINT
  BasicStop(drive::Error e) : value(Error{std::move(e)}) {}  // NOLINT

  template <class T>
  bool is() const { return std::holds_alternative<T>(value); }
  template <class T>
  const T* get_if() const { return std::get_if<T>(&value); }
  template <class T>
  T* get_if() { return std::get_if<T>(&value); }
};

namespace executor {

// Something the operation needs is not there yet: 1000 ms, not changed.
StopDefer wait(std::string message);
// The disk no longer matches the plan: 1000 ms, changed.
StopDefer changed(std::string message);
// The transfer's node was interrupted: "paused", 0 ms, not changed.
StopDefer paused();
// The budget check of a download that does not fit: "storage_full", 60 s.
StopDefer storage_full();

// True exactly for Error::Io whose system error is "not found".
bool not_found_on_disk(const Error& error);

}  // namespace executor
}  // namespace drive
