// Stop and Attempt: what carrying out one operation (or one step of it)
// yields. `Stop` is the disk layer's stop value over the engine's Outcome:
// Stop::Defer (put back for later, maybe with a rescan), Stop::Reject (refuse
// with corrected facts) or Stop::Error (count a failure). `Attempt<T>` is a
// T or a Stop; `Attempt<void>` is "go on" or a Stop.
//
// DRIVE_EXEC_TRY / DRIVE_EXEC_ASSIGN pass a Stop on to the caller, and turn
// the Error of a failed Result into Stop::Error. Plain values, any thread.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "drive/core/result.h"
#include "drive/engine/outcome.h"
#include "drive/executor/stop.h"

namespace drive {

using Stop = BasicStop<Outcome>;

template <class T>
class [[nodiscard]] Attempt {
 public:
  Attempt(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit on purpose
  Attempt(Stop stop) : v_(std::in_place_index<1>, std::move(stop)) {}  // NOLINT
  Attempt(StopDefer defer) : Attempt(Stop(std::move(defer))) {}        // NOLINT
  Attempt(Stop::Reject reject) : Attempt(Stop(std::move(reject))) {}   // NOLINT
  Attempt(Error error) : Attempt(Stop(std::move(error))) {}            // NOLINT
  Attempt(Result<T> result)                                            // NOLINT
      : v_(result.ok() ? V(std::in_place_index<0>, std::move(result).value())
                       : V(std::in_place_index<1>, Stop(result.take_error()))) {}

  bool ok() const { return v_.index() == 0; }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  const Stop& stop() const& { return std::get<1>(v_); }
  Stop take_stop() { return std::get<1>(std::move(v_)); }

 private:
  using V = std::variant<T, Stop>;
  V v_;
};

template <>
class [[nodiscard]] Attempt<void> {
 public:
  Attempt() = default;
  Attempt(Stop stop) : stop_(std::move(stop)) {}                         // NOLINT
  Attempt(StopDefer defer) : stop_(Stop(std::move(defer))) {}            // NOLINT
  Attempt(Stop::Reject reject) : stop_(Stop(std::move(reject))) {}       // NOLINT
  Attempt(Error error) : stop_(Stop(std::move(error))) {}                // NOLINT
  Attempt(Status status) {                                               // NOLINT
    if (!status.ok()) stop_ = Stop(status.take_error());
  }

  bool ok() const { return !stop_.has_value(); }
  const Stop& stop() const& { return *stop_; }
  Stop take_stop() { return std::move(*stop_); }

 private:
  std::optional<Stop> stop_;
};

// Stop::Error carrying Error::InvalidValue with `text`.
inline Stop fail(std::string text) { return Stop(Error::invalid_value(std::move(text))); }

namespace executor {

template <class T>
Attempt<T> as_attempt(Attempt<T> a) { return a; }
template <class T>
Attempt<T> as_attempt(Result<T> r) { return Attempt<T>(std::move(r)); }
inline Attempt<void> as_attempt(Status s) { return Attempt<void>(std::move(s)); }

}  // namespace executor
}  // namespace drive

#define DRIVE_EXEC_TRY(expr)                                                      \
  do {                                                                            \
    auto drive_exec_try_ = ::drive::executor::as_attempt(expr);                   \
    if (!drive_exec_try_.ok()) return drive_exec_try_.take_stop();                \
  } while (0)

#define DRIVE_EXEC_ASSIGN(decl, expr) DRIVE_EXEC_ASSIGN_IMPL(DRIVE_CONCAT(drive_exec_assign_, __LINE__), decl, expr)
#define DRIVE_EXEC_ASSIGN_IMPL(tmp, decl, expr)         \
  auto tmp = ::drive::executor::as_attempt(expr);       \
  if (!tmp.ok()) return tmp.take_stop();                \
  decl = std::move(tmp).value()
